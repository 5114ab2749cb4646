/*
 * Creates and registers the invoice, bank and receipt windows, then links the invoice window to
 * the receipt window.
 */
#include "sales/ui/uSalesDocWindows.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "data/uDataSource.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uSalesWindows.h"

TfmSalesDoc::TfmSalesDoc(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {}

TSalesDocWindows CreateSalesDocWindows(IMainWindow& fmMain, TdmMain& dm) {
    using W = IMainWindow::TRecordWindow;
    TSalesDocWindows w{CreateRecordWindow<TfmArTran>(fmMain, dm, W::ArTran), CreateRecordWindow<TfmCBAcct>(fmMain, dm, W::CBAcct),
                       CreateRecordWindow<TfmCBTran>(fmMain, dm, W::CBTran)};
    // The link waits until here because the receipt window is created last.
    w.fmArTran->FCBTran = w.fmCBTran;
    return w;
}
