/*
 * Finds customers with overdue invoices that reached a new reminder level and puts one merged mail
 * per customer, with a statement PDF attached, into the Outbox. Plan only reads: it groups the
 * invoices by customer and picks level and template. Run either logs that plan (dry) or passes
 * each mail to SendOne, which merges the text, writes the PDF and then, in one transaction, marks
 * the invoices and stores the mail. A failure or a lost race ends only that customer's unit; the
 * counters and the log tell the outcome. RunReminderJob drives the same run from the mail worker.
 */
#include "mail/uReminder.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uLockWait.h"
#include "core/uTransaction.h"
#include "mail/uMailMerge.h"
#include "mail/uMailParams.h"
#include "mail/uMailSend.h"
#include "mail/uMailDownload.h"
#include "mail/uMailStore.h"
#include "mail/uMailThread.h"
#include "mail/uMailParse.h"
#include "sales/uArStatus.h"
#include "templates/uStatement.h"
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace {
const QString AmountMask = QStringLiteral("#,##0.00");

// The id is part of the text in both cases, since names may repeat: "Smith (customer 12)", or just
// "customer 12" when the name is blank.
QString customerText(qint64 id, const QString& name) {
    return name.trimmed().isEmpty() ? QStringLiteral("customer %1").arg(id) : QStringLiteral("%1 (customer %2)").arg(name.trimmed()).arg(id);
}

QString invoiceNos(const TReminderMail& m) {
    QStringList nos;
    for (const TReminderInvoice& i : m.Invoices) nos << i.InvoiceNo;
    return nos.join(QStringLiteral(", "));
}

// The statement file is the mail's until the customer's unit commits; a unit that fails takes it away.
struct TStatementFile {
    QString Path;
    bool Keep = false;
    ~TStatementFile() {
        if (!Keep && !Path.isEmpty()) QFile::remove(Path);
    }
};
}  // namespace

QString ReminderInvoiceLine(const TReminderInvoice& inv) {
    return QStringLiteral("%1 of %2, due %3 (%4 days overdue): %5%6 open")
        .arg(inv.InvoiceNo, FormatDate(ShortDateFormat, inv.InvoiceDate), FormatDate(ShortDateFormat, inv.DueDate))
        .arg(inv.DaysOverdue)
        .arg(inv.Currency, FormatMoney(AmountMask, inv.Open));
}

// Amounts in different currencies are never added up: open amounts of $100, €50 and $25 give
// "$125.00 + €50.00". The separate order list is needed because a QHash keeps no order of
// insertion. No invoices give an empty text.
QString ReminderTotalText(const std::vector<TReminderInvoice>& invoices) {
    // One figure per currency, in the order the currencies first appear.
    QStringList order;
    QHash<QString, Money> sums;
    for (const TReminderInvoice& i : invoices) {
        if (!sums.contains(i.Currency)) order << i.Currency;
        sums[i.Currency] += i.Open;
    }
    QStringList parts;
    for (const QString& c : order) parts << c + FormatMoney(AmountMask, sums.value(c));
    return parts.join(QStringLiteral(" + "));
}

QString ReminderQueuedText(const TReminderMail& m) {
    return QStringLiteral("%1 for %2 saved to outbox for: %3 (%4)")
        .arg(m.LevelName, customerText(m.CustomerId, m.CustomerName), m.Email, invoiceNos(m));
}

QString ReminderWouldSendText(const TReminderMail& m) {
    return QStringLiteral("Would send %1 to %2: %3 (%4)")
        .arg(m.LevelName, customerText(m.CustomerId, m.CustomerName), m.Email, invoiceNos(m));
}

QString ReminderNoEmailText(qint64 customerId, const QString& name) {
    return QStringLiteral("Skipped %1: no e-mail address, no reminder sent").arg(customerText(customerId, name));
}

QString ReminderChangedText(const TReminderMail& m) {
    return QStringLiteral("Skipped %1: its invoices changed meanwhile (paid, or reminded from another workstation); "
                          "nothing saved, the next run looks again")
        .arg(customerText(m.CustomerId, m.CustomerName));
}

QString ReminderFailedText(const TReminderMail& m, const QString& error) {
    return QStringLiteral("Reminder for %1 failed, nothing saved: %2").arg(customerText(m.CustomerId, m.CustomerName), error);
}

QString ReminderSummaryText(int queued, int skipped, int failed) {
    return QStringLiteral("Payment reminders: %1 saved to outbox, %2 skipped, %3 failed").arg(queued).arg(skipped).arg(failed);
}

QString ReminderDrySummaryText(int mails, int skipped) {
    return QStringLiteral("Payment reminders (dry run, nothing written): %1 would be sent, %2 skipped").arg(mails).arg(skipped);
}

QString WriteReminderStatement(TdmMain& dm, qint64 customerId, QDate asOf) {
    // A name of its own per mail: two workstations reminding at once never share a file, and a
    // unit that fails removes only its own.
    const QString file = GetEmailAttachPath() +
                         SafeAttachmentName(QStringLiteral("Statement_%1_%2_%3.PDF")
                                                .arg(customerId)
                                                .arg(asOf.toString(QStringLiteral("yyyyMMdd")),
                                                     QUuid::createUuid().toString(QUuid::Id128).left(8)));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString err;
    // A positive result alone is not enough: the file must also exist and have content, or a mail
    // would go out with a missing or empty attachment. Leftovers are removed here because the
    // caller learns the path only from a normal return and could not clean up after the throw.
    if (StatementToPdf(dm, customerId, asOf, file, &err) <= 0 || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0) {
        QFile::remove(file);
        throw DbError(QStringLiteral("The statement of account was not written: ") + (err.isEmpty() ? file : err));
    }
    return file;
}

TReminderRun::TReminderRun(TdmMain& dm, TLog log) : FDm(dm), FLog(std::move(log)) {
    if (!FLog) FLog = [](const QString&) {};
}

// Reads the levels, the currency symbols and the customers that accept reminders, then walks the
// overdue invoices once and collects them per customer. A second pass drops customers without an
// address and settles level and template. It writes nothing to the database, but it does raise
// FSkipped, so a caller using it directly changes that counter.
std::vector<TReminderMail> TReminderRun::Plan() {
    std::vector<TReminderMail> plan;
    const QSqlDatabase db = FDm.SQLConn_Main();
    const std::vector<TReminderLevel> levels = LoadReminderLevels(db);
    // The smallest number of days among the levels in use, whatever their order; 0 means that none
    // is in use. With levels at 7, 14 and 30 days it becomes 7, and the query below reads only
    // invoices due at least 7 days ago.
    int firstDays = 0;
    for (const TReminderLevel& l : levels)
        if (l.Used() && (firstDays == 0 || l.Days < firstDays)) firstDays = l.Days;
    if (firstDays == 0) {
        FLog(ReminderNoLevelsText);
        return plan;
    }
    QHash<qint64, QString> symbols;
    {
        QSqlQuery c = ExecSql(db, QStringLiteral("SELECT ID, SYMBLE FROM SYS_CURRENCY"));
        while (c.next()) symbols.insert(c.value(0).toLongLong(), c.value(1).toString().trimmed());
    }
    struct TCustomer {
        QString Name, Email;
    };
    QHash<qint64, TCustomer> customers;
    {
        QSqlQuery c = ExecSql(db, QStringLiteral("SELECT ID, NAME, EMAIL FROM AR_ACCT WHERE COALESCE(NOREMINDERS,0)=0"));
        while (c.next()) customers.insert(c.value(0).toLongLong(), {c.value(1).toString(), c.value(2).toString().trimmed()});
    }
    QVariantList binds;
    const QString overdue = ArListWhere(TArList::Overdue, Today, binds);
    // These two values follow the ones ArListWhere added, in the order of the question marks in
    // the statement. The level bound leaves out invoices already reminded at the last level, for
    // which nothing higher can be reached.
    binds << Today.addDays(-firstDays) << ReminderLevelCount;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, AR_ACCT_ID, INVOICENO, INVOICEDATE, DUEDATE, AMTTOTAL-COALESCE(AMTPAID,0), "
                                             "COALESCE(REMINDLEVEL,0), SYS_CURRENCY_ID FROM AR_TRAN WHERE ") +
                              overdue + QStringLiteral(" AND AR_ACCT_ID IS NOT NULL AND DUEDATE<=? AND COALESCE(REMINDLEVEL,0)<? "
                                                       "ORDER BY AR_ACCT_ID, DUEDATE, ID"),
                          binds);
    // Points at the customer's mail being filled. This works only because the rows come ordered by
    // customer; in another order one customer would get several mails. The pointer is taken afresh
    // after each push_back, since a growing vector may move its elements.
    TReminderMail* current = nullptr;
    while (q.next()) {
        const qint64 customer = q.value(1).toLongLong();
        if (!Customers.isEmpty() && !Customers.contains(customer)) continue;
        auto c = customers.constFind(customer);
        if (c == customers.constEnd()) continue;  // "no reminders"
        TReminderInvoice inv;
        inv.Id = q.value(0).toLongLong();
        inv.InvoiceNo = q.value(2).toString();
        inv.InvoiceDate = q.value(3).toDate();
        inv.DueDate = q.value(4).toDate();
        inv.DaysOverdue = int(inv.DueDate.daysTo(Today));
        inv.Open = Money::fromVariant(q.value(5));
        inv.SentLevel = q.value(6).toInt();
        inv.Currency = symbols.value(q.value(7).toLongLong());
        inv.Level = ReachedReminderLevel(levels, inv.DaysOverdue);
        // An invoice at level 2 that was last reminded at level 1 goes in; one already reminded at
        // level 2 waits until it reaches level 3. As this test comes before a mail is started, a
        // planned mail has at least one invoice.
        if (inv.Level <= inv.SentLevel) continue;
        if (!current || current->CustomerId != customer) {
            plan.push_back({});
            current = &plan.back();
            current->CustomerId = customer;
            current->CustomerName = c->Name;
            current->Email = c->Email;
        }
        current->Invoices.push_back(inv);
    }
    q.finish();
    std::vector<TReminderMail> out;
    out.reserve(plan.size());
    for (TReminderMail& m : plan) {
        if (m.Email.isEmpty()) {
            FLog(ReminderNoEmailText(m.CustomerId, m.CustomerName));
            ++FSkipped;
            continue;
        }
        for (const TReminderInvoice& i : m.Invoices) m.Level = std::max(m.Level, i.Level);
        // Levels count from 1 and the vector from 0, so level 2 is levels[1]. The index cannot
        // fall below 0 here: an invoice gets in only with a level above the one sent before.
        const TReminderLevel& l = levels[size_t(m.Level - 1)];
        m.LevelName = l.Name;
        m.TemplateId = l.TemplateId;
        // Most overdue first, as the mail lists them.
        std::stable_sort(m.Invoices.begin(), m.Invoices.end(),
                         [](const TReminderInvoice& a, const TReminderInvoice& b) { return a.DaysOverdue > b.DaysOverdue; });
        out.push_back(std::move(m));
    }
    return out;
}

bool TReminderRun::Run(bool dryRun) {
    // Must come before Plan, which already counts the customers skipped for want of an address.
    FQueued = FSkipped = FFailed = 0;
    const std::vector<TReminderMail> plan = Plan();
    if (dryRun) {
        for (const TReminderMail& m : plan) {
            FLog(ReminderWouldSendText(m));
            for (const TReminderInvoice& i : m.Invoices) FLog(QStringLiteral("    ") + ReminderInvoiceLine(i));
        }
        FLog(ReminderDrySummaryText(int(plan.size()), FSkipped));
        return true;
    }
    const QSqlDatabase db = FDm.SQLConn_Main();
    QString sender;
    if (const std::optional<TMailAccount> a = LoadDefaultSendAccount(db)) sender = a->Acct;
    TMailMerge merge(db, FDm.Curr_User_Name, [this](const QString& t) { FLog(t); });
    merge.SendDate = Today;
    for (const TReminderMail& m : plan) {
        // Starts as Failed so that an exception leaves the right outcome behind; only an update
        // conflict is turned into Changed. Catching inside the loop lets the remaining customers
        // have their turn.
        TOutcome outcome = TOutcome::Failed;
        QString error;
        try {
            outcome = SendOne(m, merge, sender);
        } catch (const DbError& e) {
            error = e.message();
            // The other transaction has ended: what it did is seen by the next run.
            if (IsUpdateConflict(error)) outcome = TOutcome::Changed;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        switch (outcome) {
        case TOutcome::Queued:
            ++FQueued;
            FLog(ReminderQueuedText(m));
            break;
        case TOutcome::Changed:
            ++FSkipped;
            FLog(ReminderChangedText(m));
            break;
        case TOutcome::Failed:
            ++FFailed;
            FLog(ReminderFailedText(m, error.trimmed()));
            break;
        }
    }
    FLog(ReminderSummaryText(FQueued, FSkipped, FFailed));
    // Skipped customers do not make the run a failure; a customer whose unit ended in an error
    // does.
    return FFailed == 0;
}

// Everything slow or likely to fail, the merge and the PDF, is done before the transaction opens,
// so the invoice rows are locked only for the updates and the insert. Returning Changed means the
// claim did not fit; other failures are thrown.
TReminderRun::TOutcome TReminderRun::SendOne(const TReminderMail& m, TMailMerge& merge, const QString& sender) {
    const QSqlDatabase db = FDm.SQLConn_Main();
    // The mail is merged before the unit begins: merging only reads, and the merge's prepared
    // statements serve every customer of the run.
    TMailParams p;
    p.AR_ACCT_ID = m.CustomerId;
    p.SO_ORDER_ID = m.Invoices.front().Id;  // "[Invoice...]" fields: the most overdue invoice
    p.SendTo = m.Email;
    if (!merge.LoadMailTemplate(p, m.TemplateId)) throw DbError(QStringLiteral("Cannot find mail template ID:%1").arg(m.TemplateId));
    // Decided on the template's body before the captions are filled. In HTML each invoice line is
    // escaped by itself and joined with line break tags afterwards; escaping the joined list would
    // turn those tags into visible text.
    const bool html = MailBodyIsHtml(p.Body);
    QStringList lines;
    for (const TReminderInvoice& i : m.Invoices) lines << (html ? ReminderInvoiceLine(i).toHtmlEscaped() : ReminderInvoiceLine(i));
    const QString list = html ? lines.join(QStringLiteral("<br>\n")) : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString total = html ? ReminderTotalText(m.Invoices).toHtmlEscaped() : ReminderTotalText(m.Invoices);
    for (QString* text : {&p.Subject, &p.Body}) {
        *text = ReplaceAll(*text, ReminderInvoicesCaption, text == &p.Subject ? invoiceNos(m) : list);
        *text = ReplaceAll(*text, ReminderTotalCaption, total);
    }
    // Declared before the transaction, hence destroyed after it: when the unit is left early the
    // rollback comes first, then the file goes.
    TStatementFile statement;
    statement.Path = WriteReminderStatement(FDm, m.CustomerId, Today);

    TTransaction tr(db);
    // Claim the invoices: only rows still owed and still below the level change, so a second
    // run, here or at another workstation, finds nothing left to claim.
    QMap<int, QVariantList> byLevel;
    // One update per level, as each invoice records the level it reached itself and not the mail's
    // highest. Invoices at levels 1, 1 and 3 make two updates, the first with two ids.
    for (const TReminderInvoice& i : m.Invoices) byLevel[i.Level] << i.Id;
    for (auto it = byLevel.constBegin(); it != byLevel.constEnd(); ++it) {
        const QVariantList& ids = it.value();
        QStringList marks(ids.size(), QStringLiteral("?"));
        // Same order as the question marks: new level, date, customer, upper bound for the old
        // level, then the ids. The text from UnsettledSql must bring no placeholder of its own, or
        // the ids would shift.
        QVariantList binds{it.key(), Today, m.CustomerId, it.key()};
        binds << ids;
        QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE AR_TRAN SET REMINDLEVEL=?, REMINDDATE=? WHERE AR_ACCT_ID=? AND "
                                                 "COALESCE(REMINDLEVEL,0)<? AND ") +
                                      UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID")) +
                                      QStringLiteral(" AND ID IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                              binds);
        // Three ids but two rows changed means that one invoice was paid or reminded since Plan
        // read it. The mail text and its total are then out of date, so the whole customer is
        // given up, including levels claimed in earlier rounds of this loop.
        if (q.numRowsAffected() != ids.size()) return TOutcome::Changed;  // the guard rolls back
    }
    const QDateTime now = QDateTime::currentDateTime();
    qint64 mailId = 0;
    QString err;
    if (!InsertMail(db, sender, p.SendTo, QString(), p.Subject, p.Body, statement.Path, MailBox::Outbox,
                    p.SysTreeViewIdSent > 0 ? p.SysTreeViewIdSent : MailBox::SentItems, true, true, now, now, html, false,
                    QString(), mailId, err))
        throw DbError(err);
    // Still inside the transaction: an exception from the callback undoes the claim and the mail
    // together.
    if (OnClaimed) OnClaimed(m.CustomerId);
    tr.commit();
    // Only after the commit, so that a commit that throws still removes the PDF. From here on the
    // stored mail refers to the file.
    statement.Keep = true;
    return TOutcome::Queued;
}

void RunReminderJob(TMailJobContext& ctx) {
    // The statement service works on a data module: one of the worker's own, in this thread.
    TdmMain dm;
    QString err;
    if (!dm.ConnectMainLike(ctx.Db, err)) throw DbError(err);
    // The data module gets the login copied into the context when the job was made, so a change of
    // login in the main thread does not reach a run in progress.
    dm.Curr_User_ID = ctx.UserId;
    dm.Curr_User_Name = ctx.UserName;
    TReminderRun run(dm, [&ctx](const QString& line) { ctx.Log(MailLogTime() + QLatin1Char(' ') + line); });
    // One failed customer marks the whole job as failed, though the other customers' mails are
    // already committed.
    if (!run.Run(false)) ctx.Failed = true;
}
