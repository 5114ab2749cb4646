/*
 * Computes field boxes, handle points, band heights and label texts as plain functions on values,
 * so they run with no window open. A resize goes through ResizeByNode, whose result may be
 * inverted or too small, and then through BoundFieldBox, which the writer applies once more before
 * binding. The one part with state is TFieldBoxWriter, which keeps its UPDATE prepared from one
 * write to the next.
 */
#include "templates/uDoTemplateDesign.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include <QSqlError>
#include <algorithm>

QRect BoundFieldBox(const QRect& box) {
    return QRect(std::max(0, box.left()), std::max(0, box.top()), std::max(MinFieldSize, box.width()),
                 std::max(MinFieldSize, box.height()));
}

QPoint NodePoint(const QRect& b, int index) {
    // QRect::right() is left + width - 1, so the far edges are summed from the width here: a box
    // at 10 with width 20 has r = 30.
    const int l = b.left(), t = b.top(), r = b.left() + b.width(), bt = b.top() + b.height();
    const int cx = b.left() + b.width() / 2, cy = b.top() + b.height() / 2;
    switch (index) {
    case 0: return {l, t};
    case 1: return {cx, t};
    case 2: return {r, t};
    case 3: return {r, cy};
    case 4: return {r, bt};
    case 5: return {cx, bt};
    case 6: return {l, bt};
    default: return {l, cy};
    }
}

QRect NodeRect(const QRect& box, int index) {
    return QRect(NodePoint(box, index) - QPoint(2, 2), QSize(NodeSize, NodeSize));
}

// Dragging handle 4 of a 20 x 20 box at (10, 10) to (50, 40) gives 40 x 30 at (10, 10). A drag
// past the opposite edge gives a negative size.
QRect ResizeByNode(const QRect& box, int index, const QPoint& p) {
    int l = box.left(), t = box.top(), r = box.left() + box.width(), b = box.top() + box.height();
    const bool left = index == 0 || index == 6 || index == 7;
    const bool top = index == 0 || index == 1 || index == 2;
    const bool right = index == 2 || index == 3 || index == 4;
    const bool bottom = index == 4 || index == 5 || index == 6;
    if (left) l = p.x();
    if (top) t = p.y();
    if (right) r = p.x();
    if (bottom) b = p.y();
    return QRect(l, t, r - l, b - t);
}

int BandHeightAfterSplit(int height, int d, int pageHeight) {
    // Only growth is limited: from height 100 on a page of 1000, d = 50 gives 130, while d = -120
    // gives -20 and so 20.
    const int h = height + std::min(d, SplitGrowthLimit);
    if (h < 0) return 20;
    if (h > pageHeight) return pageHeight - 20;
    return h;
}

QString FieldLabelText(const TDoTemplateField& f) {
    if (f.Title == QLatin1String("ZIP")) return SpreadZip(QStringLiteral("123456"), f.Space);
    if (f.Title == QLatin1String("Tick")) return QStringLiteral("\u221A");
    if (f.DataSet == QLatin1String("Caption") && !f.FormatStr.isEmpty()) return f.FormatStr;
    return f.Title;
}

const QStringList& BandNames() {
    static const QStringList names{QStringLiteral("Header"), QStringLiteral("Detail"), QStringLiteral("Footer")};
    return names;
}

TFieldBoxWriter::TFieldBoxWriter(const QSqlDatabase& db) : FQuery(db) {
    // LEFT is quoted because it is a reserved word in SQL. The order of the placeholders is the
    // order of the indexes bound in Write.
    if (!FQuery.prepare(QStringLiteral("UPDATE SO_DOTEMPLATEFIELD SET \"LEFT\"=?, TOP=?, WIDTH=?, HEIGHT=? WHERE ID=?")))
        throw DbError(FQuery.lastError().text());
}

QRect TFieldBoxWriter::Write(qint64 fieldId, const QRect& box) {
    const QRect b = BoundFieldBox(box);
    FQuery.bindValue(0, b.left());
    FQuery.bindValue(1, b.top());
    FQuery.bindValue(2, b.width());
    FQuery.bindValue(3, b.height());
    FQuery.bindValue(4, fieldId);
    if (!ExecWatched(FQuery)) throw DbError(FQuery.lastError().text());
    return b;
}
