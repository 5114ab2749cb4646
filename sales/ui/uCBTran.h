#pragma once
// Receipts from customers and payments to suppliers (CB_TRAN with its lines CB_TRANITEM, the
// invoices a receipt settles). The total and the paid amounts are written with the lines.
#include "sales/ui/uSalesDocWindows.h"

class TPnDbDate;
class TPnDbMemo;
class TPnDictBox;
class TPnFkey;

class QMenu;

class QPushButton;
class TfmCBTran : public TfmSalesDoc {
    Q_OBJECT
public:
    explicit TfmCBTran(TdmMain& dm, QWidget* parent = nullptr);
    QMenu* mnuPreviewReceipts;  // print templates of receipts

    TPnDbEdit *pnTranNo, *pnTranDesc, *pnXRate, *pnTranAmt;
    TPnFkey *PnFkeyTranType, *edArAcct, *edApAcct, *PnFkeyCBAcct, *PnFkeyCurrency, *PnFkeyUser;
    TPnDictBox* pnType1Note;
    TPnDbDate* pnTranDate;
    TPnDbMemo* pnRemarks;
    // Line page.
    TPnDbEdit *pnLine, *pnItemXRate, *pnAmount;
    TPnFkey *edArInvNo, *pnFkeyItemCurrency;
    TPnDbMemo* pnItemDesc;
    QPushButton* btnSpread;  // one amount over the customer's open invoices, oldest first

    void Child_CDSAfterOpen() override;
    void Child_CDSAfterInsert() override;
    void Sub_CDSAfterOpen() override;
    // The customer lookup for receipts (1), the supplier lookup for payments (2); the line's
    // invoice lookup goes with the customer lookup.
    virtual void SetArApAcctControlByCbTranType(int CbTranType);
    virtual void edArInvNoEnter();
    virtual void edArAcctBtnNewClick();
    virtual void edApAcctBtnNewClick();
    virtual void btnSpreadClick();

protected:
    // Paying more than is still open on the line's invoice asks first.
    void SubBtnSaveClick() override;
    void SaveDoc() override;
    // A deleted receipt's share leaves the paid amounts of its invoices, in the same transaction.
    void DeleteMasterInTransaction(const QSqlDatabase& db, qint64 id) override;
    void AfterMasterDeleted(qint64 id) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FollowTranType();
    std::vector<qint64> FSettledInvoices;  // of the receipt being deleted
};
