/*
 * Keeps a captioned one-line edit's read-only state, enabled state and painted look in step.
 */
#include "controls/ui/uPnDbEdit.h"
#include <QLabel>

TPnDbEdit::TPnDbEdit(QWidget* parent) : TPnDbControl(parent), FDbEdit(new TDbEdit(this)) {
    FDbEdit->setObjectName(QStringLiteral("FDbEdit"));
    setFocusProxy(FDbEdit);
    PaintReadOnly(FDbEdit, false);
    resize(120, 40);
    LayoutControls();
}

void TPnDbEdit::SetReadOnly(bool on) {
    FDbEdit->SetReadOnly(on);
    PaintReadOnly(FDbEdit, on);
}

void TPnDbEdit::SetInsertEnabled(bool on) {
    FDbEdit->setEnabled(on);
    // Enabling for an insert does not lift read-only, so the box still gets the read-only look
    // then.
    PaintReadOnly(FDbEdit, !on || FDbEdit->ReadOnly());
}

void TPnDbEdit::LayoutControls() {
    TPnDbControl::LayoutControls();
    // Asked through the virtual method, so a subclass that shows another box gets that one placed.
    QWidget* in = InputWidget();
    const int top = InputTop();
    in->setGeometry(0, top, width(), in->sizeHint().height());
    setFixedHeight(top + in->height() + 2);
}
