#pragma once
// Payment reminders. Per customer, the overdue invoices that reached a reminder level not sent to
// them yet go in one mail, merged from the template of the highest level reached, into the
// Outbox with the customer's statement of account attached; every such invoice records the level
// it was reminded at. One customer is one transaction: the invoices are claimed by a conditional
// update first, so two workstations running at once never remind the same invoice twice.
#include "core/Money.h"
#include "sales/uReminderLevels.h"
#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TdmMain;

// Filled by the run after the merge: the invoices the reminder is about, one line each, and
// their open total (one figure per currency).
inline const QString ReminderInvoicesCaption = QStringLiteral("[Reminder.Invoices]");
inline const QString ReminderTotalCaption = QStringLiteral("[Reminder.Total]");

struct TReminderInvoice {
    qint64 Id = 0;
    QString InvoiceNo;
    QDate InvoiceDate, DueDate;
    int DaysOverdue = 0;
    Money Open;
    QString Currency;   // the currency's symbol
    int SentLevel = 0;  // reminded at before
    int Level = 0;      // reached now
};

struct TReminderMail {
    qint64 CustomerId = 0;
    QString CustomerName, Email;
    int Level = 0;  // the highest level reached by its invoices: the template the mail is made from
    QString LevelName;
    qint64 TemplateId = 0;
    std::vector<TReminderInvoice> Invoices;  // most overdue first
};

// Texts of the run's log (the timer's log box, invoice-cli, the invoice window).
QString ReminderInvoiceLine(const TReminderInvoice& inv);
QString ReminderTotalText(const std::vector<TReminderInvoice>& invoices);
QString ReminderQueuedText(const TReminderMail& m);
QString ReminderWouldSendText(const TReminderMail& m);
QString ReminderNoEmailText(qint64 customerId, const QString& name);
QString ReminderChangedText(const TReminderMail& m);
QString ReminderFailedText(const TReminderMail& m, const QString& error);
QString ReminderSummaryText(int queued, int skipped, int failed);
QString ReminderDrySummaryText(int mails, int skipped);
inline const QString ReminderNoLevelsText = QStringLiteral("Payment reminders: no reminder level is set up (Options - Reminders).");

// The statement of account a reminder carries, as of asOf: written to a file of its own in the
// attachment folder; returns its path. Throws DbError when it was not written.
QString WriteReminderStatement(TdmMain& dm, qint64 customerId, QDate asOf);

class TReminderRun {
public:
    using TLog = std::function<void(const QString&)>;
    // Works on dm's main connection with dm's login for "[Sender]".
    TReminderRun(TdmMain& dm, TLog log);

    QDate Today = QDate::currentDate();
    // Only these customers (empty: every customer).
    QSet<qint64> Customers;
    // Called with a customer's invoices claimed and their mail written, before the commit.
    std::function<void(qint64 customerId)> OnClaimed;

    // What a run would send now, customer by customer in customer order. Customers marked "no
    // reminders" are left out; those without an e-mail address are logged and left out.
    std::vector<TReminderMail> Plan();
    // Sends (or, dry, only lists) the plan. False when a customer failed; the others went on.
    bool Run(bool dryRun = false);

    int Queued() const { return FQueued; }
    int Skipped() const { return FSkipped; }
    int Failed() const { return FFailed; }

private:
    enum class TOutcome { Queued, Changed, Failed };
    TOutcome SendOne(const TReminderMail& m, class TMailMerge& merge, const QString& sender);
    TdmMain& FDm;
    TLog FLog;
    int FQueued = 0, FSkipped = 0, FFailed = 0;
};

struct TMailJobContext;
// Job 5 of the mail worker: a reminder run for every customer on a data module of the worker's own.
void RunReminderJob(TMailJobContext& ctx);
