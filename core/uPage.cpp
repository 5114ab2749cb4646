#include "core/uPage.h"
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cmath>

namespace {
// Fonts carry pixel sizes in layout pixels, so measuring and painting agree on every device:
// the painter's scale takes them to the device.
QFont LayoutFont(QFont f) {
    if (f.pixelSize() <= 0) {
        const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
        f.setPixelSize(std::max(1, int(std::lround(pt * LayoutDpi / 72.0))));
    }
    return f;
}

int TextFlags(const TTextStyle& s) {
    int flags = Qt::AlignTop;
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
QSizeF MeasureText(const QString& text, const TTextStyle& style, double width) {
    const QFontMetricsF fm(LayoutFont(style.Font));
    if (text.isEmpty()) return QSizeF(0, fm.height());
    const bool wrap = style.Wrap && width > 0;
    const QRectF bound(0, 0, wrap ? width : 1e6, 1e6);
    const QRectF r = fm.boundingRect(bound, TextFlags(style) & ~(Qt::AlignRight | Qt::AlignHCenter), text);
    return QSizeF(std::ceil(r.width()), std::ceil(std::max(r.height(), fm.height())));
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, const TTextStyle& style) {
    if (text.isEmpty()) return;
    p.save();
    p.setFont(LayoutFont(style.Font));
    p.setPen(style.Color.isValid() ? style.Color : QColor(Qt::black));
    // A one-line text is never cut by its box: it runs on past the box's far edge, as typed.
    QRectF r = box;
    if (!style.Wrap) {
        const double need = MeasureText(text, style, 0).width();
        if (need > r.width()) {
            if (style.Align & Qt::AlignRight) r.setLeft(r.right() - need);
            else if (style.Align & Qt::AlignHCenter) r.adjust(-(need - r.width()) / 2, 0, (need - r.width()) / 2, 0);
            else r.setWidth(need);
        }
    }
    r.setHeight(std::max(r.height(), MeasureText(text, style, r.width()).height()));
    p.drawText(r, TextFlags(style), text);
    p.restore();
}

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
std::shared_ptr<const TPicture> TPicture::Load(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return nullptr;
    auto pic = std::make_shared<TPicture>();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")) {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        pic->FSvg = f.readAll();
        QSvgRenderer r(pic->FSvg);
        if (!r.isValid()) return nullptr;
        pic->FSize = r.defaultSize();
        return pic;
    }
    if (!pic->FImage.load(fileName)) return nullptr;
    pic->FSize = pic->FImage.size();
    return pic;
}

void TPicture::Draw(QPainter& p, const QRectF& target) const {
    if (!FSvg.isEmpty()) {
        QSvgRenderer r(FSvg);
        r.render(&p, target);  // vectors stay vectors in a PDF
    } else if (!FImage.isNull()) {
        p.drawImage(target, FImage);
    }
}

// --- Pages ------------------------------------------------------------------------------------
void TPageJob::PaintPage(QPainter& p, int index) const {
    if (index < 0 || index >= int(Pages.size())) return;
    for (const TPageItem& item : Pages[size_t(index)].Items) {
        if (const auto* t = std::get_if<TPageText>(&item)) {
            DrawText(p, t->Rect, t->Text, t->Style);
        } else if (const auto* l = std::get_if<TPageLine>(&item)) {
            p.save();
            p.setPen(QPen(l->Color, l->Width));
            p.drawLine(l->From, l->To);
            p.restore();
        } else if (const auto* b = std::get_if<TPageBox>(&item)) {
            p.save();
            p.setPen(b->Pen.isValid() ? QPen(b->Pen, b->PenWidth) : QPen(Qt::NoPen));
            p.setBrush(b->Fill.isValid() ? QBrush(b->Fill) : QBrush(Qt::NoBrush));
            p.drawRect(b->Rect);
            p.restore();
        } else if (const auto* pic = std::get_if<TPagePicture>(&item)) {
            if (pic->Picture) pic->Picture->Draw(p, pic->Rect);
        }
    }
}

bool TPageJob::PaintTo(QPagedPaintDevice& device, QString* error) const {
    const QPageSize size(QSizeF(PageSize.width() * 72.0 / LayoutDpi, PageSize.height() * 72.0 / LayoutDpi),
                         QPageSize::Point, Title, QPageSize::ExactMatch);
    if (!device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)))) {
        if (error) *error = QStringLiteral("The device does not take a page of this size");
        return false;
    }
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = QStringLiteral("Cannot start printing");
        return false;
    }
    const double scale = device.logicalDpiX() / LayoutDpi;
    const int count = std::max<int>(1, int(Pages.size()));  // an empty job still gives its page
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !device.newPage()) {
            if (error) *error = QStringLiteral("Cannot start a new page");
            p.end();
            return false;
        }
        p.save();
        p.scale(scale, scale);
        PaintPage(p, i);
        p.restore();
    }
    return p.end();
}

bool WritePdf(const TPageJob& job, const QString& fileName, QString* error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(int(LayoutDpi));
        pdf.setTitle(job.Title);
        pdf.setCreator(QStringLiteral("Invoice"));
        QString why;
        if (!job.PaintTo(pdf, &why)) {
            file.cancelWriting();
            if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, why);
            return false;
        }
    }
    if (!file.commit()) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

// --- Paper ------------------------------------------------------------------------------------
const QStringList& PaperSizeNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const TPaper& p : Papers) out << QString::fromLatin1(p.Name);
        out << QStringLiteral("Custom");
        return out;
    }();
    return names;
}

QSizeF PaperSize(const QString& name, int customWidth, int customHeight) {
    if (name == QLatin1String("Custom")) return QSizeF(customWidth, customHeight);
    for (const TPaper& p : Papers)
        if (name == QLatin1String(p.Name)) return QSizeF(p.Width, p.Height);
    return QSizeF(210 * Mm, 297 * Mm);
}

QSizeF PageSizeOf(const QString& name, int orientation, int customWidth, int customHeight) {
    const QSizeF s = PaperSize(name, customWidth, customHeight);
    if (name == QLatin1String("Custom") || orientation == 1) return s;
    return s.transposed();
}
