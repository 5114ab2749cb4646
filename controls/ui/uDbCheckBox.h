#pragma once
// A check box bound to one field storing 1 when ticked and 0 (or another "no" value) when not:
// the sales windows' flags (TAXABLE) and user-defined check-box fields alike.
#include "controls/ui/uTryModify.h"
#include "data/uDataLink.h"
#include <QCheckBox>

class TDbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDbCheckBox(const QString& caption, QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    void SetDataField(const QString& field) { FDataLink->SetFieldName(field); }
    // Stored when unticked (ticked stores 1); some columns keep 2 for "no".
    int UncheckedValue = 0;

private:
    void DataChange();
    void UserToggled(bool on);
    TFieldDataLink* FDataLink;
    bool FSetting = false;
};
