#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uTryModify.h"
#include "core/uGuard.h"

TDbMemo::TDbMemo(QWidget* parent) : QPlainTextEdit(parent), FDataLink(new TFieldDataLink(this)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbMemo::DataChange));
    connect(FDataLink, &TFieldDataLink::stateChanged, this, Guarded(this, &TDbMemo::UpdateReadOnly));
    connect(this, &QPlainTextEdit::textChanged, this, Guarded(this, &TDbMemo::UserEdited));
    UpdateReadOnly();
}

void TDbMemo::SetReadOnly(bool on) {
    FReadOnly = on;
    FDataLink->SetReadOnly(on);
    UpdateReadOnly();
}

// The box accepts typing only when the owner allows it and the link can modify the field, so this
// runs again whenever the link's state changes.
void TDbMemo::UpdateReadOnly() { setReadOnly(FReadOnly || !FDataLink->CanModify()); }

void TDbMemo::DataChange() {
    const QString t = FDataLink->Text();
    // Equal text is left alone, because setPlainText would send the cursor back to the start and
    // drop the undo history while the user types.
    if (t != toPlainText()) {
        FSetting = true;
        setPlainText(t);
        FSetting = false;
    }
    UpdateReadOnly();
}

void TDbMemo::UserEdited() {
    if (FSetting) return;
    const QString t = toPlainText();
    if (TryModify(FDataLink, t.isEmpty() ? QVariant() : QVariant(t))) return;
    DataChange();  // refused: show the field again
}

TPnDbMemo::TPnDbMemo(QWidget* parent) : TPnDbControl(parent), FDbMemo(new TDbMemo(this)) {
    FDbMemo->setObjectName(QStringLiteral("FDbMemo"));
    setFocusProxy(FDbMemo);
    setMinimumHeight(60);
    PaintReadOnly(FDbMemo, false);
    resize(185, 89);
    LayoutControls();
}

void TPnDbMemo::SetReadOnly(bool on) {
    FDbMemo->SetReadOnly(on);
    PaintReadOnly(FDbMemo, on);
}

void TPnDbMemo::LayoutControls() {
    TPnDbControl::LayoutControls();
    const int top = InputTop();
    FDbMemo->setGeometry(0, top, width(), qMax(0, height() - top));
}
