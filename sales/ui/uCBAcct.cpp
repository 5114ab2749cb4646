/*
 * Sets up the bank accounts window as a single page of controls bound to CB_ACCT, leaving loading,
 * editing and saving to the base class.
 */
#include "sales/ui/uCBAcct.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "sales/ui/uSalesPages.h"
#include <QGroupBox>
#include <QTabWidget>

TfmCBAcct::TfmCBAcct(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmCBAcct", .Caption = "Banks", .Table = "CB_ACCT", .NameField = "NAME",
               .FilterField = "OPENDATE", .RootSelectsFirstFolder = true,
               .QuickFilters = {"Accounts Created Today", "Accounts Created This Week", "Accounts Created This Month"}});

    // Rows are 44 apart from 16 on, so the bank name in the fourth row sits at 16 + 3 * 44 = 148.
    const int c1 = 10, c2 = 190, r = 44;
    pnName = MakePnDbEdit(gb0, Child_DS, QStringLiteral("NAME"), c1, 16);
    pnOpenDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("OPENDATE"), c2, 16);
    // No handler for adding a currency is set in this window, so the choice is limited to the
    // currencies that exist.
    PnFkeyCurrency = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_CURRENCY_ID"),
                                QStringLiteral("SELECT ID,CNAME,SYMBLE,XRATE FROM SYS_CURRENCY"), false, c1, 16 + r);
    PnFkeyCurrency->setObjectName(QStringLiteral("PnFkeyCurrency"));
    pnContact = MakePnDbEdit(gb0, Child_DS, QStringLiteral("CONTACT"), c2, 16 + r);
    pnAcctNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("ACCTNO"), c1, 16 + 2 * r);
    pnPhoneNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PHONENO"), c2, 16 + 2 * r);
    pnBank = MakePnDictBox(gb0, Child_DS, QStringLiteral("BANK"), c1, 16 + 3 * r);
    pnPasswordHint = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PASSWORDHINT"), c2, 16 + 3 * r);
    // Spans both columns, from 10 to 360.
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), c1, 16 + 4 * r, 350, 60);
    FDefPnCtrlAftInsert = pnName;

    // Runs once all the controls above exist.
    InitControls();
    SubPgCtrlSetAlighClient();
}
