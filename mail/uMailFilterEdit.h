#pragma once
// The mail-filter editor's rules: the choices it offers, the checks a list passes before it is
// saved, the save of the whole list in one transaction, and "Try", which routes stored mails
// through the download's own routing without writing anything.
#include "mail/uMailFilter.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <vector>

// A folder of a table's tree for a choice box: tree order, captions indented by depth.
struct TFolderChoice {
    int Id = 0;
    QString Caption;
    int Depth = 0;  // 0: a child of the root
};
// The folders under the table's root, depth first in SIBLINGORDER (the root itself left out).
std::vector<TFolderChoice> FolderChoices(const QSqlDatabase& db, const QString& table);

namespace MailFilterText {
inline const QStringList Fields = {QStringLiteral("SENDER"), QStringLiteral("RECEIVER"), QStringLiteral("SUBJECT"),
                                   QStringLiteral("BODY")};
inline const QStringList Signs = {QStringLiteral("LIKE"), QStringLiteral("NOT LIKE")};
inline const QStringList Combinations = {QStringLiteral("IGNORE"), QStringLiteral("AND"), QStringLiteral("OR")};
}  // namespace MailFilterText

// What keeps a list from being saved, one line per fault; empty when it may be saved.
QStringList MailFilterProblems(const QSqlDatabase& db, const std::vector<TMailFilterRow>& rows);

// Checks the list, then writes it in one transaction: LOADORDER follows the list, the rows
// removedIds named are deleted, new rows get their keys (filled into rows). Returns the
// problems when the list was refused (nothing written); throws DbError when the write failed
// (rolled back, rows unchanged).
QStringList SaveMailFilterRows(const QSqlDatabase& db, std::vector<TMailFilterRow>& rows, const QList<qint64>& removedIds);

// One stored mail and where the filters would put it.
struct TMailTryRow {
    qint64 MailId = 0;
    QDateTime Received;
    QString Sender, Subject;
    int CurrentBox = 0;
    TMailRoute Route;
};
// The last `count` downloaded mails (newest first) routed by the enabled rows of the list, as
// the download would route them; reads only. The stored body is the one tested (cut at 16000
// characters where the mail was longer).
std::vector<TMailTryRow> TryMailFilters(const QSqlDatabase& db, const std::vector<TMailFilterRow>& rows, int count = 100);
