// The welcome page's figures over 100 000 invoices with receipts (paid amounts recomputed,
// counts, sums, the chart's months) through the welcome routines, against the same statements
// run raw on the connection.
#include "core/uDmMain.h"
#include "sales/uWelcome.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {
// Also the upper bound of the loop in fill, so invoice ids run from 1 to this number.
constexpr int Invoices = 100000;
// Borrowed from the TestDb in main, which owns it; null until main sets it, so no benchmark body
// may run earlier.
TdmMain* g_dm = nullptr;

// One EXECUTE BLOCK makes all rows inside the engine, sparing a round trip per invoice. Totals run
// from 100 to 149, and each even invoice gets a receipt line of 100. Once the paid amounts are
// recomputed, invoice 50 (total 100) is settled, 52 (total 102) still owes 2, and 51 has no
// receipt at all. The dates spread over 900 days, so there are more months than the chart's
// twelve.
void fill(TdmMain& dm) {
    QSqlQuery q(dm.SQLConn_Main());
    q.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (1, 205, 'C')");
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID, XRATE, AMTTOTAL, AMTTAX, AMTPAID, INVOICEDATE) VALUES "
                          "(:I, 'I' || :I, 1, 1, 100 + MOD(:I, 50), 5, 0, DATEADD(MOD(:I, 900) DAY TO DATE '2024-01-01')); "
                          "IF (MOD(:I, 2) = 0) THEN BEGIN "
                          "INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID) VALUES (:I, 'R' || :I, 1); "
                          "INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (:I, 1, :I, 100); END "
                          "I = I + 1; END END")
               .arg(Invoices));
}

void BM_Welcome_Figures(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWelcomeStats(*g_dm));
        benchmark::DoNotOptimize(ReadMonthlySales(*g_dm));
    }
}
// Wall time, because waits for the database would not show in this thread's CPU time.
BENCHMARK(BM_Welcome_Figures)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// At login: the paid amounts as the receipts' saves keep them, only read.
void BM_Welcome_LoginFigures(benchmark::State& state) {
    // fill leaves AMTPAID at 0, so run alone through a benchmark filter this reads unpaid invoices
    // only.
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWelcomeStats(*g_dm, false));
        benchmark::DoNotOptimize(ReadMonthlySales(*g_dm));
    }
}
BENCHMARK(BM_Welcome_LoginFigures)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The order matters: SUM over no receipt lines gives NULL, which the second statement turns into
// 0. Left NULL, such an invoice would drop out of the AMTTOTAL>AMTPAID count.
const char* const g_update[] = {
    "UPDATE AR_TRAN SET AMTPAID=(SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=AR_TRAN.ID)",
    "UPDATE AR_TRAN SET AMTPAID=0 WHERE AMTPAID IS NULL",
};

void rawStatements(benchmark::State& state, bool update) {
    const char* const statements[] = {
        "SELECT COUNT(*) FROM AR_ACCT",
        "SELECT COUNT(*) FROM IC_ITEM",
        "SELECT COUNT(*) FROM AR_TRAN",
        "SELECT COUNT(*) FROM AR_TRAN WHERE AMTTOTAL>AMTPAID",
        "SELECT SUM(AMTTOTAL*XRATE) FROM AR_TRAN",
        "SELECT SUM(AMTPAID*XRATE)  FROM AR_TRAN",
        "SELECT SUM(AMTTOTAL*XRATE-AMTPAID*XRATE) FROM AR_TRAN",
        "SELECT SUM(AMTTAX*XRATE) FROM AR_TRAN",
        "SELECT FIRST 12 EXTRACT(YEAR FROM INVOICEDATE)*100+EXTRACT(MONTH FROM INVOICEDATE) AS PERIOD,"
        "SUM(AMTTOTAL*XRATE) AS AMT FROM AR_TRAN WHERE INVOICEDATE IS NOT NULL GROUP BY 1 ORDER BY 1 DESC",
    };
    QSqlDatabase db = g_dm->SQLConn_Main();
    for (auto _ : state) {
        // One transaction around the whole pass, so the statements do not each pay for a commit of
        // their own.
        db.transaction();
        if (update)
            for (const char* sql : g_update) QSqlQuery(db).exec(QLatin1String(sql));
        for (const char* sql : statements) {
            QSqlQuery q(db);
            // Set before exec, so that the result need not be cached for scrolling back.
            q.setForwardOnly(true);
            q.exec(QLatin1String(sql));
            while (q.next()) benchmark::DoNotOptimize(q.value(0));
        }
        db.commit();
    }
}
// The refresh's statements as they were: every invoice rewritten, then the reads.
void BM_Raw_SameStatements(benchmark::State& state) { rawStatements(state, true); }
BENCHMARK(BM_Raw_SameStatements)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// The login's: the reads alone.
void BM_Raw_ReadStatements(benchmark::State& state) { rawStatements(state, false); }
BENCHMARK(BM_Raw_ReadStatements)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDb db;
    g_dm = db.dm.get();
    // Filled once, outside any timing; all benchmarks share these rows.
    fill(*g_dm);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
