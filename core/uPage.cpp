/*
 * Measures, fits and paints text and pictures laid out in layout pixels, and writes the resulting
 * pages to paged devices and PDF files. Measuring and painting convert fonts the same way, so a
 * box sized by one suits the other at any device scale. A PDF stream hands pages through bounded
 * queues to painting threads, each writing a temporary part, and joins the parts into the target
 * at the end. It has to be opened, filled and finished in that order; destroying it earlier
 * abandons the target.
 */
#include "core/uPage.h"
#include "core/uFileTarget.h"
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QBuffer>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <unistd.h>
// qpdf's own smart pointers are not used here; this says so and silences its transition note.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <QXmlStreamReader>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <algorithm>
#include <cmath>

namespace {
// Fonts carry pixel sizes in layout pixels, so measuring and painting agree on every device:
// the painter's scale takes them to the device.
QFont LayoutFont(QFont f) {
    // A font that already has a pixel size passes unchanged, so converting twice does no harm.
    // Otherwise a 36 point font becomes half of LayoutDpi pixels high, and a font with neither
    // size counts as 9 points.
    if (f.pixelSize() <= 0) {
        const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
        f.setPixelSize(std::max(1, int(std::lround(pt * LayoutDpi / 72.0))));
    }
    return f;
}

int TextFlags(const TTextStyle& s) {
    int flags = Qt::AlignTop;
    // Right is tested before centre, so a style carrying both flags is right-aligned.
    flags |= (s.Align & Qt::AlignRight) ? Qt::AlignRight : (s.Align & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (s.Wrap) flags |= Qt::TextWordWrap;
    return flags;
}

struct TPaper {
    const char* Name;
    double Width, Height;  // layout pixels, portrait
};
constexpr double In = LayoutDpi;
constexpr double Mm = LayoutDpi / 25.4;
// PaperSize looks entries up by exact name and PaperSizeNames lists them in this order, so moving
// a row changes the order of that list.
const TPaper Papers[] = {
    {"Default", 210 * Mm, 297 * Mm},         {"Letter", 8.5 * In, 11 * In},
    {"LetterSmall", 8.5 * In, 11 * In},      {"Tabloid", 11 * In, 17 * In},
    {"Ledger", 17 * In, 11 * In},            {"Legal", 8.5 * In, 14 * In},
    {"Statement", 5.5 * In, 8.5 * In},       {"Executive", 7.25 * In, 10.5 * In},
    {"A3", 297 * Mm, 420 * Mm},              {"A4", 210 * Mm, 297 * Mm},
    {"A4Small", 210 * Mm, 297 * Mm},         {"A5", 148 * Mm, 210 * Mm},
    {"B4", 250 * Mm, 354 * Mm},              {"B5", 182 * Mm, 257 * Mm},
    {"Folio", 8.5 * In, 13 * In},            {"Quarto", 215 * Mm, 275 * Mm},
    {"qr10X14", 10 * In, 14 * In},           {"qr11X17", 11 * In, 17 * In},
    {"Note", 8.5 * In, 11 * In},             {"Env9", 3.875 * In, 8.875 * In},
    {"Env10", 4.125 * In, 9.5 * In},         {"Env11", 4.5 * In, 10.375 * In},
    {"Env12", 4.75 * In, 11 * In},           {"Env14", 5 * In, 11.5 * In},
    {"CSheet", 17 * In, 22 * In},            {"DSheet", 22 * In, 34 * In},
    {"ESheet", 34 * In, 44 * In},
};
}  // namespace

// --- Text ---------------------------------------------------------------------------------------
namespace {
// Metrics are asked for thousands of times a job, for a handful of fonts.
const QFontMetricsF& MetricsOf(const QFont& f) {
    // One cache per thread lets the painting threads measure without a lock. Inserting another
    // font may move the entries, so a returned reference holds only until then; FitText keeps one
    // across MeasureText calls because those use the same font and insert nothing.
    static thread_local QHash<QString, QFontMetricsF> cache;
    const QString key = f.key();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) it = cache.insert(key, QFontMetricsF(f));
    return *it;
}
}  // namespace

namespace {
QSizeF Measure(const QFontMetricsF& fm, const TTextStyle& style, const QString& text, double width,
               QHash<QString, double>* advances) {
    // An empty text still takes the height of a line, at no width. A width of 0 or less switches
    // wrapping off, whatever the style says.
    if (text.isEmpty()) return QSizeF(0, fm.height());
    const bool wrap = style.Wrap && width > 0;
    if (!text.contains(QLatin1Char('\n'))) {
        // One line, or a wrapped text that fits on one: no layout needed.
        double advance;
        if (advances) {
            auto it = advances->constFind(text);
            if (it == advances->constEnd()) {
                // Bounds the memory of a long job: once the cache holds more than 20000 widths,
                // the next new text empties it and it fills again.
                if (advances->size() > 20000) advances->clear();
                it = advances->insert(text, fm.horizontalAdvance(text));
            }
            advance = *it;
        } else {
            advance = fm.horizontalAdvance(text);
        }
        // Sizes are rounded up so that a box of the returned width holds the text: an advance of
        // 41.2 gives 42. The comparison with the width uses the unrounded advance.
        if (!wrap || advance <= width) return QSizeF(std::ceil(advance), std::ceil(fm.height()));
    }
    // Without wrapping the bound is so wide that only the text's own line breaks split it.
    // Horizontal alignment is removed because only the size is wanted, not the place within the
    // bound.
    const QRectF bound(0, 0, wrap ? width : 1e6, 1e6);
    const QRectF r = fm.boundingRect(bound, TextFlags(style) & ~(Qt::AlignRight | Qt::AlignHCenter), text);
    return QSizeF(std::ceil(r.width()), std::ceil(std::max(r.height(), fm.height())));
}
}  // namespace

QSizeF MeasureText(const QString& text, const TTextStyle& style, double width) {
    return Measure(MetricsOf(LayoutFont(style.Font)), style, text, width, nullptr);
}

TTextMeasurer::TTextMeasurer(const TTextStyle& style)
    : FStyle(style), FFont(LayoutFont(style.Font)), FMetrics(std::make_shared<QFontMetricsF>(FFont)) {
    // Items made with Style() carry the font already in layout pixels: painting them needs no
    // copy of it per item.
    FStyle.Font = FFont;
    // Index 0 is the space and index 94 the tilde. Height must test for the same range before it
    // looks a character up, or it would read outside the table.
    for (char16_t c = 0x20; c < 0x7f; ++c) FAscii[c - 0x20] = FMetrics->horizontalAdvance(QChar(c));
}

double TTextMeasurer::Height(const QString& text, double width) {
    const bool wrap = FStyle.Wrap && width > 0;
    if (text.isEmpty()) return Measure(text, width).height();
    // Unwrapped text without a line break is one line high however long it is, so its width need
    // not be known.
    if (!wrap && !text.contains(QLatin1Char('\n'))) return std::ceil(FMetrics->height());
    if (wrap) {
        // Printable ASCII (amounts, dates, codes, most names here) is summed from the widths of
        // its characters, with room to spare for kerning: a text that surely fits on one line
        // needs no shaping. Anything else, or a line break, is measured.
        double sum = 0;
        bool ascii = true;
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 0x20 || c >= 0x7f) {
                ascii = false;
                break;
            }
            sum += FAscii[c - 0x20];
        }
        // With a sum of 100 the text needs 106 pixels by this estimate: a width of 110 is accepted
        // as one line, while 105 goes on to be measured properly.
        if (ascii && sum * 1.05 + 1 <= width) return std::ceil(FMetrics->height());
    }
    return Measure(text, width).height();
}

QSizeF TTextMeasurer::Measure(const QString& text, double width) {
    // The leading :: picks the free function; without it the name would mean this method. FAdvance
    // keeps the widths of texts that recur from one call to the next.
    return ::Measure(*FMetrics, FStyle, text, width, &FAdvance);
}

QString FitText(const QString& text, const TTextStyle& style, double width, double maxHeight) {
    if (text.isEmpty() || width <= 0) return text;
    const QFontMetricsF& fm = MetricsOf(LayoutFont(style.Font));
    const QString ellipsis = QStringLiteral("\u2026");
    const double lineHeight = std::max(1.0, fm.height());
    const int lines = std::max(1, int(std::floor((maxHeight + 0.5) / lineHeight)));
    if (!style.Wrap) {
        QStringList parts = text.split(QLatin1Char('\n'));
        const bool dropped = parts.size() > lines;
        if (dropped) parts = parts.mid(0, lines);
        for (QString& part : parts) part = fm.elidedText(part, Qt::ElideRight, width);
        // Lines left out below must show as well, so the last kept line gets the mark unless
        // shortening has already put one there. It is shortened again because the added mark may
        // pass the width.
        if (dropped && !parts.last().endsWith(ellipsis)) parts.last() = fm.elidedText(parts.last() + ellipsis, Qt::ElideRight, width);
        return parts.join(QLatin1Char('\n'));
    }
    const double room = std::max(maxHeight, lineHeight) + 0.5;
    if (MeasureText(text, style, width).height() <= room) return text;
    // The longest start of the text that fits with the mark after it.
    qsizetype lo = 0, hi = text.size();
    // lo is 0 or a length that was found to fit, and hi is the longest still possible. Rounding
    // the middle up keeps the loop moving: with lo 4 and hi 5 it tries 5, and either answer ends
    // the search. If nothing fits, lo stays 0 and the mark alone is returned.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (MeasureText(text.left(mid).trimmed() + ellipsis, style, width).height() <= room) lo = mid;
        else hi = mid - 1;
    }
    QString cut = text.left(lo);
    // A cut between two words reads better than one inside a word.
    const qsizetype blank = cut.lastIndexOf(QLatin1Char(' '));
    // Goes back to a blank only in the second half of the cut: of 20 characters, a blank at 15 is
    // used and one at 8 is not, as too much would be lost. A cut that already ends before a space
    // stays.
    if (blank > lo / 2 && lo < text.size() && !text.at(lo).isSpace()) cut = cut.left(blank);
    return cut.trimmed() + ellipsis;
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, const TTextStyle& style) {
    if (text.isEmpty()) return;
    // Each item sets the font and pen it needs: no saved painter state per text, which would
    // cost every page of a PDF its own pair of operators per item.
    // A painter resolves a font and a pen anew on every set: most texts of a page share both.
    const QFont font = LayoutFont(style.Font);
    if (!(p.font() == font)) p.setFont(font);
    const QColor color = style.Color.isValid() ? style.Color : QColor(Qt::black);
    // A box painted before may have left no pen or a wide one, so style and width are compared as
    // well as colour. Setting a plain colour gives a solid pen of width 1.
    if (p.pen().style() != Qt::SolidLine || p.pen().color() != color || p.pen().widthF() != 1) p.setPen(color);
    // Never cut: a one-line text runs on past its box's far edge (a right-aligned one keeps its
    // right edge), and any text runs on below its box. Anchoring an open rectangle at the box's
    // edge places it without measuring it first.
    constexpr double Open = 100000;
    QRectF r(box.left(), box.top(), style.Wrap ? box.width() : Open, Open);
    // For a box from 10 to 110, right-aligned text gets a rectangle from -99890 to 110 and centred
    // text one that starts at -49940, so both stay anchored to the box however long they are.
    if (!style.Wrap && (style.Align & Qt::AlignRight)) r.moveRight(box.right());
    else if (!style.Wrap && (style.Align & Qt::AlignHCenter)) r.moveLeft(box.center().x() - Open / 2);
    p.drawText(r, TextFlags(style) | Qt::TextDontClip, text);
}

// Qt keeps these substitutions for the whole application and turns to them when a requested family
// is not installed.
void InstallFontSubstitutes() {
    // The design font of the stored layouts and the common office fonts: the packages the
    // set-up installs give metric-compatible faces for the latter.
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Helvetica"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
    // Chinese text in any of them.
    for (const char* f : {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "Liberation Mono"})
        QFont::insertSubstitution(QString::fromLatin1(f), QStringLiteral("WenQuanYi Micro Hei"));
}

// --- Pictures -------------------------------------------------------------------------------
void PaintItem(QPainter& p, const TPageItem& item);

// One element of a plainly read SVG, in the drawing's own units; Draw scales it to the target. It
// cannot hold a picture, so painting one never nests deeper than this level.
struct TSvgItem {
    std::variant<TPageText, TPageLine, TPageBox> Item;
};

namespace {
// The attributes a group passes down to its children. The initial values apply where no enclosing
// element sets one: black fill, no stroke, text starting at its x.
struct TSvgStyle {
    QString Family = QStringLiteral("Liberation Sans");
    double Size = 16;
    bool Bold = false, Italic = false;
    QString Fill = QStringLiteral("#000000"), Stroke = QStringLiteral("none");
    double StrokeWidth = 1;
    QString Anchor = QStringLiteral("start");
};

QColor SvgColor(const QString& s) {
    // An invalid colour stands for none: PaintItem leaves out a box's outline or filling when it
    // gets one.
    if (s.isEmpty() || s == QLatin1String("none")) return QColor();
    QColor c(s);
    return c;
}

double Num(const QXmlStreamAttributes& a, const char* name, double def = 0) {
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty()) return def;
    QString t = v.toString();
    // "12px" and "12" both give 12. Other units do not parse as a number, so "50%" yields the
    // default.
    if (t.endsWith(QLatin1String("px"))) t.chop(2);
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d : def;
}

// Reads an SVG made of groups, texts, lines and rectangles in plain user units; nothing when it
// holds anything else (paths, transforms, styles, a differing view box), which the full
// renderer draws instead.
std::optional<std::vector<TSvgItem>> ReadPlainSvg(const QString& fileName, QSizeF& size) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader x(&f);
    // A stack whose bottom entry is the defaults. Each svg or g element pushes its style and its
    // end tag pops it; rect, line, text, title and desc are read through their own end tags, so
    // those never reach the loop.
    std::vector<TSvgStyle> styles{TSvgStyle{}};
    std::vector<TSvgItem> items;
    auto inherit = [&](const QXmlStreamAttributes& a) {
        // Starts from the innermost group's style and replaces only what the element states:
        // inside a group of size 12, a text that gives just a fill is still drawn at 12.
        TSvgStyle s = styles.back();
        // Only the first family of a list is used, without single quotes: "'Segoe UI', Arial"
        // gives Segoe UI.
        if (a.hasAttribute(QLatin1String("font-family"))) s.Family = a.value(QLatin1String("font-family")).toString().split(QLatin1Char(',')).first().trimmed().remove(QLatin1Char('\''));
        s.Size = Num(a, "font-size", s.Size);
        if (a.hasAttribute(QLatin1String("font-weight"))) s.Bold = a.value(QLatin1String("font-weight")) == QLatin1String("bold");
        if (a.hasAttribute(QLatin1String("font-style"))) s.Italic = a.value(QLatin1String("font-style")) == QLatin1String("italic");
        if (a.hasAttribute(QLatin1String("fill"))) s.Fill = a.value(QLatin1String("fill")).toString();
        if (a.hasAttribute(QLatin1String("stroke"))) s.Stroke = a.value(QLatin1String("stroke")).toString();
        s.StrokeWidth = Num(a, "stroke-width", s.StrokeWidth);
        if (a.hasAttribute(QLatin1String("text-anchor"))) s.Anchor = a.value(QLatin1String("text-anchor")).toString();
        return s;
    };
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement()) {
            if (x.name() == QLatin1String("g") || x.name() == QLatin1String("svg")) styles.pop_back();
            continue;
        }
        if (!x.isStartElement()) continue;
        const QXmlStreamAttributes a = x.attributes();
        if (a.hasAttribute(QLatin1String("transform")) || a.hasAttribute(QLatin1String("style")) ||
            a.hasAttribute(QLatin1String("class")) || a.hasAttribute(QLatin1String("opacity")))
            return std::nullopt;
        const QStringView name = x.name();
        if (name == QLatin1String("svg")) {
            size = QSizeF(Num(a, "width"), Num(a, "height"));
            // A size in per cent reads as 0 through Num and so ends here too, which leaves such a
            // drawing to the full renderer.
            if (size.isEmpty()) return std::nullopt;
            // Coordinates are used without conversion, so the view box has to match the size: 200
            // by 100 accepts "0 0 200 100" and nothing that shifts or scales.
            if (a.hasAttribute(QLatin1String("viewBox")) &&
                a.value(QLatin1String("viewBox")).toString().simplified() !=
                    QStringLiteral("0 0 %1 %2").arg(size.width()).arg(size.height()))
                return std::nullopt;
            styles.push_back(inherit(a));
        } else if (name == QLatin1String("g")) {
            styles.push_back(inherit(a));
        } else if (name == QLatin1String("rect")) {
            const TSvgStyle s = inherit(a);
            items.push_back({TPageBox{QRectF(Num(a, "x"), Num(a, "y"), Num(a, "width"), Num(a, "height")),
                                      SvgColor(s.Stroke), SvgColor(s.Fill), s.StrokeWidth}});
            x.skipCurrentElement();
        } else if (name == QLatin1String("line")) {
            const TSvgStyle s = inherit(a);
            items.push_back({TPageLine{QPointF(Num(a, "x1"), Num(a, "y1")), QPointF(Num(a, "x2"), Num(a, "y2")),
                                       SvgColor(s.Stroke), s.StrokeWidth}});
            x.skipCurrentElement();
        } else if (name == QLatin1String("text")) {
            const TSvgStyle s = inherit(a);
            const double px = Num(a, "x"), baseline = Num(a, "y");
            const QString text = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).simplified();
            if (x.hasError()) return std::nullopt;  // a <tspan> or the like
            TTextStyle ts;
            ts.Font = QFont(s.Family);
            ts.Font.setPixelSize(std::max(1, int(std::lround(s.Size))));
            ts.Font.setBold(s.Bold);
            ts.Font.setItalic(s.Italic);
            ts.Color = SvgColor(s.Fill);
            const QSizeF need = MeasureText(text, ts, 0);
            // SVG places text by its baseline, a page text by the top of its box. With a baseline
            // of 50 and an ascent of 15, the box starts at 35.
            const double top = baseline - QFontMetricsF(ts.Font).ascent();
            double left = px;
            // With x at 200 and a width of 60, "end" puts the left edge at 140 and "middle" at
            // 170. The alignment is set too because the width was rounded up; DrawText then
            // anchors to the exact edge or centre.
            if (s.Anchor == QLatin1String("end")) {
                left = px - need.width();
                ts.Align = Qt::AlignRight;
            } else if (s.Anchor == QLatin1String("middle")) {
                left = px - need.width() / 2;
                ts.Align = Qt::AlignHCenter;
            }
            items.push_back({TPageText{QRectF(left, top, need.width(), need.height()), text, ts}});
        } else if (name != QLatin1String("title") && name != QLatin1String("desc")) {
            // One unknown element discards everything read so far, so the caller gets the whole
            // drawing or nothing, not a picture with gaps.
            return std::nullopt;
        } else {
            x.skipCurrentElement();
        }
    }
    if (x.hasError()) return std::nullopt;
    return items;
}
}  // namespace

std::shared_ptr<const TPicture> TPicture::Load(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return nullptr;
    auto pic = std::make_shared<TPicture>();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSizeF size;
        // When the plain reader declines, control falls through to the SVG renderer below, which
        // gets the same file. A plain result keeps texts and lines as items that Texts and Items
        // can hand out.
        if (std::optional<std::vector<TSvgItem>> items = ReadPlainSvg(fileName, size)) {
            pic->FItems = std::make_shared<std::vector<TSvgItem>>(std::move(*items));
            pic->FSize = size;
            return pic;
        }
    }
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")) {
        auto r = std::make_shared<QSvgRenderer>(fileName);
        if (!r->isValid()) return nullptr;
        pic->FSize = r->defaultSize();
        pic->FSvg = std::move(r);
        return pic;
    }
    if (!pic->FImage.load(fileName)) return nullptr;
    pic->FSize = pic->FImage.size();
    return pic;
}

std::vector<TPageText> TPicture::Texts() const {
    std::vector<TPageText> out;
    // A picture held by the renderer or as an image has no items, so the result is empty even if
    // it shows text.
    if (FItems)
        for (const TSvgItem& i : *FItems)
            if (const auto* t = std::get_if<TPageText>(&i.Item)) out.push_back(*t);
    return out;
}

std::vector<TPageItem> TPicture::Items() const {
    std::vector<TPageItem> out;
    // Items come in the order of the file, which is also their painting order, and in the
    // drawing's units: a caller that places them must shift and scale them as Draw does.
    if (FItems)
        for (const TSvgItem& i : *FItems) std::visit([&](const auto& item) { out.emplace_back(item); }, i.Item);
    return out;
}

void TPicture::Draw(QPainter& p, const QRectF& target) const {
    if (FItems) {
        p.save();
        p.translate(target.topLeft());
        // A 200 by 100 drawing in a 100 by 50 target is scaled by 0.5 both ways. The axes scale
        // separately, so a target of other proportions stretches it. An empty size is skipped, as
        // it would divide by zero.
        if (!FSize.isEmpty()) p.scale(target.width() / FSize.width(), target.height() / FSize.height());
        for (const TSvgItem& i : *FItems) std::visit([&](const auto& item) { PaintItem(p, TPageItem(item)); }, i.Item);
        p.restore();
    } else if (FSvg) {
        FSvg->render(&p, target);  // vectors stay vectors in a PDF
    } else if (!FImage.isNull()) {
        p.drawImage(target, FImage);
    }
}

// --- Pages ------------------------------------------------------------------------------------
void PaintItem(QPainter& p, const TPageItem& item) {
    {
        if (const auto* t = std::get_if<TPageText>(&item)) {
            DrawText(p, t->Rect, t->Text, t->Style);
        } else if (const auto* l = std::get_if<TPageLine>(&item)) {
            p.setPen(QPen(l->Color, l->Width));
            p.drawLine(l->From, l->To);
        } else if (const auto* b = std::get_if<TPageBox>(&item)) {
            p.setPen(b->Pen.isValid() ? QPen(b->Pen, b->PenWidth) : QPen(Qt::NoPen));
            p.setBrush(b->Fill.isValid() ? QBrush(b->Fill) : QBrush(Qt::NoBrush));
            p.drawRect(b->Rect);
            // The brush is put back because lines and texts do not set one. The pen may stay as it
            // is: lines and boxes set their own, and DrawText checks it.
            p.setBrush(Qt::NoBrush);
        } else if (const auto* pic = std::get_if<TPagePicture>(&item)) {
            if (pic->Picture) pic->Picture->Draw(p, pic->Rect);
        }
    }
}

void PaintItems(QPainter& p, const TPage& page) {
    // Later items paint over earlier ones, so the order of Items matters.
    for (const TPageItem& item : page.Items) PaintItem(p, item);
}

TPage TPageJob::Page(int index) const {
    if (index < 0 || index >= PageCount()) return {};
    // With a Source the page is laid out anew on every call, so ask once and keep the result. An
    // index out of range gives an empty page.
    return Source ? Source->Make(index) : Pages[size_t(index)];
}

void TPageJob::PaintPage(QPainter& p, int index) const {
    if (index < 0 || index >= PageCount()) return;
    // Goes around Page for stored pages, which would copy each one just to paint it.
    if (Source) PaintItems(p, Source->Make(index));
    else PaintItems(p, Pages[size_t(index)]);
}

namespace {
QPageLayout FullPageLayout(const QSizeF& pageSize, const QString& title) {
    // Layout pixels become points: LayoutDpi pixels make 72. ExactMatch stops Qt from snapping to
    // a similar standard size. The size is already turned for landscape, so the layout says
    // portrait, and zero margins put the painter's origin at the paper's corner.
    const QPageSize size(QSizeF(pageSize.width() * 72.0 / LayoutDpi, pageSize.height() * 72.0 / LayoutDpi),
                         QPageSize::Point, title, QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
}  // namespace

bool TPageJob::PaintTo(QPagedPaintDevice& device, QString* error) const {
    if (!device.setPageLayout(FullPageLayout(PageSize, Title))) {
        if (error) *error = QStringLiteral("The device does not take a page of this size");
        return false;
    }
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = QStringLiteral("Cannot start printing");
        return false;
    }
    const double scale = device.logicalDpiX() / LayoutDpi;
    const int count = std::max<int>(1, PageCount());  // an empty job still gives its page
    for (int i = 0; i < count; ++i) {
        // Beginning the painter has opened the first page, so a new one is asked for only from the
        // second on.
        if (i > 0 && !device.newPage()) {
            if (error) *error = QStringLiteral("Cannot start a new page");
            p.end();
            return false;
        }
        // The scale is set inside save and restore; otherwise each page would multiply the scale
        // left by the one before.
        p.save();
        p.scale(scale, scale);
        PaintPage(p, i);
        p.restore();
    }
    return p.end();
}

namespace {
// One part of a stream: its pages painted into its own file on a thread of its own while the
// caller lays out the next ones (and reads their rows); the writer, its file and its painter
// live and die on that thread.
struct TPdfPart {
    QString FileName, Title;  // FileName: the file the user named, for the messages
    QString Path;             // the part's own file
    QSizeF PageSize;
    QString Error;  // the first failure; set by the painting thread, read after it is done

    std::thread Worker;
    // Guards Queue and the flags below. Close reads Committed without it, but only after Stop has
    // joined the thread.
    std::mutex M;
    std::condition_variable Changed;
    std::deque<TPage> Queue;
    bool Opened = false, Failed = false, Closing = false, Cancel = false, Committed = false;
    size_t MaxQueued = 8;  // pages laid out ahead of the painting

    void Fail(const QString& why) {
        if (Error.isEmpty()) Error = QStringLiteral("Cannot write %1: %2").arg(FileName, why);
    }
    void Run() {
        // The order of these declarations matters: they are destroyed in reverse, so the painter
        // goes before the writer it paints on, and the writer before its file.
        std::optional<QSaveFile> file;
        std::optional<QPdfWriter> pdf;
        QPainter painter;
        double scale = 1;
        {
            file.emplace(Path);
            if (!file->open(QIODevice::WriteOnly)) Fail(file->errorString());
            else {
                pdf.emplace(&*file);
                pdf->setResolution(int(LayoutDpi));
                pdf->setTitle(Title);
                pdf->setCreator(QStringLiteral("Invoice"));
                if (!pdf->setPageLayout(FullPageLayout(PageSize, Title))) Fail(QStringLiteral("The device does not take a page of this size"));
                else if (!painter.begin(&*pdf)) Fail(QStringLiteral("Cannot start printing"));
                else scale = pdf->logicalDpiX() / LayoutDpi;
            }
        }
        {
            // Opened and Failed change under one lock, so Ready wakes to a settled answer about
            // whether the part could start.
            std::lock_guard lock(M);
            Opened = true;
            Failed = !Error.isEmpty();
        }
        Changed.notify_all();
        int painted = 0;
        while (Error.isEmpty()) {
            std::unique_lock lock(M);
            Changed.wait(lock, [this] { return !Queue.empty() || Closing; });
            // Closing alone lets the queued pages be painted first; Cancel drops them at once.
            if (Cancel || (Queue.empty() && Closing)) break;
            TPage page = std::move(Queue.front());
            Queue.pop_front();
            // The lock is released before the slow painting so that Add can queue meanwhile. The
            // notice tells an Add waiting on a full queue that a place is free.
            lock.unlock();
            Changed.notify_all();
            // The writer starts with one page open, so the first page needs no new one, and a part
            // that gets no pages still yields a blank one.
            if (painted > 0 && !pdf->newPage()) Fail(QStringLiteral("Cannot start a new page"));
            else {
                ++painted;
                painter.save();
                painter.scale(scale, scale);
                PaintItems(painter, page);
                painter.restore();
            }
        }
        bool cancel = false;
        {
            std::lock_guard lock(M);
            cancel = Cancel;
        }
        if (painter.isActive() && !painter.end() && !cancel) Fail(QStringLiteral("Cannot finish the page"));
        // The painter has ended and the writer goes now, before the commit: nothing may write to
        // the file after that.
        pdf.reset();
        const bool ok = !cancel && Error.isEmpty() && file && file->commit();
        if (!ok && file) {
            if (Error.isEmpty() && !cancel) Fail(file->errorString());
            file->cancelWriting();
        }
        {
            std::lock_guard lock(M);
            Committed = ok;
            // An Add blocked on a full queue wakes on Failed; without it, a part that broke off
            // would leave the caller waiting for ever.
            Failed = !ok;
            Queue.clear();
        }
        Changed.notify_all();
    }
    void Start() { Worker = std::thread([this] { Run(); }); }
    // Waits for the writer to be ready; false when it could not start.
    bool Ready() {
        std::unique_lock lock(M);
        Changed.wait(lock, [this] { return Opened; });
        return !Failed;
    }
    bool Add(TPage&& page) {
        std::unique_lock lock(M);
        if (!Worker.joinable() || Closing) return false;
        // Holds the caller back while MaxQueued pages wait, which bounds the memory when layout
        // runs faster than painting.
        Changed.wait(lock, [this] { return Queue.size() < MaxQueued || Failed; });
        if (Failed) return false;
        Queue.push_back(std::move(page));
        lock.unlock();
        Changed.notify_all();
        return true;
    }
    void Stop(bool cancel) {
        // A second call finds no thread to join and does nothing. Every started part has to come
        // through here before it is destroyed, since destroying a joinable std::thread ends the
        // program.
        if (!Worker.joinable()) return;
        {
            std::lock_guard lock(M);
            Closing = true;
            Cancel = Cancel || cancel;
        }
        Changed.notify_all();
        Worker.join();
    }
};
}  // namespace

// A stream of more pages than one part holds is painted into several parts side by side, each
// on its own thread, joined in order when it is finished: painting a page dense with text
// costs several times laying it out, and far more than joining it.
struct TPdfStream::TImpl {
    QString FileName, Title;
    QSizeF PageSize;
    size_t PartPages = 0;  // 0: one part
    QString Error;
    int Pages = 0;
    std::optional<QSaveFile> Out;  // the file, written whole by Finish
    std::unique_ptr<QTemporaryDir> Parts;
    std::deque<std::unique_ptr<TPdfPart>> Open;  // parts being painted, oldest first
    int PartCount = 0;
    size_t InPart = 0;
    bool Started = false, Finished = false;

    // Half the processors, within 1 to 4: 6 give 3 painters, 16 give 4, and a single one still
    // gives 1.
    static int Painters() { return std::clamp(QThread::idealThreadCount() / 2, 1, 4); }
    QString PartFile(int i) const { return Parts->filePath(QStringLiteral("part%1.pdf").arg(i)); }
    bool Fail(const QString& why) {
        if (Error.isEmpty()) Error = QStringLiteral("Cannot write %1: %2").arg(FileName, why);
        return false;
    }
    void Close() {
        // Takes the oldest part and waits until it has painted all its pages. Only the first error
        // of the stream is kept, so later failures do not hide the cause.
        std::unique_ptr<TPdfPart> part = std::move(Open.front());
        Open.pop_front();
        part->Stop(false);
        if (part->Committed || !Error.isEmpty()) return;
        if (part->Error.isEmpty()) Fail(QStringLiteral("a part was not finished"));
        else Error = part->Error;
    }
    bool NewPart() {
        // At the limit the oldest part is finished before another starts, which keeps the number
        // of painting threads within Painters().
        if (int(Open.size()) >= Painters()) Close();
        if (!Error.isEmpty()) return false;
        auto part = std::make_unique<TPdfPart>();
        part->FileName = FileName;
        part->Path = PartFile(PartCount++);
        part->Title = Title;
        part->PageSize = PageSize;
        // The queue can take a whole part. With 50 pages to a part, the caller queues all 50
        // without waiting and goes on to start the next part, so several are painted at once; a
        // short queue would tie it to the first.
        part->MaxQueued = PartPages > 0 ? PartPages : 8;
        part->Start();
        if (!part->Ready()) {
            Error = part->Error;
            // This part never enters Open, so neither Close nor the destructor would stop it; its
            // thread must be joined here.
            part->Stop(true);
            return false;
        }
        Open.push_back(std::move(part));
        InPart = 0;
        return true;
    }
    // The parts in order into the file.
    bool Join() {
        // A single part already is the finished document, so it is copied as it stands, in blocks
        // of 1 MiB, without a pass through qpdf.
        if (PartCount == 1) {
            QFile part(PartFile(0));
            if (!part.open(QIODevice::ReadOnly)) return Fail(part.errorString());
            while (!part.atEnd())
                if (Out->write(part.read(1 << 20)) < 0) return Fail(Out->errorString());
            return true;
        }
        try {
            QPDF joined;
            joined.emptyPDF();
            QPDFPageDocumentHelper pages(joined);
            // The source documents stay open until the writing is done: qpdf copies a page's
            // streams from its source only when they are written.
            std::vector<std::unique_ptr<QPDF>> parts;
            for (int i = 0; i < PartCount; ++i) {
                parts.push_back(std::make_unique<QPDF>());
                parts.back()->setSuppressWarnings(true);
                parts.back()->processFile(PartFile(i).toLocal8Bit().constData());
                for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*parts.back()).getAllPages()) pages.addPage(page, false);
            }
            // Adding pages brings over the pages alone, not the parts' document information, so
            // title and creator are set again for the whole.
            QPDFObjectHandle info = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
            info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(Title.toStdString()));
            info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Invoice"));
            joined.getTrailer().replaceKey("/Info", info);
            Out->flush();
            // The writer is told to close the FILE it gets, and the descriptor goes with it.
            // Working on a duplicate leaves the save file's own descriptor open for the commit.
            const int fd = ::dup(Out->handle());
            FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            if (!file) {
                // When fdopen fails it has not taken the descriptor over, so it is closed here.
                if (fd >= 0) ::close(fd);
                return Fail(QStringLiteral("cannot write the file"));
            }
            const std::string name = FileName.toStdString();
            QPDFWriter w(joined);
            w.setOutputFile(name.c_str(), file, true);
            // The parts' streams go through as they are, already compressed.
            w.setDecodeLevel(qpdf_dl_none);
            w.write();
        } catch (const std::exception& e) {
            // qpdf reports a damaged part or a failed write by throwing; the exception is turned
            // into the stream's error here.
            return Fail(QString::fromStdString(e.what()));
        }
        return true;
    }
};

TPdfStream::TPdfStream(const QString& fileName, const QString& title, const QSizeF& pageSize, size_t partPages)
    : F(std::make_unique<TImpl>()) {
    F->PartPages = partPages;
    F->FileName = fileName;
    F->Title = title;
    F->PageSize = pageSize;
}

TPdfStream::~TPdfStream() {
    // After a successful Finish there is nothing left to do: no part is open and Out is empty.
    // Otherwise the threads are stopped first, before the temporary folder they write to is
    // removed with F.
    for (auto& part : F->Open) part->Stop(true);
    if (F->Out) F->Out->cancelWriting();
}

bool TPdfStream::Open(QString* error) {
    // The work is done on the first call; a later one only reports the same outcome again.
    if (!F->Started) {
        F->Started = true;
        QString why;
        const QString target = WritableFileTarget(F->FileName, &why);
        if (target.isEmpty()) F->Fail(why);
        else {
            F->Out.emplace(target);
            F->Parts = std::make_unique<QTemporaryDir>();
            if (!F->Out->open(QIODevice::WriteOnly)) F->Fail(F->Out->errorString());
            else if (!F->Parts->isValid()) F->Fail(QStringLiteral("no temporary folder"));
            else F->NewPart();
        }
    }
    if (!F->Error.isEmpty() && error) *error = F->Error;
    return F->Error.isEmpty();
}

bool TPdfStream::Add(TPage page) {
    if (!F->Started || F->Finished || !F->Error.isEmpty() || F->Open.empty()) return false;
    // A new part waits for the page that needs it, so none is left empty at the end: at 50 pages
    // to a part, 100 pages make 2 parts, and page 101 starts the third.
    if (F->PartPages > 0 && F->InPart == F->PartPages && !F->NewPart()) return false;
    ++F->InPart;
    ++F->Pages;
    return F->Open.back()->Add(std::move(page));
}

int TPdfStream::Pages() const { return F->Pages; }

bool TPdfStream::Finish(QString* error) {
    if (!F->Started) F->Fail(QStringLiteral("not opened"));
    F->Finished = true;
    while (!F->Open.empty()) F->Close();
    // The target is committed only if every part was written and joined. Join records its own
    // error, so only a failed commit has to be noted here.
    if (F->Error.isEmpty() && F->Join() && !F->Out->commit()) F->Fail(F->Out->errorString());
    if (!F->Error.isEmpty()) {
        if (F->Out) F->Out->cancelWriting();
        if (error) *error = F->Error;
        return false;
    }
    F->Out.reset();
    return true;
}

bool WritePdf(const TPageJob& job, const QString& fileName, QString* error) {
    TPdfStream pdf(fileName, job.Title, job.PageSize);
    if (!pdf.Open(error)) return false;
    const int count = job.PageCount();
    for (int i = 0; i < count; ++i) {
        // A refused page ends the loop without a message; Finish collects the cause from the part
        // that failed and reports it.
        if (!pdf.Add(job.Page(i))) break;
    }
    return pdf.Finish(error);
}

bool PdfBytes(const TPageJob& job, QByteArray& out, bool pdfA, QString* error) {
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QString why;
    bool ok = false;
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(int(LayoutDpi));
        pdf.setTitle(job.Title);
        pdf.setCreator(QStringLiteral("Invoice"));
        // The version has to be chosen before PaintTo begins painting, because the file's header
        // is written then.
        if (pdfA) pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        ok = job.PaintTo(pdf, &why);
    }
    if (!ok) {
        // A failed job may have left part of a document in the buffer; clearing it keeps the
        // caller from using a fragment.
        out.clear();
        if (error) *error = QStringLiteral("Cannot make the PDF: %1").arg(why);
    }
    return ok;
}

// --- Paper ------------------------------------------------------------------------------------
const QStringList& PaperSizeNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const TPaper& p : Papers) out << QString::fromLatin1(p.Name);
        // Custom has no row in the table, since PaperSize takes its measures from the arguments,
        // and so it is added at the end of the list.
        out << QStringLiteral("Custom");
        return out;
    }();
    return names;
}

QSizeF PaperSize(const QString& name, int customWidth, int customHeight) {
    if (name == QLatin1String("Custom")) return QSizeF(customWidth, customHeight);
    for (const TPaper& p : Papers)
        if (name == QLatin1String(p.Name)) return QSizeF(p.Width, p.Height);
    // A name found nowhere in the table, an empty one or one in different case included, gives A4.
    return QSizeF(210 * Mm, 297 * Mm);
}

QSizeF PageSizeOf(const QString& name, int orientation, int customWidth, int customHeight) {
    const QSizeF s = PaperSize(name, customWidth, customHeight);
    // Orientation 1 keeps the table's size and other values swap the sides: A4 becomes 297 by 210
    // mm. A custom size is taken as entered and is not turned.
    if (name == QLatin1String("Custom") || orientation == 1) return s;
    return s.transposed();
}
