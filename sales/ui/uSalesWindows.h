#pragma once
// Start-up: the customer, supplier, product and purchase windows, created once and registered
// with the main window's actions that bring them up.
#include "core/ui/uMainWindowIntf.h"
#include "records/ui/uChild.h"

class TdmMain;
class TfmCust;
class TfmSupplier;
class TfmProd;
class TfmICBatch;

struct TSalesMasterWindows {
    TfmCust* fmCust = nullptr;
    TfmSupplier* fmSupplier = nullptr;
    TfmProd* fmProd = nullptr;
    TfmICBatch* fmICBatch = nullptr;
};

// Creates fmCust, fmSupplier, fmProd and fmICBatch in this order and registers each with its
// action ("Customers", "Suppliers", "Products", "Purchases"). The main window's frame owns them.
TSalesMasterWindows CreateSalesMasterWindows(IMainWindow& fmMain, TdmMain& dm);

// Creates one record window and registers it with the action of its kind.
template <typename TForm>
TForm* CreateRecordWindow(IMainWindow& fmMain, TdmMain& dm, IMainWindow::TRecordWindow which) {
    auto* form = new TForm(dm);
    fmMain.RegisterWindow(form, which);
    // Record windows load their folder tree on the first bring-up.
    fmMain.SetFirstBringUpHookIfNone([](QWidget* f) { return ChildFormFirstBringUp(f); });
    return form;
}
