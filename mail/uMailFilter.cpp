/*
 * Loads the mail filters from SYS_FILTER, keeps the enabled ones as rules and tests a mail's
 * sender, receiver, subject and body against them in order. TMailRouter adds the lookup of the
 * chosen box in SYS_TREEVIEW and remembers the result, so that many mails cost few queries. Rules
 * and boxes stay as they were when read: a later change in the database shows only after a new
 * load and in a new router.
 */
#include "mail/uMailFilter.h"
#include "core/DbError.h"
#include <QSqlQuery>

namespace {
// Looks for value as a plain substring, case counting: "Shop" occurs in "My Shop" but not in "my
// shop", and a percent sign is an ordinary character. A sign other than LIKE and NOT LIKE makes
// the condition false.
bool condition(const QString& field, const QString& sign, const QString& value, const QString& sender,
               const QString& receiver, const QString& subject, const QString& body) {
    const QString* text = nullptr;
    if (field == QLatin1String("SENDER")) text = &sender;
    else if (field == QLatin1String("RECEIVER")) text = &receiver;
    else if (field == QLatin1String("SUBJECT")) text = &subject;
    else if (field == QLatin1String("BODY")) text = &body;
    // An empty value occurs nowhere; an unknown field has empty text.
    const bool occurs = !value.isEmpty() && text && text->contains(value, Qt::CaseSensitive);
    if (sign == QLatin1String("LIKE")) return occurs;
    if (sign == QLatin1String("NOT LIKE")) return !occurs;
    return false;
}
}  // namespace

std::vector<TMailFilterRow> LoadMailFilterRows(const QSqlDatabase& db) {
    std::vector<TMailFilterRow> rows;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, NAME, ENABLED, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, FIELD2, SIGN2, "
                                             "VALUE2_VARCHAR, SYS_TREEVIEW_ID FROM SYS_FILTER WHERE TABLENAME=? ORDER BY LOADORDER, ID"),
                          {QStringLiteral("SYS_MAILFILTER")});
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt() == 1, q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString(),
                        q.value(8).toString(), q.value(9).toString(), q.value(10).toInt()});
    return rows;
}

void TMailFilters::Load(const QSqlDatabase& db) { SetRows(LoadMailFilterRows(db)); }

void TMailFilters::SetRows(const std::vector<TMailFilterRow>& rows) {
    Rules.clear();
    for (const TMailFilterRow& r : rows)
        if (r.Enabled) Rules.push_back({r.Field1, r.Sign1, r.Value1, r.AndOr, r.Field2, r.Sign2, r.Value2, r.BoxId});
}

bool TMailFilters::Match(const QString& sender, const QString& receiver, const QString& subject, const QString& body,
                         int& boxId) const {
    for (const TMailFilterRule& r : Rules) {
        const bool first = condition(r.Field1, r.Sign1, r.Value1, sender, receiver, subject, body);
        bool match;
        if (r.Field2 == QLatin1String("IGNORE")) match = first;
        else {
            const bool second = condition(r.Field2, r.Sign2, r.Value2, sender, receiver, subject, body);
            // Whatever is not AND counts as OR. With SENDER LIKE "shop" and SUBJECT LIKE "order",
            // a mail from "shop" with the subject "Hello" matches under OR but not under AND.
            match = r.AndOr == QLatin1String("AND") ? first && second : first || second;
        }
        if (match) {
            // boxId is written on a match only; otherwise the caller's value stays.
            boxId = r.BoxId;
            return true;
        }
    }
    return false;
}

bool MatchMailFilters(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& subject,
                      const QString& body, int& boxId) {
    TMailFilters f;
    f.Load(db);
    return f.Match(sender, receiver, subject, body, boxId);
}

TMailRouter::TMailRouter(const QSqlDatabase& db, TMailFilters filters) : FDb(db), FFilters(std::move(filters)) {}

TMailRoute TMailRouter::Route(const QString& sender, const QString& receiver, const QString& subject, const QString& body) {
    TMailRoute r;
    if (!FFilters.Match(sender, receiver, subject, body, r.BoxId)) return r;
    r.Matched = true;
    // A box that SYS_TREEVIEW does not have is remembered too, with Exists false, so the next mail
    // for it runs no query either.
    if (!FBoxes.contains(r.BoxId)) {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT ID,ISNOTIFICATION,SITE_SYS_TREEVIEW_ID FROM SYS_TREEVIEW WHERE ID=?"), {r.BoxId});
        TBox box;
        if (q.next()) box = {true, q.value(1).toInt() == 1, q.value(2).toInt()};
        FBoxes.insert(r.BoxId, box);
    }
    const TBox box = FBoxes.value(r.BoxId);
    r.BoxExists = box.Exists;
    if (box.Exists) {
        r.Notification = box.Notification;
        // Site 345 on a notification box gives "345"; 342, or 345 on a box without the flag,
        // leaves SiteOrderNo empty.
        if (r.Notification && box.Site >= 343 && box.Site <= 346) r.SiteOrderNo = QString::number(box.Site);
    }
    return r;
}
