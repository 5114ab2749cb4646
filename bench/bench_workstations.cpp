// Several workstations writing one server database at once, against a Firebird server on
// loopback. Each workstation is a process of its own that keys and saves invoices the way the
// invoice window does (number at New, customer and product defaults, one save transaction per
// invoice, the header read back); 1, 2 and 4 of them save the same number each, and the
// invoices saved per second are compared with one. The same for invoice-cli demo-data
// processes (bulk inserts, a transaction per 500 invoices). A run where an invoice number was
// handed out twice or left out is refused.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "sales/uDemoData.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestWorkstation.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {
const int InvoicesPerWorkstation = qEnvironmentVariableIntValue("INVOICE_BENCH_INVOICES") > 0 ? qEnvironmentVariableIntValue("INVOICE_BENCH_INVOICES") : 150;
constexpr int InvoicesPerProcess = 400;
constexpr int Customers = 20, Products = 40, Lines = 5;
constexpr qint64 InvoiceFolder = 220;
TestServer* g_server = nullptr;
double g_singleSave = 0, g_singleDemo = 0;  // invoices per second of one

// A workstation process: connects through the folder's OM.txt, says "ready", waits for a line
// on stdin, saves count invoices and says "done".
int Workstation(const QString& folder, int count, int seed) {
    SetExePath(folder);
    TdmMain dm;
    QString err;
    if (!dm.ConnectMain(err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    dm.ReadSysSettings();
    const std::vector<qint64> customers = FirstIds(dm, QStringLiteral("AR_ACCT"), Customers);
    const std::vector<qint64> products = FirstIds(dm, QStringLiteral("IC_ITEM"), Products);
    TInvoiceKeying keying(dm, InvoiceFolder);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < count; ++i) {
        std::vector<qint64> lines;
        for (int l = 0; l < Lines; ++l) lines.push_back(products[static_cast<size_t>((seed * 7 + i * Lines + l) % Products)]);
        keying.Save(customers[static_cast<size_t>((seed + i) % Customers)], lines);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

TdmMain& Books() {
    static QTemporaryDir ws;
    static std::unique_ptr<TdmMain> dm;
    if (!dm) {
        g_server->workstation(ws);
        dm = std::make_unique<TdmMain>();
        QString err;
        if (!dm->ConnectMain(err)) qFatal("%s", qPrintable(err));
        dm->ReadSysSettings();
    }
    return *dm;
}

bool Monitor() { return qEnvironmentVariableIntValue("INVOICE_BENCH_MONITOR") == 1; }

void Sample(std::map<QString, int>& running) {
    QSqlDatabase db = Books().SQLConn_Main();
    // A transaction of its own each time: the monitoring tables are a snapshot per transaction.
    db.transaction();
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT S.MON$SQL_TEXT, S.MON$STATE FROM MON$STATEMENTS S "
                              "JOIN MON$TRANSACTIONS T ON T.MON$TRANSACTION_ID=S.MON$TRANSACTION_ID "
                              "WHERE S.MON$STATE>0 AND S.MON$ATTACHMENT_ID<>CURRENT_CONNECTION")))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) ++running[q.value(0).toString().simplified().left(90) + QStringLiteral(" [") + q.value(1).toString() + QLatin1Char(']')];
        q.exec(QStringLiteral("SELECT MON$NEXT_TRANSACTION-MON$OLDEST_ACTIVE FROM MON$DATABASE"));
        if (q.next()) running[QStringLiteral("transactions since the oldest active: %1").arg(q.value(0).toLongLong(), 8)]++;
    }
    db.commit();
}

void CheckNumbers(benchmark::State& state) {
    const QString fault = InvoiceNumberingFault(Books());
    QSqlQuery q = ExecSql(Books().SQLConn_Main(), QStringLiteral("SELECT COUNT(*) FROM AR_TRAN"));
    state.counters["invoices"] = q.next() ? q.value(0).toDouble() : 0;
    if (!fault.isEmpty()) state.SkipWithError(qPrintable(fault));
}

void Report(benchmark::State& state, double seconds, int invoices, double& single) {
    state.SetIterationTime(seconds);
    const double perSecond = invoices / seconds;
    if (state.range(0) == 1) single = perSecond;
    state.counters["invoices_per_s"] = perSecond;
    state.counters["scaling"] = single > 0 ? perSecond / single : 0;
}

void BM_Workstations_SaveInvoices(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < n; ++i) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            g_server->workstation(*dirs.back());
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(g_server->clientEnvironment());
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--workstation", dirs.back()->path(), QString::number(InvoicesPerWorkstation), QString::number(i)});
            procs.push_back(std::move(p));
        }
        // Connected and ready first: the figure is the saving, not the start-up.
        for (auto& p : procs)
            while (!p->canReadLine())
                if (!p->waitForReadyRead(60000)) {
                    state.SkipWithError("a workstation did not start");
                    return;
                }
        for (auto& p : procs) p->readLine();
        const auto start = std::chrono::steady_clock::now();
        for (auto& p : procs) {
            p->write("go\n");
            p->waitForBytesWritten(-1);  // now: a process waited for later would start late
        }
        std::map<QString, int> running;
        for (auto& p : procs) {
            // INVOICE_BENCH_MONITOR=1: what the others' statements are doing, sampled from the
            // engine's monitoring tables while they save (a statement found often is a wait).
            while (Monitor() && !p->waitForFinished(100)) Sample(running);
            p->waitForFinished(-1);
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) state.SkipWithError("a workstation failed");
        }
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               n * InvoicesPerWorkstation, g_singleSave);
        for (const auto& [sql, count] : running) std::fprintf(stderr, "%5d  %s\n", count, qPrintable(sql));
    }
    CheckNumbers(state);
}
BENCHMARK(BM_Workstations_SaveInvoices)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DemoData_ConcurrentProcesses(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<QProcess>> procs;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            g_server->workstation(*dirs.back());
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(g_server->clientEnvironment());
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(INVOICE_CLI),
                     {"demo-data", "--customers", "1", "--products", "5", "--invoices", QString::number(InvoicesPerProcess),
                      "--lines", "5", "--receipts", "0", "--seed", QString::number(i + 1), "--dir", dirs.back()->path()});
            procs.push_back(std::move(p));
        }
        for (auto& p : procs)
            if (!p->waitForFinished(-1) || p->exitCode() != 0) state.SkipWithError(p->readAll().constData());
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               n * InvoicesPerProcess, g_singleDemo);
    }
    CheckNumbers(state);
}
BENCHMARK(BM_DemoData_ConcurrentProcesses)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--workstation")
        return Workstation(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    TestServer server;
    g_server = &server;
    qputenv("ISC_USER", server.user().toUtf8());
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    if (qEnvironmentVariableIntValue("INVOICE_BENCH_ASYNC") == 1) {
        // Without forced writes: how much of the figure is waiting for the disk.
        QProcess gfix;
        gfix.setProcessEnvironment(server.clientEnvironment());
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), server.databaseName(QStringLiteral("main.fdb"))});
        if (!gfix.waitForFinished(60000) || gfix.exitCode() != 0) qFatal("gfix could not switch off forced writes");
    }
    {
        // The customers and products the workstations key invoices for.
        TDemoDataOptions o;
        o.Customers = Customers;
        o.Products = Products;
        MakeDemoData(Books(), o);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
