#include "sales/ui/uSalesDocWindows.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/ui/uMainWindowIntf.h"
#include "data/uDataSource.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"

TfmSalesDoc::TfmSalesDoc(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {}

TSalesDocWindows CreateSalesDocWindows(IMainWindow& fmMain, TdmMain& dm) {
    using W = IMainWindow::TRecordWindow;
    TSalesDocWindows w;
    w.fmArTran = new TfmArTran(dm);
    fmMain.RegisterWindow(w.fmArTran, W::ArTran);
    w.fmCBAcct = new TfmCBAcct(dm);
    fmMain.RegisterWindow(w.fmCBAcct, W::CBAcct);
    w.fmCBTran = new TfmCBTran(dm);
    fmMain.RegisterWindow(w.fmCBTran, W::CBTran);
    w.fmArTran->FCBTran = w.fmCBTran;
    fmMain.SetFirstBringUpHookIfNone([](QWidget* form) { return ChildFormFirstBringUp(form); });
    return w;
}
