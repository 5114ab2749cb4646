#pragma once
#include <optional>
// Invoices (AR_TRAN with its lines AR_TRANITEM): customer defaults, the product at the customer's
// price level in the invoice's currency, on-screen and stored totals, and the receipts that
// settle the invoice.
#include "sales/ui/uSalesDocWindows.h"
#include <functional>

class QGroupBox;
class QLabel;
class QTimer;
class QPushButton;
class QToolButton;
class QMenu;
class QAction;
class TDbCheckBox;
class TPnDbDate;
class TPnDbMemo;
class TPnDictBox;
class TPnFkey;

class TfmArTran : public TfmSalesDoc {
    Q_OBJECT
public:
    explicit TfmArTran(TdmMain& dm, QWidget* parent = nullptr);

    TfmChild* FCBTran = nullptr;  // the receipts window the receipt list jumps to
    TPnDbEdit *pnInvoiceNo, *pnAmtGoods, *pnRef1, *pnAmtAdd1, *pnXRate, *pnRef2, *pnAmtDeduct1, *pnRef3, *pnAmtTax,
        *pnAmtTax1, *pnAmtTotal;
    TPnFkey *PnFkeyTranType, *PnFkeyCust, *PnFkeyCurrency, *PnFkeyTax, *PnFkeyTax1, *PnFkeyUser;
    TPnDbDate* pnInvoiceDate;
    TPnDbDate* pnDueDate;
    TPnDictBox* pnTerm;
    TPnDbMemo* pnRemarks;
    QToolButton* spEnableTax1;
    // Line page.
    TPnDbEdit *pnLine, *pnItemXRate, *pnQty, *pnPrice, *pnDisctRate, *pnAmount;
    TPnFkey *pnFkeyItemNo, *pnFkeyItemCurrency;
    TPnDbMemo* pnItemDesc;
    TDbCheckBox* cbTaxable;
    // Receipts page.
    QWidget* pgTsReceipts;
    QMenu *mnuPreviewInvoices, *mnuPreviewSelected;  // print templates of invoices
    QToolButton* btnPreviewInvoices;
    QAction* actSetCompanyInfo;
    // E-invoices of the current invoice: the indicator of what it still lacks, and saving it.
    QLabel* lblEInvoice;
    QAction *actSaveFacturX, *actSaveXRechnung;
    // The statements of account of the selected invoices' customers.
    QAction* actStatements;
    void PrintCustomerStatements();
    // Payment reminders for the customers of the selected invoices, or for every customer.
    QToolButton* btnReminders;
    QAction *actRemindSelected, *actRemindAll;
    // Lists what a reminder run would send, asks, runs it and shows its log; false when a
    // customer failed.
    bool SendReminders(bool selectedOnly);
    void RefreshEInvoiceIndicator();
    // Writes the current invoice as a Factur-X PDF or XRechnung XML; the file, or empty when
    // the user chose none. A lacking invoice shows what to complete and writes nothing.
    QString SaveEInvoice(bool xrechnung);
    QGroupBox* gbReceipts;
    QPushButton* SpeedButton1;  // "Reload Records"
    TDBGrid* dbGridReceipts;
    TClientDataSet Receipt_CDS;

    void Child_CDSAfterOpen() override;
    void Sub_CDSAfterOpen() override;
    void Sub_CDSAfterInsert() override;
    void Child_NewExecute() override;
    virtual void pnFkeyItemNoEnter();
    virtual void pnFkeyItemNoExit();
    virtual void SpeedButton1Click();
    virtual void dbGridReceiptsDblClick();
    virtual void PnFkey1BtnNewClick();        // a customer added on the spot
    virtual void PnFkey2BtnNewClick();        // tax categories: options window, "Tax Rates"
    virtual void PnFkey3BtnNewClick();        // currency: options window, "Currencies"
    virtual void pnFkeyItemNoBtnNewClick();   // a product added on the spot
    virtual void spEnableTax1Click();
    void MultiTaxChanged(bool multiTax);
    // Receipts saved or deleted elsewhere changed these invoices' paid amounts.
    void AmtPaidChanged(const QList<qint64>& invoiceIds);
    std::optional<qint64> InvoiceOnScreen() const;  // saved and current
    void FollowReceipts();

protected:
    void SaveDoc() override;
    void ListColumnsChanged() override;  // the status column
public:
    // Opens one of the receivables lists over every folder, the most overdue first.
    void OpenArList(int list);  // a TArList value
    void ShowRecordCount() override;
protected:
    bool DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx,
                               const TField& field) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void OpenOptions(int page);
    QTimer* FEInvoiceTimer = nullptr;
    void ShowArListCount();  // the receivables list's caption and count, once it is known
    QString FArListCaption, FArListSql;
};
