// 1 000 one-page invoices to PDF through the print service (statements, layout, the background
// picture, painting), against the bare baseline: the same items (the fields' texts, the lines
// and boxes, the background picture's own texts, lines and boxes) painted at the same places
// straight onto a PDF writer. Pages per second and the file size are reported.
#include "core/uLibProc.h"
#include "core/uPage.h"
#include "templates/uDoPrint.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int Invoices = 1000;
TdmMain* g_dm = nullptr;
// The invoice keys as one comma-separated text, "1,2,3" and so on up to 1000, which each job takes
// as its selection.
QString g_ids;
QTemporaryDir* g_out = nullptr;

// The header amounts are fixed and don't follow from the lines: eight lines of 12.5 times the line
// number come to 450, while each header says 1234.5. That is enough for printing, which needs
// texts of a realistic length, but not for checking totals.
void fill(TdmMain& dm) {
    QSqlQuery q(dm.SQLConn_Main());
    q.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS) VALUES "
           "(1, 205, 'C1', 'Northwind Traders Ltd.', '1 Harbour Way\nSpringfield')");
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE L INTEGER; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                          "SYS_CURRENCY_ID, XRATE, TERM, AMTGOODS, AMTTAX, AMTTOTAL) VALUES (:I, 220, 'INV' || LPAD(:I, 6, '0'), "
                          "DATE '2026-01-01', 1, 1, 1, 1, 'Net 30', 1234.5, 61.73, 1296.23); L = 1; WHILE (L <= 8) DO BEGIN "
                          "INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT) VALUES "
                          "(:I, :L, 'Product line ' || :L, :L, 12.5, 12.5 * :L); L = L + 1; END I = I + 1; END END")
               .arg(Invoices));
    // Must match the keys the block above assigns, 1 to Invoices.
    QStringList ids;
    for (int i = 1; i <= Invoices; ++i) ids << QString::number(i);
    g_ids = ids.join(',');
}

// One call prints all the invoices into a single file, and each pass writes to the same path. The
// size reported is therefore that of the last pass.
void BM_Service_InvoicesToPdf(benchmark::State& state) {
    const QString file = g_out->filePath("service.pdf");
    int pages = 0;
    for (auto _ : state) pages = TemplateToPdf(*g_dm, 1, g_ids, file);
    state.counters["pages"] = pages;
    // The library multiplies the pages of one pass by the number of passes before dividing by the
    // time: 1000 pages in 3 passes over 6 seconds give 500 a second.
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kb"] = QFileInfo(file).size() / 1024.0;
}
// Wall-clock time, since the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_Service_InvoicesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The layout alone (statements, texts measured, no painting): where the service's time goes.
void BM_Service_LayoutOnly(benchmark::State& state) {
    for (auto _ : state) {
        // A new job each pass, so loading the template counts as well.
        TDoPrintJob job(*g_dm);
        job.LoadDoTemplateId(1);
        job.OrderInStr = g_ids;
        benchmark::DoNotOptimize(job.BuildPages(true));
    }
}
BENCHMARK(BM_Service_LayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the items the service lays out (texts, lines, boxes and the background picture's
// own texts, lines and boxes), taken once, painted at the same places with the same fonts and
// pens straight onto a PDF writer, one page after another on one thread.
void BM_Raw_ItemsToPdf(benchmark::State& state) {
    // The layout is built and flattened before the timed loop, which leaves only the painting and
    // the writing of the file to measure.
    TDoPrintJob job(*g_dm);
    job.LoadDoTemplateId(1);
    job.OrderInStr = g_ids;
    const TPageJob layout = job.BuildPages(true);
    struct TText {
        QRectF Rect;
        QString Text;
        QFont Font;
        QColor Color;
        int Flags;
    };
    // Holds a line or a box; a null Box means that Line is to be drawn.
    struct TShape {
        QLineF Line;
        QRectF Box;
        QPen Pen;
        QBrush Brush;
    };
    // Texts and shapes are kept apart so that a page's shapes can be painted first and a filled
    // box doesn't cover its text.
    struct TRawPage {
        std::vector<TText> Texts;
        std::vector<TShape> Shapes;
    };
    std::vector<TRawPage> pages;
    for (const TPage& page : layout.Pages) {
        TRawPage& raw = pages.emplace_back();
        // Sorts one item into the page's lists, moved by the given offset: zero for the page's own
        // items, the picture's corner for those inside it. Pictures themselves fall through here
        // and are opened by the loop below.
        auto add = [&](const TPageItem& item, const QPointF& at) {
            if (const auto* t = std::get_if<TPageText>(&item)) {
                QFont f = t->Style.Font;
                // A font set in points reports no pixel size. At 96 dots per inch, 9 points become
                // 12 pixels, in step with the writer's resolution below.
                if (f.pixelSize() <= 0) f.setPixelSize(qRound(f.pointSizeF() * 96 / 72));
                // Right wins over centre, and left is the fallback. Vertical flags are dropped, so
                // texts start at the top of their rectangle.
                const int align = (t->Style.Align & Qt::AlignRight) ? Qt::AlignRight : (t->Style.Align & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
                raw.Texts.push_back({t->Rect.translated(at), t->Text, f, t->Style.Color.isValid() ? t->Style.Color : QColor(Qt::black),
                                     align | (t->Style.Wrap ? int(Qt::TextWordWrap) : 0)});
            } else if (const auto* l = std::get_if<TPageLine>(&item)) {
                raw.Shapes.push_back({QLineF(l->From + at, l->To + at), QRectF(), QPen(l->Color, l->Width), QBrush()});
            } else if (const auto* b = std::get_if<TPageBox>(&item)) {
                // Without a valid pen colour the box has no outline, and without a valid fill it
                // stays hollow.
                raw.Shapes.push_back({QLineF(), b->Rect.translated(at), b->Pen.isValid() ? QPen(b->Pen, b->PenWidth) : QPen(Qt::NoPen),
                                      b->Fill.isValid() ? QBrush(b->Fill) : QBrush()});
            }
        };
        for (const TPageItem& item : page.Items) {
            add(item, QPointF());
            // Pictures are opened one level deep, their items shifted but not scaled.
            if (const auto* pic = std::get_if<TPagePicture>(&item); pic && pic->Picture)
                for (const TPageItem& inner : pic->Picture->Items()) add(inner, pic->Rect.topLeft());
        }
    }
    const QString file = g_out->filePath("raw.pdf");
    for (auto _ : state) {
        // Writer and painter live for one pass. The painter, declared last, is destroyed first,
        // which ends the painting before the writer goes, and both fall within the measured time.
        QPdfWriter pdf(file);
        // Makes one painter unit 1/96 inch; with the margins at zero, the origin is the corner of
        // the paper.
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        for (size_t i = 0; i < pages.size(); ++i) {
            // The writer starts with a page already open, so 1000 pages need 999 calls.
            if (i > 0) pdf.newPage();
            for (const TShape& s : pages[i].Shapes) {
                p.setPen(s.Pen);
                p.setBrush(s.Brush);
                if (s.Box.isNull()) p.drawLine(s.Line);
                else p.drawRect(s.Box);
            }
            for (const TText& t : pages[i].Texts) {
                p.setFont(t.Font);
                p.setPen(t.Color);
                p.drawText(t.Rect, t.Flags, t.Text);
            }
        }
    }
    state.counters["pages"] = double(pages.size());
    state.counters["pages_per_s"] = benchmark::Counter(double(pages.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kb"] = QFileInfo(file).size() / 1024.0;
}
// Same number of passes and same clock as the service's run, so the two rates can be compared.
BENCHMARK(BM_Raw_ItemsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which picks the platform plugin then; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TestDb db;
    g_dm = db.dm.get();
    // The PDFs are deleted with this folder when main returns, after the benchmarks have read
    // their sizes.
    QTemporaryDir out;
    g_out = &out;
    fill(*g_dm);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
