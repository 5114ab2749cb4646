// The payment-reminder run over 10,000 overdue invoices of 2,000 customers against a bare merge
// of the same texts: the same templates merged for the same customers by the merge engine, the
// same invoice lines put in with QString::replace from one plain query, the same statement of
// account written for each customer by the statement service, and the mails written to the
// Outbox by prepared statements in one transaction. The run adds what makes it safe: the levels,
// one transaction per customer and the conditional claims. Bare and run in turns, three pairs on
// the same database copy (reset between runs); the medians.
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uLibProc.h"
#include "core/uPage.h"
#include "core/uTransaction.h"
#include "mail/uMailMerge.h"
#include "mail/uMailParams.h"
#include "mail/uMailStore.h"
#include "mail/uReminder.h"
#include "templates/uStatement.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

namespace {
// Invoice ids are 100000 + k * 10 + n, so PerCustomer can't exceed 10 without ids of neighbouring
// customers colliding.
constexpr int Customers = 2000, PerCustomer = 5;
TestDb* g_t = nullptr;
// Filled by measure and read by both benchmarks and the closing summary; a g_bareSeconds of 0 also
// means that nothing has been measured yet.
double g_bareSeconds = 0, g_runSeconds = 0;
int g_bareMails = 0, g_runMails = 0;

// Customers and invoices go in as one transaction; a failed insert throws before the commit is
// reached.
void fill(TestDb& t) {
    const QSqlDatabase db = t.db();
    TTransaction tr(db);
    QSqlQuery c(db), i(db);
    c.prepare("INSERT INTO AR_ACCT (ID, NAME, EMAIL, SYS_CURRENCY_ID) VALUES (?, ?, ?, 0)");
    i.prepare("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_TRANTYPE_FACTOR, AR_ACCT_ID, "
              "SYS_CURRENCY_ID, XRATE, TERM, AMTTOTAL, AMTPAID) VALUES (?, ?, ?, ?, 1, 1, ?, 0, 1, 'Net 30', ?, 0)");
    const QDate today = QDate::currentDate();
    for (int k = 1; k <= Customers; ++k) {
        c.addBindValue(10000 + k);
        c.addBindValue(QStringLiteral("Customer %1 有限公司").arg(k));
        c.addBindValue(QStringLiteral("c%1@example.com").arg(k));
        if (!c.exec()) throw DbError(c.lastError().text());
        for (int n = 0; n < PerCustomer; ++n) {
            // Customer 1 gets 100010 to 100014, customer 2000 gets 120000 to 120004.
            const int id = 100000 + k * 10 + n;
            // 10 to 60 days overdue: every level is reached by some invoices.
            const QDate due = today.addDays(-(10 + (k * 7 + n * 11) % 51));
            // Values bind by position, so these calls must keep the order of the column list
            // above. Due dates follow from k and n: customer 1's first invoice is 10 + 7 % 51 = 17
            // days overdue.
            i.addBindValue(id);
            i.addBindValue(QStringLiteral("INV-%1").arg(id));
            i.addBindValue(due.addDays(-30));
            i.addBindValue(due);
            i.addBindValue(10000 + k);
            // Runs from 100.25 to 999.25; id 100010 gives 100 + 110, so 210.25.
            i.addBindValue(QStringLiteral("%1.25").arg(100 + id % 900));
            if (!i.exec()) throw DbError(i.lastError().text());
        }
    }
    tr.commit();
}

// Puts the database back to where no reminder was ever sent: the mails in folder 45, where bareRun
// files its own, go, and so do the level and date on the invoices. Without it a second run would
// find the traces of the first.
void reset() {
    g_t->exec("DELETE FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45");
    g_t->exec("UPDATE AR_TRAN SET REMINDLEVEL=NULL, REMINDDATE=NULL");
}

// The same mails without the run: one read of the invoices, the level's template merged per
// customer, the lines replaced in, every mail inserted in one transaction.
double bareRun() {
    // Done before the timer starts, so the clean-up is not part of the figure.
    reset();
    QElapsedTimer e;
    e.start();
    const QSqlDatabase db = g_t->db();
    const std::vector<TReminderLevel> levels = LoadReminderLevels(db);
    struct TCust {
        QString Email;
        std::vector<TReminderInvoice> Inv;
    };
    std::vector<std::pair<qint64, TCust>> custs;
    {
        // One lookup table of addresses spares the invoice statement below a join.
        QHash<qint64, QString> emails;
        QSqlQuery a = ExecSql(db, "SELECT ID, EMAIL FROM AR_ACCT");
        while (a.next()) emails.insert(a.value(0).toLongLong(), a.value(1).toString());
        // The grouping below depends on AR_ACCT_ID leading the sort order.
        QSqlQuery q = ExecSql(db, "SELECT ID, AR_ACCT_ID, INVOICENO, INVOICEDATE, DUEDATE, AMTTOTAL-COALESCE(AMTPAID,0) FROM AR_TRAN "
                                  "WHERE DUEDATE < ? ORDER BY AR_ACCT_ID, DUEDATE, ID",
                              {QDate::currentDate()});
        while (q.next()) {
            const qint64 c = q.value(1).toLongLong();
            // A customer id is compared with the last group only, so rows of one customer must
            // arrive together. A group is created just before its first invoice is added and is
            // therefore never empty.
            if (custs.empty() || custs.back().first != c) custs.push_back({c, {emails.value(c), {}}});
            TReminderInvoice inv;
            inv.Id = q.value(0).toLongLong();
            inv.InvoiceNo = q.value(2).toString();
            inv.InvoiceDate = q.value(3).toDate();
            inv.DueDate = q.value(4).toDate();
            // At least 1, as the statement takes only due dates before today.
            inv.DaysOverdue = int(inv.DueDate.daysTo(QDate::currentDate()));
            inv.Open = Money::fromVariant(q.value(5));
            inv.Currency = QStringLiteral("$");
            inv.Level = ReachedReminderLevel(levels, inv.DaysOverdue);
            custs.back().second.Inv.push_back(inv);
        }
    }
    TMailMerge merge(db, QStringLiteral("Administrator"));
    // The statements are written before the transaction opens; files holds one path per customer
    // in the order of custs, which is how the loop below pairs them by position.
    std::vector<QString> files;
    QDir().mkpath(GetEmailAttachPath());
    for (const auto& [id, c] : custs) {
        const QString f = GetEmailAttachPath() + QStringLiteral("bare_%1.PDF").arg(id);
        QString err;
        // A result of 0 or less counts as failure, and the run stops with the service's message.
        if (StatementToPdf(*g_t->dm, id, QDate::currentDate(), f, &err) <= 0) throw DbError(err);
        files.push_back(f);
    }
    TTransaction tr(db);
    TMailWriter w(db);
    const QDateTime now = QDateTime::currentDateTime();
    int mails = 0;
    size_t n = 0;
    for (auto& [id, c] : custs) {
        const QString attachment = files[n++];
        int level = 0;
        // The customer gets a single mail, at the highest level reached by one of the invoices:
        // levels 1, 3 and 2 give 3.
        for (const TReminderInvoice& i : c.Inv) level = std::max(level, i.Level);
        // Longest overdue first; being stable, the sort keeps the statement's order among invoices
        // with equal days. It must precede the use of front() below, which picks the invoice the
        // template is merged for.
        std::stable_sort(c.Inv.begin(), c.Inv.end(), [](const auto& a, const auto& b) { return a.DaysOverdue > b.DaysOverdue; });
        TMailParams p;
        p.AR_ACCT_ID = id;
        p.SO_ORDER_ID = c.Inv.front().Id;
        // Levels count from 1 but the vector from 0, so level 2 reads levels[1]. The customer must
        // have reached at least level 1, or the index would wrap around.
        merge.LoadMailTemplate(p, levels[size_t(level - 1)].TemplateId);
        QStringList lines;
        for (const TReminderInvoice& i : c.Inv) lines << ReminderInvoiceLine(i);
        // Runs after the merge because LoadMailTemplate is what fills the body; replace changes
        // nothing if the caption does not occur in it.
        p.Body.replace(ReminderInvoicesCaption, lines.join('\n') + '\n');
        p.Body.replace(ReminderTotalCaption, ReminderTotalText(c.Inv));
        qint64 mailId = 0;
        QString err;
        if (!w.Insert(QString(), c.Email, QString(), p.Subject, p.Body, attachment, 45, 47, true, true, now, now, false, false,
                      QString(), mailId, err))
            throw DbError(err);
        ++mails;
    }
    // The commit lies within the measured time, like the reading and the PDF writing before it.
    tr.commit();
    g_bareMails = mails;
    return e.nsecsElapsed() / 1e9;
}

// Timed from constructing the run to its end, with the reset left out as in bareRun. A run that
// reports failure throws, so its time never enters the median.
double reminderRun() {
    reset();
    QElapsedTimer e;
    e.start();
    TReminderRun run(*g_t->dm, {});
    if (!run.Run(false)) throw DbError("the reminder run failed");
    g_runMails = run.Queued();
    return e.nsecsElapsed() / 1e9;
}

// Whichever benchmark comes first pays for all six runs; the other finds g_bareSeconds set and
// returns at once. Element 1 of three sorted times is the median: 2.4, 2.0 and 2.1 give 2.1.
void measure() {
    if (g_bareSeconds > 0) return;
    std::vector<double> bare, run;
    for (int i = 0; i < 3; ++i) {
        bare.push_back(bareRun());
        run.push_back(reminderRun());
    }
    std::sort(bare.begin(), bare.end());
    std::sort(run.begin(), run.end());
    g_bareSeconds = bare[1];
    g_runSeconds = run[1];
}

void BM_Bare_MergeIntoOutbox(benchmark::State& state) {
    measure();
    // With manual time the library reports the stored median, not the duration of this loop, which
    // does no work itself.
    for (auto _ : state) state.SetIterationTime(g_bareSeconds);
    state.counters["mails"] = g_bareMails;
}
BENCHMARK(BM_Bare_MergeIntoOutbox)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReminderRun(benchmark::State& state) {
    measure();
    for (auto _ : state) state.SetIterationTime(g_runSeconds);
    state.counters["mails"] = g_runMails;
    // The ratio of the two medians: 3.0 s against 2.0 s gives 1.5, just within the goal.
    state.counters["vs_bare"] = g_runSeconds / g_bareSeconds;  // goal: at most 1.5
}
BENCHMARK(BM_ReminderRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TestDb db;
    db.asyncWritesIfAsked();
    // reset and both runs reach the database through this pointer, so it must be set before the
    // benchmarks start; db outlives them as a local of main.
    g_t = &db;
    fill(db);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Different counts would mean that the two sides did unequal work and the ratio compares
    // nothing useful.
    if (g_runMails != g_bareMails) std::printf("the runs made different numbers of mails: %d and %d\n", g_runMails, g_bareMails);
    std::printf("reminder run / bare merge for %d invoices of %d customers%s: %.2fx (%.2f s against %.2f s, median of 3 "
                "pairs; goal: at most 1.5x)\n",
                Customers * PerCustomer, Customers, ", statements attached",
                g_runSeconds / g_bareSeconds, g_runSeconds, g_bareSeconds);
    return 0;
}
