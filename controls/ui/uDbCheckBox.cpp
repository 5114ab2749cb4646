/*
 * Keeps a check box and its bound field in step: DataChange copies the field into the box, and
 * UserToggled writes a click back through TryModify.
 */
#include "controls/ui/uDbCheckBox.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"

TDbCheckBox::TDbCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent), FDataLink(new TFieldDataLink(this)) {
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbCheckBox::DataChange));
    connect(FDataLink, &TFieldDataLink::stateChanged, this, Guarded(this, &TDbCheckBox::DataChange));
    connect(this, &QCheckBox::toggled, this, Guarded(this, &TDbCheckBox::UserToggled));
}

void TDbCheckBox::DataChange() {
    if (TField* f = FDataLink->Field()) f->SetShowAsCheck(true);  // the lists show it as a mark too
    FSetting = true;
    setChecked(IntToBool(FDataLink->Value()));
    FSetting = false;
    setEnabled(FDataLink->Active());
}

void TDbCheckBox::UserToggled(bool on) {
    // setChecked in DataChange also emits toggled; without this test, showing a record would
    // modify it.
    if (FSetting) return;
    TryModify(FDataLink, on ? 1 : UncheckedValue);
    DataChange();
}
