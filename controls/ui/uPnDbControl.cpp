/*
 * Builds the caption and star labels, fills them from field metadata and places them. The derived
 * class supplies the input and its data link, and the binding calls go through that link. Loading
 * resolves the binding to a table and connection, reads the metadata there and passes the results
 * to the same setters that callers use, which lay the parts out again.
 */
#include "controls/ui/uPnDbControl.h"
#include "controls/uCtrlMeta.h"
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QSqlDatabase>

namespace {
quint64 NextCreationNo() {
    static quint64 n = 0;
    return ++n;
}
}  // namespace

TPnDbControl::TPnDbControl(QWidget* parent) : QFrame(parent), FCreationNo(NextCreationNo()) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);
    FLabelStar = new QLabel(QStringLiteral("*"), this);
    FLabelStar->setObjectName(QStringLiteral("FLabelStar"));
    {
        QPalette p = FLabelStar->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        FLabelStar->setPalette(p);
    }
    FLabelStar->hide();
    FLabelCaption = new QLabel(QStringLiteral("Caption"), this);
    FLabelCaption->setObjectName(QStringLiteral("FLabelCaption"));
    {
        QPalette p = FLabelCaption->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        FLabelCaption->setPalette(p);
    }
}

TDataSource* TPnDbControl::DataSource() const { return DataLink()->DataSource(); }
void TPnDbControl::SetDataSource(TDataSource* ds) { DataLink()->SetDataSource(ds); }
QString TPnDbControl::DataField() const { return DataLink()->FieldName(); }
void TPnDbControl::SetDataField(const QString& field) { DataLink()->SetFieldName(field); }

QString TPnDbControl::Caption() const { return FLabelCaption->text(); }

void TPnDbControl::SetCaption(const QString& text) {
    FLabelCaption->setText(text);
    LayoutControls();
}

void TPnDbControl::SetRequired(bool on) {
    FRequired = on;
    FLabelStar->setVisible(on);
    if (on) FLabelStar->raise();
    LayoutControls();
}

void TPnDbControl::Loaded() {
    const TCtrlBinding b = ResolveCtrlBinding(DataSource(), DataField(), objectName());
    FTableName = b.TableName;
    FConnectionName = b.HasConnection ? b.ConnectionName : QString();
    // Without a usable binding the caption, star and flag keep their earlier values, though the
    // table and connection names are already replaced.
    if (!b.Ok) return;
    const TCtrlMeta m = ReadCtrlMeta(QSqlDatabase::database(b.ConnectionName, false), FTableName, DataField());
    SetCaption(m.Title);
    SetRequired(m.Required);
    // Works one way only: loading again with metadata that is not read-only does not undo an
    // earlier call.
    if (m.ReadOnly) ApplyMetaReadOnly();
    FCtrlFlag = m.CtrlFlag;
}

void TPnDbControl::SetFocus() {
    QWidget* w = InputWidget();
    if (w && w->isEnabled()) w->setFocus(Qt::OtherFocusReason);
}

int TPnDbControl::InputTop() const { return FLabelCaption->fontMetrics().height() + 5; }

void TPnDbControl::LayoutControls() {
    FLabelCaption->adjustSize();
    FLabelCaption->move(0, 0);
    FLabelStar->adjustSize();
    // The star follows the caption's width: a caption 40 pixels wide puts it at x = 50.
    FLabelStar->move(FLabelCaption->width() + 10, 0);
}

void TPnDbControl::PaintReadOnly(QWidget* box, bool readOnly) {
    QPalette p = box->palette();
    // Colours come from the application palette because the box's own Base may still hold the
    // read-only colour of an earlier call.
    const QPalette app = QApplication::palette(box);
    p.setColor(QPalette::Base, readOnly ? app.color(QPalette::Button) : app.color(QPalette::Base));
    box->setPalette(p);
}

void TPnDbControl::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    if (FInLayout) return;
    // LayoutControls is virtual, and an override that resizes this panel would land here again;
    // the flag stops that recursion.
    FInLayout = true;
    LayoutControls();
    FInLayout = false;
}

void TPnDbControl::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) LayoutControls();
}
