/*
 * Implements a radio group bound to an integer field. DataChange copies the field to the buttons,
 * and Clicked writes the chosen index to the field and then calls DataChange, so the buttons
 * follow the stored value.
 */
#include "sales/ui/uSalesCtrls.h"
#include "core/uGuard.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>


TDbRadioGroup::TDbRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), FDataLink(new TFieldDataLink(this)), FGroup(new QButtonGroup(this)) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 2, 6, 2);
    lay->setSpacing(0);
    // Not exclusive, so that a value outside the items can show none chosen.
    FGroup->setExclusive(false);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setAutoExclusive(false);
        FItems << b;
        // The button's id equals its index, and idClicked passes that id to Clicked as the value
        // to store.
        FGroup->addButton(b, i);
        lay->addWidget(b);
    }
    connect(FGroup, &QButtonGroup::idClicked, this, Guarded(this, &TDbRadioGroup::Clicked));
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbRadioGroup::DataChange));
    connect(FDataLink, &TFieldDataLink::stateChanged, this, Guarded(this, &TDbRadioGroup::DataChange));
}

int TDbRadioGroup::ItemIndex() const {
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i]->isChecked()) return i;
    return -1;
}

// With three items, a value of 1 checks the second button, while 7, text that is not a number or
// no value checks none.
void TDbRadioGroup::DataChange() {
    const QVariant v = FDataLink->Value();
    bool ok = false;
    const int n = VarHasValue(v) ? v.toInt(&ok) : -1;
    FSetting = true;
    for (int i = 0; i < FItems.size(); ++i) FItems[i]->setChecked(ok && n == i);
    FSetting = false;
    setEnabled(FDataLink->Active());
}

void TDbRadioGroup::Clicked(int index) {
    if (FSetting) return;
    // The buttons are not exclusive, so after a click the old choice is still checked too. Reading
    // the field back clears it, and restores the old choice if the field did not take the new
    // value.
    TryModify(FDataLink, index);
    DataChange();
}
