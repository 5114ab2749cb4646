/*
 * Draws small pictures with QPainter and hands them out as icons, so no image files are loaded.
 * FlagIcon is the way in: it folds the set number, checks the index against FlagSetSize and looks
 * in a static cache. On a miss Paint draws the picture at two resolutions and the icon is stored.
 * Paint takes the shape from the set and mostly the colour from the index, so the colour table,
 * FlagSetSize and the switch in Paint must stay in step.
 */
#include "records/ui/uFlagImages.h"
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace {
const QColor Colors[] = {QColor(0xd9, 0x30, 0x25), QColor(0xf0, 0x8c, 0x00), QColor(0xe8, 0xc2, 0x00), QColor(0x2e, 0x9e, 0x44),
                         QColor(0x1f, 0x6f, 0xd0), QColor(0x7b, 0x3f, 0xb8), QColor(0x8a, 0x5a, 0x2b), QColor(0x55, 0x5f, 0x6b)};
// Must equal the number of entries in Colors, because Paint indexes that table with idx % SetSize.
constexpr int SetSize = 8;

// Returns a star's outline by alternating outer and inner radius around c. It starts at -90
// degrees, which is straight up because y grows downwards. With points = 5 there are 10 vertices,
// 36 degrees apart.
QPolygonF Star(QPointF c, double outer, double inner, int points) {
    QPolygonF p;
    for (int i = 0; i < points * 2; ++i) {
        const double a = -M_PI / 2 + i * M_PI / points;
        const double r = i % 2 ? inner : outer;
        p << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return p;
}

// Draws picture idx of set on a 16x16 canvas.
void Paint(QPainter& p, int set, int idx) {
    // Needs idx >= 0, which FlagIcon checks first. Sets longer than the table start over: index 8
    // of the calendars gets the colour of index 0.
    const QColor c = Colors[idx % SetSize];
    const QPen outline(c.darker(160), 1);
    p.setPen(outline);
    p.setBrush(c);
    switch (set) {
    case 1:  // flag on a pole
        p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.5));
        p.drawLine(QPointF(3, 1.5), QPointF(3, 15));
        p.setPen(outline);
        p.drawPolygon(QPolygonF({QPointF(3.5, 2), QPointF(14, 4.5), QPointF(3.5, 8.5)}));
        break;
    case 2:  // face
    case 3: {  // mood: the mouth turns with the index
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::black, 1.2));
        p.drawPoint(QPointF(5.5, 6));
        p.drawPoint(QPointF(10.5, 6));
        p.setBrush(Qt::NoBrush);
        // Only odd indexes of set 3 frown; set 2 smiles throughout. Qt measures arcs in sixteenths
        // of a degree, counter-clockwise from three o'clock, so 0 to 180 is the upper half (a
        // frown) and 180 to 360 the lower half (a smile).
        const bool sad = set == 3 && idx % 2;
        if (sad) p.drawArc(QRectF(5, 9.5, 6, 4), 0, 180 * 16);
        else p.drawArc(QRectF(5, 7, 6, 4), 180 * 16, 180 * 16);
        break;
    }
    case 4:  // insect
        p.setPen(QPen(Qt::black, 1));
        // The legs go first so that the body covers their middles: they run from x 3 to 13, the
        // body from 5 to 11, leaving 2 units showing on each side.
        for (double y : {6.0, 8.5, 11.0}) p.drawLine(QPointF(3, y), QPointF(13, y));
        p.setPen(outline);
        p.drawEllipse(QRectF(5, 4, 6, 10));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(6, 1.5, 4, 3.5));
        break;
    case 5:  // shapes: square, circle, triangle, diamond in turn
        // Four shapes against eight colours keep all eight pictures distinct: 0 and 4 are both
        // squares, but in different colours.
        switch (idx % 4) {
        case 0: p.drawRect(QRectF(2.5, 2.5, 11, 11)); break;
        case 1: p.drawEllipse(QRectF(2, 2, 12, 12)); break;
        case 2: p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 14), QPointF(1.5, 14)})); break;
        default: p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 8), QPointF(8, 15), QPointF(1, 8)})); break;
        }
        break;
    case 6:  // key
        p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        p.drawRect(QRectF(8, 7, 7, 2));
        p.drawRect(QRectF(12, 9, 1.5, 2.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 6.5, 3, 3));
        break;
    case 7:  // lock
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.8));
        // The arc's box is centred on y = 6, so the half circle ends there, and the two lines
        // carry it down behind the body, which starts at 7.5 and is drawn last.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
        p.setPen(outline);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
        break;
    case 8:  // person
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawChord(QRectF(2, 8, 12, 13), 0, 180 * 16);
        break;
    case 9:  // diamond
        p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(12, 2.5), QPointF(15, 6), QPointF(8, 14.5), QPointF(1, 6)}));
        p.setPen(QPen(c.lighter(150), 1));
        p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
        break;
    case 10:  // star
        p.drawPolygon(Star(QPointF(8, 8.5), 7.5, 3.2, 5));
        break;
    case 11:  // medal
        // The ribbons keep a fixed colour; the index colours just the disc, which is drawn
        // afterwards to cover the ribbon ends.
        p.setBrush(QColor(0x1f, 0x4e, 0x79));
        p.drawPolygon(QPolygonF({QPointF(4, 1), QPointF(7, 1), QPointF(9, 7), QPointF(6, 7)}));
        p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(9, 1), QPointF(7, 7), QPointF(10, 7)}));
        p.setBrush(c);
        p.drawEllipse(QRectF(3.5, 6.5, 9, 9));
        break;
    case 12: {  // shield
        QPainterPath s;
        s.moveTo(8, 1.5);
        s.lineTo(14, 3.5);
        s.cubicTo(14, 10, 11, 13, 8, 15);
        s.cubicTo(5, 13, 2, 10, 2, 3.5);
        s.closeSubpath();
        p.drawPath(s);
        break;
    }
    case 13:  // decorator: a bead
        p.drawEllipse(QRectF(4, 4, 8, 8));
        p.setBrush(c.lighter(170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(5.5, 5, 3, 3));
        break;
    case 14:  // marks: a tick, a cross, a question, an exclamation in turn
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (idx % 4) {
        case 0: p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)})); break;
        case 1:
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
            p.drawLine(QPointF(13, 3), QPointF(3, 13));
            break;
        case 2:
            // Starts at the bottom and runs 270 degrees counter-clockwise, over the right side and
            // the top to the left, which leaves the hook of the question mark open at the lower
            // left.
            p.drawArc(QRectF(4.5, 2, 7, 6), -90 * 16, 270 * 16);
            p.drawLine(QPointF(8, 8), QPointF(8, 10));
            p.drawPoint(QPointF(8, 13.5));
            break;
        default:
            p.drawLine(QPointF(8, 2), QPointF(8, 10));
            p.drawPoint(QPointF(8, 13.5));
            break;
        }
        break;
    case 15:  // calendar with the index's day
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 12));
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 2.5, 13, 3.5));
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 5));
        // Index 0 shows day 1 and index 30 shows day 31, which is why this set has 31 pictures.
        p.drawText(QRectF(1.5, 6, 13, 8.5), Qt::AlignCenter, QString::number(idx + 1));
        break;
    default:  // the system set: clear (0), delete (1), new (2)
        p.setBrush(Qt::NoBrush);
        switch (idx) {
        case 1:
            p.setPen(QPen(QColor(0xd9, 0x30, 0x25), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
            break;
        case 2:
            p.setPen(QPen(QColor(0x2e, 0x9e, 0x44), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
            p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
            break;
        default:
            p.setPen(QPen(QColor(0x77, 0x77, 0x77), 1.4));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
            break;
        }
        break;
    }
}
}  // namespace

const QStringList& FlagSetNames() {
    // Position i names set i + 1, so the order here must follow the case numbers in Paint.
    static const QStringList names = {"Flags",    "Faces", "Moods",  "Insects", "Shaps",   "Keys",       "Locks",     "People",
                                      "Diamonds", "Stars", "Medals", "Shields", "Decorators", "Marks", "Calendars"};
    return names;
}

// Eight pictures for sets 1 to 14, 31 for set 15 and three for any other number, which stands for
// the system set.
int FlagSetSize(int imgId) { return imgId >= 1 && imgId <= 15 ? (imgId == 15 ? 31 : SetSize) : 3; }

// An index outside the set gives a null icon instead of an error. Set numbers outside 1 to 15
// share set 0, so FlagIcon(99, 1) and FlagIcon(0, 1) are the same cross.
QIcon FlagIcon(int imgId, int imgIdx) {
    const int set = imgId >= 1 && imgId <= 15 ? imgId : 0;
    if (imgIdx < 0 || imgIdx >= FlagSetSize(set)) return QIcon();
    static QHash<int, QIcon> cache;
    // Unique as long as a set has fewer than 1000 pictures: set 15, index 30 gives 15030.
    const int key = set * 1000 + imgIdx;
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Paint works in 16x16 units; scaling the painter makes the same coordinates fill the
        // 32x32 pixmap, giving a sharper picture for high-density screens.
        p.scale(scale, scale);
        Paint(p, set, imgIdx);
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return *cache.insert(key, icon);
}
