// A flag put on 10 000 selected rows (one transaction, the flag column only) against bare
// prepared UPDATEs of the same rows in one transaction.
#include "core/uDmMain.h"
#include "records/uFlags.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {
// Times five passes of ApplyFlag over AR_ACCT rows 1 to 10000, then five passes of plain prepared
// UPDATEs over the same ids. main inserts the rows and fills g_dm and g_ids first, because both
// benchmarks read them. Compare the two reported real times.
constexpr int Rows = 10000;
TdmMain* g_dm = nullptr;
QList<qint64> g_ids;

void BM_ApplyFlag(benchmark::State& state) {
    // The increment comes before the remainder, so the five passes write 2, 0, 1, 2, 0 and no pass
    // writes the value the rows already hold.
    qint64 flag = 1;
    for (auto _ : state) ApplyFlag(*g_dm, QStringLiteral("AR_ACCT"), g_ids, ++flag % 3);
}
BENCHMARK(BM_ApplyFlag)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Raw_PreparedUpdates(benchmark::State& state) {
    QSqlDatabase db = g_dm->SQLConn_Main();
    qint64 flag = 1;
    for (auto _ : state) {
        db.transaction();
        QSqlQuery q(db);
        // Prepared again in each pass, so the cost of preparing is part of the bare time.
        q.prepare(QStringLiteral("UPDATE AR_ACCT SET SYS_TABLEFLAG_ID=? WHERE ID=?"));
        ++flag;
        for (qint64 id : g_ids) {
            q.bindValue(0, flag % 3);
            q.bindValue(1, id);
            q.exec();
        }
        db.commit();
    }
}
BENCHMARK(BM_Raw_PreparedUpdates)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDb db;
    g_dm = db.dm.get();
    QSqlQuery q(g_dm->SQLConn_Main());
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (:I, 205, 'C' || :I); I = I + 1; END END")
               .arg(Rows));
    // These ids must match the 1 to Rows range inserted above.
    for (int i = 1; i <= Rows; ++i) g_ids << i;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
