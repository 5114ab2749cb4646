/*
 * Loads the assistant's rules from SYS_MAILTYPE as an editable list, checks them, and writes the
 * edited list back. MailRuleOf turns an edited row into the form the assistant runs, and both the
 * checks and the dry run go through it, so they judge the values on screen and not the stored
 * ones. A save runs the checks first and opens its transaction only when they find nothing.
 * Deletions, updates and inserts then succeed or fail together.
 */
#include "mail/uMailRuleEdit.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include <QSet>
#include <QSqlQuery>

// Rules that share a "TYPE" value fall back to ID order, so the list comes out the same on each
// load.
std::vector<TMailRuleRow> LoadMailRuleRows(const QSqlDatabase& db) {
    std::vector<TMailRuleRow> rows;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,NAME,ENABLED,ISFORDO,SIGN,ORDERSTATUS,ORDERDATEFIELD,ORDERFLAGFIELD,DAYS,"
                                             "SO_DOTYPE_ID,SYS_MAILTEMPLATE_ID FROM SYS_MAILTYPE ORDER BY \"TYPE\", ID"));
    // Columns are read by position into an aggregate, so the SELECT list and the field order of
    // TMailRuleRow must change together. A NULL flag reads as 0 and so as false.
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt() == 1, q.value(3).toInt() == 1,
                        q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString(),
                        q.value(8).toString(), q.value(9).toInt(), q.value(10).toLongLong()});
    return rows;
}

TMailRule MailRuleOf(const QSqlDatabase& db, const TMailRuleRow& row) {
    TMailRule r;
    r.Id = row.Id;
    r.Name = row.Name;
    r.IsForDo = row.IsForDo;
    r.Sign = row.Sign;
    r.OrderStatus = row.OrderStatus;
    r.DateField = row.DateField;
    r.FlagField = row.FlagField;
    r.Days = row.Days;
    r.DoTypeId = row.DoTypeId;
    r.TemplateId = row.TemplateId;
    // The sent box belongs to the template, not to the rule. A result that does not convert to a
    // number leaves it 0.
    r.SentBox = SelectFieldById(db, QStringLiteral("SYS_TREEVIEW_ID_SENT"), QStringLiteral("SYS_MAILTEMPLATE"), row.TemplateId).toInt();
    return r;
}

std::vector<TMailRuleChoice> MailTemplateChoices(const QSqlDatabase& db) {
    std::vector<TMailRuleChoice> out;
    // Outer joins keep a template whose tree node or parent is gone. MailRuleProblems takes this
    // list as the set of existing templates, so an inner join would make it refuse rules that use
    // such a template.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT T.ID, N.CAPTION, P.CAPTION FROM SYS_MAILTEMPLATE T "
                                             "LEFT JOIN SYS_TREEVIEW N ON N.ID=T.SYS_TREEVIEW_ID "
                                             "LEFT JOIN SYS_TREEVIEW P ON P.ID=N.PARENTID ORDER BY P.CAPTION, N.CAPTION, T.ID"));
    while (q.next()) {
        // Template 7 without a caption shows as "Template 7"; under a parent "Orders" it would
        // read "Orders / Template 7".
        const QString name = q.value(1).toString().isEmpty() ? QStringLiteral("Template %1").arg(q.value(0).toLongLong())
                                                             : q.value(1).toString();
        out.push_back({q.value(0).toLongLong(), q.value(2).toString().isEmpty() ? name : q.value(2).toString() + QStringLiteral(" / ") + name});
    }
    return out;
}

std::vector<TMailRuleChoice> DeliveryTypeChoices(const QSqlDatabase& db) {
    std::vector<TMailRuleChoice> out;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, NAME FROM SO_DOTYPE WHERE ID>0 ORDER BY NAME, ID"));
    while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

QList<int> RuleStatusIds(const QString& orderStatus) {
    QString text = orderStatus.trimmed();
    // Brackets go only as a pair: "(352,353)" becomes "352,353", while "(352" keeps its bracket
    // and fails the number test below.
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) text = text.mid(1, text.size() - 2);
    QList<int> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        // One unreadable part voids the whole text, so "(352,x)" gives no ids rather than just
        // 352.
        if (!ok) return {};
        ids << id;
    }
    return ids;
}

QString RuleStatusText(const QString& sign, const QList<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    // Matches both IN and NOT IN in any case or spacing: " not  in " with 352 and 353 gives
    // "(352,353)", while "=" with 351 gives "351".
    const bool list = sign.simplified().toUpper().endsWith(QLatin1String("IN"));
    return list ? QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')') : parts.join(QLatin1Char(','));
}

QStringList MailRuleProblems(const QSqlDatabase& db, const std::vector<TMailRuleRow>& rows, const QDate& today) {
    QSet<qint64> templates;
    for (const TMailRuleChoice& c : MailTemplateChoices(db)) templates.insert(c.Id);
    QStringList out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMailRuleRow& r = rows[i];
        const QString who = QStringLiteral("Rule %1 \"%2\": ").arg(i + 1).arg(r.Name);
        if (r.Name.trimmed().isEmpty()) out << who + QStringLiteral("the name is empty.");
        // The assistant runs only rules whose template exists.
        if (!templates.contains(r.TemplateId)) out << who + QStringLiteral("the mail template %1 does not exist.").arg(r.TemplateId);
        QString reason;
        // The row goes through MailRuleOf unsaved, and disabled rules are checked like the others.
        // One rule can add several lines.
        if (!BuildRuleQuery(db, MailRuleOf(db, r), today, &reason)) out << who + reason + QLatin1Char('.');
    }
    return out;
}

QStringList SaveMailRuleRows(const QSqlDatabase& db, std::vector<TMailRuleRow>& rows, const QList<qint64>& removedIds,
                             const QDate& today) {
    const QStringList problems = MailRuleProblems(db, rows, today);
    if (!problems.isEmpty()) return problems;
    // New keys are gathered apart from rows, so a failed save leaves unsaved rows at Id 0 and a
    // retry inserts them again.
    std::vector<qint64> ids;
    TTransaction tx(db);
    for (qint64 id : removedIds)
        if (id > 0) ExecSql(db, QStringLiteral("DELETE FROM SYS_MAILTYPE WHERE ID=?"), {id});
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMailRuleRow& r = rows[i];
        // The order here must match both column lists below; the key is appended for the UPDATE
        // and prepended for the INSERT. Position becomes "TYPE", so the first row gets 1.
        QVariantList v = {r.Name.trimmed(), int(i) + 1, r.Enabled ? 1 : 0, r.IsForDo ? 1 : 0, r.Sign.simplified().toUpper(),
                          r.OrderStatus.trimmed(), r.DateField.trimmed(), r.FlagField.trimmed(), r.Days.trimmed(), r.DoTypeId, r.TemplateId};
        qint64 id = r.Id;
        if (id > 0) {
            v << id;
            QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_MAILTYPE SET NAME=?, \"TYPE\"=?, ENABLED=?, ISFORDO=?, SIGN=?, ORDERSTATUS=?, "
                                                     "ORDERDATEFIELD=?, ORDERFLAGFIELD=?, DAYS=?, SO_DOTYPE_ID=?, SYS_MAILTEMPLATE_ID=? WHERE ID=?"),
                                  v);
            // No row touched means the rule is gone; throwing here abandons the whole transaction,
            // earlier deletions included.
            if (q.numRowsAffected() != 1)
                throw DbError(QStringLiteral("The rule \"%1\" was deleted meanwhile (by another workstation); "
                                             "close the editor and open it again.").arg(r.Name));
        } else {
            // Firebird generators stand outside transactions: a rollback leaves a gap in the ids
            // but never hands the same one out twice.
            QSqlQuery key = ExecSql(db, QStringLiteral("SELECT GEN_ID(SYS_MAILTYPE_ID_GEN, 1) FROM RDB$DATABASE"));
            key.next();
            id = key.value(0).toLongLong();
            v.prepend(id);
            ExecSql(db, QStringLiteral("INSERT INTO SYS_MAILTYPE (ID, NAME, \"TYPE\", ENABLED, ISFORDO, SIGN, ORDERSTATUS, ORDERDATEFIELD, "
                                       "ORDERFLAGFIELD, DAYS, SO_DOTYPE_ID, SYS_MAILTEMPLATE_ID) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                    v);
        }
        ids.push_back(id);
    }
    tx.commit();
    // Reached only after the commit, so rows never carry ids that were rolled back.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Id = ids[i];
    return {};
}

QStringList DryRunMailRules(const QSqlDatabase& db, const std::vector<TMailRuleRow>& rows, const QDate& today) {
    QStringList lines;
    // The log callback fills lines by reference, so what the assistant reports becomes the result.
    TMailAssistant a(db, 0, QString(), QString(), [&lines](const QString& l) { lines << l; });
    a.Today = today;
    for (const TMailRuleRow& r : rows) {
        TMailRule rule = MailRuleOf(db, r);
        // Marks the converted copy only; the caller's row keeps its name.
        if (!r.Enabled) rule.Name += QStringLiteral(" (disabled)");
        a.GenerateMailsForType(rule, true);
    }
    return lines;
}
