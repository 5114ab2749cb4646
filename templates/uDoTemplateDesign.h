#pragma once
// The designer's rules without widgets: field boxes kept within their bounds, the eight handles
// and what each one moves, band heights changed by a splitter drag, the sample text of a field's
// label, and the one prepared UPDATE a moved field costs.
#include "templates/uDoTemplate.h"
#include <QPoint>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

constexpr int MinFieldSize = 10;      // a field is never narrower or lower than this
constexpr int NodeSize = 5;           // the handles: 5 x 5 pixels
constexpr int NodeCount = 8;
constexpr int SplitGrowthLimit = 30;  // a band grows by at most this much per splitter drag

// LEFT and TOP never below 0, WIDTH and HEIGHT never below MinFieldSize.
QRect BoundFieldBox(const QRect& box);

// The point handle index (0 top-left, then clockwise to 7 middle of the left edge) stands for.
QPoint NodePoint(const QRect& box, int index);
// The handle's square, centred on its point (2 pixels up and left of it).
QRect NodeRect(const QRect& box, int index);
// The box after handle index was dragged to p (in the band's coordinates): the edges the handle
// stands for go to p. The result is not bounded; BoundFieldBox does that when it is stored.
QRect ResizeByNode(const QRect& box, int index, const QPoint& p);

// The header or footer height after a splitter drag by d pixels (positive when the band grows):
// growth limited to SplitGrowthLimit, a result below 0 gives 20, one above pageHeight gives
// pageHeight - 20.
int BandHeightAfterSplit(int height, int d, int pageHeight);

// What a field's label shows in the designer: its title; "ZIP" as the sample "123456" spread by
// its SPACE blanks, "Tick" as the tick.
QString FieldLabelText(const TDoTemplateField& f);

// The field rows' band names, in the order offered.
const QStringList& BandNames();

// Writes a field's position and size (bounded) by its key with one statement prepared once;
// each write commits by itself. Make it right before the first write: the driver begins the
// first write's transaction when the statement is prepared, and a snapshot older than the rows
// refuses a row another workstation changed since.
class TFieldBoxWriter {
public:
    explicit TFieldBoxWriter(const QSqlDatabase& db);
    // The box as stored.
    QRect Write(qint64 fieldId, const QRect& box);

private:
    QSqlQuery FQuery;
};
