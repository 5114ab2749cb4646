/*
 * Checks, saves and tries out an edited list of mail filters. The save runs the checks first and
 * writes nothing if they report a problem; after that the deletes, updates and inserts share one
 * transaction. The checks learn which boxes exist from the same folder walk that lists a table's
 * tree. Trying out sends stored mails through TMailRouter, so the result follows the routing code
 * itself and not a copy of it.
 */
#include "mail/uMailFilterEdit.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include "mail/uMailParams.h"
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <functional>

// Reads the table's rows in one query, groups them by parent and walks down from the root, so
// deeper levels cost no further queries. A row whose parents do not lead up to the root is left
// out.
std::vector<TFolderChoice> FolderChoices(const QSqlDatabase& db, const QString& table) {
    struct TNode {
        int Id;
        QString Caption;
    };
    QHash<int, std::vector<TNode>> children;
    int root = -1;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, PARENTID, CAPTION FROM SYS_TREEVIEW WHERE TABLENAME=? "
                                             "ORDER BY SIBLINGORDER, ID"),
                          {table});
    while (q.next()) {
        const int id = q.value(0).toInt(), parent = q.value(1).toInt();
        // The first row with PARENTID 0 becomes the root, and a NULL parent reads as 0 as well.
        // Without such a row the result is empty.
        if (parent == 0 && root < 0) root = id;
        children[parent].push_back({id, q.value(2).toString()});
    }
    std::vector<TFolderChoice> out;
    if (root < 0) return out;
    QSet<int> seen{root};  // a damaged tree (a cycle) is shown once, not for ever
    // A folder is put out before its children, and siblings keep the order of the query. Root 1
    // with children 2 and 3, and 4 below 2, gives 2 at depth 0, 4 at depth 1, 3 at depth 0.
    std::function<void(int, int)> walk = [&](int parent, int depth) {
        for (const TNode& n : children.value(parent)) {
            if (seen.contains(n.Id)) continue;
            seen.insert(n.Id);
            out.push_back({n.Id, n.Caption, depth});
            walk(n.Id, depth + 1);
        }
    };
    walk(root, 0);
    return out;
}

// One filter can add several lines. Each begins with its place counted from 1, so rows[0] is
// reported as Filter 1.
QStringList MailFilterProblems(const QSqlDatabase& db, const std::vector<TMailFilterRow>& rows) {
    QSet<int> boxes;
    for (const TFolderChoice& f : FolderChoices(db, QStringLiteral("SYS_MAIL"))) boxes.insert(f.Id);
    QStringList out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMailFilterRow& r = rows[i];
        const QString who = QStringLiteral("Filter %1 \"%2\": ").arg(i + 1).arg(r.Name);
        if (r.Name.trimmed().isEmpty()) out << who + QStringLiteral("the name is empty.");
        if (!MailFilterText::Fields.contains(r.Field1) || !MailFilterText::Signs.contains(r.Sign1))
            out << who + QStringLiteral("the first condition has no field or comparison.");
        // An empty text occurs nowhere: LIKE would never hold, NOT LIKE always.
        if (r.Value1.isEmpty()) out << who + QStringLiteral("the text of the first condition is empty.");
        // FIELD2 "IGNORE" means no second condition; with one, AND needs both, anything else either.
        if (r.Field2 != QLatin1String("IGNORE")) {
            if (!MailFilterText::Fields.contains(r.Field2) || !MailFilterText::Signs.contains(r.Sign2))
                out << who + QStringLiteral("the second condition has no field or comparison.");
            if (r.Value2.isEmpty()) out << who + QStringLiteral("the text of the second condition is empty.");
        }
        if (!boxes.contains(r.BoxId)) out << who + QStringLiteral("the mail box %1 does not exist.").arg(r.BoxId);
        // The send job sends whatever is in the Outbox: a received mail must never land there.
        else if (r.BoxId == MailBox::Outbox) out << who + QStringLiteral("downloaded mails cannot go to the Outbox.");
    }
    return out;
}

namespace {
// The order of these values must match the column lists of both the UPDATE and the INSERT in
// SaveMailFilterRows. Without a second condition, a sign and text left over from editing are not
// stored.
QVariantList Values(const TMailFilterRow& r, int order) {
    const bool second = r.Field2 != QLatin1String("IGNORE");
    return {r.Name.trimmed(), r.Enabled ? 1 : 0, order, r.Field1, r.Sign1, r.Value1, r.AndOr,
            second ? r.Field2 : QStringLiteral("IGNORE"), second ? r.Sign2 : QString(), second ? r.Value2 : QString(), r.BoxId};
}
}  // namespace

QStringList SaveMailFilterRows(const QSqlDatabase& db, std::vector<TMailFilterRow>& rows, const QList<qint64>& removedIds) {
    const QStringList problems = MailFilterProblems(db, rows);
    if (!problems.isEmpty()) return problems;
    // The keys wait here until the commit, so a write that throws leaves the caller's rows as they
    // were.
    std::vector<qint64> ids;
    TTransaction tx(db);
    // An id of 0 belongs to a row that was never stored, so there is nothing to delete.
    for (qint64 id : removedIds)
        if (id > 0) ExecSql(db, QStringLiteral("DELETE FROM SYS_FILTER WHERE ID=? AND TABLENAME='SYS_MAILFILTER'"), {id});
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMailFilterRow& r = rows[i];
        QVariantList v = Values(r, int(i) + 1);
        qint64 id = r.Id;
        // The key is bound last for the UPDATE, where it stands in the WHERE, and first for the
        // INSERT, where ID is the first column.
        if (id > 0) {
            v << id;
            QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_FILTER SET NAME=?, ENABLED=?, LOADORDER=?, FIELD1=?, SIGN1=?, "
                                                     "VALUE1_VARCHAR=?, ANDOR=?, FIELD2=?, SIGN2=?, VALUE2_VARCHAR=?, SYS_TREEVIEW_ID=? "
                                                     "WHERE ID=? AND TABLENAME='SYS_MAILFILTER'"),
                                  v);
            // No row hit means the filter is gone. Throwing before the commit also takes back the
            // deletes and updates already made.
            if (q.numRowsAffected() != 1)
                throw DbError(QStringLiteral("The filter \"%1\" was deleted meanwhile (by another workstation); "
                                             "close the editor and open it again.").arg(r.Name));
        } else {
            // Firebird does not roll back a generator, so a failed save leaves a gap in the ids.
            QSqlQuery key = ExecSql(db, QStringLiteral("SELECT GEN_ID(SYS_FILTER_ID_GEN, 1) FROM RDB$DATABASE"));
            key.next();
            id = key.value(0).toLongLong();
            v.prepend(id);
            ExecSql(db, QStringLiteral("INSERT INTO SYS_FILTER (ID, NAME, ENABLED, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, "
                                       "FIELD2, SIGN2, VALUE2_VARCHAR, SYS_TREEVIEW_ID, TABLENAME) "
                                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,'SYS_MAILFILTER')"),
                    v);
        }
        ids.push_back(id);
    }
    tx.commit();
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Id = ids[i];
    return {};
}

// Disabled rows are dropped by SetRows and so never take a mail here. A negative count is raised
// to 0 and gives an empty result.
std::vector<TMailTryRow> TryMailFilters(const QSqlDatabase& db, const std::vector<TMailFilterRow>& rows, int count) {
    TMailFilters filters;
    filters.SetRows(rows);
    // One router serves the whole loop, so mails that go to the same box share one lookup.
    TMailRouter router(db, std::move(filters));
    std::vector<TMailTryRow> out;
    // Downloaded mails keep the download's sent box, wherever they were moved since.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIRST %1 ID, SENDER, RECEIVER, SUBJECT, BODY, RECEIVEDATE, RECEIVETIME, "
                                             "SYS_TREEVIEW_ID FROM SYS_MAIL WHERE SYS_TREEVIEW_ID_SENT=? ORDER BY ID DESC")
                                  .arg(std::max(0, count)),
                          {MailBox::Received});
    while (q.next()) {
        TMailTryRow r;
        r.MailId = q.value(0).toLongLong();
        r.Sender = q.value(1).toString();
        r.Subject = q.value(3).toString();
        r.Received = QDateTime(q.value(5).toDate(), q.value(6).toTime());
        r.CurrentBox = q.value(7).toInt();
        r.Route = router.Route(r.Sender, q.value(2).toString(), r.Subject, q.value(4).toString());
        out.push_back(r);
    }
    return out;
}
