#pragma once
// The page layer: a print job is a list of pages of text, line, box and picture items in layout
// pixels (96 per inch, the unit of every stored position), built once and painted onto any
// paint device: a PDF writer at resolution 96, a printer, the preview. Templates, reports and
// the designer all draw their texts through the one text routine here, so what fits on screen
// fits on paper.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <variant>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QSvgRenderer;

constexpr double LayoutDpi = 96.0;

// --- Text ---------------------------------------------------------------------------------------
struct TTextStyle {
    QFont Font;
    QColor Color = Qt::black;
    Qt::Alignment Align = Qt::AlignLeft;  // AlignLeft, AlignRight or AlignHCenter
    bool Wrap = false;                    // wrap inside the box's width
};

// The size text takes: wrapped inside width when the style wraps (width <= 0: no limit), else
// on one line (several lines only where the text has line breaks).
QSizeF MeasureText(const QString& text, const TTextStyle& style, double width);
// MeasureText for many texts of one style (a report's cells): the font is resolved once and
// the widths of texts seen before are remembered.
class TTextMeasurer {
public:
    explicit TTextMeasurer(const TTextStyle& style);
    QSizeF Measure(const QString& text, double width);
    // Measure(text, width).height(), without shaping texts that surely fit on one line.
    double Height(const QString& text, double width);
    const TTextStyle& Style() const { return FStyle; }

private:
    double FAscii[0x7f - 0x20] = {};  // the width of each printable ASCII character
    TTextStyle FStyle;
    QFont FFont;
    std::shared_ptr<QFontMetricsF> FMetrics;
    QHash<QString, double> FAdvance;
};
// The part of text that fits a box width wide and at most maxHeight high: wrapped (when the style
// wraps) into as many whole lines as fit, else each line cut to the width; a cut text ends in
// "\u2026". At least one line is kept. Unchanged when it fits.
QString FitText(const QString& text, const TTextStyle& style, double width, double maxHeight);
// Draws text in box from its top: wrapped inside its width, or on one line aligned to its left
// or right edge or centred; nothing is cut where the text is larger than the box.
void DrawText(QPainter& p, const QRectF& box, const QString& text, const TTextStyle& style);

// Fonts named by stored layouts that a Linux desktop lacks get a metric-compatible or close one.
void InstallFontSubstitutes();

// --- Pictures -------------------------------------------------------------------------------
// A picture file read once per job: raster formats as an image, SVG kept as vectors.
class TPicture {
public:
    // Null when the file is missing or unreadable.
    static std::shared_ptr<const TPicture> Load(const QString& fileName);
    // Size in layout pixels: one picture pixel per layout pixel (an SVG's own size).
    QSizeF Size() const { return FSize; }
    void Draw(QPainter& p, const QRectF& target) const;
    // The texts of a plain SVG, as placed (none for other pictures).
    std::vector<struct TPageText> Texts() const;
    // Everything a plain SVG draws (texts, lines, boxes) as page items at its own size.
    std::vector<std::variant<struct TPageText, struct TPageLine, struct TPageBox, struct TPagePicture>> Items() const;

private:
    QImage FImage;
    std::shared_ptr<QSvgRenderer> FSvg;  // parsed once, drawn on every page
    // A plain SVG (texts, lines, boxes) read as page items: its texts stay text in a PDF, and a
    // page costs a few bytes instead of every glyph's outline.
    std::shared_ptr<std::vector<struct TSvgItem>> FItems;
    QSizeF FSize;
};

// --- Pages ------------------------------------------------------------------------------------
struct TPageText {
    QRectF Rect;
    QString Text;
    TTextStyle Style;
};
struct TPageLine {
    QPointF From, To;
    QColor Color = Qt::black;
    double Width = 1;
};
struct TPageBox {
    QRectF Rect;
    QColor Pen = Qt::black;  // invalid: no outline
    QColor Fill;             // invalid: not filled
    double PenWidth = 1;
};
struct TPagePicture {
    QRectF Rect;
    std::shared_ptr<const TPicture> Picture;
};
using TPageItem = std::variant<TPageText, TPageLine, TPageBox, TPagePicture>;

struct TPage {
    std::vector<TPageItem> Items;
    void Text(const QRectF& r, const QString& text, const TTextStyle& s) { Items.emplace_back(TPageText{r, text, s}); }
};

// Pages made when they are asked for: a long job keeps what it needs to lay out any one page
// again (a report's lines and where each page starts) instead of every page's items.
class TPageSource {
public:
    virtual ~TPageSource() = default;
    virtual int Count() const = 0;
    virtual TPage Make(int index) const = 0;
};

struct TPageJob {
    QString Title;
    QSizeF PageSize{794, 1123};  // layout pixels, orientation applied (A4 portrait)
    std::vector<TPage> Pages;
    std::shared_ptr<const TPageSource> Source;  // when set, the pages come from it, not from Pages

    int PageCount() const { return Source ? Source->Count() : int(Pages.size()); }
    // Page index as painted (a copy; empty when there is no such page).
    TPage Page(int index) const;
    void PaintPage(QPainter& p, int index) const;
    // Every page onto a paged device (a PDF writer, a printer): full page, no margins, scaled
    // from layout pixels to the device's resolution.
    bool PaintTo(QPagedPaintDevice& device, QString* error = nullptr) const;
};

void PaintItems(QPainter& p, const TPage& page);

// A PDF written page by page as the pages are made, so a job of any length costs the memory of
// a few pages: the pages are painted on a thread of their own while the caller makes the next;
// with partPages, in parts of so many pages side by side, joined in order by Finish (worth it
// where pages are dense with text: joining costs about what painting a light page does).
// Written through a temporary file renamed over fileName by Finish: the file is there, whole,
// exactly when Finish returns true; an object destroyed before leaves no new file and an
// earlier one untouched. Only a regular file is written (a device or a pipe is refused).
class TPdfStream {
public:
    TPdfStream(const QString& fileName, const QString& title, const QSizeF& pageSize, size_t partPages = 0);
    ~TPdfStream();
    TPdfStream(const TPdfStream&) = delete;
    TPdfStream& operator=(const TPdfStream&) = delete;
    bool Open(QString* error);
    // Queues page to be painted as the next one; false once the writer has failed (Finish says why).
    bool Add(TPage page);
    int Pages() const;
    // Ends the file (a stream without pages still gives its blank page) and puts it in place.
    bool Finish(QString* error);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// Writes the job as PDF through a temporary file renamed over fileName: the file is there, whole,
// exactly when this returns true; otherwise error says why, no new file is left and an earlier
// one is untouched. Only a regular file is written (a device or a pipe is refused).
bool WritePdf(const TPageJob& job, const QString& fileName, QString* error);
// The job as PDF bytes; pdfA: PDF/A-1b (fonts embedded, sRGB output intent, XMP metadata), the
// base a hybrid e-invoice is made from.
bool PdfBytes(const TPageJob& job, QByteArray& out, bool pdfA, QString* error);

// --- Paper ------------------------------------------------------------------------------------
// The paper names a layout may store, in the order offered.
const QStringList& PaperSizeNames();
// A paper's size in layout pixels, portrait. Empty or unknown names are A4, "Default" too;
// "Custom" is customWidth x customHeight as stored.
QSizeF PaperSize(const QString& name, int customWidth = 0, int customHeight = 0);
// The page as laid out: orientation 1 is portrait, anything else turns a named size (a custom
// size is taken as stored).
QSizeF PageSizeOf(const QString& name, int orientation, int customWidth, int customHeight);
