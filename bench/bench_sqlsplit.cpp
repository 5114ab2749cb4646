// The worksheet's statement splitter against a plain cut at every ";" over the same 5 MB script
// (what a splitter that knows nothing of literals and comments costs). Reports "ratio"
// (splitter / plain cut); the goal is at most 3.
#include "core/uSQLWorkSheet.h"
#include <benchmark/benchmark.h>
#include <chrono>

namespace {
QString script() {
    // A mix of what scripts hold: DML with literals, a ";" inside strings and identifiers,
    // comment lines, block comments and blank lines.
    const QString piece = QStringLiteral(
        "--- customers of the north\n"
        "UPDATE AR_ACCT SET REMARKS='moved; see file 12' WHERE ID=%1;\n"
        "INSERT INTO SYS_DICTVAL (ID, DICTID, NAME) VALUES (%1, 3, 'it''s a value');\n"
        "/* the totals; recomputed below */\n"
        "SELECT \"Odd;Name\", A.NAME, A.CITY FROM AR_ACCT A WHERE A.ID > %1 -- newest first\n"
        "  ORDER BY A.ID DESC;\n\n");
    QString out;
    out.reserve(5 * 1024 * 1024 + 512);
    for (int i = 0; out.size() < 5 * 1024 * 1024; ++i) out += piece.arg(i);
    return out;
}

QStringList plainCut(const QString& s) {
    QStringList out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i) == QLatin1Char(';')) {
            out.append(s.mid(from, i - from));
            from = i + 1;
        }
    if (from < s.size()) out.append(s.mid(from));
    return out;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void BM_Split5MB(benchmark::State& state) {
    const QString text = script();
    double base = 0, ours = 0;
    qsizetype statements = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const QStringList plain = plainCut(text);
        const double b = secondsSince(t0);
        t0 = Clock::now();
        const QStringList split = SplitSqlStatements(text);
        const double o = secondsSince(t0);
        benchmark::DoNotOptimize(plain.size());
        statements = split.size();
        base += b;
        ours += o;
        state.SetIterationTime(o);
    }
    state.counters["MB"] = text.size() / 1048576.0;  // as an ASCII file
    state.counters["statements"] = double(statements);
    state.counters["baseline_ms"] = base * 1000 / state.iterations();
    state.counters["split_ms"] = ours * 1000 / state.iterations();
    state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_Split5MB)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
