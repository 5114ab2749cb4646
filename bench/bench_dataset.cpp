// The client dataset against bare baselines in the same run:
//   open 100 000 x 25 columns     vs a forward-only QSqlQuery reading every value
//   apply 1 000 edited rows       vs the same UPDATEs as raw prepared statements
//   sort 100 000 rows by a text   vs std::stable_sort of the same strings
// Each benchmark times both sides and reports "ratio" (dataset / baseline).
#include "data/uClientDataSet.h"
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

constexpr int Rows = 100000;
// The ORDER BY gives both sides the same row order, and the sort benchmark a known starting order.
const QString Sql = QStringLiteral("SELECT * FROM BENCH_ROW ORDER BY ID");

// Ends the whole program on a failed statement, printing the database's error and the SQL, since
// timings without the right rows would mean nothing.
void check(QSqlQuery& q, bool ok) {
    if (!ok) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(q.lastQuery()));
        std::exit(1);
    }
}

// A private copy of the shipped database in a temporary folder, with one wide table added. The
// folder is declared before the connection, so it is removed last, after the destructor has closed
// the file.
struct BenchDb {
    QTemporaryDir dir;
    QSqlDatabase db;
    BenchDb() {
        const QString file = dir.path() + QStringLiteral("/bench.fdb");
        if (!QFile::copy(QStringLiteral(INVOICE_SHIPPED_DIR "/main.fdb"), file)) {
            std::fprintf(stderr, "cannot copy the shipped database\n");
            std::exit(1);
        }
        // QFile::copy carries over the permissions of the source, so a read-only original would
        // give a copy that cannot be written.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        QSqlQuery q(db);
        // No transaction is open, so the driver commits this statement on its own and the fill
        // that follows can use the new table. That fill numbers the rows from 0 to 99999.
        check(q, q.exec(QStringLiteral(
                     "CREATE TABLE BENCH_ROW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CODE VARCHAR(20), "
                     "CITY VARCHAR(30), STREET VARCHAR(60), PHONE VARCHAR(20), MEMO VARCHAR(80), "
                     "A1 NUMERIC(18,4), A2 NUMERIC(18,4), A3 NUMERIC(18,4), A4 NUMERIC(18,4), A5 NUMERIC(18,4), "
                     "A6 NUMERIC(18,4), I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, F1 DOUBLE PRECISION, "
                     "F2 DOUBLE PRECISION, F3 DOUBLE PRECISION, D1 DATE, D2 DATE, D3 DATE, TS TIMESTAMP, S1 SMALLINT)")));
        // Filled inside the engine: fast, and the same rows every run.
        check(q, q.exec(QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                     "INSERT INTO BENCH_ROW VALUES (:I, 'Name ' || MOD(:I * 7919, 100003), 'C' || :I, 'City ' || MOD(:I, 97), "
                     "'Street ' || :I || ' long enough to matter', '555-' || :I, 'memo of row ' || :I, "
                     ":I * 1.2345, MOD(:I, 1000) + 0.5, :I / 7.0, 912345678901.2345, -:I * 0.0001, 0, "
                     ":I, MOD(:I, 13), :I * 2, 7, :I / 3.0, 1e10, 0.1, DATEADD(MOD(:I, 3000) DAY TO DATE '2015-01-01'), "
                     "DATE '2024-03-05', NULL, TIMESTAMP '2024-03-05 10:11:12', MOD(:I, 100)); I = I + 1; END END")
                     .arg(Rows)));
    }
    ~BenchDb() {
        db.close();
        // The member must let go of the connection first; removeDatabase warns when a handle still
        // refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
};

// Built on the first call and kept until the program exits, so the benchmarks share one connection
// and one filled table.
BenchDb& bench() {
    static BenchDb b;
    return b;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Heap in use: what the rows really cost, whatever the dataset thinks of itself.
double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

// Raw size of one row's values: what the database hands over, without any container.
double rawBytesPerRow(QSqlQuery& q) {
    // Averages at most the first 1000 rows. Text counts its UTF-8 bytes, dates and integers 4
    // bytes, and other types 8, or 0 when null. A row with a 10-letter ASCII text, an integer and
    // a double thus counts 22.
    double total = 0;
    int rows = 0;
    const int columns = q.record().count();  // the driver describes the statement on every call
    while (q.next() && rows < 1000) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.value(c);
            switch (v.typeId()) {
            case QMetaType::QString: total += v.toString().toUtf8().size(); break;
            case QMetaType::QDate: case QMetaType::Int: total += 4; break;
            default: total += v.isNull() ? 0 : 8; break;
            }
        }
        ++rows;
    }
    return rows ? total / rows : 0;
}

// Times both sides in each iteration: reading every value through a bare query, then opening the
// dataset, which keeps the rows. Only the dataset's part goes to the library as iteration time;
// the baseline shows up in the counters.
void BM_Open100k(benchmark::State& state) {
    QSqlDatabase db = bench().db;
    double base = 0, ours = 0, perRow = 0, estimated = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(Sql);
            const int n = q.record().count();
            qint64 count = 0;
            while (q.next())
                for (int c = 0; c < n; ++c) {
                    QVariant v = q.value(c);
                    // Keeps the compiler from dropping a read whose result is not used.
                    benchmark::DoNotOptimize(v);
                    ++count;
                }
            benchmark::DoNotOptimize(count);
        }
        base += secondsSince(t0);
        // Taken after the baseline query has gone out of scope, so the growth measured later
        // belongs to the dataset.
        const double heapBefore = heapInUse();
        t0 = Clock::now();
        TClientDataSet ds;
        ds.SetConnection(db);
        ds.SetCommandText(Sql);
        ds.Open();
        ours += secondsSince(t0);
        if (ds.RecordCount() != Rows) state.SkipWithError("wrong row count");
        // Must be read while ds is still alive. A growth of 40 000 000 bytes over 100 000 rows
        // would give 400 bytes per row.
        perRow = (heapInUse() - heapBefore) / ds.RecordCount();
        estimated = static_cast<double>(ds.MemoryUsedBytes()) / ds.RecordCount();
        state.SetIterationTime(secondsSince(t0));
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(Sql);
    raw = rawBytesPerRow(q);
    // The sums are in seconds, so 1.5 s over 3 iterations becomes 500 ms. The ratio divides the
    // sums directly, and 2 means the dataset took twice as long.
    state.counters["baseline_ms"] = base * 1000 / state.iterations();
    state.counters["dataset_ms"] = ours * 1000 / state.iterations();
    state.counters["ratio"] = ours / base;
    state.counters["bytes_per_row"] = perRow;
    state.counters["estimated_bytes_per_row"] = estimated;
    state.counters["raw_bytes_per_row"] = raw;
}
BENCHMARK(BM_Open100k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The dataset is opened once, outside the timing, on the 1000 rows with ids 0 to 999. Each round
// updates these rows first with raw statements and then through the dataset, so both sides write
// to the same table.
void BM_Apply1000(benchmark::State& state) {
    QSqlDatabase db = bench().db;
    double base = 0, ours = 0;
    int round = 0;
    TClientDataSet ds;
    ds.SetConnection(db);
    ds.SetCommandText(QStringLiteral("SELECT * FROM BENCH_ROW WHERE ID < 1000 ORDER BY ID"));
    ds.SetUpdateTable(QStringLiteral("BENCH_ROW"));
    ds.Open();
    const int name = ds.FieldIndex(QStringLiteral("NAME")), a1 = ds.FieldIndex(QStringLiteral("A1"));
    for (auto _ : state) {
        // The round number goes into the written values, so each round changes the rows instead of
        // repeating the values of the last one.
        ++round;
        // Baseline: the same two-column UPDATEs, prepared once, one transaction.
        auto t0 = Clock::now();
        {
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE BENCH_ROW SET NAME = ?, A1 = ? WHERE ID = ?"));
            for (int id = 0; id < 1000; ++id) {
                q.bindValue(0, QStringLiteral("raw %1 %2").arg(round).arg(id));
                q.bindValue(1, id * 0.5 + round);
                q.bindValue(2, id);
                check(q, q.exec());
            }
            // Releases the statement before the commit, which belongs to the timed work just as it
            // does for a real save.
            q.finish();
            db.commit();
        }
        base += secondsSince(t0);
        // The dataset: edit every row in memory (not timed), then apply.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.SetValue(name, QStringLiteral("ds %1 %2").arg(round).arg(ds.RecNo()));
            // Follows the formula of the baseline in units of 1/10000: record number 3 in round 1
            // gives 15000 + 10000 = 25000, which is 2.5, like 3 * 0.5 + 1.
            ds.SetValue(a1, Money::fromRaw((ds.RecNo() * 5000 + round * 10000)).toString(4));
            ds.Post();
        }
        t0 = Clock::now();
        const int n = ds.ApplyUpdates();
        const double s = secondsSince(t0);
        ours += s;
        // Fewer statements would mean that some edits were not written, and the comparison with
        // 1000 raw updates would no longer hold.
        if (n != 1000) state.SkipWithError("not 1000 statements");
        state.SetIterationTime(s);
    }
    state.counters["baseline_ms"] = base * 1000 / state.iterations();
    state.counters["dataset_ms"] = ours * 1000 / state.iterations();
    state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_Apply1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Compares switching the dataset to an index on NAME with sorting the same strings in a plain
// vector. Loading the rows and copying the strings stay outside the timing.
void BM_Sort100kByText(benchmark::State& state) {
    QSqlDatabase db = bench().db;
    TClientDataSet ds;
    ds.SetConnection(db);
    ds.SetCommandText(Sql);
    ds.Open();
    // The fill scatters the names with MOD(ID * 7919, 100003), which repeats no value in this
    // range. Ids 1 and 2 give 'Name 7919' and 'Name 15838', and as text the second sorts first.
    ds.AddIndex(QStringLiteral("A_NAME"), {QStringLiteral("NAME")});
    const int name = ds.FieldIndex(QStringLiteral("NAME"));
    std::vector<QString> strings;
    for (int i = 0; i < ds.RecordCount(); ++i) strings.push_back(ds.ValueAt(i, name).toString());
    double base = 0, ours = 0;
    for (auto _ : state) {
        // Each round sorts a new copy, because sorting an already sorted vector would cost far
        // less.
        std::vector<QString> copy = strings;
        auto t0 = Clock::now();
        std::stable_sort(copy.begin(), copy.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        base += secondsSince(t0);
        benchmark::DoNotOptimize(copy.data());
        // Leaves the index before the clock starts; otherwise each round after the first would set
        // the name that is already in force.
        ds.SetIndexName(QString());
        t0 = Clock::now();
        ds.SetIndexName(QStringLiteral("A_NAME"));
        const double s = secondsSince(t0);
        ours += s;
        state.SetIterationTime(s);
    }
    state.counters["baseline_ms"] = base * 1000 / state.iterations();
    state.counters["dataset_ms"] = ours * 1000 / state.iterations();
    state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_Sort100kByText)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the table now, so a failure ends the program before any benchmark has started.
    bench();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
