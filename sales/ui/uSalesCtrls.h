#pragma once
// A radio group of the sales record windows storing the index of the chosen item (PRICENO); the
// check box storing 1 or 0 (TAXABLE) is the shared one of the controls.
#include "controls/ui/uDbCheckBox.h"
#include "data/uDataLink.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

class TDbRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // Item i stores the value i; a value outside the items shows no item chosen.
    TDbRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    void SetDataField(const QString& field) { FDataLink->SetFieldName(field); }
    QRadioButton* Item(int i) const { return FItems.value(i); }
    int ItemIndex() const;  // -1 when none is chosen

private:
    void DataChange();
    void Clicked(int index);
    TFieldDataLink* FDataLink;
    QButtonGroup* FGroup;
    QList<QRadioButton*> FItems;
    bool FSetting = false;
};
