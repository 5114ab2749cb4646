/*
 * Lays a finished report out as pages of texts, boxes and lines. The constructor fixes the page
 * size and the column positions; Build then opens the first page, feeds the report's lines to Line
 * one by one and closes with the last footer. Line calls NewPage when a row would not fit, and
 * NewPage closes the old page and repeats the header. Drawing goes to the last page in Job at the
 * height Y, which moves down as room is used.
 */
#include "reports/uRptPrint.h"
#include "core/MaskFormat.h"
#include <algorithm>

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

// One layout run: it refers to the result without copying it, so the result must outlive the
// object, and Build moves the job out, so an instance serves once.
class TLayout {
public:
    TLayout(const TRptResult& r, const QDateTime& printed) : R(r), Printed(printed) {
        Job.Title = r.Title;
        Job.PageSize = r.Landscape ? QSizeF(1123, 794) : QSizeF(794, 1123);
        // Widths of 20, 40 and 20 mm add up to 80, so the columns take a quarter, a half and a
        // quarter of the room; a total of 0 gives scale 0 instead of a division by zero.
        double total = 0;
        for (const TRptColumn& c : r.Columns) total += c.WidthMm;
        // The columns share the width between the margins in proportion to their widths.
        const double scale = total > 0 ? (Job.PageSize.width() - 2 * Margin) / total : 0;
        double x = Margin;
        for (const TRptColumn& c : r.Columns) {
            Left.push_back(x);
            Width.push_back(c.WidthMm * scale);
            x += c.WidthMm * scale;
        }
    }

    TPageJob Build() {
        NewPage();
        for (const TRptLine& l : R.Lines) Line(l);
        Footer();
        return std::move(Job);
    }

private:
    const TRptResult& R;
    QDateTime Printed;
    TPageJob Job;
    std::vector<double> Left, Width;
    double Y = 0;
    // The cells' four styles (bold or not, left or right), each measuring with its font resolved once.
    std::vector<TTextMeasurer> CellStyles{TTextMeasurer(Style(9, false, Qt::AlignLeft, true)),
                                          TTextMeasurer(Style(9, false, Qt::AlignRight, true)),
                                          TTextMeasurer(Style(9, true, Qt::AlignLeft, true)),
                                          TTextMeasurer(Style(9, true, Qt::AlignRight, true))};
    double LineHeight = MeasureText(QStringLiteral("X"), Style(9), 0).height();
    // Text points into the line being laid out, so the cells hold good only until that Line call
    // ends.
    struct TCell { double X, W; const QString* Text; TTextMeasurer* M; };
    std::vector<TCell> Cells;
    // The index follows the order of CellStyles: bold adds 2 and right adds 1, so bold and
    // right-aligned is entry 3.
    TTextMeasurer& CellStyle(bool bold, bool right) { return CellStyles[(bold ? 2 : 0) + (right ? 1 : 0)]; }
    double Bottom() const { return Job.PageSize.height() - Margin - 20; }
    TPage& Page() { return Job.Pages.back(); }

    void NewPage() {
        // The old page gets its footer before the new one is added, because Footer draws on the
        // last page and prints the page count as its number.
        if (!Job.Pages.empty()) Footer();
        const size_t items = Job.Pages.empty() ? 0 : Page().Items.size();
        Job.Pages.emplace_back();
        Page().Items.reserve(items + 8);
        const double w = Job.PageSize.width() - 2 * Margin;
        Y = Margin;
        const TTextStyle title = Style(14, true, Qt::AlignHCenter, true);
        const double th = MeasureText(R.Title, title, w).height();
        Page().Text(QRectF(Margin, Y, w, th), R.Title, title);
        Y += th + 6;
        const TTextStyle left = Style(9), right = Style(9, false, Qt::AlignRight);
        const QString date = QStringLiteral("Print Date: ") + FormatDateTime(QString(), Printed);
        const double lh = MeasureText(date, left, 0).height();
        Page().Text(QRectF(Margin, Y, w / 2, lh), date, left);
        Page().Text(QRectF(Margin + w / 2, Y, w / 2, lh), R.Selection, right);
        Y += lh + 4;
        if (Job.Pages.size() == 1 && !R.Chart.empty()) Chart();
        // The coloured bar with the column titles.
        double bh = 0;
        std::vector<TTextStyle> styles;
        for (size_t i = 0; i < R.Columns.size(); ++i) {
            styles.push_back(Style(9, true, R.Columns[i].Number ? Qt::AlignRight : Qt::AlignLeft, true));
            bh = std::max(bh, MeasureText(R.Columns[i].Title, styles[i], Width[i] - 2 * Pad).height());
        }
        bh += 2 * Pad;
        Page().Items.emplace_back(TPageBox{QRectF(Margin, Y, w, bh), QColor(), BarColor, 0});
        for (size_t i = 0; i < R.Columns.size(); ++i)
            Page().Text(QRectF(Left[i] + Pad, Y + Pad, Width[i] - 2 * Pad, bh), R.Columns[i].Title, styles[i]);
        Y += bh + 2;
    }

    // Horizontal bars under the first page's header, built from page items so the preview, the
    // printer and every PDF (invoice-cli's too) draw the same vectors.
    void Chart() {
        const double w = Job.PageSize.width() - 2 * Margin;
        const TTextStyle head = Style(10, true), label = Style(8, false, Qt::AlignLeft, true), value = Style(8);
        const QString by = R.Columns.size() > 1 ? R.Columns[1].Title : QString();
        const QString title = QStringLiteral("Top %1 by %2").arg(R.Chart.size()).arg(by);
        Y += 4;
        const double th = MeasureText(title, head, w).height();
        Page().Text(QRectF(Margin, Y, w, th), title, head);
        Y += th + 4;
        double valueW = 0;
        // Both ends start from a default Money, the same value the axis is placed at, so the axis
        // falls inside the plot even when all amounts share a sign.
        Money lo, hi;
        for (const TRptBar& b : R.Chart) {
            valueW = std::max(valueW, MeasureText(b.Value, value, 0).width());
            lo = std::min(lo, b.Amount);
            hi = std::max(hi, b.Amount);
        }
        const double labelW = std::min(60 * PxPerMm, w / 3);
        const double plotLeft = Margin + labelW + 2 * Pad;
        // What is left after the label, the gaps and the widest value, so that the value behind
        // the longest bar still ends at the right margin; the bars keep at least 10 units.
        const double plotW = std::max(10.0, w - labelW - 4 * Pad - valueW);
        // When no amount differs from the axis value the span becomes 1, which avoids a division
        // by zero; the bars then have width 0 and are not drawn.
        const double span = (hi - lo).toDouble() > 0 ? (hi - lo).toDouble() : 1;
        // With lo -50, hi 150 and a plot 200 wide, an amount of 50 lands 200 * 100 / 200 = 100
        // units from the plot's left edge.
        auto xOf = [&](Money m) { return plotLeft + plotW * (m - lo).toDouble() / span; };
        const double axis = xOf(Money());
        const double top = Y;
        const double minRow = MeasureText(QStringLiteral("X"), value, 0).height() + 4;
        for (const TRptBar& b : R.Chart) {
            const double row = std::max(minRow, MeasureText(b.Label, label, labelW).height() + 4);
            Page().Text(QRectF(Margin, Y + 2, labelW, row - 4), b.Label, label);
            const double x = xOf(b.Amount);
            // A negative amount's bar runs left from the axis; its value is still printed on the
            // right, beside the axis.
            const QRectF bar(std::min(axis, x), Y + 3, std::abs(x - axis), row - 6);
            if (bar.width() > 0) Page().Items.emplace_back(TPageBox{bar, QColor(), ChartColor, 0});
            const double vh = MeasureText(b.Value, value, 0).height();
            Page().Text(QRectF(std::max(axis, x) + Pad, Y + (row - vh) / 2, valueW + Pad, vh), b.Value, value);
            Y += row;
        }
        Page().Items.emplace_back(TPageLine{QPointF(axis, top), QPointF(axis, Y), Qt::black, 1});
        Y += 10;
    }

    void Footer() {
        const TTextStyle s = Style(9, false, Qt::AlignHCenter);
        const QString text = QStringLiteral("Page：") + QString::number(static_cast<int>(Job.Pages.size()));
        const double h = MeasureText(text, s, 0).height();
        Page().Text(QRectF(Margin, Job.PageSize.height() - Margin - h, Job.PageSize.width() - 2 * Margin, h), text, s);
    }

    void Line(const TRptLine& l) {
        const bool bold = l.Kind != TRptLine::Detail && l.Kind != TRptLine::Payment;
        const bool sums = l.Kind == TRptLine::GroupFooter || l.Kind == TRptLine::Summary;
        // Cells placed as (left, width, text, style); a group header's value and a sums line's
        // label run over the columns that are blank to their right.
        Cells.clear();
        if (l.Kind == TRptLine::GroupHeader) {
            Cells.push_back({Left[0] + Pad, Job.PageSize.width() - 2 * Margin - 2 * Pad, &l.Cells[0], &CellStyle(true, false)});
        } else {
            for (int i = 0; i < l.Cells.size() && i < static_cast<int>(Left.size()); ++i) {
                if (l.Cells[i].isEmpty()) continue;
                double w = Width[i];
                // For the cells "Total", "", "", "12.00" the label gets the widths of the first
                // three columns; cells missing at the end of a short line count as blank.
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
        // The full height is known before anything is drawn, so a row is not split: it fits or it
        // moves to a new page. The cells carry no vertical position, so they stay valid when
        // NewPage resets Y.
        if (Y + h + keep + (sums ? 2 : 0) > Bottom()) NewPage();
        if (sums) {
            // The ends start crossed over, so a line without sums draws no rule; otherwise one
            // rule runs from the first to the last filled column, leaving out the label's column.
            double from = Job.PageSize.width() - Margin, to = Margin;
            for (size_t i = 1; i < Left.size(); ++i)
                if (!l.Cells.value(static_cast<int>(i)).isEmpty()) {
                    from = std::min(from, Left[i]);
                    to = std::max(to, Left[i] + Width[i]);
                }
            if (from < to) Page().Items.emplace_back(TPageLine{QPointF(from, Y), QPointF(to, Y), Qt::black, 1});
            Y += 2;
        }
        for (const TCell& c : Cells) Page().Text(QRectF(c.X, Y + 1, c.W, h), *c.Text, c.M->Style());
        Y += h + (l.Kind == TRptLine::GroupFooter ? 6 : 0);
    }
};
}  // namespace

TPageJob BuildRptJob(const TRptResult& r, const QDateTime& printed) { return TLayout(r, printed).Build(); }
