// Start-up to the login dialog against a bare Qt program that opens the same database through
// the same driver, reads the same list of users and shows a dialog of the same controls (the
// floor); login to the main window against an empty window and one query.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uLogin.h"
#include "core/ui/uApplication.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>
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

// The floor of the login dialog: the same connection, the same list of users read, and a
// dialog of the same controls (two labels and a hint, an editable box, a password edit, the
// database's name, two buttons) shown.
void BareLoginWindow() {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "bare");
        db.setDatabaseName(g_dir->file("main.fdb"));
        db.setUserName("SYSDBA");
        db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
        if (!db.open()) throw std::runtime_error("open failed");
        QStringList users;
        QSqlQuery q(db);
        q.exec("SELECT CODE FROM SYS_USER ORDER BY ID");
        while (q.next()) users << q.value(0).toString();
        QDialog w;
        auto* user = new QComboBox(&w);
        user->setEditable(true);
        user->addItems(users);
        auto* password = new QLineEdit(&w);
        password->setEchoMode(QLineEdit::Password);
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel("User", &w), 0, 0);
        grid->addWidget(user, 0, 1);
        grid->addWidget(new QLabel("Password", &w), 1, 0);
        grid->addWidget(password, 1, 1);
        grid->addWidget(new QLabel("(No password for first time login)", &w), 2, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(new QPushButton("Login", &w));
        buttons->addWidget(new QPushButton("Cancel", &w));
        auto* top = new QVBoxLayout(&w);
        top->addLayout(grid);
        top->addWidget(new QLabel(g_dir->file("main.fdb"), &w));
        top->addLayout(buttons);
        w.setMinimumWidth(420);
        w.show();
        settle();
        db.close();
    }
    QSqlDatabase::removeDatabase("bare");
}

void ProgramLoginWindow() {
    TdmMain dm;
    QString err;
    if (!dm.ConnectMain(err)) throw std::runtime_error("connect failed");
    TfmLogin dlg(dm);
    dlg.show();
    settle();
}

void BM_Bare_OpenDatabaseShowWindow(benchmark::State& state) {
    for (auto _ : state) BareLoginWindow();
}
BENCHMARK(BM_Bare_OpenDatabaseShowWindow)->Unit(benchmark::kMillisecond);

// The two in turns, so both see the same state of the shared machine, each pair in the other
// order than the last (the engine finishes closing a database after the close returns, which
// the next open pays): the median of the pairs' ratios is the figure.
void BM_Startup_VsBare_Paired(benchmark::State& state) {
    std::vector<double> ratios;
    bool bareFirst = true;
    for (auto _ : state) {
        auto timed = [](void (*f)()) {
            QElapsedTimer t;
            t.start();
            f();
            return double(t.nsecsElapsed());
        };
        double bare = 0, program = 0;
        if (bareFirst) {
            bare = timed(BareLoginWindow);
            program = timed(ProgramLoginWindow);
        } else {
            program = timed(ProgramLoginWindow);
            bare = timed(BareLoginWindow);
        }
        bareFirst = !bareFirst;
        ratios.push_back(program / bare);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_bare_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_Startup_VsBare_Paired)->Unit(benchmark::kMillisecond)->Iterations(101);

// What the program does before its login dialog is on screen: the main connection only; the
// patch database is opened after the login.
void BM_Startup_ToLoginDialogShown(benchmark::State& state) {
    for (auto _ : state) ProgramLoginWindow();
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
