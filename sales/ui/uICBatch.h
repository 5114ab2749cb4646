#pragma once
// Purchases (IC_BATCH with its lines IC_BATCHITEM): stock batches with a movement type whose
// factor (1 in, -1 out) is copied into the batch, a supplier and the products moved.
#include "records/ui/uChild.h"
#include <functional>

class TPnDbDate;
class TPnDbMemo;
class TPnFkey;
class QToolButton;
struct TEInvImportResult;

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
    // The supplier's invoice an e-invoice import made, with the document's totals.
    TPnDbEdit *pnSupplierInvNo, *pnAmtGoods, *pnAmtTax, *pnAmtTotal;
    TPnDbEdit *pnItemDesc, *pnPrice, *pnAmount;
    QToolButton* btnImportEInvoice;
    // Asks for a supplier's Factur-X PDF or CII XML and imports it as a purchase, which is then
    // shown; the broken rules or the reason when nothing was imported.
    virtual void btnImportEInvoiceClick();
    // The same for a file already chosen; the result as shown to the user.
    TEInvImportResult ImportEInvoiceFile(const QString& fileName);

    virtual void PnFkey3BtnNewClick();        // a supplier added on the spot
    virtual void pnFkeyItemNoBtnNewClick();   // a product added on the spot

private:
};
