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
// The address of an entry: the tutorial base + its URL when the installation names a maker's
// address, else the shipped guide's page of that name (its contents page when the row is gone).
QString HelpEntryAddress(TdmMain& dm, qint64 id, const QString& tutorialBase);

// The user guide shipped with the program: help/ beside the program (a build or a copied
// folder), else <prefix>/share/invoice/help/ of an installed one. With its trailing separator.
QString HelpFolder();
// A guide page name: a plain file name ending in .html, optionally with #anchor.
bool IsHelpPageName(const QString& page);
// base + page when base (a maker's address) is set; else the file URL of the shipped page.
// Empty when page is no page name or the shipped file is missing.
QString HelpPageAddress(const QString& base, const QString& page);
// True for a file URL of an existing page of the shipped guide.
bool IsHelpFileUrl(const QString& url);
// A notice's address: a web address as it is, a page name as the shipped page.
QString NoticeAddress(const QString& url);
