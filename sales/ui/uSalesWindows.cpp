#include "sales/ui/uSalesWindows.h"
#include "core/ui/uMain.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSupplier.h"

TSalesMasterWindows CreateSalesMasterWindows(TfmMain& fmMain, TdmMain& dm) {
    TSalesMasterWindows w;
    w.fmCust = new TfmCust(dm);
    w.fmCust->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmCust, fmMain.CustRelation_Cust);
    w.fmSupplier = new TfmSupplier(dm);
    fmMain.RegisterChildForm(w.fmSupplier, fmMain.CustRelation_Supplier);
    w.fmProd = new TfmProd(dm);
    fmMain.RegisterChildForm(w.fmProd, fmMain.Prod_Product);
    w.fmICBatch = new TfmICBatch(dm);
    w.fmICBatch->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmICBatch, fmMain.IC_Batch);
    // Record windows load their folder tree on the first bring-up.
    if (!fmMain.FirstBringUpHook) fmMain.FirstBringUpHook = [](QWidget* form) { return ChildFormFirstBringUp(form); };
    return w;
}
