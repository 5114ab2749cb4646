#pragma once
// Products (IC_ITEM): code, unit, form, the three price levels, their currency and taxability.
#include "records/ui/uChild.h"

class TPnDbMemo;
class TPnDictBox;
class TPnFkey;
class TDbCheckBox;

class TfmProd : public TfmChild {
    Q_OBJECT
public:
    explicit TfmProd(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnItemNo, *pnPrice0, *pnPrice1, *pnPrice2;
    TPnDictBox *pnUom, *pnForm;
    TPnDbEdit* pnUnitCode;  // the unit as an UN/ECE rec. 20 code, for e-invoices
    TDbCheckBox* cbTaxable;  // "Tax Applicable"
    TPnDbMemo *pnName, *pnRemarks;
    TPnFkey* PnFkeyCurrency;

    // The inherited new record, then the product code takes the focus.
    void Child_NewExecute() override;
};
