/*
 * Creates the invoice, bank and receipt windows at start-up and sets two links: the invoice
 * window's pointer to the receipt window, and the welcome page's callback.
 */
#include "sales/ui/uSalesDocWindows.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "data/uDataSource.h"
#include "core/ui/uDefault.h"
#include "sales/uArStatus.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uSalesWindows.h"

TfmSalesDoc::TfmSalesDoc(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {}

TSalesDocWindows CreateSalesDocWindows(IMainWindow& fmMain, TdmMain& dm) {
    using W = IMainWindow::TRecordWindow;
    TSalesDocWindows w{CreateRecordWindow<TfmArTran>(fmMain, dm, W::ArTran), CreateRecordWindow<TfmCBAcct>(fmMain, dm, W::CBAcct),
                       CreateRecordWindow<TfmCBTran>(fmMain, dm, W::CBTran)};
    w.fmArTran->FCBTran = w.fmCBTran;
    return w;
}

void InstallWelcomeUnpaidLink(TfmDefault& welcome, IMainWindow& fmMain) {
    // The callback keeps a reference, so fmMain must outlive it.
    welcome.OpenUnpaid = [&fmMain] {
        using W = IMainWindow::TRecordWindow;
        fmMain.BringUpWindow(W::ArTran);
        // Looked up at each call; without a TfmArTran there no list is opened.
        if (auto* inv = qobject_cast<TfmArTran*>(fmMain.WindowOf(W::ArTran))) inv->OpenArList(int(TArList::Unpaid));
    };
}
