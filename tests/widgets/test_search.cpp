// The "Self-defined Search" panel and the quick date filters on the real invoice and to-do
// windows: searching, saving (names cut, duplicates refused, also ones only the table knows),
// deleting, showing stored searches (vanished and tampered rows), the validation texts,
// a refused statement, a pending edit asked about first, and a filter kept across folders.
#include "core/DbError.h"
#include "core/uGuard.h"
#include "records/ui/uChild.h"
#include "records/ui/uSearch.h"
#include "records/uTreeView.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uUserTodo.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the search panel, the quick date filters and the find box on real windows over a small
// fixed set of invoices. The helpers set the panel's boxes and send the signals that a user's
// choice would send; the tests then read the dataset, the status texts and the recorded prompts. A
// panel search replaces the list with rows from the whole table, while the quick filter and the
// find box narrow the rows of the open folder. Stored searches live in SYS_FILTER, so some tests
// change that table behind the window's back to see whether the panel notices.
class SearchPanelTest : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        // Done before a test opens its window, so that the find button and the panel behind it are
        // connected when press() clicks.
        InstallSearchHooks();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (101, 205, 'Acme Ltd')");
        // The doubled quote is SQL's way to write one; the stored name is O'Brien & Co. A search
        // for it works only if the apostrophe in the value is handled.
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (102, 205, 'O''Brien & Co')");
        // Row counts in the tests rest on these three rows. Folder 220 holds INV-1 from today and
        // INV-2 from 2020, and folder 221 holds CN-1 from today. O'Brien owns INV-2 and CN-1, one
        // in each folder, and only INV-2 has a total above 200.
        invoice(1, 220, "INV-1", 101, QDate::currentDate(), "100");
        invoice(2, 220, "INV-2", 102, QDate(2020, 2, 10), "250");
        invoice(3, 221, "CN-1", 102, QDate::currentDate(), "-5");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    void invoice(int id, int folder, const QString& no, int cust, const QDate& date, const QString& total) {
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, INVOICEDATE, AMTTOTAL) "
               "VALUES (?, ?, ?, 1, ?, ?, ?)",
               {id, folder, no, cust, date, total});
    }
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1200, 800);
        f->show();
        f->FirstBringUp();
        return f;
    }
    // The search panel of the window, shown as its button shows it.
    static TSearchPanel& press(TfmChild& f) {
        QTest::mouseClick(f.btnLeftFind, Qt::LeftButton);
        return SearchPanel(f);
    }
    static void condition1(TSearchPanel& s, const QString& field, const QString& op, const QString& value) {
        // findText needs the exact text and gives -1 otherwise, which would empty the box instead
        // of failing here. A changed caption therefore shows up as a validation message later in
        // the test.
        s.cbCon1->setCurrentIndex(s.cbCon1->findText(field));
        s.cbSign1->setCurrentIndex(s.cbSign1->findText(op));
        s.edValue1->setText(value);
    }
    static void combine(TSearchPanel& s, const QString& text) {
        s.cbAndOr->setCurrentIndex(s.cbAndOr->findText(text));
        // Qt does not send activated for a change made in code, so it is emitted here to run what
        // a user's choice would run.
        emit s.cbAndOr->activated(s.cbAndOr->currentIndex());
    }
    static void click(TSearchPanel& s, int row) {
        s.lbFilter->setCurrentRow(row);
        // Selecting a row in code sends no click, so the signal follows by hand. The row must
        // exist, as item() gives null beyond the end of the list.
        emit s.lbFilter->itemClicked(s.lbFilter->item(row));
    }
    static QStringList names(const QListWidget* lb) {
        QStringList out;
        for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
        return out;
    }
    QStringList stored() const {
        QStringList out;
        // Reads the table and not the list box, so tests can tell what was stored from what is
        // shown. Ordering by ID gives the order of insertion.
        QSqlQuery q = ExecSql(t.db(), "SELECT NAME FROM SYS_FILTER WHERE TABLENAME='AR_TRAN' ORDER BY ID");
        while (q.next()) out << q.value(0).toString();
        return out;
    }
};

}  // namespace

TEST_F(SearchPanelTest, ALookupSearchIsFoundSavedOnceAndDeleted) {
    auto f = open<TfmArTran>();
    TSearchPanel& s = press(*f);
    EXPECT_EQ(f->Child_CDS.RecordCount(), 0);  // the panel opens on an empty list
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: 0");
    EXPECT_TRUE(s.isVisibleTo(f.get()));
    ASSERT_GE(s.cbCon1->findText("Customer"), 0);
    // The box shows the caption and keeps the field name as its data. For the customer that is the
    // lookup field, so the search compares the name and not the id.
    EXPECT_EQ(s.cbCon1->itemData(s.cbCon1->findText("Customer")).toString(), "AR_ACCT_ID_LOOKUP");
    // The trailing blank belongs to the entry's text, so a findText for it has to include the
    // blank.
    EXPECT_EQ(s.cbSign1->itemText(6), "Great Than or Equals To ");
    EXPECT_FALSE(s.btnFilterDel->isEnabled());

    condition1(s, "Customer", "Equals To", "O'Brien & Co");
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join(" | ").toStdString();
    EXPECT_EQ(f->Child_CDS.RecordCount(), 2);  // both folders: the search covers the table
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: 2");

    const QString longName = "Customers named O'Brien, all docs";  // 33 characters
    // The answer must be queued before the click, because the name is asked for while the click is
    // being handled.
    p.inputAnswers.push_back(longName);
    QTest::mouseClick(s.btnFilterNew, Qt::LeftButton);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "input");
    EXPECT_EQ(p.records[0].text, "Please enter filter name|Please enter filter name");  // caption|prompt
    // Of the 33 characters 30 are kept, so the stored name ends in "all d". The list shows the
    // same cut name as the table.
    EXPECT_EQ(stored(), QStringList{longName.left(30)});
    EXPECT_EQ(names(s.lbFilter), QStringList{longName.left(30)});
    EXPECT_TRUE(s.btnFilterDel->isEnabled());

    // The same name in other letters, and one another workstation saved meanwhile.
    t.exec("INSERT INTO SYS_FILTER (TABLENAME, NAME, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR) "
           "VALUES ('AR_TRAN', 'Elsewhere', 'INVOICENO', '=', 'x', 'IGNORE')");
    // The upper-case name still has 33 characters, so it is recognised only if it is cut to 30 and
    // compared without regard to case. "elsewhere" is in the table but not in this panel's list,
    // so a check against the list alone would let it through.
    for (const QString& name : {longName.toUpper(), QString("elsewhere")}) {
        p.clear();
        p.inputAnswers.push_back(name);
        QTest::mouseClick(s.btnFilterNew, Qt::LeftButton);
        EXPECT_EQ(p.last(), "Mail filter already exists") << name.toStdString();
    }
    EXPECT_EQ(stored().size(), 2);

    p.clear();
    p.confirmAnswers.push_back(true);
    QTest::mouseClick(s.btnFilterDel, Qt::LeftButton);
    ASSERT_FALSE(p.records.empty());
    EXPECT_EQ(p.records[0].text, "Are you sure to delete:" + longName.left(30));
    // Just the selected search is gone; the row added by SQL stays. The list is nevertheless
    // empty, since it was not read again after that row appeared.
    EXPECT_EQ(stored(), QStringList{"Elsewhere"});
    EXPECT_EQ(s.lbFilter->count(), 0);
    EXPECT_EQ(s.edValue1->text(), "");  // an empty list resets the boxes
    EXPECT_FALSE(s.btnFilterDel->isEnabled());
    p.clear();
    // The button is disabled and would ignore a mouse click, so its handler is called directly.
    // With no search selected it must report that and delete nothing.
    GuardCall([&] { s.btnFilterDelClick(); });
    EXPECT_EQ(p.last(), "No record found");
}

TEST_F(SearchPanelTest, TheValidationTextsAndTheCombinationsEffectOnCondition2) {
    auto f = open<TfmArTran>();
    TSearchPanel& s = press(*f);
    // Choosing a combination prepares condition 2: the last field of the list and "Less Than or
    // Equals To", which suits the upper end of a range.
    combine(s, "And Below Condition");
    EXPECT_EQ(s.cbCon2->currentIndex(), s.cbCon2->count() - 1);
    EXPECT_EQ(s.cbSign2->currentText(), "Less Than or Equals To");
    s.edValue1->clear();
    s.edValue2->clear();
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    // Both complaints come in a single message, so the user does not have to fix one to learn of
    // the other.
    EXPECT_EQ(p.last(), "Condition 1 cannot be empty Condition 2 cannot be empty");
    EXPECT_EQ(p.records.back().kind, "information");

    combine(s, "Above Condition Only");
    EXPECT_EQ(s.cbCon2->currentIndex(), -1);
    EXPECT_EQ(s.cbSign2->currentIndex(), -1);
    p.clear();
    // Saving a search goes through the same check as running it, and before a name is asked for:
    // the recorded texts hold the complaint but no input prompt.
    QTest::mouseClick(s.btnFilterNew, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"Condition 1 cannot be empty"});

    condition1(s, "Invoice No.", "Equals To", "nothing like it");
    p.clear();
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    EXPECT_EQ(p.last(), "No record found");
    EXPECT_EQ(p.records.back().kind, "error");
}

TEST_F(SearchPanelTest, StoredSearchesAreShownAndRunAndBadRowsGoNowhere) {
    // The row stores a field name, an operator and a combination as text; the panel has to turn
    // them back into entries of its boxes, for example LIKE into "Contains".
    t.exec("INSERT INTO SYS_FILTER (TABLENAME, NAME, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, FIELD2, SIGN2, "
           "VALUE2_VARCHAR) VALUES ('AR_TRAN', 'Acme or big', 'AR_ACCT_ID_LOOKUP', 'LIKE', 'Acme', 'OR', 'AMTTOTAL', "
           "'>', '200')");
    // Field, operator and combination hold pieces of SQL instead of known entries. If they were
    // copied into the statement, the condition would match every invoice.
    t.exec("INSERT INTO SYS_FILTER (TABLENAME, NAME, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR) "
           "VALUES ('AR_TRAN', 'Tampered', 'INVOICENO=INVOICENO OR 1', '= 1 OR 1 =', 'x', 'OR 1=1 OR')");
    // Belongs to another table, so it must not appear among the invoice searches.
    t.exec("INSERT INTO SYS_FILTER (TABLENAME, NAME, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR) "
           "VALUES ('AR_ACCT', 'Not ours', 'NAME', '=', 'x', 'IGNORE')");
    auto f = open<TfmArTran>();
    TSearchPanel& s = press(*f);
    EXPECT_EQ(names(s.lbFilter), (QStringList{"Acme or big", "Tampered"}));
    // The first is shown once the list is read.
    EXPECT_EQ(s.cbCon1->currentData().toString(), "AR_ACCT_ID_LOOKUP");
    EXPECT_EQ(s.cbSign1->currentText(), "Contains");
    EXPECT_EQ(s.cbAndOr->currentText(), "Or Below Condition");
    EXPECT_EQ(s.cbCon2->currentData().toString(), "AMTTOTAL");
    EXPECT_EQ(s.edValue2->text(), "200");

    s.lbFilter->setCurrentRow(0);
    // A double click runs the search as well as showing it; the find button is not used here.
    emit s.lbFilter->itemDoubleClicked(s.lbFilter->item(0));
    EXPECT_EQ(f->Child_CDS.RecordCount(), 2);  // INV-1 by its customer, INV-2 by its total

    click(s, 1);
    // None of the three texts is among the entries of its box, so all three boxes are left without
    // a choice.
    EXPECT_EQ(s.cbCon1->currentIndex(), -1);
    EXPECT_EQ(s.cbSign1->currentIndex(), -1);
    EXPECT_EQ(s.cbAndOr->currentIndex(), -1);
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    // The boxes fall back to their first entries; the stored text never reaches the statement.
    EXPECT_EQ(s.cbSign1->currentText(), "Contains");
    EXPECT_EQ(s.cbAndOr->currentText(), "Above Condition Only");
    EXPECT_EQ(p.last(), "No record found");

    // Deleted behind the panel's back, so the list still offers a name that the table no longer
    // has. The click must read the row again and report it as missing.
    t.exec("DELETE FROM SYS_FILTER WHERE NAME='Acme or big'");
    p.clear();
    click(s, 0);
    EXPECT_EQ(p.texts(), QStringList{"No record found"});
    EXPECT_EQ(p.records.back().kind, "error");
}

TEST_F(SearchPanelTest, ARefusedStatementIsReportedAndLeavesTheListClosed) {
    auto f = open<TfmArTran>();
    TSearchPanel& s = press(*f);
    // "12x" passes the panel's own check, which asks only for a value that is not empty. The
    // database refuses it when it is compared with a number.
    condition1(s, "Total", "Equals To", "12x");
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_TRUE(p.records[0].text.contains("'12x'\n\nError happend due to mismatched data type provided: "))
        << p.records[0].text.toStdString();
    EXPECT_FALSE(f->Child_CDS.Active());
    // The count is blank and not 0, which tells a list that is closed from one that is open and
    // empty.
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: ");
}

TEST_F(SearchPanelTest, APendingEditIsAskedAboutBeforeTheSearchReplacesTheList) {
    auto f = open<TfmArTran>();
    TSearchPanel& s = press(*f);
    condition1(s, "Invoice No.", "Contains", "INV");
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.RecordCount(), 2);
    f->Child_CDS.Edit();
    f->Child_CDS.SetValue("REF1", "typed");
    // While a record is being edited the left panel is disabled, so a mouse click could not start
    // a search.
    EXPECT_FALSE(f->PanelLeft->isEnabled());
    // Should the handler still be reached (Enter in a box), the edit is asked about.
    p.cancelAnswers.push_back(Prompt::Answer::Cancel);
    // The handler is called directly to get past the disabled panel. Answering Cancel must stop
    // the search before the list is replaced, so the record is still in editing and keeps the
    // typed text.
    GuardCall([&] { s.btnFilterFindClick(); });
    EXPECT_EQ(p.texts(), QStringList{TChildCore::PendingChangesText});
    EXPECT_TRUE(f->MasterEditing());
    EXPECT_EQ(f->Child_CDS.Value("REF1").toString(), "typed");
}

TEST_F(SearchPanelTest, TheTodoSearchStaysWithinTheUsersOwnItems) {
    t.exec("INSERT INTO SYS_USER_TODO (SYS_USER_ID, SUBJECT) VALUES (0, 'call mine')");
    t.exec("INSERT INTO SYS_USER_TODO (SYS_USER_ID, SUBJECT) VALUES (1, 'call theirs')");
    auto f = open<TfmUserTodo>();
    // Opens the list for user 0. The word "call" occurs in both users' items, so a search that
    // forgot this limit would find two rows.
    f->OpenOwnItems(0);
    TSearchPanel& s = press(*f);
    condition1(s, "Subject", "Contains", "call");
    QTest::mouseClick(s.btnFilterFind, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f->Child_CDS.Value("SUBJECT").toString(), "call mine");
}

TEST_F(SearchPanelTest, AQuickFilterNarrowsTheRowsAndStaysWhenAnotherFolderOpens) {
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    ASSERT_EQ(f->Child_CDS.RecordCount(), 2);
    QAction* today = nullptr;
    QAction* none = nullptr;
    for (QAction* a : f->popFilter->actions()) {
        // The actions are picked by their data value and not by caption, as the captions differ
        // between windows: 501 is today's filter and 500 is "None".
        if (a->data().toInt() == 501) today = a;
        if (a->data().toInt() == 500) none = a;
    }
    ASSERT_TRUE(today && none);
    today->trigger();
    EXPECT_EQ(f->StatusPanels[2]->text(), "Filtered By: Today's New Invoices");
    // Of the two invoices in 220 only INV-1 is from today; INV-2 dates from 2020.
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: 1");
    // The filter must be applied again to the rows of the next folder, and it must still hold on
    // the way back to 220.
    SelectTreeNodeById(f->TreeView1, 221);
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f->Child_CDS.Value("INVOICENO").toString(), "CN-1");
    SelectTreeNodeById(f->TreeView1, 220);
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);
    none->trigger();
    EXPECT_EQ(f->StatusPanels[2]->text(), "Filtered By: None");
    EXPECT_EQ(f->Child_CDS.RecordCount(), 2);
}

TEST_F(SearchPanelTest, TheFindBoxNarrowsTheListWithTheQuickFilterAndEscClearsIt) {
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    TListFindBar* bar = ListFindBar(*f);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisibleTo(f.get()));
    // Text and expected rows in folder 220. "ACME" and "o'brien" match one customer name each,
    // whatever the case, and "inv-" matches both numbers. An empty box lifts the filter and brings
    // both rows back.
    struct Case {
        const char* typed;
        int rows;
    };
    // The customer's shown name is a lookup column; the percent sign is plain text.
    const Case cases[] = {{"ACME", 1}, {"o'brien", 1}, {"inv-", 2}, {"%", 0}, {"", 2}};
    for (const Case& c : cases) {
        // Setting the text is enough to narrow the list; no key or button follows.
        bar->edFind->setText(c.typed);
        EXPECT_EQ(f->Child_CDS.RecordCount(), c.rows) << c.typed;
        // The count beside the box is left blank for an empty text, while the status bar goes on
        // showing the number of rows.
        EXPECT_EQ(bar->lbFindCount->text(), *c.typed ? QString::number(c.rows) : QString()) << c.typed;
        EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: " + QString::number(c.rows)) << c.typed;
    }
    // Leaves INV-2 alone in the list, so that today's filter, added next, has to empty it if the
    // two filters work together.
    bar->edFind->setText("o'brien");
    for (QAction* a : f->popFilter->actions())
        if (a->data().toInt() == 501) a->trigger();
    EXPECT_EQ(f->Child_CDS.RecordCount(), 0);  // INV-2 is an old invoice
    EXPECT_EQ(f->StatusPanels[2]->text(), "Filtered By: Today's New Invoices");
    // Escape clears the typed text and nothing else: of the two invoices, today's INV-1 comes back
    // and INV-2 stays filtered out.
    QTest::keyClick(bar->edFind, Qt::Key_Escape);
    EXPECT_EQ(bar->edFind->text(), "");
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);  // the quick filter stays
    EXPECT_EQ(f->Child_CDS.Value("INVOICENO").toString(), "INV-1");
}

// The find box looks only at what the list shows: a text held by a hidden column (the second
// tax's name, looked up) finds nothing, the same text in a shown column finds its row.
TEST_F(SearchPanelTest, TheFindBoxLooksOnlyAtTheColumnsTheListShows) {
    // Tax 2 is PST. It is put into the second tax, whose name column the invoice list does not
    // show.
    t.exec("UPDATE AR_TRAN SET SYS_TAX_ID_1=2 WHERE ID=1");
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    const TField* second = f->Child_CDS.FindField("SYS_TAX_ID_1_LOOKUP");
    ASSERT_TRUE(second);
    // The test depends on this column being present but hidden; if it were shown, finding no row
    // below would be wrong.
    ASSERT_FALSE(second->Visible());
    TListFindBar* bar = ListFindBar(*f);
    ASSERT_TRUE(bar);
    bar->edFind->setText("PST");
    EXPECT_EQ(f->Child_CDS.RecordCount(), 0);
    bar->edFind->clear();
    // The list is closed before the row is changed by SQL, and then another folder is opened
    // before returning to 220, so the rows are read again and do not come from what was loaded
    // before.
    f->Child_CDS.Close();
    t.exec("UPDATE AR_TRAN SET SYS_TAX_ID=2 WHERE ID=1");
    SelectTreeNodeById(f->TreeView1, 221);
    SelectTreeNodeById(f->TreeView1, 220);
    // The first tax's name column is shown, so the same word now finds INV-1.
    bar->edFind->setText("PST");
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);
}
