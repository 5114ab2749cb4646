// The merge engine: 1,000 mails from a template of twenty captions over customer and invoice
// sources, against a bare substitution that reads the same values through its own prepared
// statements and puts them in with QString::replace. Same run, same database copy.
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "mail/uMailMerge.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
// Fills a test database with customers and invoices, then produces the same thousand mail bodies
// twice: through TMailMerge, and through one prepared query per caption followed by a text
// replace. A reporter catches the times of both benchmarks on their way to the console and leaves
// them in the globals. main prints the quotient of the two at the end. fill must run before either
// benchmark, and both rely on its numbering of customers and invoices.
constexpr int Mails = 1000, Customers = 100;
TestDb* g_db = nullptr;
double g_mergeSeconds = 0, g_bareSeconds = 0, g_mergeCpu = 0, g_bareCpu = 0;

// The spelling must match the CAPTION values in SYS_MAILMERGE, since the bare benchmark selects
// its catalogue rows by exact comparison.
const QStringList CustomerCaptions = {"[Customer.Short Name]", "[Customer.Name]", "[Customer.Address]",
                                      "[Customer.Delivery Address]", "[Customer.Zip Code]", "[Customer.Phone]",
                                      "[Customer.Mobile]", "[Customer.E-mail]", "[Customer.Group]", "[Customer.Currency]"};
const QStringList InvoiceCaptions = {"[Invoice.No]", "[Invoice.Date]", "[Invoice.Type]", "[Invoice.Customer]",
                                     "[Invoice.Reference 1]", "[Invoice.Reference 2]", "[Invoice.Terms]",
                                     "[Invoice.Currency Symbol]", "[Invoice.Goods]", "[Invoice.Total]"};

QString body() {
    QString b = QStringLiteral("Dear customer,\n\n");
    // Each line holds the caption's name without brackets and then the caption itself, as in
    // "Invoice.No: [Invoice.No]". Only the bracketed part matches a caption, so the label survives
    // the replacement.
    for (const QString& c : CustomerCaptions + InvoiceCaptions) b += c.mid(1, c.size() - 2) + QStringLiteral(": ") + c + '\n';
    return b + QStringLiteral("\nKind regards\n");
}

// Customers get ids 10001 to 10100 and invoices 20001 to 21000. Invoice i belongs to customer
// 10001 + i % 100, so invoice 1 goes to 10002, invoice 100 to 10001, and each customer has ten.
// Both benchmarks repeat this formula and must change with it.
void fill() {
    TestDb& t = *g_db;
    for (int c = 1; c <= Customers; ++c)
        t.exec("INSERT INTO AR_ACCT (ID, NICKNAME, NAME, ADDRESS, ADDRESS1, ZIPCODE, PHONENO, MOBILENO, EMAIL, \"GROUP\", "
               "SYS_CURRENCY_ID) VALUES (?, ?, ?, 'Street 1\nTown', 'Dock 2\nPort', '10000', '555-1', '555-2', ?, 'Retail', 1)",
               {10000 + c, QStringLiteral("c%1").arg(c), QStringLiteral("Customer %1 有限公司").arg(c),
                QStringLiteral("c%1@example.com").arg(c)});
    for (int i = 1; i <= Mails; ++i)
        t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, REF1, REF2, TERM, "
               "AMTGOODS, AMTTOTAL) VALUES (?, ?, '2026-12-01', 1, ?, 1, 'PO-1', 'R-2', 'Net 30', ?, ?)",
               {20000 + i, QStringLiteral("INV-%1").arg(i), 10000 + 1 + i % Customers, 1000.125 + i, 1150.1437 + i});
}

void BM_MergeEngine(benchmark::State& state) {
    const QString text = body();
    qint64 chars = 0;
    for (auto _ : state) {
        // Created inside the timed loop, so whatever the engine sets up for itself is paid once
        // per thousand mails. The bare side prepares its statements before timing starts.
        TMailMerge m(g_db->db(), QStringLiteral("Clerk"));
        for (int i = 1; i <= Mails; ++i) {
            TMailParams p;
            // The id of the AR_TRAN row is passed in SO_ORDER_ID.
            p.SO_ORDER_ID = 20000 + i;
            p.AR_ACCT_ID = 10000 + 1 + i % Customers;
            chars += m.MergeMailBody(text, p).size();
        }
    }
    benchmark::DoNotOptimize(chars);
    state.counters["mails_per_s"] = benchmark::Counter(Mails, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MergeEngine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same values through hand-written statements: one per caption (a second one for lookups).
struct Bare {
    QString caption;
    QSqlQuery q, lookup;
    QString format;
    // invoice decides whether the invoice id or the customer id is bound to q; lookup is prepared
    // and used only when useLookup is set.
    bool useLookup = false, invoice = false;
};

void BM_Bare_PreparedReplace(benchmark::State& state) {
    const QString text = body();
    const QSqlDatabase db = g_db->db();
    std::vector<std::unique_ptr<Bare>> all;
    QSqlQuery cat(db);
    cat.exec("SELECT CAPTION, TABLENAME, KEYFIELD, VALFIELD, NEEDLOOKUP, LOOKUPTABLE, LOOKUPKEYFIELD, LOOKUPVALFIELD, FORMATSTR "
             "FROM SYS_MAILMERGE WHERE TABLENAME IN ('AR_ACCT', 'AR_TRAN')");
    while (cat.next()) {
        // The catalogue also holds captions the body does not use; querying for those would add
        // work without changing the text.
        if (!(CustomerCaptions + InvoiceCaptions).contains(cat.value(0).toString())) continue;
        auto b = std::make_unique<Bare>();
        b->caption = cat.value(0).toString();
        b->invoice = cat.value(1).toString() == "AR_TRAN";
        b->q = QSqlQuery(db);
        // Table and column names cannot be bound, so they are put into the text. The quotes let a
        // reserved word such as GROUP serve as a column name.
        b->q.prepare(QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = ?").arg(cat.value(3).toString(), cat.value(1).toString(), cat.value(2).toString()));
        b->useLookup = cat.value(4).toInt() == 1;
        if (b->useLookup) {
            b->lookup = QSqlQuery(db);
            b->lookup.prepare(QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = ?").arg(cat.value(7).toString(), cat.value(5).toString(), cat.value(6).toString()));
        }
        b->format = cat.value(8).toString();
        all.push_back(std::move(b));
    }
    // A caption missing from the catalogue would leave the bare side with less work and distort
    // the comparison, so the run is marked as failed.
    if (all.size() != 20) state.SkipWithError("the catalogue does not hold the twenty captions");
    qint64 chars = 0;
    for (auto _ : state) {
        for (int i = 1; i <= Mails; ++i) {
            QString out = text;
            for (auto& b : all) {
                // After each exec Qt starts counting positions again, so addBindValue fills the
                // single placeholder every time.
                b->q.addBindValue(b->invoice ? 20000 + i : 10000 + 1 + i % Customers);
                b->q.exec();
                QVariant v = b->q.next() ? b->q.value(0) : QVariant();
                // Releases the result but keeps the statement prepared for the next mail.
                b->q.finish();
                if (b->useLookup) {
                    // The value just read is the key of the second query, whose result takes its
                    // place. If the first query found no row, a null is bound, which equals no
                    // key, and the value stays empty.
                    b->lookup.addBindValue(v);
                    b->lookup.exec();
                    v = b->lookup.next() ? b->lookup.value(0) : QVariant();
                    b->lookup.finish();
                }
                // Captions with a format string are treated as money, the others as general
                // values.
                out.replace(b->caption, b->format.isEmpty() ? FormatValue(QString(), v) : FormatMoney(b->format, Money::fromVariant(v)));
            }
            chars += out.size();
        }
    }
    benchmark::DoNotOptimize(chars);
    state.counters["mails_per_s"] = benchmark::Counter(Mails, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Bare_PreparedReplace)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Notes the times of the two benchmarks, then hands the runs to the console reporter so the
    // usual table still appears. If a benchmark is reported more than once, the last matching run
    // counts.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A prefix test, because the library appends settings such as the iteration count to
            // the name.
            if (r.benchmark_name().rfind("BM_MergeEngine", 0) == 0) {
                // The adjusted time is per iteration and in the benchmark's own unit, here
                // milliseconds. Both benchmarks must keep the same unit for the quotient to hold.
                g_mergeSeconds = r.GetAdjustedRealTime();
                g_mergeCpu = r.GetAdjustedCPUTime();
            }
            if (r.benchmark_name().rfind("BM_Bare_PreparedReplace", 0) == 0) {
                g_bareSeconds = r.GetAdjustedRealTime();
                g_bareCpu = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    TestDb db;
    g_db = &db;
    fill();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both stay 0 when a command-line filter leaves a benchmark out; then no ratio is printed and
    // nothing is divided by zero.
    if (g_mergeSeconds > 0 && g_bareSeconds > 0)
        // On a shared machine the real time carries other programs' load; the CPU time does not.
        std::printf("merge engine / bare substitution: %.2fx real time, %.2fx CPU time (goal: at most 1.5x)\n",
                    g_mergeSeconds / g_bareSeconds, g_mergeCpu / g_bareCpu);
    return 0;
}
