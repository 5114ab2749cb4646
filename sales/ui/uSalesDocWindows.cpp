#include "sales/ui/uSalesDocWindows.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/ui/uMain.h"
#include "data/uDataSource.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"

TfmSalesDoc::TfmSalesDoc(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {}

TSalesDocWindows CreateSalesDocWindows(TfmMain& fmMain, TdmMain& dm) {
    TSalesDocWindows w;
    w.fmArTran = new TfmArTran(dm);
    w.fmArTran->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmArTran, fmMain.Ar_Tran);
    w.fmCBAcct = new TfmCBAcct(dm);
    fmMain.RegisterChildForm(w.fmCBAcct, fmMain.Sales_CBAcct);
    w.fmCBTran = new TfmCBTran(dm);
    w.fmCBTran->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmCBTran, fmMain.Sales_CBTran);
    w.fmArTran->FCBTran = w.fmCBTran;
    if (!fmMain.FirstBringUpHook) fmMain.FirstBringUpHook = [](QWidget* form) { return ChildFormFirstBringUp(form); };
    return w;
}
