// Reports over 100 000 demo invoices of 5 lines: the sales ranking by product from "Preview" to laid-out
// pages against its bare GROUP BY statement; the ageing report with receipt lines to pages
// against its bare statement plus the bare statement of the listed invoices' receipt lines; and
// the sales detail to PDF against painting the same texts straight onto a PDF writer.
#include "core/uPage.h"
#include "reports/uRpt.h"
#include "reports/uRptPrint.h"
#include "sales/uDemoData.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int Invoices = 100000;
TdmMain* g_dm = nullptr;
QTemporaryDir* g_out = nullptr;

// The books invoice-cli demo-data makes: 100 000 invoices of 5 lines over the last year, a
// quarter of them settled by receipts.
void fill(TdmMain& dm) {
    TDemoDataOptions o;
    o.Customers = 1000;
    o.Products = 300;
    o.Invoices = Invoices;
    o.Lines = 5;
    o.Receipts = Invoices / 4;
    MakeDemoData(dm, o);
}

TRptParams Params(TRptKind kind) {
    TRptParams p;
    p.Kind = kind;
    p.From = QDate::currentDate().addYears(-3);
    p.To = QDate::currentDate();
    const std::vector<TArTranType> types = ReadDocTypes(g_dm->SQLConn_Main());
    if (!types.empty()) p.Type = types.front();
    p.By = kind == TRptKind::Ranking ? 0 : 1;
    p.Receipts = kind == TRptKind::Aging;
    return p;
}

void Drain(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(g_dm->SQLConn_Main());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(sql);
    for (const QVariant& b : binds) q.addBindValue(b);
    q.exec();
    const int cols = q.record().count();
    while (q.next())
        for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(q.value(c));
}

void BM_Ranking_ToPages(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Ranking);
    for (auto _ : state) benchmark::DoNotOptimize(BuildRptJob(RunReport(g_dm->SQLConn_Main(), p)));
}
BENCHMARK(BM_Ranking_ToPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Raw_RankingStatement(benchmark::State& state) {
    const TRptStatement st = RptStatement(Params(TRptKind::Ranking));
    for (auto _ : state) Drain(st.Sql, st.Binds);
}
BENCHMARK(BM_Raw_RankingStatement)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Aging_ToPages(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Aging);
    for (auto _ : state) benchmark::DoNotOptimize(BuildRptJob(RunReport(g_dm->SQLConn_Main(), p)));
}
BENCHMARK(BM_Aging_ToPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The two halves of the above, to see where the time goes.
void BM_Aging_RunOnly(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Aging);
    for (auto _ : state) benchmark::DoNotOptimize(RunReport(g_dm->SQLConn_Main(), p));
}
BENCHMARK(BM_Aging_RunOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Aging_LayoutOnly(benchmark::State& state) {
    const TRptResult r = RunReport(g_dm->SQLConn_Main(), Params(TRptKind::Aging));
    for (auto _ : state) benchmark::DoNotOptimize(BuildRptJob(r));
}
BENCHMARK(BM_Aging_LayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void RawAging(const TRptParams& p, const TRptStatement& st) {
    Drain(st.Sql, st.Binds);
    Drain(QStringLiteral("SELECT I.AR_TRAN_ID,T.TRANDATE,I.ITEMDESC,I.AMOUNT FROM CB_TRANITEM I LEFT JOIN CB_TRAN T ON "
                         "I.CB_TRAN_ID=T.ID WHERE I.AR_TRAN_ID IN (SELECT O.ID FROM AR_TRAN O WHERE O.AR_TRANTYPE_ID=? AND "
                         "O.AMTTOTAL>COALESCE(O.AMTPAID,0)) ORDER BY I.AR_TRAN_ID,T.TRANDATE,I.ID"),
          {p.Type ? QVariant(p.Type->ID) : QVariant()});
}

void BM_Raw_AgingStatements(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Aging);
    const TRptStatement st = RptStatement(p);
    for (auto _ : state) RawAging(p, st);
}
BENCHMARK(BM_Raw_AgingStatements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The ageing report and its bare statements in turns, so both see the same state of the machine:
// the median of the pairs' ratios (real time) is the figure.
void BM_Aging_VsBare_Paired(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Aging);
    const TRptStatement st = RptStatement(p);
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        RawAging(p, st);
        const double raw = double(t.nsecsElapsed());
        t.restart();
        benchmark::DoNotOptimize(BuildRptJob(RunReport(g_dm->SQLConn_Main(), p)));
        ratios.push_back(double(t.nsecsElapsed()) / raw);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_bare_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_Aging_VsBare_Paired)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

std::vector<TPage> g_detail;  // the detail's pages, made once for the bare baseline

void KeepDetailPages(const TPageJob& job) {
    g_detail.clear();
    for (int i = 0; i < job.PageCount(); ++i) g_detail.push_back(job.Page(i));
}

// From "Preview" to "Save as PDF": the rows kept, the pages laid out as they are painted.
void BM_Detail_ToPdf(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Detail);
    int pages = 0;
    for (auto _ : state) {
        TPageJob job = BuildRptJob(RunReport(g_dm->SQLConn_Main(), p));
        QString err;
        WritePdf(job, g_out->filePath("detail.pdf"), &err);
        pages = job.PageCount();
        state.PauseTiming();
        if (g_detail.empty()) KeepDetailPages(job);
        state.ResumeTiming();
    }
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Detail_ToPdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// invoice-cli report detail --pdf: rows read, laid out and painted page by page, none kept.
void BM_Detail_StreamToPdf(benchmark::State& state) {
    const TRptParams p = Params(TRptKind::Detail);
    for (auto _ : state) {
        QString err;
        if (!WriteRptPdf(g_dm->SQLConn_Main(), p, g_out->filePath("stream.pdf"), &err)) state.SkipWithError(qPrintable(err));
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(g_detail.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Detail_StreamToPdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Raw_DetailTextsToPdf(benchmark::State& state) {
    for (auto _ : state) {
        QPdfWriter pdf(g_out->filePath("raw.pdf"));
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        for (size_t i = 0; i < g_detail.size(); ++i) {
            if (i > 0) pdf.newPage();
            for (const TPageItem& item : g_detail[i].Items)
                if (const auto* t = std::get_if<TPageText>(&item)) {
                    QFont f = t->Style.Font;
                    if (f.pixelSize() <= 0) f.setPixelSize(qRound(f.pointSizeF() * 96 / 72));
                    painter.setFont(f);
                    painter.drawText(t->Rect, int((t->Style.Align & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft), t->Text);
                }
        }
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(g_detail.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Raw_DetailTextsToPdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TestDb db;
    g_dm = db.dm.get();
    QTemporaryDir out;
    g_out = &out;
    // INVOICE_BENCH_BOOKS=FILE keeps the filled books between runs: made and saved there the
    // first time, copied in instead of filling again the next (the fill takes a minute or more).
    const QString books = qEnvironmentVariable("INVOICE_BENCH_BOOKS");
    const QString main = db.folder.file(QStringLiteral("main.fdb"));
    if (!books.isEmpty() && QFile::exists(books)) {
        g_dm->CloseConnections();
        QFile::remove(main);
        QString err;
        if (!QFile::copy(books, main) || !g_dm->ConnectAll(err)) {
            std::fprintf(stderr, "cannot use %s: %s\n", qPrintable(books), qPrintable(err));
            return 1;
        }
    } else {
        fill(*g_dm);
        if (!books.isEmpty()) {
            g_dm->CloseConnections();
            QString err;
            if (!QFile::copy(main, books) || !g_dm->ConnectAll(err)) {
                std::fprintf(stderr, "cannot save %s: %s\n", qPrintable(books), qPrintable(err));
                return 1;
            }
        }
    }
    // Warm the engine's page cache once, so the first measured run pays no cold reads the
    // others escape.
    for (TRptKind k : {TRptKind::Ranking, TRptKind::Detail, TRptKind::Aging}) {
        const TRptStatement st = RptStatement(Params(k));
        Drain(st.Sql, st.Binds);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
