#pragma once
// The options window: a tree of pages (numbering, company address, tax rates, mail accounts,
// currencies, payment reminders) over the lists of TSysOptionsCore; "Save" writes them all, "Close"
// drops what was not saved.
#include "core/uSubscribers.h"
#include "sales/uSysOptions.h"
#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class TDataSource;
class TDbCheckBox;
class TDBGrid;
class TPnDbEdit;
class TPnDbMemo;

class TfmSysOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfmSysOptions(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmSysOptions() override;

    // Shows page `node` with its data, as a click on its tree entry does.
    void SelectNode(int node);
    int CurrentNode() const;

    TSysOptionsCore Core;
    QTreeWidget* TreeView1;
    QStackedWidget* PageControl1;
    QPushButton* btnSave;
    QPushButton* btnClose;
    // General
    TPnDbEdit *pnPREFIX0 = nullptr, *pnDIGIT = nullptr, *pnRUNNO = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnWorksheetPassword = nullptr;  // the administrator's only
    // Company
    QComboBox* cbAddress;  // hidden: only the main address is edited
    TPnDbEdit *pnNAME, *pnZIPCODE, *pnMOBILENO, *pnPHONENO, *pnNOTE1, *pnNOTE2;
    // What an invoice must name of its seller, and how to reach and pay it.
    TPnDbEdit *pnVATID, *pnREGNO, *pnIBAN, *pnBIC, *pnEMAIL, *pnURL;
    TPnDbEdit *pnCITY, *pnCOUNTRYCODE;  // where the business is, for e-invoices
    TPnDbMemo *pnADDRESS, *pnREMARKS;
    // Tax Rates
    TDBGrid* TaxGrid = nullptr;
    TDbCheckBox* cbMultiTax;
    // Mail Accounts: filled by the mail-accounts window
    QWidget* TabMailAccounts;
    // Currencies
    TDBGrid* CurrencyGrid = nullptr;
    // Reminders: per level its days past due (0: off) and its mail template
    std::array<QSpinBox*, ReminderLevelCount> edReminderDays{};
    std::array<QComboBox*, ReminderLevelCount> cbReminderTemplate{};
    std::array<QLabel*, ReminderLevelCount> lbReminderLevel{};

    void btnSaveClick();
    void btnRefreshClick();

    // Fills the "Mail Accounts" page when the window is made (the mail windows install it).
    // Fill the "Mail Accounts" page of a new options window (the mail windows subscribe).
    static TSubscribers<void(TfmSysOptions&, TdmMain&)>& MailAccountsPageHooks();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* BuildGeneral();
    QWidget* BuildCompany();
    QWidget* BuildTax();
    QWidget* BuildCurrency();
    QWidget* BuildReminders();
    // The level boxes show the list's rows (after it was opened).
    void ShowReminderLevels();
    bool FShowingReminders = false;
    TDBGrid* MakeGrid(QWidget* parent, TClientDataSet* ds);
    void UpdateRecords();

    TdmMain& FDm;
    QObject* FPrefixEdit = nullptr;  // the prefix box the filter watches
    TDataSource *TableNo_DS, *Sys_DS, *No_DS, *Address_DS;
};

// Opens the options window on `page`, modally; a page that does not exist is only reported.
void SetSysOptions(TdmMain& dm, int page, QWidget* parent);
