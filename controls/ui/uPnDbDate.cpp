/*
 * Builds the captioned date control: the picker fills the width below the caption, and its
 * preferred height sets the fixed height of the whole control.
 */
#include "controls/ui/uPnDbDate.h"

TPnDbDate::TPnDbDate(QWidget* parent) : TPnDbControl(parent), FDbDate(new TDbDate(this)) {
    FDbDate->setObjectName(QStringLiteral("FDbDate"));
    setFocusProxy(FDbDate);
    resize(120, 40);
    LayoutControls();
}

void TPnDbDate::LayoutControls() {
    TPnDbControl::LayoutControls();
    const int top = InputTop();
    FDbDate->setGeometry(0, top, width(), FDbDate->sizeHint().height());
    setFixedHeight(top + FDbDate->height() + 2);
}
