// The options and dictionary windows offscreen on the real database: pages and titles, "Close"
// dropping edits, "Save" passing the multi-tax switch on, the refresh button, Insert in a grid,
// pages that do not exist, and the dictionary's buttons and text box.
#include "app/uStartup.h"
#include "controls/ui/uPnDbEdit.h"
#include "core/ui/uMain.h"
#include "mail/ui/uMailRuleEdit.h"
#include "mail/ui/uMailSettingsPage.h"
#include "data/uDataSetModel.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uSysDict.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSysOptions.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {
// Runs f on the modal window that opens next, then closes it.
template <class W>
void onNextModal(const std::function<void(W&)>& f, bool* seen) {
    // A zero timer fires when an event loop next runs, which is the dialog's own loop inside
    // exec(). So this must be called before the action that opens the window, as that action
    // blocks until reject(). The callback is copied, but seen is a bare pointer and must live
    // until the timer has fired.
    QTimer::singleShot(0, [f, seen] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // With no modal window, or one of another class, the cast gives null: f is not run, seen
        // stays false and the window is not closed.
        if (w) {
            *seen = true;
            // A failed ASSERT inside f returns from f alone, so the reject() below still ends the
            // dialog and the test does not hang.
            f(*w);
            w->reject();
        }
    });
}
}  // namespace

TEST(SysOptionsWindow, EachNodeShowsItsPageUnderItsTitle) {
    TestDb t;
    ScriptedPrompt p;
    TfmSysOptions fm(*t.dm);
    fm.show();
    ASSERT_EQ(fm.TreeView1->topLevelItemCount(), 6);
    const QStringList titles = {"General", "Company", "Tax Rates", "Mail Accounts", "Currencies", "Reminders"};
    // The nodes are visited out of order, so pages are entered both from higher and from lower
    // ones. Node 2, for example, must give the title "Options - Tax Rates".
    for (int node : {2, 0, 4, 5, 1, 3}) {
        SCOPED_TRACE(node);
        fm.TreeView1->setCurrentItem(fm.TreeView1->topLevelItem(node));  // as a click does
        EXPECT_EQ(fm.TreeView1->topLevelItem(node)->text(0), titles[node]);
        EXPECT_EQ(fm.CurrentNode(), node);
        EXPECT_EQ(fm.windowTitle(), "Options - " + titles[node]);
    }
    // By now each page has been shown once, so the datasets behind these three must be open.
    EXPECT_TRUE(fm.Core.Tax_CDS.Active());
    EXPECT_TRUE(fm.Core.Currency_CDS.Active());
    EXPECT_TRUE(fm.Core.Reminder_CDS.Active());
    // The arrays count from 0 while the reminder rows count from 1: index 1 is the level with ID
    // 2, at 21 days.
    EXPECT_EQ(fm.edReminderDays[1]->value(), 21);
    EXPECT_EQ(fm.cbReminderTemplate[2]->currentText(), "Reminder: Final");
    EXPECT_EQ(fm.Core.Address_CDS.FieldByName("ID")->AsInteger(), 0);
    EXPECT_EQ(fm.TabMailAccounts->children().size(), 0);  // filled by the mail-accounts window
    EXPECT_EQ(fm.pnRUNNO->Caption(), "Initial No.");
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(SysOptionsWindow, CloseDropsEveryEditOfTheWindow) {
    TestDb t;
    ScriptedPrompt p;
    {
        // The inner block destroys the window before the database is read, so a write made while
        // it is torn down would be caught as well.
        TfmSysOptions fm(*t.dm);
        fm.show();
        fm.SelectNode(0);
        ui_input::type(fm.pnPREFIX0, "ZZ");
        fm.SelectNode(2);
        TDataSetModel* m = fm.TaxGrid->Model();
        // Find() gives the row of the tax with ID 1, and a negative number would mean no such row.
        // The column is looked up by field, so the test does not depend on the grid's column
        // order.
        const int row = fm.Core.Tax_CDS.Find({"ID"}, {1});
        ASSERT_GE(row, 0);
        ASSERT_TRUE(m->setData(m->index(row, m->ColumnOfField(fm.Core.Tax_CDS.FieldIndex("RATE"))), 9.5));
        // The third edit. Together they touch a number prefix, a tax row and the multi-tax switch,
        // which are stored in three different tables.
        fm.cbMultiTax->click();
        QTest::mouseClick(fm.btnClose, Qt::LeftButton);
        EXPECT_EQ(fm.result(), QDialog::Rejected);
    }
    // 9.5 was entered in the grid, but the stored rate is still 5.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=1").toDouble(), 5);
    EXPECT_EQ(t.scalar("SELECT PREFIX0 FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "INV");
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 0);
    // The switch is also held in memory by the data module, and that copy must not change either.
    EXPECT_FALSE(t.dm->Curr_MultiTax);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(SysOptionsWindow, SaveWritesTypedValuesAndSwitchesMultiTax) {
    TestDb t;
    ScriptedPrompt p;
    TfmSysOptions fm(*t.dm);
    fm.show();
    fm.SelectNode(1);
    // These boxes are on the Company page, and Save is pressed from the Tax Rates page, so it has
    // to write edits of pages no longer in view. The ampersand must come back unchanged.
    ui_input::type(fm.pnNAME, "Acme & Sons");
    ui_input::type(fm.pnVATID, "DE123456789");
    ui_input::type(fm.pnIBAN, "DE02120300000000202051");
    ui_input::type(fm.pnURL, "https://acme.example");
    fm.SelectNode(2);
    fm.cbMultiTax->click();
    // Insert in the grid adds a tax with its key drawn at once.
    const qint64 key = t.generator("SYS_TAX") + 1;
    // The Insert key is handled by the grid, so the grid gets the focus first.
    fm.TaxGrid->setFocus();
    QTest::keyClick(fm.TaxGrid, Qt::Key_Insert);
    // The row is not posted yet, but it already carries its key: with the generator at n, the ID
    // must be n + 1.
    ASSERT_EQ(fm.Core.Tax_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(fm.Core.Tax_CDS.FieldByName("ID")->AsLargeInt(), key);
    TDataSetModel* m = fm.TaxGrid->Model();
    // The key cell stays closed to typing even in a row being inserted.
    EXPECT_FALSE(m->flags(m->index(0, m->ColumnOfField(fm.Core.Tax_CDS.FieldIndex("ID")))) & Qt::ItemIsEditable);
    // The row is left unposted on purpose: the Save click has to post it along with the rest.
    fm.Core.Tax_CDS.FieldByName("NAME")->SetValue("QST");
    QTest::mouseClick(fm.btnSave, Qt::LeftButton);
    EXPECT_TRUE(fm.isVisible());  // the window stays open
    EXPECT_EQ(t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), "Acme & Sons");
    // One query checks three columns. In SQL, joining with NULL gives NULL, so a single unsaved
    // column makes the comparison fail.
    EXPECT_EQ(t.scalar("SELECT VATID || '|' || IBAN || '|' || URL FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(),
              "DE123456789|DE02120300000000202051|https://acme.example");
    EXPECT_EQ(t.scalar("SELECT NAME FROM SYS_TAX WHERE ID=?", {key}).toString(), "QST");
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 1);
    EXPECT_TRUE(t.dm->Curr_MultiTax);
    // Turning multi-tax on must make each AMTTAX1 entry visible, so the visible ones are as many
    // as there are in total.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD='AMTTAX1' AND VISIBLE=1"),
              t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD='AMTTAX1'"));
    EXPECT_EQ(p.texts(), QStringList{OptionsSavedText});
}

TEST(SysOptionsWindow, RefreshButtonAppearsWhenThePrefixIsLeftAndShowsTheNewCounter) {
    TestDb t;
    ScriptedPrompt p;
    TfmSysOptions fm(*t.dm);
    fm.show();
    // The button depends on the prefix box losing the focus, and Qt moves the focus only within
    // the active window.
    QApplication::setActiveWindow(&fm);
    fm.SelectNode(0);
    EXPECT_FALSE(fm.btnRefresh->isVisible());
    EXPECT_EQ(fm.btnRefresh->toolTip(), "Refresh the initial no if you have changed the prefix");
    EXPECT_TRUE(fm.pnRUNNO->ReadOnly());  // no invoice numbered yet: no counter to overwrite
    ui_input::type(fm.pnPREFIX0, "SA");
    // Moving to the next box is what counts as leaving the prefix; typing alone does not finish
    // the edit.
    fm.pnDIGIT->DbEdit()->setFocus();
    EXPECT_TRUE(fm.btnRefresh->isVisible());
    // Refresh works at once, without Save: it creates the counter row for the prefix SA at 1, and
    // since there is now a counter to change, the box opens for editing.
    QTest::mouseClick(fm.btnRefresh, Qt::LeftButton);
    EXPECT_EQ(fm.pnRUNNO->DbEdit()->text(), "1");
    EXPECT_FALSE(fm.pnRUNNO->ReadOnly());
    EXPECT_EQ(t.scalar("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_TRAN' AND PREFIX='SA'").toInt(), 1);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(SysOptionsWindow, MenuCommandsOpenTheirPagesAndMissingPagesOnlyTellSo) {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fmMain(*t.dm);
    InstallAdminWindows(fmMain, *t.dm);
    struct Case { QAction* action; int page; };
    for (const Case& k : {Case{fmMain.System_Option, 0}, Case{fmMain.System_Option_MailAcct, 3}}) {
        bool seen = false;
        // -1 is no page, so a callback that never ran cannot pass for page 0.
        int shown = -1;
        // Set up before trigger(), which returns only after the options window has been closed.
        onNextModal<TfmSysOptions>([&](TfmSysOptions& fm) { shown = fm.CurrentNode(); }, &seen);
        k.action->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(shown, k.page);
    }
    // The mail commands open pages of their own; a page that exists nowhere is only told.
    bool settings = false, rules = false, missing = false;
    onNextModal<TfmMailSettings>([](TfmMailSettings&) {}, &settings);
    fmMain.System_Option_MailTemplate->trigger();
    onNextModal<TfmMailRules>([](TfmMailRules&) {}, &rules);
    fmMain.System_Option_MailAssis->trigger();
    onNextModal<TfmSysOptions>([](TfmSysOptions&) {}, &missing);
    // Page 7 opens no window, so the timer set above is still waiting when this returns.
    // processEvents() lets it fire while its flag is still in scope; it then finds no modal window
    // and the flag stays false.
    fmMain.OpenOptionsPage(7);
    QApplication::processEvents();
    EXPECT_TRUE(settings);
    EXPECT_TRUE(rules);
    EXPECT_FALSE(missing);
    EXPECT_EQ(p.texts(), QStringList({TSysOptionsCore::PageNotAvailableText(7)}));
    for (const PromptRecord& r : p.records) EXPECT_EQ(r.kind, "information");
}

TEST(SysDictWindow, ButtonsFollowTheSelectionAndTheTextBoxTheCursor) {
    TestDb t;
    ScriptedPrompt p;
    // An entry without values, for the empty case at the end of the test.
    t.exec("INSERT INTO SYS_DICT (ID, NAME) VALUES (50, 'Empty')");
    TfmMain fmMain(*t.dm);
    InstallAdminWindows(fmMain, *t.dm);
    bool seen = false;
    onNextModal<TfmSysDict>([&](TfmSysDict& fm) {
        EXPECT_EQ(fm.windowTitle(), "Data Dictionary");
        // The values follow the current dictionary entry, so the entry is located before one of
        // its values.
        TClientDataSet& vals = fm.Core.Val_CDS;
        ASSERT_TRUE(fm.Core.Dict_CDS.Locate("ID", 1));
        ASSERT_TRUE(vals.Locate("DICTVAL", "Wholesale"));
        EXPECT_EQ(fm.edValue->text(), "Wholesale");
        EXPECT_TRUE(fm.btnModify->isEnabled());
        vals.Next();
        // Compared with the dataset itself, so the test need not know which value comes after
        // Wholesale.
        EXPECT_EQ(fm.edValue->text(), vals.FieldByName("DICTVAL")->AsString());

        // New takes the text in the box as a value of the current entry and stores it at once: the
        // row is in the database while the window is still open.
        fm.edValue->setText("Trade");
        QTest::mouseClick(fm.btnNew, Qt::LeftButton);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_DICTVAL WHERE DICTID=1 AND DICTVAL='Trade'"), 1);
        EXPECT_EQ(fm.edValue->text(), "Trade");

        // With no value to stand on, the box is blank and only New stays enabled, since Modify and
        // Delete need a selected value.
        ASSERT_TRUE(fm.Core.Dict_CDS.Locate("ID", 50));
        EXPECT_EQ(fm.edValue->text(), "");
        EXPECT_TRUE(fm.btnNew->isEnabled());
        EXPECT_FALSE(fm.btnModify->isEnabled());
        EXPECT_FALSE(fm.btnDelete->isEnabled());
    }, &seen);
    // Runs the checks above: trigger() opens the window and returns once the callback has closed
    // it.
    fmMain.System_Dictionary->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(SysOptionsWindow, NumberOfDigitsTakesDigitsOnly) {
    TestDb t;
    ScriptedPrompt p;
    TfmSysOptions fm(*t.dm);
    fm.show();
    fm.SelectNode(0);
    // Kept so the check holds whatever number of digits the database starts with.
    const QString before = fm.pnDIGIT->DbEdit()->text();
    ui_input::type(fm.pnDIGIT, "x");
    EXPECT_EQ(fm.pnDIGIT->DbEdit()->text(), before) << "a letter is not taken";
    ui_input::type(fm.pnDIGIT, "7");
    EXPECT_EQ(fm.pnDIGIT->DbEdit()->text(), "7");
    QTest::mouseClick(fm.btnSave, Qt::LeftButton);
    EXPECT_EQ(t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "7");
    // Save may report success here, so only the refusal text is ruled out.
    EXPECT_FALSE(p.texts().contains(TSysOptionsCore::DigitsRefusedText())) << p.texts().join('|').toStdString();
}

// The reminders page edits the three levels in memory; Save refuses days that do not grow from
// level to level and writes nothing then, and writes what the boxes say otherwise.
TEST(SysOptionsWindow, TheReminderLevelsAreSavedOnlyWhenTheirDaysGrow) {
    TestDb t;
    ScriptedPrompt p;
    TfmSysOptions fm(*t.dm);
    fm.show();
    fm.SelectNode(TSysOptionsCore::RemindersPage);
    EXPECT_EQ(fm.lbReminderLevel[0]->text(), "1. Friendly reminder");
    fm.edReminderDays[1]->setValue(50);  // the second after the final
    fm.btnSaveClick();
    EXPECT_EQ(p.last(), ReminderDaysOrderText);
    // count() simply reads the first column as a number, here the days themselves. 21 is the old
    // value, so the refused 50 was not written.
    EXPECT_EQ(t.count("SELECT DAYS FROM SYS_REMINDER WHERE ID=2"), 21);

    // A level switched off is left out of the order; another template for the friendly one.
    fm.edReminderDays[2]->setValue(0);
    fm.cbReminderTemplate[0]->setCurrentIndex(fm.cbReminderTemplate[0]->findText("Payment Reminder"));
    // Clears the refusal, so that last() can only show the answer to the second save.
    p.clear();
    fm.btnSaveClick();
    EXPECT_EQ(p.last(), OptionsSavedText);
    EXPECT_EQ(t.count("SELECT DAYS FROM SYS_REMINDER WHERE ID=2"), 50);
    EXPECT_TRUE(t.scalar("SELECT DAYS FROM SYS_REMINDER WHERE ID=3").isNull());
    EXPECT_EQ(t.count("SELECT SYS_MAILTEMPLATE_ID FROM SYS_REMINDER WHERE ID=1"), 5);
    const std::vector<TReminderLevel> levels = LoadReminderLevels(t.db());
    // The second level starts at 50 days, so 49 still gives level 1. 400 gives 2 and not 3,
    // because the third is off, and 6 lies below the first level, which gives 0.
    EXPECT_EQ(ReachedReminderLevel(levels, 49), 1);
    EXPECT_EQ(ReachedReminderLevel(levels, 400), 2);
    EXPECT_EQ(ReachedReminderLevel(levels, 6), 0);
}
