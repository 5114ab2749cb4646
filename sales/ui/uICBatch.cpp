/*
 * Edits purchases as a batch header with supplier and totals and lines with item, quantity and
 * price, and can create one from a supplier's e-invoice file. The constructor binds the controls
 * and connects the buttons. An import first settles pending edits, then asks for a file, and
 * ImportEInvoiceFile hands it to ImportEInvoice along with a question to put before a supplier is
 * created. On success the window opens the new batch; on failure it shows the error and the broken
 * rules.
 */
#include "sales/ui/uICBatch.h"
#include "core/ui/uDialogs.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnFkey.h"
#include "core/ui/uMainWindowIntf.h"
#include "sales/ui/uSalesPages.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "sales/uEInvoiceImport.h"
#include <QFileDialog>
#include <QGroupBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

TfmICBatch::TfmICBatch(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    // Every batch lives in a folder of its own kind, so the root selects the first folder.
    Configure({.Name = "fmICBatch", .Caption = "Purchases", .Table = "IC_BATCH", .NameField = "BATCHNO",
               .FilterField = "BATCHDATE", .RootSelectsFirstFolder = true, .SubTable = "IC_BATCHITEM",
               .SubNameField = "LINE", .SubLinkField = "IC_BATCH_ID",
               .QuickFilters = {"Today's Transactions", "This Week's Transactions", "This Month's Transactions"},
               .PageCaptions = {"Batch Details"}});

    // Three columns and rows 44 apart, so the row with the amounts starts at 16 + 132 = 148. The
    // remarks box at 560 stands right of the third column, which ends at 370 + 170 = 540.
    const int c1 = 10, c2 = 190, c3 = 370, r = 44;
    pnBatchNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("BATCHNO"), c1, 16);
    pnBatchDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("BATCHDATE"), c2, 16);
    PnFkeyBatchType = MakePnFkey(gb0, Child_DS, QStringLiteral("IC_BATCHTYPE_ID"),
                                 QStringLiteral("SELECT ID,NAME,FACTOR FROM IC_BATCHTYPE"), false, c3, 16, 170,
                                 QStringLiteral(",IC_BATCHTYPE_FACTOR"));
    PnFkeyBatchType->setObjectName(QStringLiteral("PnFkeyBatchType"));
    pnBatchDesc = MakePnDbEdit(gb0, Child_DS, QStringLiteral("BATCHDESC"), c1, 16 + r, 350);
    PnFkeySupplier = MakePnFkey(gb0, Child_DS, QStringLiteral("AP_ACCT_ID"),
                                QStringLiteral("SELECT ID,NAME,NICKNAME,CONTACT,EMAIL FROM AP_ACCT"), true, c3, 16 + r);
    PnFkeySupplier->setObjectName(QStringLiteral("PnFkeySupplier"));
    PnFkeyUser = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_USER_ID"), QStringLiteral("SELECT ID,NAME,CODE FROM SYS_USER"),
                            false, c1, 16 + 2 * r);
    PnFkeyUser->setObjectName(QStringLiteral("PnFkeyUser"));
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), 560, 16, 220, 120);
    pnSupplierInvNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("SUPPLIERINVNO"), c2, 16 + 2 * r);
    pnAmtGoods = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTGOODS"), c1, 16 + 3 * r);
    pnAmtTax = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTTAX"), c2, 16 + 3 * r);
    pnAmtTotal = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTTOTAL"), c3, 16 + 3 * r);
    FDefPnCtrlAftInsert = pnBatchNo;

    pnLine = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("LINE"), 10, 40, 160);
    pnFkeyItemNo = MakePnFkey(pnItemEdit, Sub_DS, QStringLiteral("IC_ITEM_ID"),
                              QStringLiteral("SELECT ID,NAME,ITEMNO FROM IC_ITEM"), true, 10, 84, 160);
    pnFkeyItemNo->setObjectName(QStringLiteral("pnFkeyItemNo"));
    pnQty = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("QTY"), 10, 128, 160);
    // Spans the two boxes under it: price runs from 190 to 330, amount from 350 to 490, and this
    // one from 190 to 490.
    pnItemDesc = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("ITEMDESC"), 190, 40, 300);
    pnPrice = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("PRICE"), 190, 84, 140);
    pnAmount = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("AMOUNT"), 350, 84, 140);
    FSubLinePnCtrl = pnLine;

    PnFkeySupplier->OnBtnNewClick = [this](TPnFkey&) { PnFkey3BtnNewClick(); };
    pnFkeyItemNo->OnBtnNewClick = [this](TPnFkey&) { pnFkeyItemNoBtnNewClick(); };

    btnImportEInvoice = new QToolButton(ToolBar2);
    btnImportEInvoice->setObjectName(QStringLiteral("btnImportEInvoice"));
    btnImportEInvoice->setText(QStringLiteral("Import E-invoice"));
    btnImportEInvoice->setToolTip(QStringLiteral("Import a supplier's e-invoice (Factur-X / ZUGFeRD PDF or XRechnung / CII XML) as a purchase"));
    btnImportEInvoice->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->insertWidget(ToolBar2->actions().value(4), btnImportEInvoice);
    connect(btnImportEInvoice, &QToolButton::clicked, this, [this] { Guard([this] { btnImportEInvoiceClick(); }); });

    InitControls();
    SubPgCtrlSetAlighClient();
}

// Pending edits are settled first because a successful import moves the window to another record.
// If that is refused, or the file dialog returns an empty name, nothing is imported.
void TfmICBatch::btnImportEInvoiceClick() {
    if (!ConfirmPendingChanges()) return;
    const QString file = Dialogs::current().openFile(this, QStringLiteral("Import E-invoice"), QString(),
                                                     QStringLiteral("E-invoices (*.pdf *.xml);;All files (*)"));
    if (file.isEmpty()) return;
    ImportEInvoiceFile(file);
}

TEInvImportResult TfmICBatch::ImportEInvoiceFile(const QString& fileName) {
    TEInvImportOptions o;
    o.ConfirmCreateSupplier = [](const TEInvParty& seller) {
        // Both values are put in by one arg call, so a %1 or %2 inside the seller's VAT ID or name
        // is not taken for a placeholder.
        return Prompt::current().confirm(
            QStringLiteral("No supplier has the VAT ID %1. Create the supplier \"%2\" from the e-invoice?")
                .arg(seller.VatId.isEmpty() ? QStringLiteral("(none given)") : seller.VatId, seller.Name));
    };
    TEInvImportResult r = ImportEInvoice(DataModule(), fileName, o);
    // Rule texts follow the error after a blank line, one per line. The result is returned in this
    // case too, so a caller can look at Ok itself.
    if (!r.Ok) {
        QString text = r.Error;
        if (!r.BrokenRules.isEmpty()) text += QStringLiteral("\n\n") + r.BrokenRules.join(QLatin1Char('\n'));
        Prompt::current().error(text);
        return r;
    }
    // Opens the new batch by its ID before the summary appears, so the user reads the message with
    // the purchase already loaded.
    OpenMasterWhere(QStringLiteral("ID=?"), {r.BatchId});
    Prompt::current().information(r.Summary());
    return r;
}

void TfmICBatch::PnFkey3BtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddApAcct(Child_CDS);
}

// The item is a field of the line, so Sub_CDS goes along here, where the supplier button passes
// the header.
void TfmICBatch::pnFkeyItemNoBtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddProd(Sub_CDS);
}
