// Demo data: invoices of 5 lines per second through MakeDemoData (numbering blocks, line amounts,
// totals, 500 invoices per transaction) against plain prepared INSERTs of the very same rows in
// transactions of the same size. The invoice count is the benchmark's argument (10 000 by
// default; --benchmark_filter and a rebuild with another Arg measure other sizes).
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "sales/uDemoData.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
TdmMain* g_dm = nullptr;
// Set by the run without receipts and read by BM_PlainInserts_SameRows, so that run has to come
// first. While both are 0 there is no demo range to copy.
qint64 g_firstInvoice = 0, g_lastInvoice = 0;  // the rows of the demo run, for the baseline
double g_demoSeconds = 0;

// Returns 0 for an empty table, so the first key expected after it is 1. The table name is pasted
// into the SQL because an identifier cannot be bound.
qint64 maxId(const char* table) {
    QSqlQuery q(g_dm->SQLConn_Main());
    q.exec(QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM %1").arg(QLatin1String(table)));
    q.next();
    return q.value(0).toLongLong();
}

// Times MakeDemoData alone; looking up the keys stays outside the clock. The fixed seed asks for
// the same data on every run.
void runDemo(benchmark::State& state, int receipts) {
    for (auto _ : state) {
        TDemoDataOptions o;
        o.Customers = 200;
        o.Products = 100;
        o.Invoices = static_cast<int>(state.range(0));
        o.Lines = 5;
        o.Receipts = receipts;
        o.Seed = 42;
        const qint64 before = maxId("AR_TRAN");
        QElapsedTimer t;
        t.start();
        const TDemoDataCounts c = MakeDemoData(*g_dm, o);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        state.counters["invoices_per_s"] = static_cast<double>(c.Invoices) / s;
        // The run with receipts does extra work that the plain inserts do not repeat, so it leaves
        // the stored range and time alone.
        if (receipts == 0) {
            // With a highest key of 120 before the run the range starts at 121. Gaps in the keys
            // do no harm, since the rows are selected with BETWEEN.
            g_firstInvoice = before + 1;
            g_lastInvoice = maxId("AR_TRAN");
            g_demoSeconds = s;
        }
    }
}

void BM_DemoData_5Lines(benchmark::State& state) { runDemo(state, 0); }
BENCHMARK(BM_DemoData_5Lines)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same invoice and line rows, read back beforehand, inserted again with plain prepared
// statements under new keys.
void BM_PlainInserts_SameRows(benchmark::State& state) {
    QSqlDatabase db = g_dm->SQLConn_Main();
    struct Rows {
        QStringList cols;
        std::vector<QVariantList> rows;
    };
    const auto read = [&](const QString& sql) {
        Rows r;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Has the driver return NUMERIC values as text, so amounts do not pass through a double
        // and lose digits.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        q.exec(sql);
        // The column names come from the result itself, so the insert built from them lists the
        // same columns in the same order as the values.
        for (int i = 0; i < q.record().count(); ++i) r.cols << q.record().fieldName(i);
        while (q.next()) {
            QVariantList v;
            for (int i = 0; i < r.cols.size(); ++i) v << q.value(i);
            r.rows.push_back(v);
        }
        return r;
    };
    const QString range = QStringLiteral(" BETWEEN %1 AND %2 ORDER BY ID").arg(g_firstInvoice).arg(g_lastInvoice);
    Rows heads = read(QStringLiteral("SELECT ID,SYS_TREEVIEW_ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,AR_TRANTYPE_FACTOR,"
                                     "AR_ACCT_ID,SYS_CURRENCY_ID,XRATE,REF1,SYS_TAX_ID,SYS_TAX_ID_1,TAXRATE,TAXRATE1,"
                                     "TAXINCLUSIVE,TERM,SYS_USER_ID,AMTGROSS,AMTDISCT,AMTGOODS,AMTADD1,AMTDEDUCT1,AMTTAX,"
                                     "AMTTAX1,AMTTOTAL,AMTPAID FROM AR_TRAN WHERE ID") + range);
    // Sorted by line id. The loop below expects the lines of one invoice to be adjacent and the
    // invoices to follow in the order of the headers.
    Rows lines = read(QStringLiteral("SELECT ID,AR_TRAN_ID,LINE,IC_ITEM_ID,IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,QTY,PRICE,"
                                     "DISCTRATE,AMOUNT FROM AR_TRANITEM WHERE AR_TRAN_ID") + range);
    // Columns from firstMoney on are bound as text through a cast, which keeps their decimals
    // exact. Counting from 0, AMTGROSS is column 17 of the header and AMOUNT column 10 of the
    // line, so money columns must stay at the end of the selects.
    const auto insertSql = [](const QString& table, const QStringList& cols, int firstMoney) {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << (i >= firstMoney ? QStringLiteral("CAST(? AS VARCHAR(24))") : QStringLiteral("?"));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(','));
    };
    for (auto _ : state) {
        // Moves the copies clear of the originals: invoice 121 becomes 10000121. The offset is the
        // same for every iteration, so a second one would insert the same keys again.
        const qint64 offset = 10000000;
        QElapsedTimer t;
        t.start();
        const QString hSql = insertSql("AR_TRAN", heads.cols, 17), lSql = insertSql("AR_TRANITEM", lines.cols, 10);
        // Runs on through all invoices and is not reset per transaction, so the lines are walked
        // once in step with the headers.
        size_t li = 0;
        // Has no step of its own because the inner loop advances i. With 1200 invoices the
        // transactions hold 500, 500 and 200.
        for (size_t i = 0; i < heads.rows.size();) {
            db.transaction();
            QSqlQuery h(db), l(db);
            h.prepare(hSql);
            l.prepare(lSql);
            for (size_t end = std::min(heads.rows.size(), i + 500); i < end; ++i) {
                QVariantList v = heads.rows[i];
                const qint64 id = v[0].toLongLong();
                v[0] = id + offset;
                for (int c = 0; c < v.size(); ++c) h.bindValue(c, v[c]);
                if (!h.exec()) state.SkipWithError("header insert failed");
                for (; li < lines.rows.size() && lines.rows[li][1].toLongLong() == id; ++li) {
                    QVariantList w = lines.rows[li];
                    w[0] = w[0].toLongLong() + offset;
                    // Shifted by the same offset as the header key, so the copied line belongs to
                    // the copied invoice.
                    w[1] = id + offset;
                    for (int c = 0; c < w.size(); ++c) l.bindValue(c, w[c]);
                    if (!l.exec()) state.SkipWithError("line insert failed");
                }
            }
            h.finish();
            l.finish();
            db.commit();
        }
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        state.counters["invoices_per_s"] = static_cast<double>(heads.rows.size()) / s;
        // Above 1 means the demo run took longer: 6 s against 2 s gives 3.
        state.counters["demo_data_ratio"] = g_demoSeconds / s;
    }
}
// The number of rows comes from the stored demo range, not from this Arg, so both registrations
// should name the same size.
BENCHMARK(BM_PlainInserts_SameRows)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// With receipts settling about half of the invoices (a quarter as many receipts, 1 to 3 lines).
void BM_DemoData_5Lines_WithReceipts(benchmark::State& state) { runDemo(state, static_cast<int>(state.range(0) / 4)); }
// For 10000 invoices this asks for 2500 receipts.
BENCHMARK(BM_DemoData_5Lines_WithReceipts)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDb t;
    g_dm = t.dm.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
