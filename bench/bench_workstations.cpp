// Several workstations writing one server database at once: 1, 2 and 4 invoice-cli demo-data
// processes, each making the same number of invoices, against a Firebird server on loopback.
// Reports invoices saved per second for each and the scaling against one process, and refuses
// the run when any invoice number or key was handed out twice.
#include "core/uDmMain.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {
constexpr int InvoicesPerProcess = 400;
TestServer* g_server = nullptr;
// Set by the run with one process, which is registered first. It stays 0 when that run is filtered
// out, and scaling is then reported as 0.
double g_single = 0;  // invoices per second of one process

// Runs a query for one number over a connection of its own, from a temporary workstation folder.
// An SQL error or an empty result ends the program. The folder is declared before the data module
// so that it is removed only after the connection is gone.
int scalar(const QString& sql) {
    QTemporaryDir ws;
    g_server->workstation(ws);
    TdmMain dm;
    QString err;
    if (!dm.ConnectMain(err)) qFatal("%s", qPrintable(err));
    QSqlQuery q(dm.SQLConn_Main());
    if (!q.exec(sql) || !q.next()) qFatal("%s", qPrintable(sql));
    return q.value(0).toInt();
}

void BM_DemoData_ConcurrentProcesses(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared before procs, so on leaving the iteration the processes are destroyed first and
        // their folders after them.
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<QProcess>> procs;
        // The clock also covers setting up the folders, starting the processes and connecting, not
        // just the saving of invoices.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            g_server->workstation(*dirs.back());
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(g_server->clientEnvironment());
            // Puts stderr into the same stream, so that readAll() below yields the program's error
            // message.
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(INVOICE_CLI),
                     {"demo-data", "--customers", "1", "--products", "5", "--invoices", QString::number(InvoicesPerProcess),
                      "--lines", "5", "--receipts", "0", "--seed", QString::number(i + 1), "--dir", dirs.back()->path()});
            procs.push_back(std::move(p));
        }
        // Waits for each process in turn without a time limit; the measured time ends with the
        // slowest.
        for (auto& p : procs)
            if (!p->waitForFinished(-1) || p->exitCode() != 0) state.SkipWithError(p->readAll().constData());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Four processes make 1600 invoices; in 8 seconds that is 200 per second. Against 80 for
        // one process, scaling is 2.5.
        const double perSecond = n * InvoicesPerProcess / seconds;
        if (n == 1) g_single = perSecond;
        state.counters["invoices_per_s"] = perSecond;
        state.counters["scaling"] = g_single > 0 ? perSecond / g_single : 0;
    }
    // Counts the whole table, so invoices of the earlier runs are included and a number handed out
    // again in a later run is caught too. COUNT(DISTINCT) skips NULL, so an invoice without a
    // number also shows up as a difference.
    const int total = scalar(QStringLiteral("SELECT COUNT(*) FROM AR_TRAN"));
    const int numbers = scalar(QStringLiteral("SELECT COUNT(DISTINCT INVOICENO) FROM AR_TRAN"));
    const int keys = scalar(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM AR_TRAN"));
    state.counters["invoices"] = total;
    state.counters["duplicate_numbers"] = total - numbers;
    if (numbers != total || keys != total) state.SkipWithError("an invoice number or key was handed out twice");
}
// Manual time, since the work is done in other processes. The run with 1 has to stay first, as the
// others are scaled against it.
BENCHMARK(BM_DemoData_ConcurrentProcesses)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestServer server;
    g_server = &server;
    // The Firebird client falls back on these two variables when a connection names no user or
    // password.
    qputenv("ISC_USER", server.user().toUtf8());
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
