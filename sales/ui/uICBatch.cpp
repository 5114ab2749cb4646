/*
 * Builds the purchase form, a batch header in IC_BATCH with its lines in IC_BATCHITEM, joined
 * through IC_BATCH_ID. Header controls are bound to Child_DS and the line controls on pnItemEdit
 * to Sub_DS, so each edit reaches the dataset of its own level. The supplier and product lookups
 * can ask the main window to add a missing record, and each hands over the dataset it belongs to.
 */
#include "sales/ui/uICBatch.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnFkey.h"
#include "core/ui/uMainWindowIntf.h"
#include "sales/ui/uSalesPages.h"
#include <QGroupBox>
#include <QTabWidget>

TfmICBatch::TfmICBatch(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    // Every batch lives in a folder of its own kind, so the root selects the first folder.
    Configure({.Name = "fmICBatch", .Caption = "Purchases", .Table = "IC_BATCH", .NameField = "BATCHNO",
               .FilterField = "BATCHDATE", .RootSelectsFirstFolder = true, .SubTable = "IC_BATCHITEM",
               .SubNameField = "LINE", .SubLinkField = "IC_BATCH_ID",
               .QuickFilters = {"Today's Transactions", "This Week's Transactions", "This Month's Transactions"},
               .PageCaptions = {"Batch Details"}});

    const int c1 = 10, c2 = 190, c3 = 370, r = 44;
    pnBatchNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("BATCHNO"), c1, 16);
    pnBatchDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("BATCHDATE"), c2, 16);
    // The type brings its factor along: the query selects FACTOR and the last argument names
    // IC_BATCHTYPE_FACTOR as the extra target column. The comma in front is part of the string
    // passed to the lookup. The "new" button is off, so no handler is connected for it.
    PnFkeyBatchType = MakePnFkey(gb0, Child_DS, QStringLiteral("IC_BATCHTYPE_ID"),
                                 QStringLiteral("SELECT ID,NAME,FACTOR FROM IC_BATCHTYPE"), false, c3, 16, 170,
                                 QStringLiteral(",IC_BATCHTYPE_FACTOR"));
    PnFkeyBatchType->setObjectName(QStringLiteral("PnFkeyBatchType"));
    // Spans two columns: 10 + 350 = 360, the same right edge as the date box at 190 + 170.
    pnBatchDesc = MakePnDbEdit(gb0, Child_DS, QStringLiteral("BATCHDESC"), c1, 16 + r, 350);
    PnFkeySupplier = MakePnFkey(gb0, Child_DS, QStringLiteral("AP_ACCT_ID"),
                                QStringLiteral("SELECT ID,NAME,NICKNAME,CONTACT,EMAIL FROM AP_ACCT"), true, c3, 16 + r);
    PnFkeySupplier->setObjectName(QStringLiteral("PnFkeySupplier"));
    PnFkeyUser = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_USER_ID"), QStringLiteral("SELECT ID,NAME,CODE FROM SYS_USER"),
                            false, c1, 16 + 2 * r);
    PnFkeyUser->setObjectName(QStringLiteral("PnFkeyUser"));
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), 560, 16, 220, 120);
    FDefPnCtrlAftInsert = pnBatchNo;

    // Line controls take Sub_DS; with Child_DS they would look for LINE, IC_ITEM_ID and QTY in the
    // batch header.
    pnLine = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("LINE"), 10, 40, 160);
    pnFkeyItemNo = MakePnFkey(pnItemEdit, Sub_DS, QStringLiteral("IC_ITEM_ID"),
                              QStringLiteral("SELECT ID,NAME,ITEMNO FROM IC_ITEM"), true, 10, 84, 160);
    pnFkeyItemNo->setObjectName(QStringLiteral("pnFkeyItemNo"));
    pnQty = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("QTY"), 10, 128, 160);
    FSubLinePnCtrl = pnLine;

    PnFkeySupplier->OnBtnNewClick = [this](TPnFkey&) { PnFkey3BtnNewClick(); };
    pnFkeyItemNo->OnBtnNewClick = [this](TPnFkey&) { pnFkeyItemNoBtnNewClick(); };

    InitControls();
    SubPgCtrlSetAlighClient();
}

// The supplier belongs to the header, so Child_CDS is passed; without a main window the click has
// no effect.
void TfmICBatch::PnFkey3BtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddApAcct(Child_CDS);
}

// The product belongs to the line, so this one passes Sub_CDS.
void TfmICBatch::pnFkeyItemNoBtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddProd(Sub_CDS);
}
