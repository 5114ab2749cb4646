// UpdateArTran on an invoice of 50 lines against the bare statements it needs: select the lines,
// update the header, on the same connection in the same process.
#include "core/Money.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "sales/uArTranCalc.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
TdmMain* g_dm = nullptr;
qint64 g_id = 0;

void exec(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(g_dm->SQLConn_Main());
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    if (!q.exec()) qFatal("%s", qPrintable(sql));
}

void makeInvoice() {
    QSqlQuery q(g_dm->SQLConn_Main());
    q.exec("SELECT GEN_ID(AR_TRAN_ID_GEN, 1) FROM RDB$DATABASE");
    q.next();
    g_id = q.value(0).toLongLong();
    exec("INSERT INTO AR_TRAN (ID, TAXINCLUSIVE, TAXRATE, TAXRATE1, AMTADD1, AMTDEDUCT1) VALUES (?, 0, 7, 5, 5, 2)",
         {g_id});
    for (int i = 1; i <= 50; ++i)
        exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, QTY, PRICE, DISCTRATE, AMOUNT, TAXABLE) "
             "VALUES (?, ?, ?, ?, ?, CAST(? AS VARCHAR(24)), ?)",
             {g_id, i, i % 7 + 1, 3.25 * i, double(i % 3) * 5,
              Money::fromRaw(static_cast<int64_t>(32500 * i * (i % 7 + 1) * (100 - (i % 3) * 5) / 100)).toString(),
              i % 4 ? 1 : 0});
}

// Both run inside one open transaction, as in the invoice save, so commits do not drown the
// statement and arithmetic costs.
void BM_Bare_SelectLinesUpdateHeader(benchmark::State& state) {
    QSqlDatabase db = g_dm->SQLConn_Main();
    db.transaction();
    for (auto _ : state) {
        QSqlQuery sel(db);
        sel.setForwardOnly(true);
        sel.prepare("SELECT QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0");
        sel.addBindValue(g_id);
        if (!sel.exec()) state.SkipWithError("select failed");
        double sum = 0;
        while (sel.next()) sum += sel.value(0).toDouble() + sel.value(1).toDouble() + sel.value(2).toDouble() +
                                  sel.value(3).toDouble() + sel.value(4).toInt();
        benchmark::DoNotOptimize(sum);
        QSqlQuery upd(db);
        upd.prepare("UPDATE AR_TRAN SET AMTGROSS=?,AMTDISCT=?,AMTGOODS=?,AMTTAX=?,AMTTAX1=?,AMTTOTAL=? WHERE ID=?");
        for (int i = 0; i < 6; ++i) upd.addBindValue(QStringLiteral("1.0000"));
        upd.addBindValue(g_id);
        if (!upd.exec()) state.SkipWithError("update failed");
    }
    db.rollback();
}
BENCHMARK(BM_Bare_SelectLinesUpdateHeader)->Unit(benchmark::kMicrosecond);

void BM_UpdateArTran_50Lines(benchmark::State& state) {
    TTransaction tr(g_dm->SQLConn_Main());  // rolled back at the end: the stored data stays as it was
    for (auto _ : state) {
        const TArTranTotals t =
            UpdateArTran(*g_dm, g_id, 1, 2, false, Money::fromInt(7), Money::fromInt(5), Money::fromInt(5),
                         Money::fromInt(2));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_UpdateArTran_50Lines)->Unit(benchmark::kMicrosecond);

// With the header read back and a committed transaction of its own, as the recompute command.
void BM_UpdateArTran_OwnTransaction_50Lines(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(UpdateArTran(*g_dm, g_id));
}
BENCHMARK(BM_UpdateArTran_OwnTransaction_50Lines)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDb t;
    t.dm->Curr_MultiTax = true;
    g_dm = t.dm.get();
    makeInvoice();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
