// invoice-cli recompute at scale: RecomputeArTrans over every invoice of a demo database (5 lines
// each, batches of 250 per transaction, statements prepared once per batch) against the bare
// per-invoice statements it needs (read the header, read the lines, write the six totals) in one
// transaction, on the same database in the same run. The database is made once with the demo-data
// code and kept under the build folder (bench_cache/); INVOICE_BENCH_INVOICES sets its size
// (100 000 by default; a different size makes a different file).
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "sales/uArTranCalc.h"
#include "sales/uDemoData.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
TdmMain* g_dm = nullptr;
QList<qint64> g_ids;
double g_bareSeconds = 0;

void BM_Bare_PerInvoiceReadUpdate(benchmark::State& state) {
    QSqlDatabase db = g_dm->SQLConn_Main();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        db.transaction();
        {
            QSqlQuery head(db), lines(db), upd(db);
            for (QSqlQuery* q : {&head, &lines, &upd}) {
                q->setForwardOnly(true);
                q->setNumericalPrecisionPolicy(QSql::HighPrecision);
            }
            head.prepare("SELECT TAXINCLUSIVE,TAXRATE,TAXRATE1,AMTADD1,AMTDEDUCT1,AMTTOTAL FROM AR_TRAN WHERE ID=?");
            lines.prepare("SELECT QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0");
            upd.prepare("UPDATE AR_TRAN SET AMTGROSS=?,AMTDISCT=?,AMTGOODS=?,AMTTAX=?,AMTTAX1=?,AMTTOTAL=? WHERE ID=?");
            double sum = 0;
            for (const qint64 id : g_ids) {
                head.bindValue(0, id);
                if (!head.exec() || !head.next()) state.SkipWithError("header read failed");
                const QVariant total = head.value(5);
                head.finish();
                lines.bindValue(0, id);
                if (!lines.exec()) state.SkipWithError("lines read failed");
                while (lines.next())
                    sum += lines.value(0).toDouble() + lines.value(1).toDouble() + lines.value(2).toDouble() +
                           lines.value(4).toInt();
                lines.finish();
                for (int i = 0; i < 6; ++i) upd.bindValue(i, total);
                upd.bindValue(6, id);
                if (!upd.exec()) state.SkipWithError("update failed");
            }
            benchmark::DoNotOptimize(sum);
        }
        db.commit();
        g_bareSeconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_bareSeconds);
        state.counters["invoices_per_s"] = g_ids.size() / g_bareSeconds;
    }
}
BENCHMARK(BM_Bare_PerInvoiceReadUpdate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RecomputeArTrans(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const TRecomputeResult r = RecomputeArTrans(*g_dm, g_ids);
        const double s = t.nsecsElapsed() / 1e9;
        if (r.Failed) state.SkipWithError("an invoice failed");
        state.SetIterationTime(s);
        state.counters["invoices_per_s"] = g_ids.size() / s;
        state.counters["ratio_to_bare"] = g_bareSeconds > 0 ? s / g_bareSeconds : 0;
    }
}
BENCHMARK(BM_RecomputeArTrans)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int invoices = qEnvironmentVariableIsSet("INVOICE_BENCH_INVOICES")
                             ? qEnvironmentVariableIntValue("INVOICE_BENCH_INVOICES")
                             : 100000;
    const QString dir = QStringLiteral(INVOICE_BENCH_CACHE "/recompute_%1").arg(invoices);
    const bool made = QFile::exists(dir + QStringLiteral("/main.fdb"));
    if (!made) {
        QDir().mkpath(dir);
        CopyShippedFiles(dir);
    }
    SetExePath(dir);
    TdmMain dm;
    QString err;
    if (!dm.ConnectAll(err)) qFatal("%s", qPrintable(err));
    dm.ReadSysSettings();
    g_dm = &dm;
    QSqlQuery count = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT COUNT(*) FROM AR_TRAN"));
    count.next();
    if (count.value(0).toInt() < invoices) {
        // Made once; an interrupted run starts over here.
        std::fprintf(stderr, "Making %d invoices in %s ...\n", invoices, qPrintable(dir));
        TDemoDataOptions o;
        o.Customers = 2000;
        o.Products = 1000;
        o.Invoices = invoices - count.value(0).toInt();
        o.Lines = 5;
        o.Receipts = 0;
        o.Seed = 7;
        MakeDemoData(dm, o);
    }
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID FROM AR_TRAN ORDER BY ID"));
    while (q.next()) g_ids << q.value(0).toLongLong();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
