#pragma once
// Customers (AR_ACCT): the record form with contact details, groupings, default taxes, currency
// and price level; the "+" button that turns the second tax on.
#include "records/ui/uChild.h"

class QToolButton;
class TPnDbMemo;
class TPnDictBox;
class TPnFkey;
class TDbRadioGroup;
class QLabel;
class TDbCheckBox;

class TfmCust : public TfmChild {
    Q_OBJECT
public:
    explicit TfmCust(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnNickName, *pnName, *pnZipCode, *pnUrl, *pnPhoneNo, *pnMobileNo, *pnEmail, *pnMsn, *pnSkype, *pnVatId;
    // E-invoices: where the customer is, the public buyer's reference, and whether mailed
    // invoices go out as Factur-X PDFs.
    TPnDbEdit *pnCity, *pnCountryCode, *pnBuyerRef;
    TDbCheckBox* cbEInvoice;
    TDbCheckBox* cbNoReminders;  // payment reminders never go to this customer
    TPnDbMemo *pnAddress, *pnAddress1, *pnRemarks;
    TPnDictBox *pnGroup, *pnGrade;
    TPnDbEdit* pnDisctRate;
    TPnFkey *PnFkeyTax, *PnFkeyTax1, *PnFkeyCurrency;
    QToolButton* spEnableTax1;
    TDbRadioGroup* rgPriceNo;
    QAction* actWriteMail;  // "Write Mail (With Customer Data Merged) "
    QMenu* mnuWriteMail;
    QLabel* lbBalance;  // what the customer shown still owes
    // Statements of account: the grid's menu (the selected customers) and the toolbar's
    // "Statement" drop-down, each listing the statement templates.
    QMenu* mnuStatement;
    QToolButton* btnStatement;
    QMenu* mnuStatementSelected;

    void Child_CDSBeforePost() override;
    void PopupDbGridPopup() override;
    virtual void spEnableTax1Click();
    virtual void PnFkey1BtnNewClick();  // tax categories: options window, "Tax Rates"
    virtual void PnFkey2BtnNewClick();  // currency: options window, "Currencies"
    // Second-tax lookup shown and "+" hidden while multi-tax is on.
    void MultiTaxChanged(bool multiTax);
    void ShowBalance();

private:
    void OpenOptions(int page);
};
