// The mail pages of the options commands offscreen on the real database: which command opens
// which page, the filter and assistant-rule editors edited as a user would (typing, ticking,
// choosing), their refusals through the prompt, their one save, "Try" and "Dry run", and the
// question before edits are dropped.
#include "app/uStartup.h"
#include "core/DbError.h"
#include "core/ui/uMain.h"
#include "mail/ui/uMailFilterEdit.h"
#include "mail/ui/uMailOptionPages.h"
#include "mail/ui/uMailRuleEdit.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSqlQuery>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Runs f on the next modal dialog of type W and then closes it. It must be called before the
// dialog is opened, because opening blocks until the dialog closes; the timer fires inside the
// dialog's own event loop. If the active modal window is of another type, f does not run and seen
// stays false, so callers have to check it.
template <class W>
void onNextModal(const std::function<void(W&)>& f, bool* seen) {
    // f is copied because this function returns before the timer fires. The flag behind seen must
    // live until then.
    QTimer::singleShot(0, [f, seen] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            *seen = true;
            f(*w);
            w->done(0);
        }
    });
}

// Picks an entry as a user would. Setting the index from code does not emit activated, so it is
// emitted by hand for handlers that listen to it. A missing text fails the test but leaves only
// this helper, and the test goes on.
void choose(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// Sends real key strokes, because setText would not emit textEdited. The old text is selected
// first, so the first key replaces it; an empty text is entered by deleting the selection.
void typeInto(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
    else QTest::keyClicks(e, text);
}
}  // namespace

TEST(MailOptionPages, TheMailCommandsOpenTheirEditors) {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fmMain(*t.dm);
    InstallAdminWindows(fmMain, *t.dm);
    bool rules = false, filters = false;
    // The flag is the proof that the dialog opened: the title check inside would not run at all if
    // it had not.
    onNextModal<TfmMailRules>([](TfmMailRules& fm) { EXPECT_EQ(fm.windowTitle(), "邮件助理设置"); }, &rules);
    fmMain.System_Option_MailAssis->trigger();
    onNextModal<TfmMailFilters>([](TfmMailFilters& fm) { EXPECT_EQ(fm.windowTitle(), "邮件过滤器设置"); }, &filters);
    fmMain.OpenOptionsPage(MailOptionPage::Filters);  // the timer window's "邮件过滤器设置"
    EXPECT_TRUE(rules);
    EXPECT_TRUE(filters);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(MailOptionPages, FilterEditorSavesWhatWasTypedAndRefusesAnEmptyText) {
    TestDb t;
    ScriptedPrompt p;
    TfmMailFilters fm(*t.dm);
    fm.show();
    // A new database brings five filters, the last of which takes all other mails.
    ASSERT_EQ(fm.lbFilters->count(), 5);
    EXPECT_EQ(fm.lbFilters->item(4)->text(), "All other mails to Inbox");
    // The hint names "<address>" as text, never swallowed as a tag.
    bool hintShown = false;
    for (QLabel* l : fm.findChildren<QLabel*>())
        if (l->text().contains("<address>")) hintShown = l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(hintShown);
    // With IGNORE there is no second condition, so its text field is disabled until AND is chosen
    // below.
    EXPECT_EQ(fm.cbAndOr->currentText(), "IGNORE");
    EXPECT_FALSE(fm.edValue2->isEnabled());
    // eBay: switched on, a second condition, moved to the top under its new name.
    fm.lbFilters->setCurrentRow(0);
    fm.lbFilters->item(0)->setCheckState(Qt::Checked);
    typeInto(fm.edName, "eBay orders");
    choose(fm.cbAndOr, "AND");
    EXPECT_TRUE(fm.edValue2->isEnabled());
    choose(fm.cbField2, "SUBJECT");
    typeInto(fm.edValue2, "Order");
    EXPECT_EQ(fm.lbFilters->item(0)->text(), "eBay orders");
    // A new filter without its text is refused with the reason; nothing is written.
    const int before = t.count("SELECT COUNT(*) FROM SYS_FILTER");
    // The new filter goes to the end, to row 5 behind the one for all other mails. The message
    // counts from 1 and calls it filter 6.
    fm.btnNew->click();
    ASSERT_EQ(fm.lbFilters->currentRow(), 5);
    typeInto(fm.edName, "Boss");
    choose(fm.cbBox, "Draft");
    fm.btnSave->click();
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "warning");
    EXPECT_EQ(p.last(), "The filters were not saved:\rFilter 6 \"Boss\": the text of the first condition is empty.");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_FILTER"), before);
    // One bad filter stops the whole save: the finished changes to the eBay filter are not written
    // either, and it is still disabled under its old name.
    EXPECT_EQ(t.count("SELECT ENABLED FROM SYS_FILTER WHERE NAME='eBay notifications'"), 0);
    typeInto(fm.edValue1, "boss@");
    // Moves the new filter from row 5 to row 4, ahead of the one for all other mails. The list
    // order is saved as LOADORDER, by which the rows are read back below.
    fm.btnUp->click();
    EXPECT_EQ(fm.lbFilters->currentRow(), 4);
    fm.btnSave->click();
    // The count is still the one refusal from before, so a successful save says nothing.
    EXPECT_EQ(p.records.size(), 1u) << p.last().toStdString();
    EXPECT_FALSE(fm.HasPendingEdits());
    QSqlQuery q = ExecSql(t.db(), "SELECT NAME, ENABLED, ANDOR, FIELD2, VALUE2_VARCHAR, SYS_TREEVIEW_ID, VALUE1_VARCHAR FROM SYS_FILTER "
                                  "WHERE TABLENAME='SYS_MAILFILTER' ORDER BY LOADORDER");
    QStringList got;
    while (q.next()) got << q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString() + '|' +
                                q.value(3).toString() + '|' + q.value(4).toString() + '|' + q.value(5).toString() + '|' +
                                q.value(6).toString();
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0], "eBay orders|1|AND|SUBJECT|Order|84|@ebay.");
    // The new filter was never ticked, so it starts enabled. Its unused second condition is stored
    // as IGNORE with an empty text, and 46 is the Draft box chosen above.
    EXPECT_EQ(got[4], "Boss|1|IGNORE|IGNORE||46|boss@");
    EXPECT_TRUE(got[5].startsWith("All other mails to Inbox|1|"));
}

TEST(MailOptionPages, FilterEditorTriesTheEditedListOnStoredMailsAndAsksBeforeDroppingEdits) {
    TestDb t;
    ScriptedPrompt p;
    // The sender contains "@ebay.", the text of the first filter, so this mail matches as soon as
    // that filter is enabled.
    t.exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SENDER, RECEIVER, SUBJECT, RECEIVEDATE, RECEIVETIME) "
           "VALUES (9001, 44, 82, 'Ann <ann@ebay.com>', 'me@x', 'Sold', DATE '2026-12-01', TIME '10:00:00')");
    TfmMailFilters fm(*t.dm);
    fm.show();
    fm.lbFilters->setCurrentRow(0);
    fm.lbFilters->item(0)->setCheckState(Qt::Checked);  // eBay, not saved
    // The trial runs the list as edited on screen: the filter is ticked here but still disabled in
    // the database. The mail itself stays in box 44.
    fm.btnTry->click();
    ASSERT_EQ(fm.tblTry->rowCount(), 1);
    EXPECT_EQ(fm.tblTry->item(0, 3)->text(), "Inbox");
    EXPECT_EQ(fm.tblTry->item(0, 4)->text(), "eBay");
    EXPECT_EQ(fm.lbTry->text(), "1 mail(s): 1 would go to another box, 0 would not be stored. Nothing was changed.");
    EXPECT_EQ(t.count("SELECT SYS_TREEVIEW_ID FROM SYS_MAIL WHERE ID=9001"), 44);

    ASSERT_TRUE(fm.HasPendingEdits());
    // The answers are used in order. Escape gets Cancel and the window stays open with its edits;
    // the close button gets No, which closes it and drops them.
    p.cancelAnswers = {Prompt::Answer::Cancel, Prompt::Answer::No};
    QTest::keyClick(&fm, Qt::Key_Escape);
    EXPECT_TRUE(fm.isVisible());
    EXPECT_EQ(p.last(), TfmMailFilters::PendingText);
    fm.btnClose->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(t.count("SELECT ENABLED FROM SYS_FILTER WHERE NAME='eBay notifications'"), 0);
}

TEST(MailOptionPages, RuleEditorChoosesFromWhatTheProgramKnowsRefusesAndDryRuns) {
    TestDb t;
    ScriptedPrompt p;
    TfmMailRules fm(*t.dm);
    fm.show();
    ASSERT_EQ(fm.lbRules->count(), 3);
    fm.lbRules->setCurrentRow(2);  // Feedback request: IN (352,353), delivery date, 14 days
    EXPECT_EQ(fm.cbSign->currentText(), "IN");
    QStringList ticked;
    for (int i = 0; i < fm.lbStatus->count(); ++i)
        if (fm.lbStatus->item(i)->checkState() == Qt::Checked) ticked << fm.lbStatus->item(i)->text().trimmed();
    EXPECT_EQ(ticked, QStringList({"Shipped", "Completed"}));
    EXPECT_TRUE(fm.cbIsForDo->isChecked());
    EXPECT_EQ(fm.cbDateField->currentText(), "SHIPDATE");
    EXPECT_EQ(fm.seDays->value(), 14);
    EXPECT_EQ(fm.cbFlagField->currentText(), "FEEDBACKMAIL");
    // Selecting a rule fills all these fields from code, and that must not count as an edit.
    EXPECT_FALSE(fm.HasPendingEdits());
    // "=" with two ticked statuses is what the assistant refuses: so is the save.
    choose(fm.cbSign, "=");
    fm.btnSave->click();
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.last(), "The rules were not saved:\rRule 3 \"Feedback request\": ORDERSTATUS \"352,353\" is not one status id.");
    // Completed is 353, so unticking it leaves 352 alone, a single status id that "=" accepts.
    for (int i = 0; i < fm.lbStatus->count(); ++i)
        if (fm.lbStatus->item(i)->text().trimmed() == "Completed") fm.lbStatus->item(i)->setCheckState(Qt::Unchecked);
    fm.seDays->setValue(7);
    fm.cbIsForDo->setChecked(false);  // back to the order's own dates
    // The list of date fields depends on the tick above: SHIPDATE is no longer offered, so another
    // field is chosen before saving.
    EXPECT_EQ(fm.cbDateField->findText("SHIPDATE"), -1);
    choose(fm.cbDateField, "COMPLETEDATE");
    fm.lbRules->item(2)->setCheckState(Qt::Checked);
    fm.btnDryRun->click();
    // Each rule has its line in the order of the list, so index 2 is the third rule. value() gives
    // an empty text for a missing line, which fails the comparison instead of crashing.
    EXPECT_EQ(fm.mmDryRun->toPlainText().split('\n').value(2), "Feedback request: 0 order(s) due");
    fm.btnSave->click();
    EXPECT_EQ(p.records.size(), 1u) << p.last().toStdString();
    QSqlQuery q = ExecSql(t.db(), "SELECT ENABLED, ISFORDO, SIGN, ORDERSTATUS, ORDERDATEFIELD, DAYS FROM SYS_MAILTYPE WHERE ID=3");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toString(), "=");
    EXPECT_EQ(q.value(3).toString(), "352");
    EXPECT_EQ(q.value(4).toString(), "COMPLETEDATE");
    EXPECT_EQ(q.value(5).toString(), "7");
    EXPECT_FALSE(fm.HasPendingEdits());
    // Nothing is pending after the save, so the window closes without a question and the refusal
    // stays the only message.
    fm.btnClose->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(p.records.size(), 1u);
}
