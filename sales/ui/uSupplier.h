#pragma once
// Suppliers (AP_ACCT): the record form with one page of contact details.
#include "records/ui/uChild.h"

class TPnDbMemo;

class TfmSupplier : public TfmChild {
    Q_OBJECT
public:
    explicit TfmSupplier(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnNickName, *pnName, *pnZipCode, *pnUrl, *pnPhoneNo, *pnFaxNo, *pnMobileNo, *pnEmail, *pnMsn, *pnContact;
    TPnDbEdit *pnCity, *pnCountryCode, *pnVatId;  // e-invoices are matched to their supplier by VAT ID
    TPnDbMemo *pnAddress, *pnRemarks;
    QAction* actWriteMail;  // "Write Mails"
    QMenu* mnuWriteMail;

    void PopupDbGridPopup() override;
};
