/*
 * Builds the supplier form over AP_ACCT: the constructor configures the inherited record form,
 * places the contact fields on gb0, adds the mail submenu and runs the inherited set-up last. The
 * popup override then fills that submenu.
 */
#include "sales/ui/uSupplier.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "sales/ui/uSalesPages.h"
#include "sales/ui/uWriteMailMenu.h"
#include <QGroupBox>
#include <QMenu>
#include <QTabWidget>

TfmSupplier::TfmSupplier(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmSupplier", .Caption = "Suppliers", .Table = "AP_ACCT", .NameField = "NICKNAME",
               .FilterField = "CREATEDATE",
               .QuickFilters = {"Today's New Suppliers", "This Week's New Suppliers", "This Month's New Suppliers"}});

    const int c3 = 620, r = 44;
    // The order must be that of the returned tuple: swapping two of the four edits would still
    // compile, and the members would then point at the wrong fields.
    std::tie(pnNickName, pnName, pnAddress, pnZipCode, pnUrl) = MakeNameAddressCtrls(gb0, Child_DS);
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), 400, 16, 210, 150);
    pnPhoneNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PHONENO"), c3, 16);
    pnFaxNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("FAXNO"), c3, 16 + r);
    pnMobileNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("MOBILENO"), c3, 16 + 2 * r);
    pnEmail = MakePnDbEdit(gb0, Child_DS, QStringLiteral("EMAIL"), c3, 16 + 3 * r);
    pnMsn = MakePnDbEdit(gb0, Child_DS, QStringLiteral("MSN"), c3 + 180, 16);
    pnContact = MakePnDbEdit(gb0, Child_DS, QStringLiteral("CONTACT"), c3 + 180, 16 + r);
    // The fifth row, at 16 + 4 * 44 = 192, below the remarks memo, which ends at 166.
    pnCity = MakePnDbEdit(gb0, Child_DS, QStringLiteral("CITY"), 10, 16 + 4 * r);
    pnCountryCode = MakePnDbEdit(gb0, Child_DS, QStringLiteral("COUNTRYCODE"), 190, 16 + 4 * r, 90);
    pnVatId = MakePnDbEdit(gb0, Child_DS, QStringLiteral("VATID"), c3 + 180, 16 + 2 * r);
    FDefPnCtrlAftInsert = pnNickName;

    mnuWriteMail = AddWriteMailMenu(*this, QStringLiteral("Write Mails"));
    actWriteMail = mnuWriteMail->menuAction();

    InitControls();
    SubPgCtrlSetAlighClient();
}

void TfmSupplier::PopupDbGridPopup() {
    TfmChild::PopupDbGridPopup();
    // Asked for on each popup, after the inherited work, and not once in the constructor.
    FillMenu(WriteMailMenuId, mnuWriteMail);
}
