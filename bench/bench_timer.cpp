// Job overhead: "run now" of the order-generation job in the timer view until its notice is
// handled (worker made, own connection opened, run counted, notice queued, log collected),
// against a bare QThread that opens and closes a connection to the same database, and against
// one that also counts the run in the job's row (the work every counted run has to do).
#include "core/ui/uMain.h"
#include "mail/ui/uTimer.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
TestDb* g_db = nullptr;
TfmTimer* g_timer = nullptr;
double g_job = 0, g_raw = 0, g_noWork = 0, g_rawCount = 0;

void BM_TimerRunNow_Job4(benchmark::State& state) {
    // Brings the form up only while its tree is empty. Both arms are cast to void so that the
    // conditional has one type.
    g_timer->TreeView1.Count() == 0 ? void(ChildFormFirstBringUp(g_timer)) : void();
    SelectTreeNodeById(g_timer->TreeView1, 396);
    if (g_timer->CurrentJobId() != 4) {
        state.SkipWithError("job 4 not selected");
        return;
    }
    for (auto _ : state) {
        // This only starts the job. The loop below sleeps between events and ends once the form
        // has no worker for job 4, so the iteration spans the whole run.
        g_timer->Action_ExecuteNowExecute();
        while (g_timer->Worker(4)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
// Real time, because the job runs in another thread and the CPU time of this one would leave it
// out.
BENCHMARK(BM_TimerRunNow_Job4)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// The same path with the assistant job, whose runner is not installed here: no statement, no
// commit; what is left is the worker's own cost.
void BM_TimerRunNow_NoWork(benchmark::State& state) {
    SelectTreeNodeById(g_timer->TreeView1, 394);
    if (g_timer->CurrentJobId() != 2) {
        state.SkipWithError("job 2 not selected");
        return;
    }
    for (auto _ : state) {
        g_timer->Action_ExecuteNowExecute();
        while (g_timer->Worker(2)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_TimerRunNow_NoWork)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void BM_Raw_ThreadOpenClose(benchmark::State& state) {
    const QSqlDatabase main = g_db->db();
    // The settings are copied out as strings because Qt allows a connection to be used only in the
    // thread that created it.
    const QString name = main.databaseName(), user = main.userName(), pw = main.password(), opts = main.connectOptions();
    int n = 0;
    for (auto _ : state) {
        // n is captured by value because the ++n below may run before the thread reads it. The
        // strings can go by reference, since wait() returns before they go out of scope.
        QThread* t = QThread::create([&, n] {
            const QString conn = QStringLiteral("bench_raw_%1").arg(n);
            {
                // The inner block destroys this handle before removeDatabase, which otherwise
                // warns that the connection is still in use.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
                db.setDatabaseName(name);
                db.setUserName(user);
                db.setPassword(pw);
                db.setConnectOptions(opts);
                if (!db.open()) std::fprintf(stderr, "open failed\n");
                db.close();
            }
            QSqlDatabase::removeDatabase(conn);
        });
        ++n;
        t->start();
        t->wait();
        delete t;
    }
}
BENCHMARK(BM_Raw_ThreadOpenClose)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// The same thread doing the work every counted run must do: the job's run number and time
// written into its row and committed, as raw statements.
void BM_Raw_ThreadOpenCountClose(benchmark::State& state) {
    const QSqlDatabase main = g_db->db();
    const QString name = main.databaseName(), user = main.userName(), pw = main.password(), opts = main.connectOptions();
    int n = 0;
    for (auto _ : state) {
        QThread* t = QThread::create([&, n] {
            const QString conn = QStringLiteral("bench_count_%1").arg(n);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
                db.setDatabaseName(name);
                db.setUserName(user);
                db.setPassword(pw);
                db.setConnectOptions(opts);
                if (!db.open()) std::fprintf(stderr, "open failed\n");
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE SYS_TIMER SET RUNNO=COALESCE(RUNNO,0)+1,LASTDATE=?,LASTTIME=? WHERE ID=?"));
                const QDateTime now = QDateTime::currentDateTime();
                q.addBindValue(now.date());
                q.addBindValue(now.time());
                q.addBindValue(4);
                if (!q.exec()) std::fprintf(stderr, "update failed\n");
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(conn);
        });
        ++n;
        t->start();
        t->wait();
        delete t;
    }
}
BENCHMARK(BM_Raw_ThreadOpenCountClose)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.benchmark_name().rfind("BM_TimerRunNow_Job4", 0) == 0) g_job = r.GetAdjustedRealTime();
            if (r.benchmark_name().rfind("BM_Raw_ThreadOpenClose", 0) == 0) g_raw = r.GetAdjustedRealTime();
            if (r.benchmark_name().rfind("BM_Raw_ThreadOpenCountClose", 0) == 0) g_rawCount = r.GetAdjustedRealTime();
            if (r.benchmark_name().rfind("BM_TimerRunNow_NoWork", 0) == 0) g_noWork = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDb db;
    g_db = &db;
    db.asyncWritesIfAsked();
    ScriptedPrompt prompt;
    db.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
    TfmMain fm(*db.dm);
    auto* timer = new TfmTimer(*db.dm);
    fm.RegisterChildForm(timer, fm.System_Timer);
    g_timer = timer;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_job > 0 && g_raw > 0)
        std::printf("run-now of job 4 / bare thread with its own connection: %.2fx (%.2f ms vs %.2f ms)\n", g_job / g_raw, g_job, g_raw);
    if (g_job > 0 && g_rawCount > 0)
        std::printf("run-now of job 4 / bare thread with its own connection counting the run: %.2fx (%.2f ms vs %.2f ms)\n",
                    g_job / g_rawCount, g_job, g_rawCount);
    if (g_noWork > 0 && g_raw > 0)
        std::printf("run-now without work (no statement, no commit) / bare thread: %.2fx (%.2f ms)\n", g_noWork / g_raw, g_noWork);
    return 0;
}
