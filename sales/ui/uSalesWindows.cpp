/*
 * Creates the customer, supplier, product and purchase windows through CreateRecordWindow, which
 * also registers each one, and returns the pointers together.
 */
#include "sales/ui/uSalesWindows.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSupplier.h"

TSalesMasterWindows CreateSalesMasterWindows(IMainWindow& fmMain, TdmMain& dm) {
    using W = IMainWindow::TRecordWindow;
    // Braced members are created left to right: the start-up order.
    return {CreateRecordWindow<TfmCust>(fmMain, dm, W::Cust), CreateRecordWindow<TfmSupplier>(fmMain, dm, W::Supplier),
            CreateRecordWindow<TfmProd>(fmMain, dm, W::Product), CreateRecordWindow<TfmICBatch>(fmMain, dm, W::ICBatch)};
}
