#include "sales/ui/uSalesWindows.h"
#include "core/ui/uMainWindowIntf.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSupplier.h"

TSalesMasterWindows CreateSalesMasterWindows(IMainWindow& fmMain, TdmMain& dm) {
    using W = IMainWindow::TRecordWindow;
    TSalesMasterWindows w;
    w.fmCust = new TfmCust(dm);
    fmMain.RegisterWindow(w.fmCust, W::Cust);
    w.fmSupplier = new TfmSupplier(dm);
    fmMain.RegisterWindow(w.fmSupplier, W::Supplier);
    w.fmProd = new TfmProd(dm);
    fmMain.RegisterWindow(w.fmProd, W::Product);
    w.fmICBatch = new TfmICBatch(dm);
    fmMain.RegisterWindow(w.fmICBatch, W::ICBatch);
    // Record windows load their folder tree on the first bring-up.
    fmMain.SetFirstBringUpHookIfNone([](QWidget* form) { return ChildFormFirstBringUp(form); });
    return w;
}
