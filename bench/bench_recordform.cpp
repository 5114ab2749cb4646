// The record window over a folder of 100 000 invoices with three lookup columns (customer,
// type, currency): from bringing the window up to the grid showing its first rows, against the
// raw fetch of the same statement; the same with a stored column layout and without one (widths
// from the rows); and sorting that list by a lookup column.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/uApplication.h"
#include "records/ui/uChild.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestWindows.h"
#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int Invoices = 100000;
constexpr int Customers = 2000;
TdmMain* g_dm = nullptr;

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

void fill(TdmMain& dm) {
    QSqlDatabase db = dm.SQLConn_Main();
    QSqlQuery q(db);
    // Exactly three lookup columns on the invoice list.
    q.exec("UPDATE SYS_OBJECT SET LOOKUPTABLE=NULL WHERE OBJECT='AR_TRAN' AND FIELD IN ('SYS_TAX_ID','SYS_TAX_ID_1','SYS_USER_ID')");
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (:I, 205, 'C' || :I, 'Customer ' || :I); "
                          "I = I + 1; END END").arg(Customers));
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                          "SYS_CURRENCY_ID, XRATE, TERM, SYS_USER_ID, AMTGOODS, AMTTAX, AMTTOTAL, AMTPAID) VALUES "
                          "(:I, 220, 'INV' || LPAD(:I, 7, '0'), DATEADD(MOD(:I, 700) DAY TO DATE '2024-01-01'), "
                          "MOD(:I, 4) + 1, MOD(:I * 7919, %2) + 1, MOD(:I, 4), 1, 'Net 30', 0, "
                          ":I * 1.5, :I * 0.075, :I * 1.575, 0); I = I + 1; END END")
               .arg(Invoices)
               .arg(Customers));
    q.exec(QStringLiteral("ALTER SEQUENCE AR_TRAN_ID_GEN RESTART WITH %1").arg(Invoices));
}

const QString ListSql = QStringLiteral("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=220");

void BM_Raw_FetchFolder(benchmark::State& state) {
    for (auto _ : state) {
        QSqlQuery q(g_dm->SQLConn_Main());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        q.exec(ListSql);
        const int cols = q.record().count();
        qint64 rows = 0;
        while (q.next()) {
            for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
        if (rows != Invoices) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_Raw_FetchFolder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// state.range(0): 1 = no stored layout, the widths come from the rows; 0 = the stored layout.
void BM_RecordForm_BringUpAndShowFolder(benchmark::State& state) {
    const bool automatic = state.range(0) == 1;
    {
        // Leaves the stored layout the stored-layout runs read.
        TfmTestInvoice f(*g_dm);
        f.resize(1200, 800);
        f.show();
        f.FirstBringUp();
    }
    TfmTestInvoice probe(*g_dm);  // knows where the list's layout is stored
    for (auto _ : state) {
        if (automatic) {
            state.PauseTiming();
            probe.DeleteListGridLayout();
            state.ResumeTiming();
        }
        // Cold: lookup datasets and column set are built as on the program's first bring-up.
        TLookupRegistry::Instance().Clear();
        TfmTestInvoice f(*g_dm);
        f.resize(1200, 800);
        f.show();
        f.FirstBringUp();
        f.DBGrid1->viewport()->repaint();
        if (f.DBGrid1->model()->rowCount() != Invoices) state.SkipWithError("wrong row count");
        state.PauseTiming();
        f.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordForm_BringUpAndShowFolder)
    ->ArgName("automatic_widths")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_RecordForm_SortByLookupColumn(benchmark::State& state) {
    TLookupRegistry::Instance().Clear();
    TfmTestInvoice f(*g_dm);
    f.resize(1200, 800);
    f.show();
    f.FirstBringUp();
    settle();
    for (auto _ : state) {
        f.DBGrid1TitleClick("AR_ACCT_ID_LOOKUP");  // ascending, then descending, ...
        f.DBGrid1->viewport()->repaint();
    }
}
BENCHMARK(BM_RecordForm_SortByLookupColumn)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitInvoiceResources();
    // INVOICE_BENCH_SERVER=1: the same through a Firebird server on loopback, as a workstation
    // of an office reaches it.
    std::unique_ptr<TestDb> local;
    std::unique_ptr<TestServer> server;
    QTemporaryDir workstation;
    std::unique_ptr<TdmMain> remote;
    if (qEnvironmentVariableIsSet("INVOICE_BENCH_SERVER")) {
        server = std::make_unique<TestServer>();
        server->workstation(workstation);
        qputenv("ISC_USER", server->user().toUtf8());
        qputenv("ISC_PASSWORD", server->password().toUtf8());
        remote = std::make_unique<TdmMain>();
        QString err;
        if (!remote->ConnectAll(err)) qFatal("%s", qPrintable(err));
        remote->Curr_User_ID = 0;
        remote->Curr_User_Name = QStringLiteral("Administrator");
        remote->ReadSysSettings();
        g_dm = remote.get();
    } else {
        local = std::make_unique<TestDb>();
        g_dm = local->dm.get();
    }
    EnsureUserDataFolders();
    fill(*g_dm);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TLookupRegistry::Instance().Clear();
    remote.reset();
    return 0;
}
