#pragma once
// Start-up of the invoice, bank and receipt windows, and the record form they share: a header
// whose lines and stored totals are written in one transaction.
#include "records/ui/uChild.h"

class IMainWindow;
class TfmArTran;
class TfmCBAcct;
class TfmCBTran;

// A record form whose header, lines and the totals computed from them are saved together: any
// failure rolls all of it back and leaves the pending changes in the window.
class TfmSalesDoc : public TfmChild {
    Q_OBJECT
public:
    explicit TfmSalesDoc(TdmMain& dm, QWidget* parent = nullptr);

protected:
    // Every write of the header or the lines goes through SaveDoc; the save re-reads the header.
    void ApplyMasterChanges() override { SaveDoc(); }
    void ApplyDetailChanges() override { SaveDoc(); }
    bool RefreshAfterMasterInsert() const override { return false; }
    // Writes the header's and the lines' pending changes and the totals, in one transaction.
    virtual void SaveDoc() = 0;
};

struct TSalesDocWindows {
    TfmArTran* fmArTran = nullptr;
    TfmCBAcct* fmCBAcct = nullptr;
    TfmCBTran* fmCBTran = nullptr;
};

// Creates fmArTran, fmCBAcct and fmCBTran and registers them with the actions "Invoices",
// "Banks" and "Receipts". The main window's frame owns them.
TSalesDocWindows CreateSalesDocWindows(IMainWindow& fmMain, TdmMain& dm);

class TfmDefault;
// The welcome page's unpaid count opens the invoice window on its Unpaid list.
void InstallWelcomeUnpaidLink(TfmDefault& welcome, IMainWindow& fmMain);
