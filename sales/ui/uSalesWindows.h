#pragma once
// Start-up: the customer, supplier, product and purchase windows, created once and registered
// with the main window's actions that bring them up.
class IMainWindow;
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
