/*
 * Draws the template designer's page, bands, field labels, resize handles and band splitters, and
 * passes mouse input to the owning TfmDoTemplate. The widgets decide nothing about the layout
 * themselves: labels and bands paint the content last handed to them, and handlers forward the
 * event with the widget or handle index it concerns. Each call to the owner is wrapped in
 * GuardCall, which a new handler should keep. Press, move and release form one drag, whose state
 * is not kept here.
 */
#include "templates/ui/uDesignSurface.h"
#include "core/uGuard.h"
#include "templates/ui/uDoTemplate.h"
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

// --- Page -------------------------------------------------------------------------------------
TDesignSurface::TDesignSurface(TfmDoTemplate* owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
    setObjectName(QStringLiteral("pnSurface"));
    setToolTip(QStringLiteral("Click on a field, drag and drop to re-position it; Right click for menu"));
}

// Also gets presses on an empty part of a band: TDesignBand overrides no mouse handler, so Qt's
// default ignores the event and it goes to the parent.
void TDesignSurface::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->SurfaceClicked(); });
}

// Qt sends an ordinary press and release before the double click, so SurfaceClicked has already
// run by now.
void TDesignSurface::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->editField(false); });
}

// Labels and bands do not handle this event, so it climbs up to here from them too. The global
// position is therefore used.
void TDesignSurface::contextMenuEvent(QContextMenuEvent* e) {
    GuardCall([&] { FOwner->SurfaceMenu(e->globalPos()); });
}

void TDesignSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

// --- Bands ------------------------------------------------------------------------------------
TDesignBand::TDesignBand(const QString& name, QWidget* parent) : QWidget(parent), FName(name) {
    setObjectName(QStringLiteral("pn") + name);
    // Clicks on the empty band reach the page.
    setAttribute(Qt::WA_NoMousePropagation, false);
}

void TDesignBand::SetPicture(std::shared_ptr<const TPicture> picture, double offset) {
    FPicture = std::move(picture);
    FOffset = offset;
    update();
}

void TDesignBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The whole picture is drawn shifted up by FOffset and clipped by the widget, so each band
    // shows its own slice. With an offset of 700, the band's top row shows the picture from 700
    // down.
    if (FPicture) FPicture->Draw(p, QRectF(QPointF(0, -FOffset), FPicture->Size()));
    // The band's name in its corner and its lower edge, as a guide only.
    p.setPen(QColor(160, 160, 200));
    QFont f = font();
    f.setPointSize(7);
    p.setFont(f);
    p.drawText(rect().adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom, FName);
    p.setPen(QPen(QColor(160, 160, 200), 1, Qt::DashLine));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// --- Labels -----------------------------------------------------------------------------------
TDesignLabel::TDesignLabel(TfmDoTemplate* owner, qint64 fieldId, QWidget* band)
    : QWidget(band), FOwner(owner), FFieldId(fieldId) {
    setObjectName(QStringLiteral("Label_%1").arg(fieldId));
    setAttribute(Qt::WA_TranslucentBackground);  // transparent: the picture shows through
    setCursor(Qt::SizeAllCursor);
}

// Lets an existing label stand for another field; the object name has to change with the ID.
void TDesignLabel::SetFieldId(qint64 fieldId) {
    if (fieldId == FFieldId) return;
    FFieldId = fieldId;
    setObjectName(QStringLiteral("Label_%1").arg(fieldId));
}

// The label keeps its own copy of text and style, so a changed field shows only after this is
// called again.
void TDesignLabel::SetContent(const QString& text, const TTextStyle& style) {
    FText = text;
    FStyle = style;
    update();
}

// Taken from the parent at each call, so a label moved to another band reports the new one.
// Outside a band it is empty.
QString TDesignLabel::BandName() const {
    const auto* band = qobject_cast<const TDesignBand*>(parentWidget());
    return band ? band->BandName() : QString();
}

void TDesignLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The same routine, font and box the printed page uses.
    DrawText(p, QRectF(0, 0, width(), height()), FText, FStyle);
    // The box's outline, faint: where the field may grow is seen without hiding the picture.
    const QColor edge(200, 200, 220);
    const int w = width(), h = height();
    // Filled strips keep the outline exactly in the outermost pixels, inside the widget.
    p.fillRect(0, 0, w, 1, edge);
    p.fillRect(0, h - 1, w, 1, edge);
    p.fillRect(0, 0, 1, h, edge);
    p.fillRect(w - 1, 0, 1, h, edge);
}

// Ignoring the other buttons passes their presses on to the band and the page.
void TDesignLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->ControlMouseDown(this, e); });
    else e->ignore();
}

// Mouse tracking is not switched on, so moves arrive while a button is held. Qt keeps sending them
// to the pressed label even when the pointer leaves it. No button is checked, because a move event
// carries none in button().
void TDesignLabel::mouseMoveEvent(QMouseEvent* e) {
    GuardCall([&] { FOwner->ControlMouseMove(this, e); });
}

void TDesignLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->ControlMouseUp(this, e); });
}

void TDesignLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    GuardCall([&] {
        // The drag is ended before the editor opens. The release of the second click can still
        // follow, so ControlMouseUp must cope with being called again.
        FOwner->ControlMouseUp(this, e);
        FOwner->editField(false);
    });
}

// --- Handles ----------------------------------------------------------------------------------
TDesignNode::TDesignNode(TfmDoTemplate* owner, int index, QWidget* parent) : QWidget(parent), FOwner(owner), FIndex(index) {
    setObjectName(QStringLiteral("Node%1").arg(index));
    setAttribute(Qt::WA_TranslucentBackground);
    // In the order of NodePoint's indexes, clockwise from the top left; opposite corners share a
    // diagonal. The index must be from 0 to NodeCount - 1.
    static const Qt::CursorShape cursors[NodeCount] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                       Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                       Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    setCursor(cursors[index]);
    hide();
}

// The widget is larger than the visible square by GrabMargin on each side, which makes the small
// handle easier to catch.
void TDesignNode::PlaceSquare(const QRect& square) {
    setGeometry(square.adjusted(-GrabMargin, -GrabMargin, GrabMargin, GrabMargin));
}

void TDesignNode::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shifted by the same margin, so the black square lands exactly where PlaceSquare was told;
    // the translucent rest only takes the mouse.
    p.fillRect(QRect(GrabMargin, GrabMargin, NodeSize, NodeSize), Qt::black);
}

void TDesignNode::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->NodeMouseDown(FIndex, e); });
}

void TDesignNode::mouseMoveEvent(QMouseEvent* e) {
    GuardCall([&] { FOwner->NodeMouseMove(FIndex, e); });
}

void TDesignNode::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->NodeMouseUp(FIndex, e); });
}

// --- Band splitters ---------------------------------------------------------------------------
TBandSplitter::TBandSplitter(TfmDoTemplate* owner, bool header, QWidget* parent)
    : QWidget(parent), FOwner(owner), FHeader(header) {
    setObjectName(header ? QStringLiteral("splHeader") : QStringLiteral("splFooter"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    setPalette(pal);
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(2);
}

void TBandSplitter::paintEvent(QPaintEvent*) {
    // Painted, not left to the style: a style sheet must not take the colour away.
    QPainter p(this);
    p.fillRect(rect(), Qt::yellow);
}

void TBandSplitter::mousePressEvent(QMouseEvent* e) {
    // The splitter passes itself along, so one owner method can serve both the header's and the
    // footer's.
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->SplitterMouseDown(this, e); });
}

void TBandSplitter::mouseMoveEvent(QMouseEvent* e) {
    GuardCall([&] { FOwner->SplitterMouseMove(this, e); });
}

void TBandSplitter::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) GuardCall([&] { FOwner->SplitterMouseUp(this, e); });
}
