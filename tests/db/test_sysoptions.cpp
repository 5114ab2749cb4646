// The options behind the options window on the real database: the invoice counter and its
// refresh, the save of every list in order and in one transaction, the question before a
// counter goes below numbers already issued, new keys from the generators, the address reload.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "sales/uSysOptions.h"
#include "tests/common/TestSupport.h"
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Reads the stored counter directly, past the datasets under test. The prefix is bound as the
// whole key, including the date part when the prefix has one.
const QString kCounter = QStringLiteral("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_TRAN' AND PREFIX=?");

// With no counter row the result is an invalid QVariant, which equals no number, so a missing row
// fails the comparison instead of being read as 0.
QVariant shownCounter(TSysOptionsCore& c) {
    return c.No_CDS.IsEmpty() ? QVariant() : c.No_CDS.FieldByName("RUNNO")->Value();
}

// Every write to the option tables leaves its table and transaction in T_LOG.
void logWrites(TestDb& t) {
    // N comes from a sequence and gives the order of the writes, TX tells which transaction made
    // them. The triggers write their log rows inside the transaction of the write itself, so a
    // save that is rolled back leaves none.
    t.exec("CREATE TABLE T_LOG (N INTEGER, NAME VARCHAR(40), TX BIGINT)");
    t.exec("CREATE SEQUENCE T_LOG_GEN");
    for (const char* table : {"SO_DOTEMPLATESETUP", "SYS_TAX", "SYS_TABLENO", "SYS_CURRENCY", "SYS", "SYS_NO"})
        t.exec(QStringLiteral("CREATE TRIGGER T_LOG_%1 FOR %1 ACTIVE AFTER INSERT OR UPDATE POSITION 9 AS BEGIN "
                              "INSERT INTO T_LOG VALUES (GEN_ID(T_LOG_GEN, 1), '%1', CURRENT_TRANSACTION); END")
                   .arg(QString::fromLatin1(table)));
}

// One change in every list of the window.
void editEveryList(TSysOptionsCore& c) {
    // The pages are selected before their lists are edited; the numbering row and the counter need
    // no page, as other tests edit them right after Open.
    for (int page : {1, 2, 4}) c.SelectPage(page);
    c.Address_CDS.Edit();
    // The apostrophe shows that a value reaches the table unchanged.
    c.Address_CDS.FieldByName("NAME")->SetValue("O'Neil Trading");
    c.Tax_CDS.Locate("ID", 1);
    c.Tax_CDS.Edit();
    c.Tax_CDS.FieldByName("RATE")->SetValue(6.5);
    c.TableNo_CDS.Edit();
    c.TableNo_CDS.FieldByName("DIGIT")->SetValue("4");
    c.Currency_CDS.Locate("ID", 1);
    c.Currency_CDS.Edit();
    c.Currency_CDS.FieldByName("XRATE")->SetValue(1.1);
    c.Sys_CDS.Edit();
    c.Sys_CDS.FieldByName("MULTITAX")->SetValue(1);
    c.No_CDS.Edit();
    // Needs a counter row to edit. Both callers store 5 first, so 9 raises the counter and Save
    // has no reason to ask.
    c.No_CDS.FieldByName("RUNNO")->SetValue(9);
}
}  // namespace

// Follows the counter through three kinds of prefix: the one first set, a changed one not yet
// saved, and one with a date. Each refresh really uses up a number, so refreshing twice moves the
// stored counter from 1 to 2.
TEST(SysOptions, RefreshDrawsOneNumberAndShowsTheCounterOfThePrefix) {
    TestDb t;
    ScriptedPrompt p;
    TSysOptionsCore c(*t.dm);
    c.Open();
    EXPECT_TRUE(c.No_CDS.IsEmpty());  // no invoice numbered yet
    c.RefreshInitialNo();
    EXPECT_EQ(shownCounter(c), 1);
    c.RefreshInitialNo();  // twice: two numbers drawn
    EXPECT_EQ(shownCounter(c), 2);
    EXPECT_EQ(t.scalar(kCounter, {"INV"}).toInt(), 2);

    // A new prefix is written with the refresh and gets its own counter.
    c.TableNo_CDS.Edit();
    // The prefix is still a pending edit when the refresh is called. The refresh has to write it
    // before it draws the number, or the number would count under INV; INV staying at 2 shows that
    // it did not.
    c.TableNo_CDS.FieldByName("PREFIX0")->SetValue("SA");
    c.RefreshInitialNo();
    EXPECT_EQ(t.scalar("SELECT PREFIX0 FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "SA");
    EXPECT_EQ(shownCounter(c), 1);
    EXPECT_EQ(t.scalar(kCounter, {"SA"}).toInt(), 1);
    EXPECT_EQ(t.scalar(kCounter, {"INV"}).toInt(), 2);
    EXPECT_FALSE(c.HasPendingEdits());

    // Dated prefixes keep their counters under prefix + date: the plain prefix shows none.
    t.exec("UPDATE SYS_TABLENO SET PREFIX0='D', PREFIX0DATE=1 WHERE TABLENAME='AR_TRAN'");
    // The numbering row was changed directly in the database, so the lists are opened again to
    // pick it up.
    c.Open();
    c.RefreshInitialNo();
    // The number is drawn and stored under D followed by today's date in eight digits, while the
    // list looks for a row with the prefix D alone and finds none.
    EXPECT_TRUE(c.No_CDS.IsEmpty());
    EXPECT_EQ(t.scalar(kCounter, {"D" + QDate::currentDate().toString("yyyyMMdd")}).toInt(), 1);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

// The refused Append must also leave the dataset in Browse state with no half-made row, or a later
// Save would find something to write.
TEST(SysOptions, CounterCannotBeInsertedHere) {
    TestDb t;
    ScriptedPrompt p;
    TSysOptionsCore c(*t.dm);
    c.Open();
    EXPECT_ANY_THROW(c.No_CDS.Append());
    EXPECT_TRUE(c.No_CDS.IsEmpty());
    EXPECT_EQ(c.No_CDS.State(), TDataSetState::Browse);
}

TEST(SysOptions, SaveWritesEveryListInOrderInOneTransactionThenTheMultiTaxSwitch) {
    TestDb t;
    ScriptedPrompt p;
    // The stored 5 lies below the 9 that editEveryList types, which keeps the question about
    // lowering the counter out of this test.
    t.exec("INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('AR_TRAN', 'INV', 5)");
    logWrites(t);
    TSysOptionsCore c(*t.dm);
    c.Open();
    editEveryList(c);
    // The notifier is one instance for the whole process. The spy is set up just before the save,
    // so it counts only what Save sends.
    QSignalSpy spy(&TMultiTaxNotifier::instance(), &TMultiTaxNotifier::Changed);
    ASSERT_TRUE(c.Save());

    QSqlQuery q = ExecSql(t.db(), "SELECT NAME, TX FROM T_LOG ORDER BY N");
    QStringList order;
    QSet<qint64> lists;
    while (q.next()) {
        order << q.value(0).toString();
        // The first six writes are the six lists. Their transaction numbers go into a set, so a
        // size of 1 means they all ran in the same transaction; the seventh write, the switch, is
        // left out of that.
        if (order.size() <= 6) lists << q.value(1).toLongLong();
    }
    // The switch (SYS once more) comes after the lists are safely written.
    EXPECT_EQ(order, QStringList({"SO_DOTEMPLATESETUP", "SYS_TAX", "SYS_TABLENO", "SYS_CURRENCY", "SYS", "SYS_NO", "SYS"}));
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), "O'Neil Trading");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=1").toDouble(), 6.5);
    EXPECT_EQ(t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "4");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toDouble(), 1.1);
    EXPECT_EQ(t.scalar(kCounter, {"INV"}).toInt(), 9);
    // Passed on: the second-tax columns show and the windows were told.
    EXPECT_TRUE(t.dm->Curr_MultiTax);
    // Counts the second-tax fields that are still hidden, so 0 means that all of them are shown.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD IN ('SYS_TAX_ID_1','AMTTAX1') AND VISIBLE<>1"), 0);
    // The signal is read by index next, so the test must stop here if none came.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(c.HasPendingEdits());
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

// The bad rate is refused in the middle of the save. The lists written before it must go back to
// their stored values, and the datasets must still hold their changes so that a corrected save can
// write them.
TEST(SysOptions, AFailingListWritesNothingAndKeepsEveryChangeForTheNextSave) {
    TestDb t;
    ScriptedPrompt p;
    // Lets the database itself refuse a rate of -1, so the failure comes while the save is running
    // and not from a check made beforehand.
    t.exec("ALTER TABLE SYS_CURRENCY ADD CONSTRAINT T_POSITIVE_RATE CHECK (XRATE > 0)");
    t.exec("INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('AR_TRAN', 'INV', 5)");
    TSysOptionsCore c(*t.dm);
    c.Open();
    editEveryList(c);
    c.Currency_CDS.Edit();
    // Replaces the 1.1 typed by editEveryList on the same row.
    c.Currency_CDS.FieldByName("XRATE")->SetValue(-1);  // refused after address, taxes and numbering ran
    QSignalSpy spy(&TMultiTaxNotifier::instance(), &TMultiTaxNotifier::Changed);
    EXPECT_ANY_THROW(c.Save());
    // Address, tax and numbering come before the currency in the order of the save, so their old
    // values here show a rollback and not merely statements that were never reached.
    EXPECT_NE(t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), "O'Neil Trading");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=1").toDouble(), 5);
    EXPECT_EQ(t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "6");
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 0);
    EXPECT_EQ(t.scalar(kCounter, {"INV"}).toInt(), 5);
    // The switch is passed on only after a successful save: no signal was sent and the data module
    // keeps its old setting.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(t.dm->Curr_MultiTax);
    EXPECT_TRUE(c.HasPendingEdits());

    // Only the rate is corrected. The address, the tax rate and the multi-tax switch checked below
    // come from the edits kept over the failed save.
    c.Currency_CDS.Edit();
    c.Currency_CDS.FieldByName("XRATE")->SetValue(1.2);
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), "O'Neil Trading");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=1").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toDouble(), 1.2);
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 1);
}

// The stored counter is 7. Typing 3 raises the question and the answer decides; 7 and 8 do not
// lower it and are saved at once. A case without an answer expects that nothing is asked.
TEST(SysOptions, ACounterBelowTheStoredOneIsSavedOnlyAfterAYes) {
    struct Case { int typed; std::optional<bool> answer; int stored; const char* name; };
    const Case cases[] = {
        {3, false, 7, "kept"},      // No: nothing of the save is written
        {3, true, 3, "lowered"},
        {8, std::nullopt, 8, "raised without a question"},
        {7, std::nullopt, 7, "equal without a question"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestDb t;
        ScriptedPrompt p;
        t.exec("INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('AR_TRAN', 'INV', 7)");
        TSysOptionsCore c(*t.dm);
        c.Open();
        c.SelectPage(2);
        c.Tax_CDS.Locate("ID", 1);
        c.Tax_CDS.Edit();
        // An edit that has nothing to do with the counter. It shows whether an answer of No holds
        // back the whole save or just the counter.
        c.Tax_CDS.FieldByName("RATE")->SetValue(6.5);
        c.No_CDS.Edit();
        c.No_CDS.FieldByName("RUNNO")->SetValue(k.typed);
        // The answer has to be queued before Save, which asks while it runs.
        if (k.answer) p.confirmAnswers.push_back(*k.answer);
        const bool saved = c.Save();
        EXPECT_EQ(t.scalar(kCounter, {"INV"}).toInt(), k.stored);
        if (k.answer) {
            // The text takes the typed number first and the stored one second.
            EXPECT_EQ(p.texts(), QStringList{TSysOptionsCore::LowerCounterText(3, 7)});
            EXPECT_EQ(saved, *k.answer);
        } else {
            EXPECT_TRUE(p.records.empty());
            EXPECT_TRUE(saved);
        }
        // The rate follows the answer: 6.5 when the save went through, otherwise still the 5 the
        // database starts with.
        EXPECT_DOUBLE_EQ(t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=1").toDouble(), saved ? 6.5 : 5);
        EXPECT_EQ(c.HasPendingEdits(), !saved);  // a No keeps the edits for another try
    }
}

TEST(SysOptions, NewTaxAndCurrencyRowsTakeTheirKeysFromTheGenerators) {
    TestDb t;
    ScriptedPrompt p;
    TSysOptionsCore c(*t.dm);
    c.Open();
    c.SelectPage(2);
    c.SelectPage(4);
    // Read before the rows are appended, because Append itself draws the key; read afterwards, the
    // expected value would be one too high.
    const qint64 taxKey = t.generator("SYS_TAX") + 1;
    const qint64 curKey = t.generator("SYS_CURRENCY") + 1;
    c.Tax_CDS.Append();
    EXPECT_EQ(c.Tax_CDS.FieldByName("ID")->AsLargeInt(), taxKey);  // drawn at once
    c.Tax_CDS.FieldByName("NAME")->SetValue("HST 13%");
    c.Tax_CDS.FieldByName("RATE")->SetValue(13);
    c.Currency_CDS.Append();
    EXPECT_EQ(c.Currency_CDS.FieldByName("ID")->AsLargeInt(), curKey);
    c.Currency_CDS.FieldByName("CNAME")->SetValue("Yen");
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(t.scalar("SELECT NAME FROM SYS_TAX WHERE ID=?", {taxKey}).toString(), "HST 13%");
    EXPECT_EQ(t.scalar("SELECT CNAME FROM SYS_CURRENCY WHERE ID=?", {curKey}).toString(), "Yen");
    // The caption and the read-only key must still be in place after the save.
    EXPECT_EQ(c.Tax_CDS.FieldByName("RATE")->DisplayLabel(), "Tax Rate %");
    EXPECT_TRUE(c.Currency_CDS.FieldByName("ID")->ReadOnly());
}

// Selecting the page that is already shown reloads the address. Yes writes the change first, No
// drops it; in both cases the dataset ends up equal to the table with nothing pending.
TEST(SysOptions, ReselectingTheCompanyPageAsksBeforeItReloadsAChangedAddress) {
    struct Case { bool answer; const char* stored; };
    for (const Case& k : {Case{true, "Changed Ltd"}, Case{false, nullptr}}) {
        SCOPED_TRACE(k.answer);
        TestDb t;
        ScriptedPrompt p;
        // Kept for the No case, whose expected name is the one stored before the edit; the null
        // pointer in the case table stands for it.
        const QString before = t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString();
        TSysOptionsCore c(*t.dm);
        c.Open();
        c.SelectPage(1);
        c.SelectPage(1);  // nothing changed: no question
        EXPECT_TRUE(p.records.empty());
        c.Address_CDS.Edit();
        c.Address_CDS.FieldByName("NAME")->SetValue("Changed Ltd");
        // Queued only now, since the two selections before the edit must not ask anything.
        p.confirmAnswers.push_back(k.answer);
        c.SelectPage(1);
        EXPECT_EQ(p.texts(), QStringList{QStringLiteral("记录在编辑状态中,需要存盘吗?")});
        const QString want = k.stored ? QString::fromLatin1(k.stored) : before;
        EXPECT_EQ(t.scalar("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), want);
        EXPECT_EQ(c.Address_CDS.FieldByName("NAME")->AsString(), want);
        EXPECT_FALSE(c.HasPendingEdits());
    }
}

// Accepts whole numbers from 1 to 18, with blanks around them allowed, and also an empty text. The
// second half shows that Save applies the same rule to the numbering row.
TEST(SysOptions, NumberOfDigitsMustBeAWholeNumber) {
    struct Case { const char* text; bool valid; };
    const Case cases[] = {{"", true}, {"6", true}, {" 6 ", true}, {"18", true}, {"0", false},
                          {"19", false}, {"x", false}, {"5x", false}, {"-3", false}, {"4.5", false}};
    for (const Case& c : cases) EXPECT_EQ(TSysOptionsCore::DigitsValid(c.text), c.valid) << c.text;
    TestDb t;
    ScriptedPrompt p;
    TSysOptionsCore c(*t.dm);
    c.Open();
    const QString before = t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString();
    c.TableNo_CDS.Edit();
    c.TableNo_CDS.FieldByName("DIGIT")->SetValue("x");
    // A bad number of digits makes Save return false after showing the text; it does not throw,
    // and nothing is written.
    EXPECT_FALSE(c.Save());
    EXPECT_EQ(p.texts(), QStringList{TSysOptionsCore::DigitsRefusedText()});
    EXPECT_EQ(t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), before);
    // The refused edit does not block the list: typing a valid number and saving again is enough.
    c.TableNo_CDS.Edit();
    c.TableNo_CDS.FieldByName("DIGIT")->SetValue("7");
    EXPECT_TRUE(c.Save());
    EXPECT_EQ(t.scalar("SELECT DIGIT FROM SYS_TABLENO WHERE TABLENAME='AR_TRAN'").toString(), "7");
}
