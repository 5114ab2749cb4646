/*
 * Builds two ready-made record windows for widget tests by filling in the table and field names
 * TfmChild works from. The invoice window adds edit controls for the header and for the line; the
 * user window has no line table. Both set their names and mode first and call InitControls()
 * afterwards.
 */
#include "tests/common/TestWindows.h"
#include <QCoreApplication>
#include <QTest>
#include "controls/ui/uPnDbEdit.h"
#include "data/uDataSource.h"
#include <QGroupBox>
#include <QTabWidget>

TfmTestInvoice::TfmTestInvoice(TdmMain& dm) : TfmChild(dm) {
    setObjectName("fmArTran");
    setWindowTitle("Invoices");
    SetChildMode(3);
    FTableName = "AR_TRAN";
    FNameField = "INVOICENO";
    FFilterField = "INVOICEDATE";
    FTVShow = true;
    FTVShowCount = true;
    FSubTableName = "AR_TRANITEM";
    FSubNameField = "ITEMDESC";
    FSubLinkField = "AR_TRAN_ID";
    FSubLineField = "LINE";
    pg->setTabText(pg->indexOf(pgTs1), "More");
    edNo = control(gb0, Child_DS, "INVOICENO", 10);
    edRef1 = control(gb0, Child_DS, "REF1", 60);
    edCust = control(gb1, Child_DS, "AR_ACCT_ID", 10);
    edLine = control(pnItemEdit, Sub_DS, "LINE", 40);
    edDesc = control(pnItemEdit, Sub_DS, "ITEMDESC", 90);
    FDefPnCtrlAftInsert = edNo;
    FSubLinePnCtrl = edLine;
    InitControls();
    SubPgCtrlSetAlighClient();
}

// The parent owns the control. Its object name is "pn" plus the field, such as "pnINVOICENO", so
// findChild() can reach it.
TPnDbEdit* TfmTestInvoice::control(QWidget* parent, TDataSource* src, const QString& field, int top) {
    auto* c = new TPnDbEdit(parent);
    c->setObjectName("pn" + field);
    c->SetDataSource(src);
    c->SetDataField(field);
    c->setGeometry(10, top, 160, 40);
    return c;
}

TfmTestUser::TfmTestUser(TdmMain& dm) : TfmChild(dm) {
    setObjectName("fmUser");
    setWindowTitle("Users");
    SetChildMode(5);
    FTableName = "SYS_USER";
    FNameField = "NAME";
    FFilterField = "";
    InitControls();
}

bool ShownInItsWindow(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) {
        top->show();
        if (!QTest::qWaitForWindowExposed(top)) return false;
    }
    // Lets pending events run first, since they may still change what is shown. isVisible() is
    // also false when a parent of w is hidden.
    QCoreApplication::processEvents();
    return w->isVisible();
}
