// Start-up to the login dialog, and login to the main window, each against a bare Qt program
// that opens the same database through the same driver and shows an empty window (the floor).
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uLogin.h"
#include "core/ui/uApplication.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
TestFolder* g_dir = nullptr;

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

void BM_Bare_OpenDatabaseShowWindow(benchmark::State& state) {
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "bare");
            db.setDatabaseName(g_dir->file("main.fdb"));
            db.setUserName("SYSDBA");
            db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
            if (!db.open()) state.SkipWithError("open failed");
            QWidget w;
            w.resize(420, 200);
            w.show();
            settle();
            db.close();
        }
        QSqlDatabase::removeDatabase("bare");
    }
}
BENCHMARK(BM_Bare_OpenDatabaseShowWindow)->Unit(benchmark::kMillisecond);

// What the program does before its login dialog is on screen: the main connection only; the
// patch database is opened after the login.
void BM_Startup_ToLoginDialogShown(benchmark::State& state) {
    for (auto _ : state) {
        TdmMain dm;
        QString err;
        if (!dm.ConnectMain(err)) state.SkipWithError("connect failed");
        TfmLogin dlg(dm);
        dlg.show();
        settle();
    }
}
BENCHMARK(BM_Startup_ToLoginDialogShown)->Unit(benchmark::kMillisecond);

void BM_Bare_EmptyWindowShown(benchmark::State& state) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "bare2");
    db.setDatabaseName(g_dir->file("main.fdb"));
    db.setUserName("SYSDBA");
    db.open();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.exec("SELECT ID, CODE, NAME FROM SYS_USER WHERE CODE='ADMIN'");
        q.next();
        QWidget w;
        w.resize(1024, 700);
        w.show();
        settle();
    }
    db.close();
}
BENCHMARK(BM_Bare_EmptyWindowShown)->Unit(benchmark::kMillisecond);

void BM_Login_ToMainWindowShown(benchmark::State& state) {
    TdmMain dm;
    QString err;
    if (!dm.ConnectAll(err)) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (LoginService(dm).TryLogin("ADMIN", "") != LoginService::Result::Ok) state.SkipWithError("login failed");
        TfmMain fm(dm);
        fm.LoginFinalize();
        fm.show();
        settle();
    }
}
BENCHMARK(BM_Login_ToMainWindowShown)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitInvoiceResources();
    TestFolder dir;
    g_dir = &dir;
    {
        // The tip of the day waits for the user; the measurement is about the windows.
        TdmMain dm;
        QString err;
        if (dm.ConnectAll(err)) QSqlQuery(dm.SQLConn_Main()).exec("UPDATE SYS_USER SET SHOWTIP=0");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
