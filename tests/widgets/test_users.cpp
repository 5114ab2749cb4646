// Users and access rights through the real main window and user window, offscreen: what each
// level of rows withholds, rights checked where a command runs, the rights editor, the
// administrator's row and the stored password.
#include "core/DbError.h"
#include "core/PasswordHash.h"
#include "core/uDmMain.h"
#include "core/uUserAccess.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "core/ui/uUserAccess.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uUser.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestWindows.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Fixture for the tests below: a test database, scripted answers to prompts, and a main window
// with three record windows registered. Members are built in declaration order, so t must stay
// ahead of fm, user and inv, which are built from *t.dm. On destruction the order is reversed, and
// fm goes before the database it refers to.
struct Users {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fm{*t.dm};
    TfmUser* user = new TfmUser(*t.dm);
    TfmTestInvoice* inv = new TfmTestInvoice(*t.dm);
    QWidget* cust = new QWidget;
    Users() {
        // SHOWTIP is 0 for row 0 and for CLERK before either goes through changeUser; a user added
        // later, such as ANN, needs the same before logging in.
        t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
        // CLERK starts enabled: DISABLED holds 2 for an enabled user and 1 for a disabled one. The
        // password goes in as a hash, because login and VerifyPassword compare against a hash and
        // not the plain text.
        t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED, SHOWTIP) VALUES (9, 'CLERK', 'Clerk', ?, 2, 0)",
               {HashPassword("pw")});
        fm.RegisterWindow(user, IMainWindow::TRecordWindow::User);
        fm.RegisterWindow(inv, IMainWindow::TRecordWindow::ArTran);
        fm.RegisterWindow(cust, IMainWindow::TRecordWindow::Cust);
        fm.FirstBringUpHook = ChildFormFirstBringUp;
        fm.show();
    }
    // Stores the rows a user is denied, in place of his earlier ones. It must run while the
    // administrator is current: SaveUserAccess throws DbError when Curr_User_ID is 9.
    void withhold(int userId, const QList<TAccessRow>& rows) { SaveUserAccess(*t.dm, userId, rows); }
    // Switches user without the login dialog. Everything is enabled first and the new user's rows
    // are applied after that, so what was hidden for the previous user does not carry over. It
    // does not emit LoggedIn itself; tests that need the user window to react to a login emit that
    // signal by hand.
    void applyFor(int userId) {
        t.dm->Curr_User_ID = userId;
        fm.EnablingAllAccess();
        fm.SetUserAccess(userId);
    }
    // "Change User" with the login dialog answered.
    bool changeUser(const QString& code, const QString& pw) {
        // The timer is queued before ChangeUser because the login dialog is modal and blocks
        // there. The zero timeout fires inside the dialog's own event loop, when it is the active
        // modal widget. If another modal window or none is active, nothing is answered.
        QTimer::singleShot(0, [code, pw] {
            auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
            if (!dlg) return;
            dlg->cbLogin->setCurrentText(code);
            dlg->edLogin->setText(pw);
            dlg->btnLogin->click();
        });
        return fm.ChangeUser();
    }
    // QAction::isVisible is the action's own flag and does not follow its menu, so a withheld
    // heading shows up here just when its commands were hidden one by one as well. The SQL
    // worksheet entry is left out so that an empty list can mean "everything shown".
    QList<QAction*> hidden() const {
        QList<QAction*> out;
        for (QAction* a : fm.AllActions())
            if (!a->isVisible() && a != fm.System_SqlWorksheet) out << a;
        return out;
    }
    // Looks at each menu's own action, which is what the menu bar shows or hides. Titles come back
    // in menu order, so comparisons with several headings depend on that order.
    QStringList hiddenHeadings() const {
        QStringList out;
        for (QMenu* m : fm.MainMenus())
            if (!m->menuAction()->isVisible()) out << m->title();
        return out;
    }
    // Opens the user window through its menu command and moves to the row. A failed ASSERT in a
    // helper returns from the helper and not from the test, so the test would go on with whatever
    // row is current.
    void selectUser(int id) {
        fm.System_User->trigger();
        ASSERT_TRUE(user->Child_CDS.Locate("ID", id));
    }
};
}  // namespace

// Runs each case as a round trip: store rows for user 9, apply them, compare what is hidden, then
// return to the administrator and expect nothing hidden. That return also lets the next case store
// its rows.
TEST(UserRights, EachLevelHidesExactlyWhatItWithholds) {
    struct Case {
        const char* name;
        QList<TAccessRow> rows;
        QStringList headings;
        QStringList actions;  // object names of hidden commands
        bool invoiceDelete;
    };
    // The number in a row is its level: 0 a heading, 1 a command, 2 a delete right. For example,
    // {0, "&reports"} matches the heading "Reports" despite the ampersand and the lower case, and
    // takes its four commands along. A delete right belongs to one kind of record, so the one for
    // products leaves the invoice button alone, and an unknown name has no effect.
    const QList<Case> cases = {
        {"heading", {{0, "&reports"}}, {"Reports"}, {"Rpt_Sales", "Rpt_SalesDetail", "Rpt_SalesAging", "Rpt_CB"}, true},
        // One caption, one right: both "Templates" commands go.
        {"command", {{1, "Templates"}}, {}, {"Template_Mail", "Template_Do"}, true},
        {"delete right", {{2, QStringLiteral("删除订单")}}, {}, {}, false},
        {"other delete right", {{2, QStringLiteral("删除商品")}, {2, "not a right"}}, {}, {}, true},
        // Marked entries and the Help heading are no rights.
        {"marked", {{1, "Exit"}, {1, "Change User"}, {0, "Help"}}, {}, {}, true},
    };
    // One window for all cases: each login starts from everything shown, nothing accumulates.
    Users f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.withhold(9, c.rows);
        f.applyFor(9);
        f.fm.BringUpChildForm(f.inv);
        QStringList names;
        for (QAction* a : f.hidden()) names << a->objectName();
        // Both lists are sorted because the order in which AllActions returns commands is not part
        // of what is checked.
        names.sort();
        QStringList expected = c.actions;
        expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(f.hiddenHeadings(), c.headings);
        EXPECT_EQ(ShownInItsWindow(f.inv->btnDel), c.invoiceDelete);
        // The button and the flag are checked separately: hiding btnDel alone would not stop a
        // delete started some other way.
        EXPECT_EQ(f.inv->FDeleteAllowed, c.invoiceDelete);
        // The administrator gets everything back.
        f.applyFor(0);
        f.fm.BringUpChildForm(f.inv);
        EXPECT_TRUE(f.hidden().isEmpty());
        EXPECT_TRUE(f.hiddenHeadings().isEmpty());
        EXPECT_TRUE(ShownInItsWindow(f.inv->btnDel));
    }
}

// Goes through the real login dialog, unlike applyFor, so it also covers what a login does to
// windows that are already open.
TEST(UserRights, ChangeUserToTheAdministratorShowsAllAgain) {
    Users f;
    f.withhold(9, {{0, "Sales"}, {1, "Invoices"}, {1, "Customers"}, {2, QStringLiteral("删除订单")}});
    // The invoice window is opened while the administrator is still current; otherwise the later
    // check that the login closed it would prove nothing.
    f.fm.BringUpChildForm(f.inv);
    ASSERT_TRUE(f.changeUser("CLERK", "pw"));
    EXPECT_EQ(f.t.dm->Curr_User_ID, 9);
    EXPECT_EQ(f.hiddenHeadings(), QStringList({"Sales"}));
    EXPECT_FALSE(f.fm.CustRelation_Cust->isVisible());
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());  // the invoice window is closed for him
    EXPECT_FALSE(f.user->actToolButton4->isVisible());
    // None of CLERK's stored rows is removed here, so whatever comes back does so because of the
    // login itself.
    ASSERT_TRUE(f.changeUser("ADMIN", ""));
    EXPECT_TRUE(f.hidden().isEmpty());
    EXPECT_TRUE(f.hiddenHeadings().isEmpty());
    f.fm.BringUpChildForm(f.inv);
    EXPECT_TRUE(ShownInItsWindow(f.inv->btnDel));
    EXPECT_TRUE(f.user->actToolButton4->isVisible());
}

// Hiding a command is not enough, since code can reach it by other ways. Each refused call is made
// directly and must produce a message and no effect; some are then repeated as administrator to
// show that the same calls work.
TEST(UserRights, CheckedWhereTheCommandRuns) {
    Users f;
    int options = 0;
    // Counts how often an options request gets past the rights check.
    f.fm.OptionsHook = [&](TfmMain&, int) { ++options; };
    f.withhold(9, {{1, "Options"}, {1, "Customers"}, {0, "Sales"}, {2, QStringLiteral("删除订单")}});
    f.applyFor(9);
    f.p.clear();
    // The invoice and customer windows open the options window themselves.
    f.fm.OpenOptionsPage(1);
    // The action is hidden for this user, but triggering it from code still runs its handler, so
    // the handler has to check. The mail account entry falls under the same right, which is why
    // all three messages name "Options".
    f.fm.System_Option->trigger();
    f.fm.System_Option_MailAcct->trigger();
    EXPECT_EQ(options, 0);
    EXPECT_EQ(f.p.texts(), QStringList(3, QStringLiteral("You have no right to use \"Options\".")));
    // A jump from another window, and a window whose whole heading is withheld.
    f.p.clear();
    f.fm.BringUpWindow(IMainWindow::TRecordWindow::Cust);
    // Just the heading "Sales" is withheld, with no row for "Invoices", yet the window is refused,
    // and the message names the command and not the heading.
    f.fm.BringUpChildForm(f.inv);
    EXPECT_TRUE(f.fm.BottomButtons().isEmpty());
    EXPECT_EQ(f.p.texts(), QStringList({"You have no right to use \"Customers\".", "You have no right to use \"Invoices\"."}));
    f.p.clear();
    // Called directly because the window was refused and its button cannot be clicked. The delete
    // right is checked again in the handler.
    f.inv->Child_DeleteExecute();
    EXPECT_EQ(f.p.texts(), QStringList({"You have no right to delete records here."}));

    f.applyFor(0);
    f.fm.OpenOptionsPage(1);
    EXPECT_EQ(options, 1);
    f.fm.BringUpWindow(IMainWindow::TRecordWindow::Cust);
    EXPECT_EQ(f.fm.ActiveChildForm(), f.cust);
}

// Drives the rights editor from its hook: first a save that succeeds and is compared row by row,
// then one the database refuses.
TEST(UserRights, EditorOffersHeadingsAndWritesTheUncheckedItems) {
    Users f;
    QStringList headings;
    for (const TAccessHeading& h : f.fm.AccessHeadings()) headings << h.Caption;
    // The positions in this list are used below as row numbers of clbMenu: 1 is Relations, 2
    // Products and 4 Reports.
    EXPECT_EQ(headings, QStringList({"Systems", "Relations", "Products", "Sales", "Reports"}));
    // Marked entries, separators and the captionless worksheet entry are no rights.
    EXPECT_EQ(f.fm.AccessHeadings()[0].Entries, QStringList({"Options", "Dictionary", "User Management"}));
    EXPECT_EQ(f.fm.AccessHeadings()[1].Entries, QStringList({"Templates", "Mails", QStringLiteral("定时器"), "Customers", "Suppliers"}));

    // One row is stored beforehand so that the editor has something to show unchecked, and so that
    // granting it again can be seen to remove it.
    f.withhold(9, {{1, "Banks"}});
    f.selectUser(9);
    int shown = 0;
    // The edits are made in this hook because the editor is modal. The counter proves the hook
    // ran; without it, none of the checks inside would execute and the test would still pass.
    f.user->BeforeAccessEditorShown = [&](QDialog& d) {
        ++shown;
        auto& e = static_cast<TfmUserAccess&>(d);
        EXPECT_EQ(e.windowTitle(), QStringLiteral("用户权限"));
        QListWidget* sales = e.EntryList("Sales");
        ASSERT_NE(sales, nullptr);
        EXPECT_EQ(sales->item(2)->text(), "Banks");
        EXPECT_EQ(sales->item(2)->checkState(), Qt::Unchecked);  // his stored row
        EXPECT_EQ(e.clbBtn->count(), 4);
        // Unchecking a heading unchecks every entry below it and disables the list, so no entry
        // can be granted under a withheld heading.
        e.clbMenu->item(4)->setCheckState(Qt::Unchecked);  // Reports
        QListWidget* reports = e.EntryList("Reports");
        EXPECT_FALSE(reports->isEnabled());
        for (int i = 0; i < reports->count(); ++i) EXPECT_EQ(reports->item(i)->checkState(), Qt::Unchecked);
        e.clbMenu->setCurrentRow(1);
        EXPECT_EQ(e.stEntries->currentWidget(), e.EntryList("Relations"));
        // Item 3 of Relations, counted from 0: Templates, Mails, the timer entry, Customers.
        e.EntryList("Relations")->item(3)->setCheckState(Qt::Unchecked);  // Customers
        sales->item(2)->setCheckState(Qt::Checked);  // Banks granted again
        e.clbBtn->item(1)->setCheckState(Qt::Unchecked);
        e.btnSave->click();
        EXPECT_EQ(e.result(), QDialog::Accepted);
    };
    f.user->ToolButton4->click();
    EXPECT_EQ(shown, 1);
    // What is unchecked is what gets stored. Customers gives one row, Reports gives its four
    // entries followed by the heading itself, and the delete right comes last: seven rows. Banks
    // was checked again and has no row.
    const QList<TAccessRow> expected = {{1, "Customers"},
                                        {1, "Sales Ranking Report"},
                                        {1, "Sales Detail Report"},
                                        {1, "Invoice Aging Report"},
                                        {1, "Bank Transactions Report"},
                                        {0, "Reports"},
                                        {2, QStringLiteral("删除客户资料")}};
    EXPECT_EQ(ReadUserAccess(f.t.db(), 9), expected);

    // A failure forced during the save keeps the old rows and the editor open.
    f.t.exec("CREATE EXCEPTION E_ACCESS_REFUSED 'refused'");
    // The trigger refuses just the "Products" row and lets others in, so the save can fail part
    // way. Finding the earlier rows intact then shows that the save is undone as a whole.
    f.t.exec("CREATE TRIGGER T_ACCESS_REFUSE FOR SYS_USER_ACCESS BEFORE INSERT AS BEGIN "
             "IF (NEW.\"ACTION\" = 'Products') THEN EXCEPTION E_ACCESS_REFUSED; END");
    f.p.clear();
    f.user->BeforeAccessEditorShown = [&](QDialog& d) {
        auto& e = static_cast<TfmUserAccess&>(d);
        e.clbMenu->item(2)->setCheckState(Qt::Unchecked);  // Products
        e.btnSave->click();
        EXPECT_NE(e.result(), QDialog::Accepted);
    };
    f.user->ToolButton4->click();
    // Asserted rather than expected because the next line reads records[0].
    ASSERT_EQ(f.p.records.size(), 1u);
    EXPECT_EQ(f.p.records[0].kind, "error");
    EXPECT_EQ(ReadUserAccess(f.t.db(), 9), expected);
}

// Covers the rules around row 0 and the DISABLED mark, first as administrator and then as CLERK.
// The second half relies on row 9 having been left enabled by the first.
TEST(UserWindow, TheAdministratorsRowIsProtected) {
    Users f;
    f.selectUser(0);
    EXPECT_TRUE(f.user->actToolButton4->isVisible());
    f.p.clear();
    f.user->ToolButton4->click();
    f.user->Child_DeleteExecute();
    EXPECT_EQ(f.p.texts(), QStringList({AdminFullAccessText, CannotDeleteAdminText}));
    EXPECT_EQ(f.t.count("SELECT COUNT(*) FROM SYS_USER WHERE ID=0"), 1);
    EXPECT_FALSE(f.user->cbDisabled->isEnabled());
    // Even when the mark reaches the row another way, row 0 is never stored disabled.
    f.p.clear();
    f.user->Child_CDS.Edit();
    // Written straight into the dataset, past the disabled check box, so that the save has to
    // refuse the value itself.
    f.user->Child_CDS.SetValue("DISABLED", 1);
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({CannotDisableAdminText}));
    // COALESCE turns a null into 0, so the check holds for a row whose DISABLED was never set as
    // well as for one holding 2.
    EXPECT_NE(f.t.count("SELECT COALESCE(DISABLED, 0) FROM SYS_USER WHERE ID=0"), 1);
    // Drops the refused edit, which would otherwise still be pending when the test moves to row 9.
    f.user->Child_CancelExecute();

    // The administrator disables and enables others: ticked stores 1, unticked 2.
    ASSERT_TRUE(f.user->Child_CDS.Locate("ID", 9));
    ASSERT_TRUE(f.user->cbDisabled->isEnabled());
    // Row 9 starts at 2, so the first click ticks the box and stores 1, and the second unticks it
    // and stores 2. The last check of this test expects that 2.
    for (int expected : {1, 2}) {
        f.user->cbDisabled->click();
        QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
        EXPECT_EQ(f.t.count("SELECT DISABLED FROM SYS_USER WHERE ID=9"), expected);
    }

    // Another user may not reset the administrator's password nor disable anybody.
    const QString adminHash = f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString();
    // The id is set before the signal goes out, so a receiver that reads Curr_User_ID already sees
    // the clerk.
    f.t.dm->Curr_User_ID = 9;
    emit f.t.dm->LoggedIn(9);
    f.selectUser(0);
    EXPECT_FALSE(f.user->actToolButton4->isVisible());
    EXPECT_FALSE(f.user->edPasswd->isEnabled());
    f.user->edPasswd->setEnabled(true);  // reached anyway: the save refuses it
    QTest::keyClicks(f.user->edPasswd, "mine");
    f.p.clear();
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({OnlyAdminSetsPasswordText}));
    EXPECT_EQ(f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString(), adminHash);
    f.user->Child_CancelExecute();
    // Cancelling also has to empty the password box; it is not a dataset field, so text left there
    // could be saved with the next row.
    EXPECT_TRUE(f.user->edPasswd->text().isEmpty());
    ASSERT_TRUE(f.user->Child_CDS.Locate("ID", 9));
    EXPECT_TRUE(f.user->edPasswd->isEnabled());  // his own password he may set
    f.p.clear();
    f.user->Child_CDS.Edit();
    // On his own row the clerk may set a password but not DISABLED, so the two rules are separate.
    f.user->Child_CDS.SetValue("DISABLED", 1);
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({OnlyAdminDisablesText}));
    EXPECT_EQ(f.t.count("SELECT DISABLED FROM SYS_USER WHERE ID=9"), 2);
}

// The password travels beside the dataset: typed into its own box, hashed in the save and written
// to the database, but not loaded back. Stored values are therefore read with direct queries.
TEST(UserWindow, PasswordIsStoredAsHashAndNeverRead) {
    Users f;
    f.selectUser(9);
    // A null field means the dataset does not carry PASSWD at all, so neither the hash nor an old
    // value can reach the window through it.
    EXPECT_EQ(f.user->Child_CDS.FindField("PASSWD"), nullptr);
    EXPECT_TRUE(f.user->edPasswd->text().isEmpty());
    // No dataset column is changed here; typing in the box must be enough for the save to write
    // something.
    QTest::keyClicks(f.user->edPasswd, "n3w pw");
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    const QString stored = f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=9").toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword("n3w pw", stored));
    EXPECT_TRUE(f.user->edPasswd->text().isEmpty());

    // A new user: the key is drawn in the save, the password follows the insert in its unit.
    QTest::mouseClick(f.user->btnNew, Qt::LeftButton);
    f.user->Child_CDS.SetValue("CODE", "ANN");
    f.user->Child_CDS.SetValue("NAME", "Ann");
    QTest::keyClicks(f.user->edPasswd, "ann pw");
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_TRUE(VerifyPassword("ann pw", f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE CODE='ANN'").toString()));
    // DISABLED was not set for the new row, so the 2 comes from the save: a new login starts
    // enabled.
    EXPECT_EQ(f.t.count("SELECT DISABLED FROM SYS_USER WHERE CODE='ANN'"), 2);
    // The new user is the current row after the insert, so the test has to go back to CLERK before
    // editing.
    ASSERT_TRUE(f.user->Child_CDS.Locate("ID", 9));

    // Another column edited: the stored hash stays.
    f.user->Child_CDS.Edit();
    f.user->Child_CDS.SetValue("NAME", "Clerk Two");
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.t.scalar("SELECT NAME FROM SYS_USER WHERE ID=9").toString(), "Clerk Two");
    EXPECT_EQ(f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=9").toString(), stored);

    // The row and its password are one unit: a refused password keeps the name as well.
    f.t.exec("CREATE EXCEPTION E_PW_REFUSED 'refused'");
    // IS DISTINCT FROM also compares nulls, and an update that leaves PASSWD alone passes. The
    // failure is thus tied to the password, and the unchanged name below shows that the whole save
    // was rolled back.
    f.t.exec("CREATE TRIGGER T_PW_REFUSE FOR SYS_USER BEFORE UPDATE AS BEGIN "
             "IF (NEW.PASSWD IS DISTINCT FROM OLD.PASSWD) THEN EXCEPTION E_PW_REFUSED; END");
    f.user->Child_CDS.Edit();
    f.user->Child_CDS.SetValue("NAME", "Clerk Three");
    QTest::keyClicks(f.user->edPasswd, "other");
    f.p.clear();
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    ASSERT_EQ(f.p.records.size(), 1u);
    EXPECT_EQ(f.p.records[0].kind, "error");
    EXPECT_EQ(f.t.scalar("SELECT NAME FROM SYS_USER WHERE ID=9").toString(), "Clerk Two");
    EXPECT_EQ(f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=9").toString(), stored);
    EXPECT_EQ(f.user->edPasswd->text(), "other");  // nothing typed is lost
}

// Tries each way to create a login or clear a password, first as CLERK and then as administrator,
// and ends by logging in as the newly created user.
TEST(UserWindow, OnlyTheAdministratorCreatesLoginsAndANewOneMayDoNothing) {
    Users f;
    // A clerk with the user window: no new login, by the button or by a row slipped in.
    f.t.dm->Curr_User_ID = 9;
    emit f.t.dm->LoggedIn(9);
    f.selectUser(9);
    EXPECT_FALSE(ShownInItsWindow(f.user->btnFilter)) << "no filter column, no Filter button";
    const int users = f.t.rows("SYS_USER");
    f.p.clear();
    QTest::mouseClick(f.user->btnNew, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({OnlyAdminCreatesUsersText}));
    // Appends to the dataset directly, which goes round the check behind the New button, so the
    // save must refuse the row too.
    f.user->Child_CDS.Append();
    f.user->Child_CDS.SetValue("CODE", "EVE");
    f.user->Child_CDS.SetValue("NAME", "Eve");
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    // Looks at the last text because the prompt list still holds the refusal from the New button.
    EXPECT_EQ(f.p.texts().back(), OnlyAdminCreatesUsersText);
    f.user->Child_CancelExecute();
    EXPECT_EQ(f.t.rows("SYS_USER"), users);
    // Nor may he change rights, whatever path reaches the store.
    EXPECT_THROW(SaveUserAccess(*f.t.dm, 9, {}), DbError);
    // His own password he may change, but not to none.
    ASSERT_TRUE(f.user->Child_CDS.Locate("ID", 9));
    // Typing and deleting a character leaves the box empty but touched. An untouched empty box
    // means "keep the password", while this one asks for an empty password and is refused.
    QTest::keyClicks(f.user->edPasswd, "x");
    QTest::keyClick(f.user->edPasswd, Qt::Key_Backspace);
    f.p.clear();
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({EmptyPasswordRefusedText}));
    EXPECT_TRUE(VerifyPassword("pw", f.t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=9").toString()));
    f.user->Child_CancelExecute();

    // The administrator: a login without a password only when he says so.
    f.t.dm->Curr_User_ID = 0;
    emit f.t.dm->LoggedIn(0);
    f.selectUser(0);
    QTest::mouseClick(f.user->btnNew, Qt::LeftButton);
    f.user->Child_CDS.SetValue("CODE", "ANN");
    f.user->Child_CDS.SetValue("NAME", "Ann");
    f.p.clear();
    // Answering no stops the save but keeps the new row pending, so the second click can save the
    // same row without entering it again.
    f.p.confirmAnswers = {false};
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList({EmptyPasswordConfirmText.arg("ANN")}));
    EXPECT_EQ(f.t.count("SELECT COUNT(*) FROM SYS_USER WHERE CODE='ANN'"), 0);
    f.p.confirmAnswers = {true};
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    // The key is drawn during the save, so the id has to be looked up by code.
    const qint64 ann = f.t.scalar("SELECT ID FROM SYS_USER WHERE CODE='ANN'").toLongLong();
    ASSERT_GT(ann, 0);
    // ... and the new login starts with nothing granted: every heading and delete right withheld.
    EXPECT_EQ(ReadUserAccess(f.t.db(), ann), NoAccessRows(f.fm.AccessHeadings()));
    f.t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=?", {ann});
    // The empty password confirmed above is also what logs her in.
    ASSERT_TRUE(f.changeUser("ANN", ""));
    QStringList all;
    for (const TAccessHeading& h : f.fm.AccessHeadings()) all << h.Caption;
    EXPECT_EQ(f.hiddenHeadings(), all);
    EXPECT_FALSE(f.fm.System_Option->isVisible());
    EXPECT_FALSE(ShownInItsWindow(f.inv->btnDel));
}

// A duplicate code must be reported in words that name the code, and the unsaved row must survive
// so that it can be corrected and saved.
TEST(UserWindow, ACodeTakenByAnotherUserIsRefusedInWords) {
    Users f;
    f.selectUser(9);
    // Taken from the row itself, which the fixture stored as CLERK, so the test follows the
    // fixture if that code changes.
    const QString taken = f.user->Child_CDS.Value("CODE").toString();
    const int users = f.t.rows("SYS_USER");
    QTest::mouseClick(f.user->btnNew, Qt::LeftButton);
    f.user->Child_CDS.SetValue("CODE", taken);
    f.user->Child_CDS.SetValue("NAME", "Someone Else");
    f.p.clear();
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    // This is the one prompt expected although the password is empty too: a taken code is refused
    // before the question about the missing password is asked.
    EXPECT_EQ(f.p.texts(), QStringList{QStringLiteral("The user code %1 is already used by another user; please choose "
                                                      "another one.").arg(taken)});
    EXPECT_EQ(f.user->Child_CDS.State(), TDataSetState::Insert) << "the new user stays to be corrected";
    EXPECT_EQ(f.t.rows("SYS_USER"), users);
    // Changes the code on the same pending row. The one prompt that follows is the password
    // question, and the count rises by exactly one, so the refused attempt left nothing behind.
    f.user->Child_CDS.SetValue("CODE", "NEWCODE");
    f.p.clear();
    f.p.confirmAnswers = {true};  // the administrator lets the new login start without a password
    QTest::mouseClick(f.user->btnSave, Qt::LeftButton);
    EXPECT_EQ(f.p.texts(), QStringList{EmptyPasswordConfirmText.arg("NEWCODE")});
    EXPECT_EQ(f.t.rows("SYS_USER"), users + 1);
}
