#pragma once
// Purchases (IC_BATCH with its lines IC_BATCHITEM): stock batches with a movement type whose
// factor (1 in, -1 out) is copied into the batch, a supplier and the products moved.
#include "records/ui/uChild.h"

class TPnDbDate;
class TPnDbMemo;
class TPnFkey;

class TfmICBatch : public TfmChild {
    Q_OBJECT
public:
    explicit TfmICBatch(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnBatchNo, *pnBatchDesc;
    TPnDbDate* pnBatchDate;
    TPnFkey *PnFkeyBatchType, *PnFkeySupplier, *PnFkeyUser;
    TPnDbMemo* pnRemarks;
    TPnDbEdit *pnLine, *pnQty;
    TPnFkey* pnFkeyItemNo;

    virtual void PnFkey3BtnNewClick();        // a supplier added on the spot
    virtual void pnFkeyItemNoBtnNewClick();   // a product added on the spot

private:
};
