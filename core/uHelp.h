#pragma once
// How-to entries of the help menus and the pending upgrade batches checked at login.
#include <QDate>
#include <QList>
#include <QString>

class TdmMain;

struct THelpEntry {
    qint64 ID = 0;
    QString Caption;
};

// Entries of a table's how-to menu, in SORTORDER.
QList<THelpEntry> HelpEntries(TdmMain& dm, const QString& table);
// The tutorial address of an entry: the tutorial base + its URL (empty page name when gone).
QString HelpEntryAddress(TdmMain& dm, qint64 id, const QString& tutorialBase);

struct TPatchStep {
    QDate Version;
    QString Description;
    QString Command;
};
// Commands of the patch batches newer than the main database's version, in version order.
// Empty when the version is null or nothing is newer.
QList<TPatchStep> PendingPatchSteps(TdmMain& dm);
