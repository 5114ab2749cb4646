#pragma once
// How-to entries of the help menus.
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
