#include "reports/uRptPrint.h"
#include "core/MaskFormat.h"
#include <algorithm>
#include <functional>
#include <memory>

namespace {
constexpr double PxPerMm = LayoutDpi / 25.4;
constexpr double Margin = 10 * PxPerMm;
constexpr double Pad = 2;  // between a cell's text and its column's edges
const QColor BarColor(0xC6, 0xD9, 0xF1);
const QColor ChartColor(0x4F, 0x81, 0xBD);

TTextStyle Style(int pt, bool bold = false, Qt::Alignment align = Qt::AlignLeft, bool wrap = false) {
    TTextStyle s;
    s.Font = QFont(QStringLiteral("Arial"));
    s.Font.setPointSize(pt);
    s.Font.setBold(bold);
    s.Align = align;
    s.Wrap = wrap;
    return s;
}

// Lays the lines out one at a time, handing each page on as soon as the next line does not fit.
// Page n depends only on the frame and the lines from its first on, so any page can be laid out
// again alone from the line it starts with.
class TLayout {
public:
    using TPageOut = std::function<void(TPage&&)>;
    // paint false: only where the pages break is worked out, no items are made.
    TLayout(const TRptResult& r, const QDateTime& printed, TPageOut out, int firstPage = 1, bool paint = true)
        : R(r), Printed(printed), Out(std::move(out)), PageNo(firstPage - 1), Paint(paint) {
        PageSize = r.Landscape ? QSizeF(1123, 794) : QSizeF(794, 1123);
        double total = 0;
        for (const TRptColumn& c : r.Columns) total += c.WidthMm;
        // The columns share the width between the margins in proportion to their widths.
        const double scale = total > 0 ? (PageSize.width() - 2 * Margin) / total : 0;
        double x = Margin;
        for (const TRptColumn& c : r.Columns) {
            Left.push_back(x);
            Width.push_back(c.WidthMm * scale);
            x += c.WidthMm * scale;
        }
    }

    QSizeF Size() const { return PageSize; }
    // Lines laid out so far; the page number of the page being filled.
    size_t LineCount() const { return Lines; }
    int PageNumber() const { return PageNo; }
    // Called with the page number and the index of its first line whenever a page begins.
    std::function<void(int, size_t)> PageBegun;

    void Line(const TRptLine& l);
    void Finish() {
        if (!Open) NewPage();
        Footer();
        Out(std::move(Current));
        Current = TPage();
    }

private:
    const TRptResult& R;
    QDateTime Printed;
    TPageOut Out;
    int PageNo = 0;
    bool Paint = true;
    bool Open = false;  // a page is being filled
    QSizeF PageSize;
    TPage Current;
    size_t Lines = 0, LinesOnPage = 0;
    std::vector<double> Left, Width;
    double Y = 0;
    // The cells' four styles (bold or not, left or right), each measuring with its font resolved once.
    std::vector<TTextMeasurer> CellStyles{TTextMeasurer(Style(9, false, Qt::AlignLeft, true)),
                                          TTextMeasurer(Style(9, false, Qt::AlignRight, true)),
                                          TTextMeasurer(Style(9, true, Qt::AlignLeft, true)),
                                          TTextMeasurer(Style(9, true, Qt::AlignRight, true))};
    double LineHeight = MeasureText(QStringLiteral("X"), Style(9), 0).height();
    struct TCell { double X, W; const QString* Text; TTextMeasurer* M; };
    std::vector<TCell> Cells;
    TTextMeasurer& CellStyle(bool bold, bool right) { return CellStyles[(bold ? 2 : 0) + (right ? 1 : 0)]; }
    double Bottom() const { return PageSize.height() - Margin - 20; }
    TPage& Page() { return Current; }
    void Text(const QRectF& box, const QString& text, const TTextStyle& style) {
        if (Paint) Current.Text(box, text, style);
    }
    template <class T> void Item(T&& item) {
        if (Paint) Current.Items.emplace_back(std::forward<T>(item));
    }

    void NewPage() {
        if (Open) {
            Footer();
            const size_t items = Current.Items.size();
            Out(std::move(Current));
            Current = TPage();
            Current.Items.reserve(items + 8);
        }
        Open = true;
        ++PageNo;
        LinesOnPage = 0;
        if (PageBegun) PageBegun(PageNo, Lines);
        const double w = PageSize.width() - 2 * Margin;
        Y = Margin;
        const TTextStyle title = Style(14, true, Qt::AlignHCenter, true);
        const double th = TitleHeight(title, w);
        Text(QRectF(Margin, Y, w, th), R.Title, title);
        Y += th + 6;
        const TTextStyle left = Style(9), right = Style(9, false, Qt::AlignRight);
        const QString date = QStringLiteral("Print Date: ") + FormatDateTime(QString(), Printed);
        const double lh = MeasureText(date, left, 0).height();
        Text(QRectF(Margin, Y, w / 2, lh), date, left);
        Text(QRectF(Margin + w / 2, Y, w / 2, lh), R.Selection, right);
        Y += lh + 4;
        if (PageNo == 1 && !R.Chart.empty()) Chart();
        // The coloured bar with the column titles.
        if (TitleStyles.empty()) {
            for (size_t i = 0; i < R.Columns.size(); ++i) {
                TitleStyles.push_back(Style(9, true, R.Columns[i].Number ? Qt::AlignRight : Qt::AlignLeft, true));
                BarHeight = std::max(BarHeight, MeasureText(R.Columns[i].Title, TitleStyles[i], Width[i] - 2 * Pad).height());
            }
            BarHeight += 2 * Pad;
        }
        Item(TPageBox{QRectF(Margin, Y, w, BarHeight), QColor(), BarColor, 0});
        for (size_t i = 0; i < R.Columns.size(); ++i)
            Text(QRectF(Left[i] + Pad, Y + Pad, Width[i] - 2 * Pad, BarHeight), R.Columns[i].Title, TitleStyles[i]);
        Y += BarHeight + 2;
    }
    std::vector<TTextStyle> TitleStyles;
    double BarHeight = 0, FTitleHeight = -1;
    double TitleHeight(const TTextStyle& title, double w) {
        if (FTitleHeight < 0) FTitleHeight = MeasureText(R.Title, title, w).height();
        return FTitleHeight;
    }

    // Horizontal bars under the first page's header, built from page items so the preview, the
    // printer and every PDF (invoice-cli's too) draw the same vectors.
    void Chart() {
        const double w = PageSize.width() - 2 * Margin;
        const TTextStyle head = Style(10, true), label = Style(8, false, Qt::AlignLeft, true), value = Style(8);
        const QString by = R.Columns.size() > 1 ? R.Columns[1].Title : QString();
        const QString title = QStringLiteral("Top %1 by %2").arg(R.Chart.size()).arg(by);
        Y += 4;
        const double th = MeasureText(title, head, w).height();
        Text(QRectF(Margin, Y, w, th), title, head);
        Y += th + 4;
        double valueW = 0;
        Money lo, hi;
        for (const TRptBar& b : R.Chart) {
            valueW = std::max(valueW, MeasureText(b.Value, value, 0).width());
            lo = std::min(lo, b.Amount);
            hi = std::max(hi, b.Amount);
        }
        const double labelW = std::min(60 * PxPerMm, w / 3);
        const double plotLeft = Margin + labelW + 2 * Pad;
        const double plotW = std::max(10.0, w - labelW - 4 * Pad - valueW);
        const double span = (hi - lo).toDouble() > 0 ? (hi - lo).toDouble() : 1;
        auto xOf = [&](Money m) { return plotLeft + plotW * (m - lo).toDouble() / span; };
        const double axis = xOf(Money());
        const double top = Y;
        const double minRow = MeasureText(QStringLiteral("X"), value, 0).height() + 4;
        for (const TRptBar& b : R.Chart) {
            const double row = std::max(minRow, MeasureText(b.Label, label, labelW).height() + 4);
            Text(QRectF(Margin, Y + 2, labelW, row - 4), b.Label, label);
            const double x = xOf(b.Amount);
            const QRectF bar(std::min(axis, x), Y + 3, std::abs(x - axis), row - 6);
            if (bar.width() > 0) Item(TPageBox{bar, QColor(), ChartColor, 0});
            const double vh = MeasureText(b.Value, value, 0).height();
            Text(QRectF(std::max(axis, x) + Pad, Y + (row - vh) / 2, valueW + Pad, vh), b.Value, value);
            Y += row;
        }
        Item(TPageLine{QPointF(axis, top), QPointF(axis, Y), Qt::black, 1});
        Y += 10;
    }

    void Footer() {
        if (!Paint) return;
        const TTextStyle s = Style(9, false, Qt::AlignHCenter);
        const QString text = QStringLiteral("Page：") + QString::number(PageNo);
        const double h = MeasureText(text, s, 0).height();
        Text(QRectF(Margin, PageSize.height() - Margin - h, PageSize.width() - 2 * Margin, h), text, s);
    }
};

void TLayout::Line(const TRptLine& l) {
    if (!Open) NewPage();
    const bool bold = l.Kind != TRptLine::Detail && l.Kind != TRptLine::Payment;
    const bool sums = l.Kind == TRptLine::GroupFooter || l.Kind == TRptLine::Summary;
    // Cells placed as (left, width, text, style); a group header's value and a sums line's
    // label run over the columns that are blank to their right.
    Cells.clear();
    if (l.Kind == TRptLine::GroupHeader) {
        Cells.push_back({Left[0] + Pad, PageSize.width() - 2 * Margin - 2 * Pad, &l.Cells[0], &CellStyle(true, false)});
    } else {
        for (int i = 0; i < l.Cells.size() && i < static_cast<int>(Left.size()); ++i) {
            if (l.Cells[i].isEmpty()) continue;
            double w = Width[i];
            if (sums && i == 0)
                for (int j = 1; j < static_cast<int>(Left.size()) && l.Cells.value(j).isEmpty(); ++j) w += Width[j];
            const bool right = R.Columns[i].Number && !(sums && i == 0);
            Cells.push_back({Left[i] + Pad, w - 2 * Pad, &l.Cells[i], &CellStyle(bold, right)});
        }
    }
    double h = LineHeight;
    for (const TCell& c : Cells) h = std::max(h, c.M->Height(*c.Text, c.W));
    h += 2;
    // A group's title never stands alone at the foot of a page: it keeps a line's room for
    // its first row.
    const double keep = l.Kind == TRptLine::GroupHeader ? h : 0;
    // A line taller than a page goes on a page of its own rather than after an empty one.
    if (Y + h + keep + (sums ? 2 : 0) > Bottom() && LinesOnPage > 0) NewPage();
    ++Lines;
    ++LinesOnPage;
    if (sums) {
        double from = PageSize.width() - Margin, to = Margin;
        for (size_t i = 1; i < Left.size(); ++i)
            if (!l.Cells.value(static_cast<int>(i)).isEmpty()) {
                from = std::min(from, Left[i]);
                to = std::max(to, Left[i] + Width[i]);
            }
        if (from < to) Item(TPageLine{QPointF(from, Y), QPointF(to, Y), Qt::black, 1});
        Y += 2;
    }
    if (Paint)
        for (const TCell& c : Cells) Current.Text(QRectF(c.X, Y + 1, c.W, h), *c.Text, c.M->Style());
    Y += h + (l.Kind == TRptLine::GroupFooter ? 6 : 0);
}


// The pages of a kept result: where each starts is worked out once, without making items; a
// page's items are made when it is painted.
class TRptPages final : public TPageSource {
public:
    TRptPages(const TRptResult& r, const QDateTime& printed) : R(r), Printed(printed) {
        TLayout measure(R, Printed, [](TPage&&) {}, 1, false);
        measure.PageBegun = [this](int, size_t first) { Starts.push_back(first); };
        for (const TRptLine& l : R.Lines) measure.Line(l);
        measure.Finish();
    }
    int Count() const override { return int(Starts.size()); }
    TPage Make(int index) const override {
        TPage page;
        if (index < 0 || index >= Count()) return page;
        const size_t from = Starts[size_t(index)];
        const size_t to = size_t(index) + 1 < Starts.size() ? Starts[size_t(index) + 1] : R.Lines.size();
        TLayout one(R, Printed, [&page](TPage&& p) { page = std::move(p); }, index + 1);
        for (size_t i = from; i < to; ++i) one.Line(R.Lines[i]);
        one.Finish();
        return page;
    }
    QSizeF Size() const { return R.Landscape ? QSizeF(1123, 794) : QSizeF(794, 1123); }

private:
    TRptResult R;
    QDateTime Printed;
    std::vector<size_t> Starts;  // the first line of each page
};

// Lines straight onto PDF pages.
class TPdfSink final : public TRptSink {
public:
    TPdfSink(const QString& fileName, const QDateTime& printed, int partPages)
        : FileName(fileName), Printed(printed), PartPages(std::max(1, partPages)) {}
    void Begin(const TRptResult& frame) override {
        Frame = frame;
        Pdf = std::make_unique<TPdfStream>(FileName, Frame.Title, Frame.Landscape ? QSizeF(1123, 794) : QSizeF(794, 1123),
                                           size_t(PartPages));
        Opened = Pdf->Open(&Error);
        Layout = std::make_unique<TLayout>(Frame, Printed, [this](TPage&& p) { Pdf->Add(std::move(p)); });
    }
    void Line(const TRptLine& line) override {
        if (Opened) Layout->Line(line);
    }
    void End(const TRptResult&) override {
        if (!Opened) return;
        Layout->Finish();
        Done = Pdf->Finish(&Error);
    }
    bool Done = false;
    QString Error;

private:
    QString FileName;
    QDateTime Printed;
    int PartPages = 128;
    TRptResult Frame;
    std::unique_ptr<TPdfStream> Pdf;
    std::unique_ptr<TLayout> Layout;
    bool Opened = false;
};
}  // namespace

TPageJob BuildRptJob(const TRptResult& r, const QDateTime& printed) {
    auto pages = std::make_shared<TRptPages>(r, printed);
    TPageJob job;
    job.Title = r.Title;
    job.PageSize = pages->Size();
    job.Source = std::move(pages);
    return job;
}

bool WriteRptPdf(const QSqlDatabase& db, const TRptParams& p, const QString& fileName, QString* error, const QDateTime& printed,
                 int partPages) {
    TPdfSink sink(fileName, printed, partPages);
    RunReport(db, p, sink);
    if (!sink.Done && error) *error = sink.Error;
    return sink.Done;
}
