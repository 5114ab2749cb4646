/*
 * Runs the main window against a test database and checks what the user sees of it, from the
 * bottom bar and the menus to the worksheet password and the stopping of workers at exit. Each
 * test builds its own MainFixture, which registers three plain widgets as child forms and logs
 * their first bring-up. Actions are triggered directly, and hooks replaced by lambdas record what
 * the window would open. Prompts take their answers from a queue, and modal dialogs are handled by
 * a zero timer; both must be set up before the call that blocks.
 */
#include "core/DbError.h"
#include "core/PasswordHash.h"
#include "core/uSettings.h"
#include "core/uWorkers.h"
#include "core/ui/uDefault.h"
#include "core/ui/uLogin.h"
#include "core/uHelp.h"
#include "core/ui/uMain.h"
#include "core/ui/uTip.h"
#include "data/uClientDataSet.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include "core/ui/uApplication.h"
#include <QDialog>
#include <QLabel>
#include <QSqlQuery>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// fm is declared after the database and so destroyed before it. The three widgets carry no
// behaviour of their own: what the tests observe comes from the main window alone.
struct MainFixture {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fm{*t.dm};
    QWidget* cust = new QWidget;
    QWidget* supp = new QWidget;
    QWidget* prod = new QWidget;
    QStringList loaded;
    MainFixture() {
        t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
        // Ties the widget to a menu action. The action then brings the widget up and gives its
        // bottom button the caption, as with "Customers" below.
        fm.RegisterChildForm(cust, fm.CustRelation_Cust);
        fm.RegisterChildForm(supp, fm.CustRelation_Supplier);
        fm.RegisterChildForm(prod, fm.Prod_Product);
        // Called on a form's first bring-up; the log shows both the order and that a form is not
        // loaded twice.
        fm.FirstBringUpHook = [this](QWidget* f) {
            loaded << (f == cust ? "cust" : f == supp ? "supp" : "prod");
            return true;
        };
        fm.show();
    }
    // Marks a pressed button with "*", so one comparison covers which buttons exist, their order
    // and which one is down.
    QStringList buttonTexts() const {
        QStringList out;
        for (QToolButton* b : fm.BottomButtons()) out << b->text() + (b->isChecked() ? "*" : "");
        return out;
    }
};
}  // namespace

TEST(MainWindow, BottomBarRules) {
    MainFixture f;
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());
    EXPECT_EQ(f.fm.GetNextToolbarButtonIdx(), -1);
    f.fm.CustRelation_Cust->trigger();
    f.fm.CustRelation_Cust->trigger();  // the same window twice: one button
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers*"}));
    // Brought up by the form itself and not by its action, yet the button gets the action's
    // caption all the same.
    f.fm.BringUpChildForm(f.supp);
    f.fm.Prod_Product->trigger();
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers", "Suppliers", "Products*"}));
    EXPECT_EQ(f.fm.ActiveChildForm(), f.prod);
    EXPECT_EQ(f.loaded, QStringList({"cust", "supp", "prod"}));  // trees load once, on first bring-up

    // Clicking a button brings its window up again.
    f.fm.BottomButtons()[0]->click();
    EXPECT_EQ(f.fm.ActiveChildForm(), f.cust);
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers*", "Suppliers", "Products"}));

    // A click on the button that is already down leaves it down.
    f.fm.BottomButtons()[0]->click();
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers*", "Suppliers", "Products"}));
    // A window brought to the front another way (the window list, a jump) takes the pressed button along.
    f.fm.MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f.prod->parentWidget()));
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers", "Suppliers", "Products*"}));
    f.fm.BottomButtons()[0]->click();

    // Closing the middle window brings up the first button's window, not the neighbour.
    f.fm.BringUpChildForm(f.supp);
    // At this moment the bar reads Customers, Suppliers*, Products, and closing the pressed one
    // has to press Customers.
    f.fm.CloseChildForm(f.supp);
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers*", "Products"}));
    EXPECT_EQ(f.fm.ActiveChildForm(), f.cust);
    // -1 tells that the form has no button any more; the form itself stays registered.
    EXPECT_EQ(f.fm.GetToolbarButtonIndexByChildForm(f.supp), -1);

    // The welcome page leaves every button up.
    f.fm.ShowDefaultChild();
    EXPECT_EQ(f.buttonTexts(), QStringList({"Customers", "Products"}));
    EXPECT_EQ(f.fm.ActiveChildForm(), f.fm.fmDefault);

    // Closing the last remaining window shows the welcome page.
    f.fm.CloseChildForm(f.cust);
    f.fm.CloseChildForm(f.prod);
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());
    EXPECT_EQ(f.fm.ActiveChildForm(), f.fm.fmDefault);
    EXPECT_EQ(f.loaded.size(), 3);  // bring-up after close does not load again
    f.fm.BringUpChildForm(f.cust);
    // Closing does not forget that a form was loaded, so bringing cust up again adds no fourth
    // entry.
    EXPECT_EQ(f.loaded.size(), 3);
}

TEST(MainWindow, CloseAllAndWindowsNotYetAvailable) {
    MainFixture f;
    f.fm.CloseAll();  // nothing open: just the welcome page
    EXPECT_EQ(f.fm.ActiveChildForm(), f.fm.fmDefault);
    f.fm.BringUpChildForm(f.cust);
    f.fm.BringUpChildForm(f.prod);
    f.fm.CloseAll();
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());
    EXPECT_EQ(f.fm.ActiveChildForm(), f.fm.fmDefault);
    // A window that does not exist yet says so instead of failing.
    f.fm.Ar_Tran->trigger();
    // The fixture registers no window for this action, so the click ends in a message naming the
    // action's caption, and no button is added.
    ASSERT_FALSE(f.p.records.empty());
    EXPECT_EQ(f.p.last(), QStringLiteral("\"Invoices\" is not available yet."));
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());
}

TEST(MainWindow, MenusAndCaptions) {
    MainFixture f;
    QStringList titles;
    for (QMenu* m : f.fm.MainMenus()) titles << m->title();
    EXPECT_EQ(titles, QStringList({"Systems", "Relations", "Products", "Sales", "Reports", "Help"}));
    QStringList systems;
    // Separators are written as "-", so the grouping of the entries is checked along with their
    // order.
    for (QAction* a : f.fm.MainMenus()[0]->actions()) systems << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(systems, QStringList({"Options", "-", "Dictionary", "User Management", "-", "Todo List", "Change User",
                                    "Change Password", "Exit", ""}));
    EXPECT_EQ(f.fm.System_Timer->text(), QStringLiteral("定时器"));
    EXPECT_EQ(f.fm.Wizard_MailSend->text(), QStringLiteral("Send \"Outbox\" Folder Mails"));
}

TEST(MainWindow, LoginFinalizeReadsSettingsAndWelcomes) {
    MainFixture f;
    // LoginFinalize reads the SYS row, so the change has to be in the table before the call.
    f.t.exec("UPDATE SYS SET PROGNAME='Books Pro', MULTITAX=1 WHERE ID=1");
    // Set by hand because no login dialog runs in this test; the welcome title takes the name from
    // the data module.
    f.t.dm->Curr_User_Name = QStringLiteral("Ann");
    f.fm.LoginFinalize();
    EXPECT_EQ(f.fm.windowTitle(), QStringLiteral("Books Pro"));
    EXPECT_TRUE(f.t.dm->Curr_MultiTax);
    EXPECT_EQ(f.fm.fmDefault->lbTitle->text(), QStringLiteral("Welcome, Ann"));
    EXPECT_TRUE(f.p.records.empty());  // SHOWTIP 0: no tip window
}

TEST(MainWindow, PatchCheckOnlyForNewerBatches) {
    MainFixture f;
    int shown = 0;
    f.fm.PatchWindowHook = [&](TfmMain&, bool) { ++shown; };
    f.t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    ClearShippedBatches(f.t);  // the test's own batches only
    // The batches lie behind a connection of their own, while the version they are compared with
    // is in the SYS table of the main database.
    QSqlDatabase patch = f.t.dm->SQLConn_DbPatch();
    ExecSql(patch, "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (1, '2025-06-01', 'old')");
    ExecSql(patch, "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (2, '2026-01-01', 'same')");
    ExecSql(patch, "INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (1, 'SELECT 1 FROM RDB$DATABASE')");
    ExecSql(patch, "INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (2, 'SELECT 2 FROM RDB$DATABASE')");
    // One batch is older than 2026-01-01 and the other equals it. Neither is newer, so no window
    // opens; the batch of 2026-02-01 added below is the first to pass.
    EXPECT_FALSE(f.fm.dbPatch(false));
    EXPECT_EQ(shown, 0);
    ExecSql(patch, "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (3, '2026-02-01', 'new')");
    ExecSql(patch, "INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (3, 'SELECT 3 FROM RDB$DATABASE')");
    EXPECT_TRUE(f.fm.dbPatch(false));
    EXPECT_EQ(shown, 1);
    // Without a version there is nothing to compare with, so even the newer batch is not offered.
    f.t.exec("UPDATE SYS SET VERSION=NULL WHERE ID=1");
    EXPECT_FALSE(f.fm.dbPatch(false));
}

namespace {
// Opens the tip window, lets `act` close it, and returns (SHOWTIP, SYS_TIP_ID) afterwards.
std::pair<int, qint64> runTip(MainFixture& f, const std::function<void(TfmTip*)>& act) {
    // Queued before ShowTipOfDay, which blocks until the window closes. Capturing by reference
    // works because the timer fires during that call, while this function's locals still exist.
    QTimer::singleShot(0, [&] {
        auto* tip = qobject_cast<TfmTip*>(QApplication::activeModalWidget());
        ASSERT_NE(tip, nullptr);
        act(tip);
    });
    // The fixture stored SHOWTIP 0 and the window still opens, so true shows it regardless of the
    // user's setting.
    f.fm.ShowTipOfDay(true);
    return {f.t.scalar("SELECT SHOWTIP FROM SYS_USER WHERE ID=0").toInt(),
            f.t.scalar("SELECT SYS_TIP_ID FROM SYS_USER WHERE ID=0").toLongLong()};
}
}  // namespace

TEST(MainWindow, TipWindowWritesBackHoweverItCloses) {
    MainFixture f;
    QList<qint64> ids;
    {
        // The query sits in a block of its own so that it is gone before the tip window reads and
        // writes the database.
        QSqlQuery q = ExecSql(f.t.db(), "SELECT ID FROM SYS_TIP ORDER BY ID");
        while (q.next()) ids << q.value(0).toLongLong();
    }
    ASSERT_GE(ids.size(), 2);
    // Close button after one "Next": the second tip is stored, SHOWTIP set back to 1.
    auto r = runTip(f, [](TfmTip* t) {
        t->btnNext->click();
        t->btnClose->click();
    });
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, ids[1]);
    // Escape after unchecking: the same tip shows first, SHOWTIP 0 stored.
    r = runTip(f, [&](TfmTip* t) {
        EXPECT_EQ(t->lbSubject->text(), t->tips().CurrentTip()->Subject);
        // The window starts from the stored tip, the one the first run ended on.
        EXPECT_EQ(t->tips().CurrentTip()->ID, ids[1]);
        t->cbShowTip->setChecked(false);
        QTest::keyClick(t, Qt::Key_Escape);
    });
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, ids[1]);
    // The window's own close; "Next" past the last tip wraps to the first.
    r = runTip(f, [&](TfmTip* t) {
        // Starts at the second tip, so one click less than there are tips ends on the first. With
        // three tips, two clicks go from index 1 to 2 and then wrap to 0.
        for (int i = 0; i < ids.size() - 1; ++i) t->btnNext->click();
        t->close();
    });
    // The stored value was 0 and nobody touched the check box, so it comes up ticked each time and
    // closing writes 1 again.
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, ids[0]);
}

TEST(MainWindow, ChangeUserClosesWindowsTheNewUserMayNotUse) {
    MainFixture f;
    f.t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED, SHOWTIP) VALUES (9, 'CLERK', 'Clerk', ?, 2, 0)",
             {HashPassword("pw")});
    // Stands for the rights of user 9: hiding the action is how a command is withheld, and
    // ChangeUser then closes the window belonging to it.
    f.fm.UserAccessHook = [](TfmMain& m, int userId) {
        if (userId == 9) m.CustRelation_Cust->setVisible(false);
    };
    f.fm.BringUpChildForm(f.cust);
    f.fm.BringUpChildForm(f.prod);
    // ChangeUser blocks in the login dialog, so the timer that fills it in must be started first.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->cbLogin->setCurrentText("CLERK");
        dlg->edLogin->setText("pw");
        dlg->btnLogin->click();
    });
    EXPECT_TRUE(f.fm.ChangeUser());
    EXPECT_EQ(f.t.dm->Curr_User_ID, 9);
    // Customers was closed because its action is hidden for the new user; Products stays open and
    // pressed.
    EXPECT_EQ(f.buttonTexts(), QStringList({"Products*"}));
    EXPECT_EQ(f.fm.fmDefault->lbTitle->text(), QStringLiteral("Welcome, Clerk"));
    EXPECT_FALSE(f.fm.System_SqlWorksheet->isVisible());  // the worksheet door is the administrator's
}

TEST(MainWindow, WorksheetDoorNeedsTheAdministratorAndThePassword) {
    MainFixture f;
    int opened = 0;
    f.fm.SqlWorksheetHook = [&](TfmMain&) { ++opened; };
    f.t.dm->Curr_User_ID = 0;
    f.p.inputAnswers = {QString("wrong")};
    f.fm.OpenSqlWorksheetDoor();
    EXPECT_EQ(opened, 0);
    ASSERT_GE(f.p.records.size(), 2u);
    // The last record is the refusal, so the one before it is the question. The check on the size
    // above makes the index -2 valid.
    EXPECT_EQ(f.p.records.end()[-2].text, QStringLiteral("Password|Password"));
    EXPECT_EQ(f.p.texts().back(), WrongWorksheetPasswordText);
    f.p.inputAnswers = {QString("invoice-sql")};
    f.fm.OpenSqlWorksheetDoor();
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(SetWorksheetPassword("n3w"));  // a changed password is kept as a hash in the settings file
    QFile ini(SettingsFilePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(ini.readAll()).contains("n3w"));
    // The earlier password must stop working once a new one is set, so opened stays at 1.
    f.p.inputAnswers = {QString("invoice-sql")};
    f.fm.OpenSqlWorksheetDoor();
    EXPECT_EQ(opened, 1);
    f.p.inputAnswers = {QString("n3w")};
    f.fm.OpenSqlWorksheetDoor();
    EXPECT_EQ(opened, 2);
    f.t.dm->Curr_User_ID = 9;
    // Cleared so that an empty record afterwards proves that user 9 was not even asked for the
    // password.
    f.p.clear();
    f.fm.OpenSqlWorksheetDoor();
    EXPECT_TRUE(f.p.records.empty());  // not even asked
}

TEST(MainWindow, HelpEntriesOpenInSortOrderAndOnlyWebAddressesOrTheGuide) {
    MainFixture f;
    QStringList opened;
    f.fm.OpenUrlHook = [&](const QString& u) { opened << u; };
    // Inserted first and with the lower ID but with sort order 2, so "First" heading the menu can
    // only come from SORTORDER.
    f.t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (901, 'ZZ', 'Second', 'mail.html', 2)");
    f.t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (902, 'ZZ', 'First', 'customers.html#add', 1)");
    QMenu* m = f.fm.CreateHelpMenu("ZZ", &f.fm);
    ASSERT_EQ(m->actions().size(), 2);
    EXPECT_EQ(m->actions()[0]->text(), QStringLiteral("First"));
    m->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1);
    // A page name from the table becomes a file address within the guide, and the anchor after "#"
    // is kept.
    EXPECT_EQ(opened[0], HelpPageAddress(QString(), "customers.html#add"));
    EXPECT_TRUE(opened[0].startsWith("file://"));
    // Refused when passed in directly, although the guide's own page went out as a file address
    // through the menu above.
    EXPECT_FALSE(f.fm.OpenWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(f.fm.OpenWebAddress("/bin/sh"));
    EXPECT_EQ(opened.size(), 1);
    // No browser to start (none offscreen): the user is told in a box.
    f.fm.OpenUrlHook = nullptr;
    f.p.clear();
    // With the hook removed the window tries to start a real browser; it must return false and
    // also tell the user.
    EXPECT_FALSE(f.fm.OpenWebAddress("https://example.com/help/"));
    ASSERT_EQ(f.p.records.size(), 1u);
    EXPECT_TRUE(f.p.records[0].text.startsWith("No web browser could be started to open https://example.com/help/"));
}

TEST(MainWindow, TheTimersAreOfferedBesideTheMails) {
    MainFixture f;
    const QList<QAction*> relations = f.fm.MainMenus()[1]->actions();
    // indexOf gives -1 for an absent action, and the right side is at least 0, so a missing timer
    // entry fails here too.
    EXPECT_EQ(relations.indexOf(f.fm.System_Timer), relations.indexOf(f.fm.CustRelation_MyMail) + 1);
    const QList<QAction*> bar = f.fm.ToolBar1->actions();
    EXPECT_EQ(bar.indexOf(f.fm.System_Timer), bar.indexOf(f.fm.CustRelation_MyMail) + 1);
    // A right of its own under its heading, like every other command there.
    bool listed = false;
    // listed is touched only when the entry is found, so an entry under no heading leaves it
    // false, and one under a different heading sets it to false.
    for (const TAccessHeading& h : f.fm.AccessHeadings())
        if (h.Entries.contains(f.fm.System_Timer->text())) listed = h.Caption == f.fm.MainMenus()[1]->title();
    EXPECT_TRUE(listed);
}

// The about box is wide enough for its whole title and shows no address line when none is set.
TEST(MainWindow, AboutShowsItsWholeTitleAndNoEmptyAddress) {
    MainFixture f;
    f.fm.LoginFinalize();
    // Proves that the checks in the timer ran; if no dialog came up, the lambda returns early and
    // the test would otherwise pass unnoticed.
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        looked = true;
        EXPECT_GE(dlg->width(), TitleFitWidth(dlg)) << "title cut";
        auto* url = dlg->findChild<QLabel*>("lbUrl");
        ASSERT_TRUE(url);
        EXPECT_FALSE(url->isVisible()) << "the shipped database has no address";
        // Ends the dialog's event loop so that ShowAbout returns.
        dlg->reject();
    });
    f.fm.ShowAbout();
    EXPECT_TRUE(looked);
}

TEST(MainWindow, QuickAddSetsTheCallersKeyOnlyForANewRecord) {
    MainFixture f;
    TClientDataSet ds;
    ds.AddField("AR_ACCT_ID", TFieldType::Integer);
    ds.CreateDataSet();
    ds.AppendRecord({QVariant()});
    // The key the hook hands back. 0 means that no record was made, although the hook returns true
    // both times, so the caller has to go by the key.
    qint64 answer = 0;
    QString seen;
    TSubscription quickAdd = TfmMain::QuickAddHooks().Subscribe(
        {}, [&](TdmMain&, const QString& table, const QString& label, int folder, const QString& no, QWidget*, qint64& key) {
            seen = QStringLiteral("%1|%2|%3|%4").arg(table, label).arg(folder).arg(no);
            key = answer;
            return true;
        });
    f.fm.QuickAddArAcct(ds);  // cancelled
    EXPECT_EQ(seen, QStringLiteral("AR_ACCT|Customer|205|NICKNAME"));
    // Still browsing: a cancelled quick add must not even put the caller's record into editing.
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_TRUE(ds.FieldByName("AR_ACCT_ID")->IsNull());
    answer = 1234;
    f.fm.QuickAddArAcct(ds);
    // The key is set but not posted, so the caller can still cancel the change.
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("AR_ACCT_ID")->AsInteger(), 1234);
}

TEST(MainWindow, RunningWorkersAreStoppedAtExit) {
    MainFixture f;
    // A worker that loops until asked to stop.
    auto* loop = QThread::create([] {
        while (!QThread::currentThread()->isInterruptionRequested()) QThread::msleep(5);
    });
    // Registered before it starts, so that closing the window knows about it from its first
    // moment.
    TWorkerRegistry::instance().add(loop);
    loop->start();
    EXPECT_EQ(TWorkerRegistry::instance().running(), 1);
    f.fm.close();
    // Checked right after close() with no wait in between, so close() must both ask the thread to
    // stop and wait until it has.
    EXPECT_FALSE(loop->isRunning());
    // The registry does not delete the thread, so the test does, and only now that it has ended:
    // destroying a running QThread aborts the program.
    delete loop;
}
