/*
 * Creates outgoing mails for orders that have become due under the enabled mail rules.
 * LoadMailRules reads the rules, BuildRuleQuery checks each one against fixed lists and the live
 * table metadata and turns it into a SELECT, and TMailAssistant merges the template for each order
 * found and stores the mail in the outbox. Storing the mail also sets the rule's flag column on
 * the order, which the SELECT requires to be 0, so an order is not mailed twice for the same flag.
 * A bad rule or order is logged and counted, and the run goes on with the next.
 */
#include "mail/uMailAssistant.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "mail/uMailDownload.h"
#include "mail/uMailSend.h"
#include "mail/uMailStore.h"
#include "mail/uMailStore.h"
#include "mail/uMailThread.h"
#include "mail/uMailJobs.h"
#include <QElapsedTimer>
#include <QHash>
#include <optional>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {
// Follows the rule's name in the order's log row, marking the entry as made by this job.
const QString SystemMade = QStringLiteral("[系统自建]");

// Column name -> (stored name, type code) of a table, read from the live metadata: columns may be
// added while the program runs.
QHash<QString, std::pair<QString, int>> ColumnsOf(const QSqlDatabase& db, const QString& table) {
    // Keyed by upper-case name, so rules may spell a column in any case, while the value keeps the
    // stored spelling for quoting. An unknown table gives an empty hash, and looking up a missing
    // column gives an empty name with code 0, which callers test for.
    QHash<QString, std::pair<QString, int>> out;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE,0) "
                                         "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE "
                                         "WHERE RF.RDB$RELATION_NAME=?"),
                          {table});
    while (q.next()) {
        const QString name = q.value(0).toString();
        // 7 SMALLINT, 8 INTEGER, 16 BIGINT (scale 0: whole numbers); 12 DATE, 35 TIMESTAMP.
        const int type = q.value(1).toInt();
        // Firebird stores NUMERIC(9,2) as type 8 with scale -2. Code 0 matches neither type test
        // below, so such a column cannot pass for an integer flag.
        const int code = q.value(2).toInt() != 0 ? 0 : type;
        out.insert(name.toUpper(), {name, code});
    }
    return out;
}

bool IsIntegerType(int t) { return t == 7 || t == 8 || t == 16; }
bool IsDateType(int t) { return t == 12 || t == 35; }

// Refuses empty text, "3.5" and "7 days"; blanks around the number are allowed.
std::optional<qint64> Integer(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}
}  // namespace

// BuildRuleQuery puts the sign into the SQL text as it stands, since an operator cannot be bound,
// so this list is what limits it. A new entry must also fit the status handling there, which takes
// a sign ending in "IN" as wanting a list.
const QStringList& MailRuleSigns() {
    static const QStringList signs = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                      QStringLiteral(">"),  QStringLiteral("<="), QStringLiteral(">="),
                                      QStringLiteral("IN"), QStringLiteral("NOT IN")};
    return signs;
}

QStringList MailRuleDateColumns(const QSqlDatabase& db, bool forDo) {
    QStringList out;
    const auto cols = ColumnsOf(db, forDo ? QStringLiteral("SO_DO") : QStringLiteral("SO_ORDER"));
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        if (IsDateType(it.value().second)) out << it.value().first;
    // QHash iterates in no fixed order; sorting keeps the list the same from call to call.
    out.sort();
    return out;
}

QStringList MailRuleFlagColumns(const QSqlDatabase& db) {
    QStringList out;
    const auto cols = ColumnsOf(db, QStringLiteral("SO_ORDER"));
    for (auto it = cols.cbegin(); it != cols.cend(); ++it) {
        const QString& name = it.value().first;
        // Keys and references are integers too, but never a rule's flag.
        if (IsIntegerType(it.value().second) && name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0 &&
            !name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive))
            out << name;
    }
    out.sort();
    return out;
}

// The join drops a rule whose template row does not exist, without a log line. Sign, status,
// fields and days are taken as raw text here and checked only in BuildRuleQuery.
std::vector<TMailRule> LoadMailRules(const QSqlDatabase& db) {
    std::vector<TMailRule> rules;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT MT.ID,MT.NAME,MT.\"TYPE\",MT.ISFORDO,MT.SIGN,MT.ORDERSTATUS,MT.ORDERDATEFIELD,"
                                             "MT.ORDERFLAGFIELD,MT.DAYS,MT.SO_DOTYPE_ID,MT.SYS_MAILTEMPLATE_ID,TP.SYS_TREEVIEW_ID_SENT "
                                             "FROM SYS_MAILTYPE MT,SYS_MAILTEMPLATE TP WHERE MT.SYS_MAILTEMPLATE_ID=TP.ID AND "
                                             "MT.ENABLED=1 ORDER BY MT.\"TYPE\""));
    while (q.next()) {
        TMailRule r;
        r.Id = q.value(0).toLongLong();
        r.Name = q.value(1).toString();
        r.Type = q.value(2).toInt();
        r.IsForDo = q.value(3).toInt() == 1;
        r.Sign = q.value(4).toString();
        r.OrderStatus = q.value(5).toString();
        r.DateField = q.value(6).toString();
        r.FlagField = q.value(7).toString();
        r.Days = q.value(8).toString();
        r.DoTypeId = q.value(9).toInt();
        r.TemplateId = q.value(10).toLongLong();
        r.SentBox = q.value(11).toInt();
        rules.push_back(r);
    }
    return rules;
}

// Identifiers, the sign and the status ids go into the SQL text only after being checked or
// rebuilt; today, the days and the delivery type are bound. On the first part that does not fit it
// returns nullopt and, if reason is given, says why.
std::optional<TRuleQuery> BuildRuleQuery(const QSqlDatabase& db, const TMailRule& rule, const QDate& today,
                                         QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return std::nullopt;
    };
    // The comparison: one of a fixed list, blanks normalised.
    const QString sign = rule.Sign.simplified().toUpper();
    if (!MailRuleSigns().contains(sign)) return refuse(QStringLiteral("SIGN \"%1\" is not a comparison").arg(rule.Sign));
    // The status ids: integers only, rebuilt here.
    const bool list = sign.endsWith(QLatin1String("IN"));
    QString statusText = rule.OrderStatus.trimmed();
    // The brackets are optional for a list: "(3, 05,7)" and "3,05,7" both end up as "(3,5,7)".
    // With any other sign they stay in the text and the number check refuses them. An empty list
    // is refused too, since split still yields one empty part.
    if (list && statusText.startsWith(QLatin1Char('(')) && statusText.endsWith(QLatin1Char(')')))
        statusText = statusText.mid(1, statusText.size() - 2);
    QStringList ids;
    for (const QString& part : statusText.split(QLatin1Char(','))) {
        const auto id = Integer(part);
        if (!id) return refuse(QStringLiteral("ORDERSTATUS \"%1\" is not a status id%2").arg(rule.OrderStatus, list ? QStringLiteral(" list") : QString()));
        ids << QString::number(*id);
    }
    if (!list && ids.size() != 1) return refuse(QStringLiteral("ORDERSTATUS \"%1\" is not one status id").arg(rule.OrderStatus));
    const QString status = list ? QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')') : ids.front();
    // The columns, against the live tables.
    const auto orderColumns = ColumnsOf(db, QStringLiteral("SO_ORDER"));
    const auto flag = orderColumns.value(rule.FlagField.trimmed().toUpper());
    if (flag.first.isEmpty() || !IsIntegerType(flag.second))
        return refuse(QStringLiteral("ORDERFLAGFIELD \"%1\" is not an integer column of SO_ORDER").arg(rule.FlagField));
    const QString dateTable = rule.IsForDo ? QStringLiteral("SO_DO") : QStringLiteral("SO_ORDER");
    const auto date = (rule.IsForDo ? ColumnsOf(db, dateTable) : orderColumns).value(rule.DateField.trimmed().toUpper());
    if (date.first.isEmpty() || !IsDateType(date.second))
        return refuse(QStringLiteral("ORDERDATEFIELD \"%1\" is not a date column of %2").arg(rule.DateField, dateTable));
    const auto days = Integer(rule.Days);
    // The limit allows roughly 270 years either way. A negative value makes an order due before
    // its date.
    if (!days || *days < -100000 || *days > 100000) return refuse(QStringLiteral("DAYS \"%1\" is not a number of days").arg(rule.Days));

    TRuleQuery q;
    q.FlagColumn = QuoteSqlName(flag.first);
    // The order's status must match, its flag must be 0 (a null flag does not count) and its shop
    // must have ORDERSENDMAILON at 1; an order without a shop fails the last test.
    q.Sql = QStringLiteral("SELECT O.ID,O.AR_ACCT_ID,O.SYS_SHOP_ID,O.CB_TRAN_ID,O.SO_DO_ID FROM SO_ORDER O WHERE "
                           "O.SYS_TREEVIEW_ID ") +
            sign + QLatin1Char(' ') + status + QStringLiteral(" AND O.") + q.FlagColumn +
            QStringLiteral("=0 AND (SELECT S.ORDERSENDMAILON FROM SYS_SHOP S WHERE S.ID=O.SYS_SHOP_ID)=1");
    // The latest delivery counts when an order has several; none: the order is not due.
    const QString dateExpr = rule.IsForDo ? QStringLiteral("(SELECT MAX(D.") + QuoteSqlName(date.first) +
                                                QStringLiteral(") FROM SO_DO D WHERE D.SO_ORDER_ID=O.ID)")
                                          : QStringLiteral("O.") + QuoteSqlName(date.first);
    // Both sides are cut to whole days, so the time in a TIMESTAMP does not delay a mail: an order
    // dated the 1st with DAYS 14 is due from the 15th on. A null date makes the comparison null
    // and leaves the order out.
    q.Sql += QStringLiteral(" AND CAST(? AS DATE) >= CAST(") + dateExpr + QStringLiteral(" AS DATE) + CAST(? AS INTEGER)");
    // The binds follow the order of the placeholders in the text: today, days, then the delivery
    // type if there is one. A new condition has to add its bind at the matching place.
    q.Binds = {today, *days};
    if (rule.DoTypeId > 0) {
        q.Sql += QStringLiteral(" AND O.SO_DOTYPE_ID=?");
        q.Binds << rule.DoTypeId;
    }
    q.Sql += QStringLiteral(" ORDER BY O.ID");
    return q;
}

QString SelectFieldById(const QSqlDatabase& db, const QString& column, const QString& table, const QVariant& id) {
    // An empty id, a missing row and a null field all give an empty string, so callers cannot tell
    // them apart.
    if (!VarHasValue(id)) return {};
    // Names cannot be bound and go into the text unquoted, so both are checked first; only the id
    // is bound.
    CheckSqlName(column);
    CheckSqlName(table);
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ID=?"), {id});
    return q.next() ? q.value(0).toString() : QString();
}

TMailAssistant::~TMailAssistant() = default;

TMailAssistant::TMailAssistant(const QSqlDatabase& db, int userId, const QString& userName, const QString& sender,
                               TLog log, std::function<bool()> stopRequested)
    : FDb(db), FUserId(userId), FUserName(userName), FSender(sender), FLog(std::move(log)), FStop(std::move(stopRequested)) {}

// Each rule selects its orders after the previous rule's last batch has been committed. Two rules
// with the same flag column therefore do not both mail an order: the first sets the flag and the
// second no longer finds it. A stop request is obeyed between rules here and between orders in
// GenerateMailsForType.
void TMailAssistant::GenerateMails(bool dryRun) {
    for (const TMailRule& rule : LoadMailRules(FDb)) {
        if (stopping()) return;
        GenerateMailsForType(rule, dryRun);
    }
}

void TMailAssistant::GenerateMailsForType(const TMailRule& rule, bool dryRun) {
    QString reason;
    const std::optional<TRuleQuery> rq = BuildRuleQuery(FDb, rule, Today, &reason);
    // A refused rule counts as one failure, in a dry run as well, and the remaining rules still
    // run.
    if (!rq) {
        ++FFailed;
        FLog(MailLogTime() + QStringLiteral(" Rule \"%1\" skipped: %2").arg(rule.Name, reason));
        return;
    }
    struct TOrder {
        QVariant Id, Acct, Shop, CbTran, Do;
    };
    // The whole result is read before any writing begins, so the commits made in the loop below
    // cannot cut off an open cursor. A null SO_DO_ID or CB_TRAN_ID is carried along as a null
    // QVariant.
    std::vector<TOrder> orders;
    try {
        QSqlQuery q = ExecSql(FDb, rq->Sql, rq->Binds);
        while (q.next()) orders.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    } catch (const DbError& e) {
        ++FFailed;
        FLog(MailLogTime() + QStringLiteral(" Rule \"%1\" skipped: %2").arg(rule.Name, e.message()));
        return;
    }
    if (dryRun) {
        QStringList ids;
        for (const TOrder& o : orders) ids << o.Id.toString();
        FLog(QStringLiteral("%1: %2 order(s) due%3").arg(rule.Name).arg(orders.size()).arg(ids.isEmpty() ? QString() : QStringLiteral(": ") + ids.join(QStringLiteral(", "))));
        return;
    }
    // Orders go in batches: one transaction of up to 100 orders (or two seconds), each order a
    // savepoint of its own, so an order is still all or nothing while a batch costs one commit.
    // Its statements are prepared per batch: a statement prepared inside a transaction ends with it.
    const QString subjectText = SelectFieldById(FDb, QStringLiteral("SUBJECT"), QStringLiteral("SYS_MAILTEMPLATE"), rule.TemplateId);
    // Makes the first order of this rule read the body again, even if the previous rule used the
    // same template. Later orders reuse FBodyText; if the read throws, the id stays -1 and the
    // next order tries again.
    FBodyTemplateId = -1;
    std::optional<TTransaction> batch;
    std::unique_ptr<TBatch> st;
    QStringList lines;
    QElapsedTimer since;
    // Orders count as generated, and their lines reach the log, only once the commit has
    // succeeded; if it fails, the same orders count as failed.
    const auto flush = [&] {
        if (!batch) return;
        try {
            batch->commit();
            FGenerated += int(lines.size());
            for (const QString& l : std::as_const(lines)) FLog(l);
        } catch (const DbError& e) {
            FFailed += int(lines.size());
            FLog(QStringLiteral("Merging mail error: ") + e.message());
        }
        // The prepared statements go before the transaction they were prepared in. Both are empty
        // afterwards, so the next order opens a new batch.
        st.reset();
        batch.reset();
        lines.clear();
    };
    for (const TOrder& o : orders) {
        // Leaves the loop rather than the method, so the flush at the end still commits the orders
        // already finished.
        if (stopping()) break;
        try {
            if (!batch) {
                batch.emplace(FDb);
                st = std::make_unique<TBatch>(FDb, FUserName, FLog);
                since.start();
            }
        } catch (const DbError& e) {
            ++FFailed;
            FLog(QStringLiteral("Merging mail error: ") + e.message());
            // Without a transaction no further order can be stored, so the rule ends here with one
            // failure counted, not one for each order left.
            break;
        }
        QString receiver, subject, body, err;
        TMailParams keys;
        keys.SO_ORDER_ID = o.Id;
        keys.AR_ACCT_ID = o.Acct;
        keys.CB_TRAN_ID = o.CbTran;
        keys.SO_DO_ID = o.Do;
        try {
            TSavepoint sp(FDb);
            try {
                receiver = st->Email(o.Acct);
                subject = st->Merge.FillShopName(subjectText, o.Shop);
                if (rule.TemplateId != FBodyTemplateId) {
                    FBodyText = SelectFieldById(FDb, QStringLiteral("BODY"), QStringLiteral("SYS_MAILTEMPLATE"), rule.TemplateId);
                    FBodyTemplateId = rule.TemplateId;
                }
                body = st->Merge.MergeMailBody(FBodyText, keys);
            } catch (const DbError& e) {
                // Undoes only this order; the batch and its earlier orders live on. The rollback
                // comes before the count, so if it throws a DbError itself, the outer handler
                // counts the order once and not twice.
                sp.rollback();
                ++FFailed;
                FLog(QStringLiteral("Merging mail error: ") + e.message());
                continue;
            }
            // The mail, the order's flag and its log row stand or fall together: a failure
            // leaves the order unmarked and without a mail, to be taken again by the next run.
            const QDateTime now = QDateTime::currentDateTime();
            qint64 mailId = 0;
            if (!st->Writer.Insert(FSender, receiver, QString(), subject, body, QString(), MailBox::Outbox, rule.SentBox,
                                   true, true, now, now, false, false, QString(), mailId, err))
                throw DbError(err);
            st->SetFlag(rq->FlagColumn, o.Id);
            st->Log.Insert(o.Id.toLongLong(), MailLogTypeMail, mailId, rule.Name + SystemMade, FUserId);
            // Reached only when the mail, the flag and the log row were all written. Releasing
            // keeps them in the batch, but they become permanent only with the commit in flush.
            sp.release();
        } catch (const DbError& e) {
            ++FFailed;
            FLog(QStringLiteral("Merging mail error: ") + e.message());
            continue;
        }
        lines << MailLogTime() + QStringLiteral(" Generate [") + receiver + QStringLiteral("] : ") + subject;
        // Checked only after a successful order, and failed ones do not count towards the 100.
        // With 250 orders, no failures and little time used, commits fall after 100 and 200, and
        // the final flush takes the last 50.
        if (lines.size() >= 100 || since.elapsed() > 2000) flush();
    }
    flush();
}

// The merger reports its problems through the callback, which adds the time and passes them to the
// job's log; they do not raise the failure count by themselves. The callback holds its own copy of
// log.
TMailAssistant::TBatch::TBatch(const QSqlDatabase& db, const QString& userName, const TLog& log)
    : Db(db), Merge(db, userName, [log](const QString& e) { log(MailLogTime() + QLatin1Char(' ') + e); }), Writer(db), Log(db) {}

QString TMailAssistant::TBatch::Email(const QVariant& acctId) {
    if (!VarHasValue(acctId)) return {};
    // Prepared on first use and then kept for the batch, so later orders only bind and execute.
    if (!EmailQuery) {
        EmailQuery = std::make_unique<QSqlQuery>(Db);
        EmailQuery->setForwardOnly(true);
        ThrowIfFailed(*EmailQuery, EmailQuery->prepare(QStringLiteral("SELECT EMAIL FROM AR_ACCT WHERE ID=?")));
    }
    EmailQuery->bindValue(0, acctId);
    ThrowIfFailed(*EmailQuery, EmailQuery->exec());
    const QString email = EmailQuery->next() ? EmailQuery->value(0).toString() : QString();
    // Closes the cursor after the single row read, leaving the statement ready for the next order.
    EmailQuery->finish();
    return email;
}

// flagColumn goes into the text as it is, so it must be the checked and quoted name from
// TRuleQuery. A change of column prepares a new statement.
void TMailAssistant::TBatch::SetFlag(const QString& flagColumn, const QVariant& orderId) {
    if (!FlagQuery || FlagColumn != flagColumn) {
        FlagQuery = std::make_unique<QSqlQuery>(Db);
        ThrowIfFailed(*FlagQuery, FlagQuery->prepare(QStringLiteral("UPDATE SO_ORDER SET ") + flagColumn + QStringLiteral("=1 WHERE ID=?")));
        // Set after prepare has succeeded, so a first prepare that fails is tried again for the
        // next order.
        FlagColumn = flagColumn;
    }
    FlagQuery->bindValue(0, orderId);
    ThrowIfFailed(*FlagQuery, FlagQuery->exec());
}


// The default sending account supplies the sender; without one the mails are still generated, with
// an empty sender. Failed is only ever raised here, so an earlier failure in the context is kept,
// and it may be set although other mails of the run were stored.
void RunMailAssistantJob(TMailJobContext& ctx) {
    const std::optional<TMailAccount> account = LoadDefaultSendAccount(ctx.Db);
    TMailAssistant a(ctx.Db, ctx.UserId, ctx.UserName, account ? account->Acct : QString(), ctx.Log, ctx.StopRequested);
    a.GenerateMails();
    if (a.Failed() > 0) ctx.Failed = true;
}
