// The program survives its errors and keeps every edit: database errors at start-up, login, in the
// main window and while moving between rows become messages; every way out of a window with a
// pending edit asks first; a saved row stays current; the customer's tax switch and the stored
// second-tax switch reach the invoice window.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/DbError.h"
#include "core/ui/uDefault.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "records/uTreeView.h"
#include "sales/uArTranCalc.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSupplier.h"
#include "sales/ui/uSalesDocWindows.h"
#include "sales/ui/uSalesWindows.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Reads the name from the table itself, past the windows' datasets, so a test can tell a posted
// edit from one that is still only on screen.
QString name(const TestDb& t, int id) { return t.scalar("SELECT NAME FROM AR_ACCT WHERE ID=?", {id}).toString(); }

// googletest builds a new fixture for each test, so each starts with its own TestDb and an empty
// ScriptedPrompt. The prompt stands in for the message boxes: it hands out scripted answers and
// records what would be shown. Records pile up, so tests call p.clear() right before the step
// whose messages they count.
class NothingLost : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is one instance for the whole process and outlives the fixture's database.
        // It is emptied before and after a test so that entries from one database do not reach the
        // next.
        TLookupRegistry::Instance().Clear();
        t.exec("UPDATE SYS_USER SET SHOWTIP=0");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_TAX_ID, SYS_TAX_ID_1) "
               "VALUES (3, 205, 'C3', 'Globex', 1, 2)");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_TAX_ID, SYS_TAX_ID_1) "
               "VALUES (4, 205, 'C4', 'Initech', 1, 2)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
};

// A main window with the customer and supplier windows, the customer window up and its first row
// (Globex) edited but not saved.
struct EditedCustomer {
    TfmMain fm;
    TSalesMasterWindows w;
    // Order matters: choosing the folder fills Child_CDS, so it comes before Locate, and Locate
    // before typing, or the text would land in another row. Typing through the control is what
    // puts the dataset into Edit; nothing is posted yet. The checks are EXPECT because ASSERT
    // expands to a return statement that a constructor does not accept, so a failure here does not
    // stop the test.
    explicit EditedCustomer(TdmMain& dm) : fm(dm) {
        fm.resize(1200, 800);
        fm.show();
        w = CreateSalesMasterWindows(fm, dm);
        fm.CustRelation_Cust->trigger();
        SelectTreeNodeById(w.fmCust->TreeView1, 205);
        EXPECT_TRUE(w.fmCust->Child_CDS.Locate("ID", 3));
        type(w.fmCust->pnName, "Globex Changed");
        EXPECT_EQ(w.fmCust->Child_CDS.State(), TDataSetState::Edit);
    }
};

}  // namespace

// --- Errors become messages ---------------------------------------------------------------------

TEST_F(NothingLost, LoginOnADatabaseWithoutTheTablesShowsTheErrorAndRefuses) {
    TestFolder folder;
    // Main points at the patch database on purpose. Connecting still works, as the ASSERT below
    // demands, and only the query on SYS_USER fails, which moves the error out of ConnectMain and
    // into the login code.
    folder.writeOm("[DB]\nMain=.\\patch.fdb\nPatch=.\\patch.fdb\n");
    TdmMain dm;
    QString err;
    ASSERT_TRUE(dm.ConnectMain(err)) << err.toStdString();
    p.clear();
    TfmLogin dlg(dm);
    EXPECT_FALSE(dlg.UsersLoaded);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_TRUE(p.records[0].text.contains("SYS_USER")) << p.records[0].text.toStdString();
    // Nothing in this test closes a dialog, so if LoginOk ran one modally the call would not
    // return.
    EXPECT_FALSE(LoginOk(dm)) << "no dialog waits for a login that cannot succeed";
}

TEST_F(NothingLost, LoginOnAReadOnlyDatabaseShowsTheErrorAndStaysInTheDialog) {
    TestFolder folder;
    // gfix needs the database to itself.
    QProcess gfix;
    // Read-only mode is stored in the database file, so it still holds when dm connects
    // afterwards. waitForFinished returns false both when gfix cannot be started and when it needs
    // more than 30 seconds; either case stops the test here.
    gfix.start("gfix", {"-user", "SYSDBA", "-mode", "read_only", folder.file("main.fdb")});
    ASSERT_TRUE(gfix.waitForFinished(30000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    TdmMain dm;
    QString err;
    ASSERT_TRUE(dm.ConnectMain(err)) << err.toStdString();
    // Loading the users only reads, which a read-only database allows, so UsersLoaded is true. The
    // error comes later, when the click on btnLogin makes the login write.
    TfmLogin dlg(dm);
    ASSERT_TRUE(dlg.UsersLoaded);
    dlg.show();
    p.clear();
    dlg.cbLogin->setCurrentText("ADMIN");
    dlg.edLogin->clear();
    QTest::mouseClick(dlg.btnLogin, Qt::LeftButton);
    ASSERT_FALSE(p.records.empty());
    EXPECT_EQ(p.records.back().kind, "error");
    EXPECT_TRUE(p.records.back().text.contains("read-only", Qt::CaseInsensitive)) << p.records.back().text.toStdString();
    EXPECT_FALSE(dlg.Successful);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(NothingLost, PatchDatabaseWithoutBatchTablesIsReportedAndTheFrameIsUsable) {
    TestFolder folder;
    // The reverse of the first login test: Patch points at the main database, where the batch
    // tables are missing. ConnectAll still succeeds, and the gap shows only once LoginFinalize
    // runs.
    folder.writeOm("[DB]\nMain=.\\main.fdb\nPatch=.\\main.fdb\n");
    TdmMain dm;
    QString err;
    ASSERT_TRUE(dm.ConnectAll(err)) << err.toStdString();
    ExecSql(dm.SQLConn_Main(), "UPDATE SYS_USER SET SHOWTIP=0");
    // LoginFinalize is called without a login dialog, so the user is set by hand. The greeting
    // checked at the end is built from this name.
    dm.Curr_User_ID = 0;
    dm.Curr_User_Name = "Administrator";
    TfmMain fm(dm);
    fm.show();
    p.clear();
    fm.LoginFinalize();
    ASSERT_EQ(p.records.size(), 1u) << p.texts().join('|').toStdString();
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_TRUE(p.records[0].text.contains("BATCH")) << p.records[0].text.toStdString();
    EXPECT_EQ(fm.fmDefault->lbTitle->text(), "Welcome, Administrator") << "the steps after the patch check ran";
}

TEST_F(NothingLost, ClickingAnotherRowWhileTheEditedOneIsRefusedKeepsItCurrentAndEditing) {
    SetMultiTax(*t.dm, 1);
    TfmCust f(*t.dm);
    f.resize(1200, 800);
    f.show();
    f.FirstBringUp();
    SelectTreeNodeById(f.TreeView1, 205);
    ASSERT_TRUE(f.Child_CDS.Locate("ID", 3));
    const int row = f.Child_CDS.RecNo();
    f.Child_CDS.Edit();
    f.Child_CDS.SetValue("SYS_TAX_ID_1", 1);  // the same category twice
    p.clear();
    // RecNo counts from 1, grid rows from 0. If Globex is record 1 it sits in grid row 0 and the
    // move goes to row 1; if it is record 2, in grid row 1, the move goes to row 0. Either way the
    // target is a different row.
    const int other = row == 1 ? 1 : 0;
    // Leaving the row makes the dataset post the edit first, and the duplicate tax category stops
    // that post. Dataset and grid must then agree on the old row; if the grid alone moved, the
    // user would see one customer marked while editing another.
    f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(other, 0));
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_EQ(p.records[0].text, "Tax category selected is identical with the other category.");
    EXPECT_EQ(f.Child_CDS.RecNo(), row);
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Edit);
    EXPECT_EQ(f.DBGrid1->currentIndex().row(), row - 1) << "the grid stays on the refused row";
    EXPECT_EQ(t.scalar("SELECT SYS_TAX_ID_1 FROM AR_ACCT WHERE ID=3").toInt(), 2);
}

TEST_F(NothingLost, AnErrorThatEscapesEveryHandlerIsShownAndTheLoopGoesOn) {
    struct Thrower : QObject {
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw DbError("engine said no");
            return QObject::event(e);
        }
    } thrower;
    p.clear();
    QEvent e(QEvent::User);
    // sendEvent delivers at once through the application's notify, so no window code stands
    // between the throw and this line. The error has to be caught and shown on that path.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &e));
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].text, "engine said no");
    // Aborts stay silent everywhere.
    p.clear();
    // GuardCall returns false for an abort but shows nothing, so a caller learns of the stop from
    // the result alone.
    EXPECT_FALSE(GuardCall([] { Abort(); }));
    EXPECT_TRUE(p.records.empty());
}

// --- Every way out asks --------------------------------------------------------------------------

TEST_F(NothingLost, EveryWayOutOfAWindowWithAPendingEditAsks) {
    using A = Prompt::Answer;
    struct Way {
        const char* name;
        std::function<void(EditedCustomer&)> leave;
    };
    // Seven ways times three answers make 21 runs of the loop below. The checks depend on the
    // answer and not on the way, so a new exit needs only a new row here.
    const Way ways[] = {
        {"Close button", [](EditedCustomer& e) { e.w.fmCust->ToolButton3->click(); }},
        {"Close All", [](EditedCustomer& e) { e.w.fmCust->ToolButton2->click(); }},
        {"window X", [](EditedCustomer& e) {
             for (QMdiSubWindow* s : e.fm.MdiArea->subWindowList())
                 if (s->widget() == e.w.fmCust) s->close();
         }},
        {"Systems > Exit", [](EditedCustomer& e) { e.fm.System_Exit->trigger(); }},
        {"main window X", [](EditedCustomer& e) { e.fm.close(); }},
        {"Change User", [](EditedCustomer& e) { e.fm.System_Login->trigger(); }},
        {"another record brought up", [](EditedCustomer& e) {
             // This way is called straight from the test and not from a Qt event, so if a Cancel
             // stops the call with an exception, GuardCall has to take it or the test would end
             // there.
             GuardCall([&] { e.w.fmCust->OpenMasterWhere("ID=4"); });
         }},
    };
    for (const Way& way : ways) {
        for (A answer : {A::Cancel, A::No, A::Yes}) {
            SCOPED_TRACE(std::string(way.name) + (answer == A::Cancel ? " / Cancel" : answer == A::No ? " / No" : " / Yes"));
            // The Yes round stores the changed name, so it is put back before each run. The
            // windows are rebuilt as well, because several of the ways close them.
            t.exec("UPDATE AR_ACCT SET NAME='Globex' WHERE ID=3");
            EditedCustomer e(*t.dm);
            p.clear();
            // One answer for one question: the size check below fails if a way asks twice, say
            // once for the child window and once for the main window.
            p.cancelAnswers = {answer};
            // Change User opens the login dialog after the question: leave it at once.
            QTimer::singleShot(0, [] {
                // The timer is queued before leave() because the login dialog blocks in its own
                // event loop, where only something already waiting can close it. On the other ways
                // the cast gives null and nothing happens.
                if (auto* d = qobject_cast<TfmLogin*>(QApplication::activeModalWidget())) d->reject();
            });
            way.leave(e);
            QApplication::processEvents();
            ASSERT_EQ(p.records.size(), 1u) << p.texts().join('|').toStdString();
            EXPECT_EQ(p.records[0].kind, "confirmCancel");
            EXPECT_EQ(p.records[0].text, TChildCore::PendingChangesText);
            // c is read after the window was left, even after Exit, so these checks rely on a
            // closed window being kept and not deleted.
            TfmCust* c = e.w.fmCust;
            // Cancel must leave the edit, the typed text and the stored name as they were. No and
            // Yes both end the edit and differ only in what the table holds afterwards.
            switch (answer) {
            case A::Cancel:
                EXPECT_EQ(c->Child_CDS.State(), TDataSetState::Edit);
                EXPECT_EQ(c->Child_CDS.Value("NAME").toString(), "Globex Changed");
                EXPECT_EQ(e.fm.ActiveChildForm(), c) << "the window stays";
                EXPECT_EQ(name(t, 3), "Globex");
                break;
            case A::No:
                EXPECT_FALSE(c->HasPendingEdits());
                EXPECT_EQ(name(t, 3), "Globex");
                break;
            case A::Yes:
                EXPECT_FALSE(c->HasPendingEdits());
                EXPECT_EQ(name(t, 3), "Globex Changed");
                break;
            }
        }
    }
}

TEST_F(NothingLost, ExitAsksOnceForEveryWindowWithChanges) {
    t.exec("INSERT INTO AP_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (7, 310, 'S7', 'Acme')");
    EditedCustomer e(*t.dm);
    e.fm.CustRelation_Supplier->trigger();
    TfmChild* s = e.w.fmSupplier;
    SelectTreeNodeById(s->TreeView1, 310);
    ASSERT_TRUE(s->Child_CDS.Locate("ID", 7));
    s->Child_CDS.Edit();
    s->Child_CDS.SetValue("NAME", "Acme Changed");
    e.fm.BringUpChildForm(e.w.fmProd);  // a window without changes is not asked about
    p.clear();
    // The answers differ so that the order counts too: the customer's question takes Yes, the
    // supplier's No. Asked the other way round, Globex would keep its name and Acme would change,
    // and both table checks would fail.
    p.cancelAnswers = {Prompt::Answer::Yes, Prompt::Answer::No};
    e.fm.System_Exit->trigger();
    EXPECT_EQ(p.texts(), QStringList({TChildCore::PendingChangesText, TChildCore::PendingChangesText}));
    EXPECT_EQ(name(t, 3), "Globex Changed");
    EXPECT_EQ(t.scalar("SELECT NAME FROM AP_ACCT WHERE ID=7").toString(), "Acme");
    EXPECT_FALSE(e.fm.isVisible()) << "both answered: the program ends";
}

// --- The saved row stays current ----------------------------------------------------------------

TEST_F(NothingLost, AReceiptSavedOutsideTheListsConditionStaysCurrentAndGetsTheNextLine) {
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (50, 220, 'INV50', 1, 3, 0, 100)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (51, 220, 'INV51', 1, 3, 0, 80)");
    t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (4, 230, 'Home Account', 0)");
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, CB_TRANTYPE_FACTOR, AR_ACCT_ID, "
           "CB_ACCT_ID, SYS_CURRENCY_ID, XRATE, TRANAMT, TRANDESC) VALUES (60, 240, 'R60', 1, 1, 3, 4, 0, 1, 100, 'First')");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'INV50', 100)");
    // The rows are inserted past the windows, so the paid amount of INV50 is set by hand to match
    // R60's line of 100. A recompute must arrive at the same figure.
    t.exec("UPDATE AR_TRAN SET AMTPAID=100 WHERE ID=50");
    TfmMain fm(*t.dm);
    fm.resize(1200, 800);
    fm.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fm, *t.dm);
    fm.Sales_CBTran->trigger();
    TfmCBTran* f = w.fmCBTran;
    // As the jump from an invoice leaves it: the list holds the one receipt.
    f->OpenMasterWhere("ID=60");
    // The list's condition is now ID=60, which a new receipt cannot meet. Reading the list again
    // by that condition alone after the save would drop the new row and make R60 current, and the
    // next line would go to the wrong receipt.
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);

    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    pick(f->edArAcct, "Globex");
    pick(f->PnFkeyCBAcct, "Home");
    type(f->pnTranDesc, "Second");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    const qint64 id = f->Child_CDS.Value("ID").toLongLong();
    EXPECT_NE(id, 60);
    EXPECT_EQ(f->Child_CDS.Value("TRANDESC").toString(), "Second") << "the saved row stays current";
    EXPECT_EQ(f->Child_CDS.RecordCount(), 2);

    f->pg->setCurrentWidget(f->pgTsItems);
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    pick(f->edArInvNo, "INV51");
    type(f->pnAmount, "80");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=?", {id}).toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=60").toInt(), 1);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT TRANAMT FROM CB_TRAN WHERE ID=60").toDouble(), 100) << "the other receipt untouched";
    EXPECT_DOUBLE_EQ(t.scalar("SELECT TRANAMT FROM CB_TRAN WHERE ID=?", {id}).toDouble(), 80);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50").toDouble(), 100) << "not paid twice";
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=51").toDouble(), 80);
    EXPECT_EQ(f->Child_CDS.Value("ID").toLongLong(), id);
}

// --- Taxes reach the invoice ---------------------------------------------------------------------

TEST_F(NothingLost, ATaxInclusiveCustomerPickedOnANewInvoiceGetsNoTaxOnTop) {
    // VAT 20 % with prices that include it.
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_TAX_ID, SYS_CURRENCY_ID) "
           "VALUES (5, 205, 'C5', 'Vatco', 4, 0)");
    t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE0, SYS_CURRENCY_ID, TAXABLE) "
           "VALUES (8, 200, 'W1', 'Widget', 120, 0, 1)");
    TfmArTran f(*t.dm);
    f.resize(1200, 800);
    f.show();
    f.FirstBringUp();
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    pick(f.PnFkeyCust, "Vatco");
    EXPECT_EQ(f.Child_CDS.Value("TAXINCLUSIVE").toInt(), 1);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    f.pg->setCurrentWidget(f.pgTsItems);
    QTest::mouseClick(f.SubBtnNew, Qt::LeftButton);
    pick(f.pnFkeyItemNo, "W1");
    type(f.pnQty, "1");
    QTest::mouseClick(f.SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    const qint64 id = f.Child_CDS.Value("ID").toLongLong();
    EXPECT_EQ(t.scalar("SELECT TAXINCLUSIVE FROM AR_TRAN WHERE ID=?", {id}).toInt(), 1);
    // The price of 120 already holds the tax: 120 x 20 / 120 = 20, and the total stays 120. With
    // the switch lost, 24 would be added on top, giving 144.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {id}).toDouble(), 120);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTTAX FROM AR_TRAN WHERE ID=?", {id}).toDouble(), 20);

    // A customer whose tax is added on top switches it back off.
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    pick(f.PnFkeyCust, "Globex");
    EXPECT_EQ(f.Child_CDS.Value("TAXINCLUSIVE").toInt(), 0);
    QTest::mouseClick(f.btnCancel, Qt::LeftButton);
}

TEST_F(NothingLost, TheStoredSecondTaxSwitchIsAppliedAtLogin) {
    SetMultiTax(*t.dm, 1);
    // A new session: the windows are built before the login reads the settings.
    t.dm->Curr_MultiTax = false;
    // The stored switch is still on; only the data module's copy was cleared. The windows built
    // below therefore start without the second tax, and LoginFinalize has to pass the setting on
    // to windows that already exist.
    TfmMain fm(*t.dm);
    fm.resize(1200, 800);
    fm.show();
    const TSalesDocWindows docs = CreateSalesDocWindows(fm, *t.dm);
    const TSalesMasterWindows masters = CreateSalesMasterWindows(fm, *t.dm);
    fm.Ar_Tran->trigger();
    EXPECT_TRUE(docs.fmArTran->PnFkeyTax1->isHidden());
    fm.LoginFinalize();
    EXPECT_TRUE(t.dm->Curr_MultiTax);
    EXPECT_FALSE(docs.fmArTran->PnFkeyTax1->isHidden());
    EXPECT_TRUE(docs.fmArTran->spEnableTax1->isHidden());
    // isHidden looks at the widget's own state, while isVisible is also false as long as a parent
    // is not shown. The customer window is not brought up in this test, so isVisible could not
    // tell whether its field was switched on.
    EXPECT_FALSE(masters.fmCust->PnFkeyTax1->isHidden());
    EXPECT_TRUE(masters.fmCust->spEnableTax1->isHidden());
}
