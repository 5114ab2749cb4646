#include "controls/ui/uDbEdit.h"
#include "core/uGuard.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include <algorithm>

TDbEdit::TDbEdit(QWidget* parent) : QLineEdit(parent), FDataLink(new TFieldDataLink(this)) {
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbEdit::DataChange));
    connect(FDataLink, &TFieldDataLink::stateChanged, this, Guarded(this, &TDbEdit::UpdateReadOnly));
    connect(this, &QLineEdit::textEdited, this, Guarded(this, &TDbEdit::UserEdited));
    FDataLink->OnUpdateData = [this] { UpdateData(); };
    UpdateReadOnly();
}

void TDbEdit::SetReadOnly(bool on) {
    FReadOnly = on;
    FDataLink->SetReadOnly(on);
    UpdateReadOnly();
}

void TDbEdit::UpdateReadOnly() { setReadOnly(FReadOnly || !FDataLink->CanModify()); }

void TDbEdit::DataChange() {
    FPending = false;
    const TField* f = FDataLink->Field();
    // The column counts characters, the box UTF-16 units: the box leaves room for two units a
    // character and the edit cuts to the column's size itself.
    setMaxLength(f && f->DataType() == TFieldType::String && f->Size() > 0 ? std::min(f->Size() * 2, 32767) : 32767);
    // Amounts and numbers line up on the right, as in the grids.
    setAlignment((f && f->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    const QString t = FieldText();
    if (t != text()) {
        setText(t);  // setText does not raise textEdited: no write-back
        if (!hasFocus()) setCursorPosition(0);  // a long text shows its beginning
    }
    UpdateReadOnly();
    emit fieldDataChanged();
}

QString TDbEdit::FieldText() const {
    const TField* f = FDataLink->Field();
    const QVariant v = FDataLink->Value();
    if (!f || v.isNull()) return QString();
    if (!hasFocus()) return f->DisplayText();
    // Edit text: money without its trailing zeros ("12.5", not "12.5000").
    QString t = FDataLink->Text();
    if (f->DataType() == TFieldType::Money && t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    return t;
}

void TDbEdit::Revert() {
    FPending = false;
    setText(FieldText());
}

void TDbEdit::UserEdited(const QString& typed) {
    QString t = typed;
    if (const TField* f = FDataLink->Field(); f && f->DataType() == TFieldType::String && f->Size() > 0 &&
                                              DbCharCount(t) > f->Size()) {
        // A key at the limit does nothing, as in any box; a paste that does not fit is cut and said.
        const bool pasted = DbCharCount(t) - f->Size() > 1;
        t = DbCharLeft(t, f->Size());
        const int cursor = std::min<int>(cursorPosition(), int(t.size()));
        setText(t);
        setCursorPosition(cursor);
        if (pasted) Prompt::current().information(TextCutToFitText.arg(f->DisplayLabel()).arg(f->Size()));
    }
    try {
        if (!FDataLink->Modify(t.isEmpty() ? QVariant() : QVariant(t))) {
            Revert();
            return;
        }
        FPending = false;
    } catch (const EAbort&) {
        Revert();
    } catch (const std::exception& e) {
        // Edit mode reached but the value is not one the field takes yet: keep typing.
        if (FDataLink->Editing() && FDataLink->CanModify()) {
            FPending = true;
            return;
        }
        Revert();
        Prompt::current().error(QString::fromUtf8(e.what()));
    }
}

void TDbEdit::UpdateData() {
    if (!FPending) return;
    const QString t = text();
    FDataLink->Modify(t.isEmpty() ? QVariant() : QVariant(t));
    FPending = false;
}

void TDbEdit::focusInEvent(QFocusEvent* e) {
    if (!FPending) {
        const QString t = FieldText();
        if (t != text()) setText(t);
    }
    QLineEdit::focusInEvent(e);  // after the text, so a tab still selects all of it
}

void TDbEdit::focusOutEvent(QFocusEvent* e) {
    if (FPending) {
        try {
            UpdateData();
        } catch (const EAbort&) {
        } catch (const std::exception& err) {
            Prompt::current().error(QString::fromUtf8(err.what()));
        }
    }
    QLineEdit::focusOutEvent(e);
    Revert();  // back to the display text
}
