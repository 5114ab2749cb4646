// User-defined fields through the windows, on the real customer window and engine: the wizard
// creating each kind (the control on the record form's page bound to the new column, a value
// typed and saved), its refusals and a failed create, the designer's page switches and names,
// drag and resize with "Save" and "Close", the side panel, "Delete" with its checks, and a
// record form that keeps working while its table changes.
#include "controls/ui/uDbCheckBox.h"
#include "core/DbError.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "data/uClientDataSet.h"
#include "records/uUdf.h"
#include "records/ui/uChild.h"
#include "records/ui/uUdf.h"
#include "records/ui/uUdfCtrls.h"
#include "records/ui/uWizardUdf.h"
#include "sales/ui/uCust.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Base of the window tests: a database with one customer in folder 205, and scripted answers in
// place of message boxes. Tests set the page switches first and then open a window, since the
// window takes its pages from the stored switches.
class UdfWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        // The lookup registry is one instance shared by the whole program. It is emptied before
        // and after each test so that entries made against one test's database do not reach the
        // next.
        TLookupRegistry::Instance().Clear();
        InstallUdfHooks();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, NICKNAME) VALUES (101, 205, 'Acme Ltd', 'C00101')");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }

    // Opens the real customer window, at a fixed size so that positions do not depend on the
    // desktop. The caller's local pointer destroys it before the fixture's database goes.
    std::unique_ptr<TfmCust> openCust() {
        auto f = std::make_unique<TfmCust>(*t.dm);
        f->resize(1100, 750);
        f->show();
        f->FirstBringUp();
        // The first bring-up may leave the dataset closed; the folder with the seeded customer is
        // then opened by hand.
        if (!f->Child_CDS.Active()) f->OpenFolder(205);
        return f;
    }
    // Takes five comma-separated switches, one for each page; a shorter list would be read past
    // its end. All five are overwritten, along with the name of page 1.
    void pages(const QString& table, const QString& switches, const QString& name1 = {}) {
        const QStringList on = switches.split(',');
        t.exec("UPDATE SYS_TABLENO SET UDF1=?, UDF2=?, UDF3=?, UDF4=?, UDF5=?, UDF1NAME=? WHERE TABLENAME=?",
               {on[0].toInt(), on[1].toInt(), on[2].toInt(), on[3].toInt(), on[4].toInt(), name1, table});
    }
    // A field made through the engine at a place of the test's choosing.
    qint64 field(const QString& name, int type, int left, int top, int sheet = 1) {
        // Fills a row as the wizard would and hands it to the engine, without any window. Numeric
        // fields get size 10 with 2 decimals, the others size 30 with none.
        TClientDataSet cds;
        NewUdfRow(*t.dm, cds, "AR_ACCT", sheet, 270);
        cds.SetValue("FIELD", name);
        cds.SetValue("TITLE", name.toLower());
        cds.SetValue("UDFTYPE", type);
        cds.SetValue("UDFSIZE", type == udfNumeric ? 10 : 30);
        cds.SetValue("UDFSIZEDECIMAL", type == udfNumeric ? 2 : 0);
        cds.SetValue("UDFLEFT", left);
        cds.SetValue("UDFTOP", top);
        // NewUdfRow has already given the row its ID, so it can be read before the field is
        // created. A failed creation is reported as a test failure, but the ID is still returned.
        const qint64 id = cds.Value("ID").toLongLong();
        QString err;
        EXPECT_TRUE(createUDF(*t.dm, cds, err, "Customers", "Customers", true, UdfTemplateBands(t.db(), "AR_ACCT")))
            << err.toStdString();
        return id;
    }
    static void next(TfmWizardUdf& w) { w.btnNext->click(); }
    // Controls on a page are found by object name, "udf" followed by the column name. Null means
    // the page has no control for that field.
    static QWidget* control(QWidget* box, const QString& field) { return box->findChild<QWidget*>("udf" + field); }
};

// One kind of field for the wizard to create. The function, which may be empty, runs on the
// attributes page to check its defaults or fill in what has none.
struct TKind {
    int type;
    QString name;
    std::function<void(TfmWizardUdf&)> attrs;
};

}  // namespace

TEST_F(UdfWindows, TheWizardCreatesEachKindAndTheRecordFormEditsIt) {
    // Has to come before the window is opened, which reads the switches to decide which tabs to
    // show.
    pages("AR_ACCT", "1,0,0,0,0");
    // The item the lookup field will point to; its ID 7001 is what the customer record must store
    // in the end.
    t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME) VALUES (7001, 200, 'Z1', 'Zebra lamp')");
    auto cust = openCust();
    const int udfTab = cust->pg->indexOf(cust->pgtsUdf1);
    EXPECT_TRUE(cust->pg->isTabVisible(udfTab));
    EXPECT_EQ(cust->pg->tabText(udfTab), "UserDefined");
    const TKind kinds[] = {
        {udfText, "W_TEXT", [](TfmWizardUdf& w) { EXPECT_EQ(w.edTextSize->value(), 30); }},
        {udfMemo, "W_MEMO", [](TfmWizardUdf& w) { EXPECT_EQ(w.edTextSize->value(), 300); }},
        {udfNumeric, "W_NUM", [](TfmWizardUdf& w) {
             // The numeric defaults must agree with each other: 2 decimals go with a format of two
             // decimal places.
             EXPECT_EQ(w.edNumSize->value(), 10);
             EXPECT_EQ(w.edNumDecimal->value(), 2);
             EXPECT_EQ(w.edNumFormat->text(), "#,##0.00");
             EXPECT_EQ(w.edNumDefault->text(), "0");
         }},
        {udfDate, "W_DATE", nullptr},
        {udfCheckBox, "W_CHECK", nullptr},
        {udfDropDown, "W_DROP", [](TfmWizardUdf& w) { EXPECT_EQ(w.edTextSize->value(), 30); }},
        {udfLookup, "W_REF", [](TfmWizardUdf& w) {
             // The table is chosen first because the list of fields depends on it. The check for
             // NAME matters, as setCurrentText on a list without that entry would change nothing
             // and say nothing.
             w.cbTable->setCurrentText("IC_ITEM");
             ASSERT_GE(w.cbLookupField->findText("NAME"), 0);
             w.cbLookupField->setCurrentText("NAME");
         }},
        {udfImage, "W_IMAGE", nullptr},
    };
    // Walks a new wizard through its pages for each kind: 0 name and caption, 1 type, 2
    // attributes, 3 band and printing, 4 done. The customer window stays open all the while and is
    // not told anything by the test.
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.name.toStdString());
        TfmWizardUdf w(*t.dm, "Fields Designer", "AR_ACCT", "Customers", "Customers");
        NewUdfRow(*t.dm, w.CDS, "AR_ACCT", 1, 270);
        w.show();
        w.edFieldName->setText(k.name);
        w.edCaption->setText("Cap " + k.name);
        next(w);
        ASSERT_EQ(w.pgMain->currentIndex(), 1);
        // The radio buttons are indexed by the type constants themselves.
        w.rbType[k.type]->setChecked(true);
        next(w);
        ASSERT_EQ(w.pgMain->currentIndex(), 2);
        EXPECT_EQ(w.lbAttrTitle->text(), GetUdfChoiceText(k.type));
        if (k.attrs) k.attrs(w);
        next(w);
        // If the wizard refused to go on, the last prompt is printed and tells why.
        ASSERT_EQ(w.pgMain->currentIndex(), 3) << p.last().toStdString();
        // Customers are in both templates' headers: printing is offered with the first band.
        EXPECT_TRUE(w.cbNeedPrint->isVisibleTo(&w));
        EXPECT_EQ(w.lbBand->text(), "Data Table: AR_ACCT, Data Set: Tran_CDS, Band: Header");
        // This step does the work: leaving page 3 creates the column and its catalogue rows.
        next(w);
        ASSERT_EQ(w.pgMain->currentIndex(), 4) << p.last().toStdString();
        // Once the field exists there is no way back: the caller is told to refresh, Back
        // disappears and Cancel is disabled, leaving the last button to accept the dialog.
        EXPECT_TRUE(w.FWizardNeedRefresh);
        EXPECT_FALSE(w.btnBack->isVisible());
        EXPECT_FALSE(w.btnCancel->isEnabled());
        EXPECT_EQ(w.lbComplete->text(),
                  "Field has been created successfully, you can use your mouse drag and drop to change its position.");
        next(w);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // Asks the database for the real column type, not the catalogue. The size follows the
        // defaults seen above: 300 for the memo, 10 with 2 decimals for the numeric field, 30 for
        // the rest.
        EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", k.name),
                  UdfColumnType(k.type, k.type == udfMemo ? 300 : k.type == udfNumeric ? 10 : 30, 2).trimmed());
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE OBJECT='AR_ACCT' AND FIELD=? AND UDFTYPE=? AND UDF=1",
                          {k.name, k.type}),
                  1);
        // A new field is also entered for mail merge, under its caption in brackets, for example
        // [Customer.Cap W_TEXT].
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE VALFIELD=? AND CAPTION=?", {k.name, "[Customer.Cap " + k.name + "]"}), 1);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE DATAFIELD=? AND TITLE=?",
                          {k.name, "Customers.UDF.Cap " + k.name}),
                  3);  // invoice, receipt and statement
    }
    // A drop-down needs a list of choices, so creating one also makes a dictionary entry named
    // after the form and the caption.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_DICT WHERE FIELD='W_DROP' AND NAME='Customers - Cap W_DROP'"), 1);
    // Successive fields go down the page, then into a new column.
    QSqlQuery pos = ExecSql(t.db(), "SELECT UDFLEFT, UDFTOP, UDFTABNO FROM SYS_OBJECT WHERE FIELD IN ('W_TEXT','W_MEMO') ORDER BY UDFTABNO");
    ASSERT_TRUE(pos.next());
    EXPECT_EQ(pos.value(0).toInt(), 16);
    EXPECT_EQ(pos.value(1).toInt(), 13);
    ASSERT_TRUE(pos.next());
    EXPECT_EQ(pos.value(1).toInt(), 13 + 45 + 5);
    EXPECT_EQ(pos.value(2).toInt(), 2);

    // The record form rebuilt its columns and its page: every control bound to its column.
    QWidget* box = UdfPageBox(*cust, 1);
    for (const TKind& k : kinds) EXPECT_NE(control(box, k.name), nullptr) << k.name.toStdString();
    auto* fk = qobject_cast<TPnFkey*>(control(box, "W_REF"));
    ASSERT_NE(fk, nullptr);
    // The lookup's query is put together from the table and field chosen in the wizard, with the
    // ID as the key.
    EXPECT_EQ(fk->LookupSQL(), "SELECT ID,NAME FROM IC_ITEM");
    EXPECT_EQ(fk->LookupTable(), "IC_ITEM");
    ASSERT_NE(cust->Child_CDS.FindField("W_TEXT"), nullptr);
    // The controls edit the dataset's current row, so the seeded customer is made current before
    // anything is typed.
    ASSERT_TRUE(cust->Child_CDS.Locate("ID", 101));
    // The page must be in front before the mouse and key events below are sent to its controls.
    cust->pg->setCurrentIndex(udfTab);
    EXPECT_TRUE(cust->pnUdf1->isVisible());
    ui_input::type(qobject_cast<TPnDbEdit*>(control(box, "W_TEXT")), "Blue");
    ui_input::type(qobject_cast<TPnDbEdit*>(control(box, "W_NUM")), "12.5");
    QTest::mouseClick(qobject_cast<TDbCheckBox*>(control(box, "W_CHECK")), Qt::LeftButton);
    // The lookup's pop-up lists the products.
    ui_input::pick(fk, "Zebra lamp");
    EXPECT_EQ(fk->BtnEdit()->text(), "Zebra lamp");
    cust->Child_SaveExecute();
    // The record stores the item's ID, not the name the lookup shows.
    EXPECT_EQ(t.scalar("SELECT W_REF FROM AR_ACCT WHERE ID=101").toInt(), 7001);
    QSqlQuery saved = ExecSql(t.db(), "SELECT W_TEXT, W_NUM, W_CHECK FROM AR_ACCT WHERE ID=101");
    ASSERT_TRUE(saved.next());
    EXPECT_EQ(saved.value(0).toString(), "Blue");
    EXPECT_DOUBLE_EQ(saved.value(1).toDouble(), 12.5);
    EXPECT_EQ(saved.value(2).toInt(), 1);

    // A kind outside the table is shown on no page.
    t.exec("UPDATE SYS_OBJECT SET UDFTYPE=9 WHERE FIELD='W_DATE'");
    cust->setUdfTabSheets(true);
    EXPECT_EQ(control(UdfPageBox(*cust, 1), "W_DATE"), nullptr);
    EXPECT_NE(control(UdfPageBox(*cust, 1), "W_TEXT"), nullptr);
}

// Goes through the refusals page by page with one wizard, then lets the database refuse the
// creation and tries again with the same settings.
TEST_F(UdfWindows, TheWizardRefusesWithTheTextsAndStaysAfterAFailedCreate) {
    TfmWizardUdf w(*t.dm, "Fields Designer", "AR_ACCT", "Customers", "Customers");
    NewUdfRow(*t.dm, w.CDS, "AR_ACCT", 1, 270);
    w.show();
    w.edFieldName->setText("order no");
    w.edCaption->setText("Order");
    next(w);
    EXPECT_EQ(w.pgMain->currentIndex(), 0);
    EXPECT_EQ(p.last(), "Invalid field name: order no, error: Field name cannot contain any space, please enter a "
                        "valid field name and try again.");
    w.edFieldName->setText("ORDER_NO");
    // A caption of blanks counts as empty.
    w.edCaption->setText("  ");
    next(w);
    EXPECT_EQ(p.last(), "Caption cannot be empty");
    EXPECT_EQ(w.pgMain->currentIndex(), 0);
    w.edCaption->setText("Order");
    next(w);
    w.rbType[udfNumeric]->setChecked(true);
    next(w);
    // The size is still its default of 10, so this covers the edge: decimals equal to the size are
    // refused as well.
    w.edNumDecimal->setValue(10);
    next(w);
    EXPECT_EQ(p.last(), "Field decimal points cannot be greater than field size");
    EXPECT_EQ(w.pgMain->currentIndex(), 2);
    w.edNumDecimal->setValue(2);
    // Another kind resets what the numeric page set.
    w.btnBack->click();
    w.rbType[udfText]->setChecked(true);
    next(w);
    EXPECT_EQ(w.CDS.Value("FORMATSTR").toString(), "");
    EXPECT_EQ(w.CDS.Value("UDFSIZEDECIMAL").toInt(), 0);
    next(w);
    ASSERT_EQ(w.pgMain->currentIndex(), 3);

    // A trigger makes the mail-merge insert fail, so the error arises inside the creation, after
    // the wizard's own checks have passed.
    t.exec("CREATE EXCEPTION E_TEST_REFUSE 'catalogue refused'");
    t.exec("CREATE TRIGGER TEST_MM_REFUSE FOR SYS_MAILMERGE ACTIVE BEFORE INSERT AS BEGIN EXCEPTION E_TEST_REFUSE; END");
    // Emptied so that the count below proves the failure brings up exactly one message.
    p.clear();
    next(w);
    EXPECT_EQ(w.pgMain->currentIndex(), 3);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_TRUE(p.records[0].text.startsWith("Failed creating field, error: "));
    EXPECT_TRUE(p.records[0].text.contains("catalogue refused"));
    EXPECT_TRUE(p.records[0].text.endsWith("please click the \"Back\" button to fix your settings and re-try again."));
    // Back must be on offer again after a failure, since the message tells the user to use it.
    EXPECT_TRUE(w.btnBack->isVisible());
    EXPECT_FALSE(w.FWizardNeedRefresh);
    // An empty type means there is no such column: a failed creation leaves nothing behind in the
    // table.
    EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", "ORDER_NO"), "");
    t.exec("DROP TRIGGER TEST_MM_REFUSE");
    // With the trigger gone, the same wizard and the same row succeed, so the failed attempt did
    // not spoil its state.
    next(w);
    EXPECT_EQ(w.pgMain->currentIndex(), 4) << p.last().toStdString();
    EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", "ORDER_NO"), "VARCHAR(30)");
}

TEST_F(UdfWindows, NeedPrintIsNotOfferedForATableInNoTemplate) {
    TfmWizardUdf w(*t.dm, "Fields Designer", "AP_ACCT", "Suppliers", "Suppliers");
    NewUdfRow(*t.dm, w.CDS, "AP_ACCT", 1, 270);
    w.show();
    w.edFieldName->setText("TERMSX");
    w.edCaption->setText("Terms");
    // Three steps with the type and attributes left at their defaults lead from page 0 to page 3.
    next(w);
    next(w);
    next(w);
    ASSERT_EQ(w.pgMain->currentIndex(), 3);
    EXPECT_FALSE(w.cbNeedPrint->isVisible());
    EXPECT_FALSE(w.cbNeedPrint->isChecked());
    next(w);
    // The catalogue must say "not printed" even though the user was never shown the box.
    EXPECT_EQ(t.count("SELECT UDFPRINT FROM SYS_OBJECT WHERE FIELD='TERMSX'"), 0);
}

TEST_F(UdfWindows, PageSwitchesAndNames) {
    // All pages start switched off, so the window opened next has no user-defined tab to show and
    // the designer has no page to put a new field on.
    pages("AR_ACCT", "0,0,0,0,0");
    auto cust = openCust();
    for (QWidget* page : {cust->pgtsUdf1, cust->pgTsUdf2, cust->pgTsUdf3, cust->pgTsUdf4, cust->pgTsUdf5})
        EXPECT_FALSE(cust->pg->isTabVisible(cust->pg->indexOf(page)));
    {
        TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
        d.show();
        EXPECT_EQ(d.windowTitle(), "Fields Designer");
        EXPECT_FALSE(d.btnNew->isEnabled());
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(d.ed[i]->isVisible());
        // The designer's arrays count from 0 and the columns from 1: cb[1], ed[1] and tab 1 belong
        // to UDF2 and UDF2NAME.
        d.cb[1]->click();
        EXPECT_TRUE(d.cb[1]->isChecked()) << p.texts().join("|").toStdString();
        EXPECT_TRUE(d.btnNew->isEnabled());
        EXPECT_TRUE(d.ed[1]->isVisible());
        EXPECT_TRUE(d.pgCtrl->isTabVisible(1));
        EXPECT_EQ(d.pgCtrl->tabText(1), "Preferences");  // the stored name
        // The name is edited with real key presses so that the box sends its change signals and
        // the tab can follow at every step.
        d.ed[1]->setFocus();
        d.ed[1]->selectAll();
        QTest::keyClick(d.ed[1], Qt::Key_Delete);
        EXPECT_EQ(d.pgCtrl->tabText(1), "Page 2");  // no name: the switch's caption
        QTest::keyClicks(d.ed[1], "Extras");
        EXPECT_EQ(d.pgCtrl->tabText(1), "Extras");
        // Two clicks end where they began, so UDF4 must still be 0 in the database.
        d.cb[3]->click();
        d.cb[3]->click();  // on and off again
        EXPECT_FALSE(d.pgCtrl->isTabVisible(3));
        // Nothing was saved explicitly, and the check at the end shows no question was asked:
        // switches and names are stored without the Save button.
        d.btnClose->click();
        EXPECT_TRUE(d.FUdfNeedRefresh);
    }
    QSqlQuery q = ExecSql(t.db(), "SELECT UDF2, UDF2NAME, UDF4 FROM SYS_TABLENO WHERE TABLENAME='AR_ACCT'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), "Extras");
    EXPECT_EQ(q.value(2).toInt(), 0);
    // The customer window was opened before the changes and takes them over when told to set up
    // its tabs again.
    cust->setUdfTabSheets(false);
    EXPECT_TRUE(cust->pg->isTabVisible(cust->pg->indexOf(cust->pgTsUdf2)));
    EXPECT_EQ(cust->pg->tabText(cust->pg->indexOf(cust->pgTsUdf2)), "Extras");
    EXPECT_FALSE(cust->pg->isTabVisible(cust->pg->indexOf(cust->pgTsUdf4)));
    EXPECT_TRUE(p.records.empty());
}

TEST_F(UdfWindows, DragAndResizeThenSaveOrClose) {
    pages("AR_ACCT", "1,0,0,0,0");
    // The memo starts at 16, 13; the positions expected below are counted from there.
    const qint64 id = field("DRAGME", udfMemo, 16, 13);
    // Reads the place and size from the catalogue each time it is called, so it shows what was
    // really saved and not what the designer displays.
    auto stored = [&] {
        QSqlQuery q = ExecSql(t.db(), "SELECT UDFLEFT, UDFTOP, UDFWIDTH, UDFHEIGHT FROM SYS_OBJECT WHERE ID=?", {id});
        q.next();
        return QRect(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt());
    };
    {
        TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
        d.show();
        QWidget* c = control(d.getGb(1), "DRAGME");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->toolTip(), "Click to select, drag to move, drag the border to resize");
        // The press alone selects the field; the side panel and the handles are checked before the
        // button is released.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(d.FCurrentUdfId, id);
        EXPECT_TRUE(d.pnSide->isVisible());
        EXPECT_EQ(d.lbSideCaption->text(), "Memo Field");
        EXPECT_FALSE(d.edFormat->isVisible());
        EXPECT_FALSE(d.cbRequired->isVisible());  // text, numeric and lookup fields only
        EXPECT_TRUE(d.btnDelete->isEnabled());
        for (QWidget* n : d.FNodes) EXPECT_TRUE(n->isVisible());
        EXPECT_EQ(d.FNodes[0]->objectName(), "Node0");
        // The handles sit 2 pixels up and left of the point they mark, so that they are centred on
        // it.
        EXPECT_EQ(d.FNodes[0]->pos(), c->geometry().topLeft() - QPoint(2, 2));
        // The pointer goes from 5 to 15 across, 10 pixels, so the left edge moves from 16 to 26
        // and the top stays at 13.
        QTest::mouseMove(c, QPoint(15, 5));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(15, 5));
        EXPECT_EQ(c->pos(), QPoint(26, 13));
        EXPECT_TRUE(d.btnSave->isEnabled());
        // The bottom-right handle moves the right and bottom edges to the cursor.
        const QSize before = c->size();
        QTest::mousePress(d.FNodes[4], Qt::LeftButton, {}, QPoint(2, 2));
        // From 2, 2 to 22, 12 is 20 to the right and 10 down, which is what the control must grow
        // by.
        QTest::mouseMove(d.FNodes[4], QPoint(22, 12));
        QTest::mouseRelease(d.FNodes[4], Qt::LeftButton, {}, QPoint(22, 12));
        EXPECT_EQ(c->size(), before + QSize(20, 10));
        // QRect::bottomRight lies one pixel inside the true corner, so 1 is added before the
        // handle's offset of 2 is taken off.
        EXPECT_EQ(d.FNodes[4]->pos(), c->geometry().bottomRight() + QPoint(1, 1) - QPoint(2, 2));
        d.btnSave->click();
        EXPECT_FALSE(d.btnSave->isEnabled());
        EXPECT_TRUE(d.FUdfNeedRefresh);
        EXPECT_EQ(stored(), QRect(26, 13, before.width() + 20, before.height() + 10));
        // Moved again, then closed without saving: asked, "No" keeps the stored place.
        c = control(d.getGb(1), "DRAGME");
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(c, QPoint(45, 25));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(45, 25));
        // The answers are used up in order: Cancel meets the first close and keeps the window
        // open, No meets the second and lets it go.
        p.cancelAnswers = {Prompt::Answer::Cancel, Prompt::Answer::No};
        d.btnClose->click();
        EXPECT_TRUE(d.isVisible());  // Cancel stays
        d.btnClose->click();
        EXPECT_FALSE(d.isVisible());
    }
    // The second drag had moved the field by 40 and 20, to 66, 33. The catalogue still has the
    // place saved before it.
    EXPECT_EQ(stored().topLeft(), QPoint(26, 13));
    // The background clears the selection.
    TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
    d.show();
    QTest::mousePress(control(d.getGb(1), "DRAGME"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(control(d.getGb(1), "DRAGME"), Qt::LeftButton, {}, QPoint(5, 5));
    // The point lies well away from the field, so the click lands on the page itself.
    QTest::mouseClick(d.getGb(1), Qt::LeftButton, {}, QPoint(600, 250));
    EXPECT_EQ(d.FCurrentUdfId, 0);
    EXPECT_FALSE(d.btnDelete->isEnabled());
    EXPECT_FALSE(d.FNodes[0]->isVisible());
}

TEST_F(UdfWindows, TheSidePanelSavesCaptionAndFormatWithTheCatalogue) {
    pages("AR_ACCT", "1,0,0,0,0");
    const qint64 id = field("PRICEX", udfNumeric, 16, 13);
    TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
    d.show();
    QWidget* c = control(d.getGb(1), "PRICEX");
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(d.lbSideCaption->text(), "Numeric Field");
    EXPECT_TRUE(d.edFormat->isVisible());
    // Selecting a field is not a change, so there is nothing to save yet.
    EXPECT_FALSE(d.btnSave->isEnabled());
    d.edTitle->setFocus();
    d.edTitle->selectAll();
    QTest::keyClicks(d.edTitle, "List price");
    d.edFormat->setFocus();
    // Typed without clearing the box first: the field was made without a format, so the box starts
    // empty.
    QTest::keyClicks(d.edFormat, "#,##0.000");
    // Moves the focus on so that the format box is left and its edit completed. The click on Save
    // below is made in code and does not take the focus by itself.
    d.edTabNo->setFocus();
    EXPECT_TRUE(d.btnSave->isEnabled());
    d.btnSave->click();
    EXPECT_EQ(t.scalar("SELECT TITLE FROM SYS_OBJECT WHERE ID=?", {id}).toString(), "List price");
    EXPECT_EQ(t.scalar("SELECT FORMATSTR FROM SYS_OBJECT WHERE ID=?", {id}).toString(), "#,##0.000");
    // The same save must carry the caption and the format into the mail-merge entry, or the two
    // catalogues would disagree.
    EXPECT_EQ(t.scalar("SELECT CAPTION FROM SYS_MAILMERGE WHERE VALFIELD='PRICEX'").toString(), "[Customer.List price]");
    EXPECT_EQ(t.scalar("SELECT FORMATSTR FROM SYS_MAILMERGE WHERE VALFIELD='PRICEX'").toString(), "#,##0.000");
    // The rebuilt page shows the new caption.
    auto* pn = qobject_cast<TPnDbControl*>(control(d.getGb(1), "PRICEX"));
    ASSERT_NE(pn, nullptr);
    EXPECT_EQ(pn->Caption(), "List price");
}

TEST_F(UdfWindows, DeleteWithItsChecks) {
    pages("AR_ACCT", "1,0,0,0,0");
    const qint64 id = field("GONER", udfDropDown, 16, 13);
    TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
    d.show();
    // Calls the handler itself, because without a selection the button is disabled and a click on
    // it would do nothing.
    d.btnDeleteClick();
    EXPECT_EQ(p.last(), "There is no field selected, please click to selecte a field first.");
    QWidget* c = control(d.getGb(1), "GONER");
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
    p.clear();
    p.confirmAnswers = {false};
    d.btnDelete->click();
    EXPECT_EQ(p.last(), "Are you sure to delete selected field?");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE ID=?", {id}), 1);

    // A stored search uses the field by name. Deleting must then stop after the first question
    // with a notice of who uses it, which is why two prompts are expected and none about values.
    t.exec("INSERT INTO SYS_FILTER (ID, TABLENAME, NAME, FIELD1, SIGN1) VALUES (GEN_ID(SYS_FILTER_ID_GEN, 1), 'AR_ACCT', "
           "'By goner', 'GONER', '=')");
    p.clear();
    p.confirmAnswers = {true};
    d.btnDelete->click();
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[1].kind, "information");
    EXPECT_EQ(p.records[1].text, "Cannot delete this user defined field, it is being linked by\r\r Self-defined Search: AR_ACCT (By goner)");
    t.exec("DELETE FROM SYS_FILTER WHERE NAME='By goner'");

    // No WHERE clause, but the message below counts 1 record, the seeded customer.
    t.exec("UPDATE AR_ACCT SET GONER='x'");
    p.clear();
    // Yes to the deletion, no to losing the values: the column must survive the second answer.
    p.confirmAnswers = {true, false};
    d.btnDelete->click();
    EXPECT_EQ(p.last(), "This UDF field has value(s) in 1 record(s), are you sure to delete?");
    EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", "GONER"), "VARCHAR(30)");

    p.clear();
    p.confirmAnswers = {true, true};
    d.btnDelete->click();
    EXPECT_EQ(p.records.size(), 2u);
    EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", "GONER"), "");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE ID=?", {id}), 0);
    // The list of choices made for the drop-down goes with the field.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_DICT WHERE FIELD='GONER'"), 0);
    EXPECT_EQ(control(d.getGb(1), "GONER"), nullptr);
    EXPECT_TRUE(d.FUdfNeedRefresh);

    // A refused drop is told and leaves the field.
    const qint64 kept = field("KEPT", udfText, 16, 13);
    d.Udf_CDS.Refresh();
    d.createTabSheetCtrls(1);
    // A view that selects the column depends on it, and the database refuses to drop the column as
    // long as the view exists.
    t.exec("CREATE VIEW V_TEST_KEPT AS SELECT KEPT FROM AR_ACCT");
    c = control(d.getGb(1), "KEPT");
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
    p.clear();
    // One answer is enough, because no record has a value in this field and the second question
    // does not come up.
    p.confirmAnswers = {true};
    d.btnDelete->click();
    EXPECT_EQ(p.records.back().kind, "error");
    EXPECT_TRUE(p.last().startsWith("Failed deleting field, error: "));
    // The catalogue row and the column stay together: when the drop fails, neither is removed.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE ID=?", {kept}), 1);
    EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", "KEPT"), "VARCHAR(30)");
}

TEST_F(UdfWindows, NewFromTheDesignerRunsTheWizardOnTheCurrentPage) {
    pages("AR_ACCT", "0,1,0,0,0");
    TfmUdf d(*t.dm, "AR_ACCT", "Customers", "Customers");
    d.show();
    EXPECT_EQ(d.CurrentSheetNo(), 2);
    bool driven = false;
    // The click on New below opens the wizard modally and returns when it closes, so the steps are
    // queued first and run inside the wizard's event loop.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfmWizardUdf*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Fields Designer");
        EXPECT_EQ(w->StepLabels().size(), 5);
        EXPECT_EQ(w->StepLabels()[1]->text(), "Chose Data Type");
        w->edFieldName->setText("FROMNEW");
        w->edCaption->setText("From new");
        // Four clicks lead from page 0 to page 4, the fourth creating the field, and the fifth
        // closes the wizard. The type stays at its default.
        for (int i = 0; i < 5; ++i) w->btnNext->click();
        // Set at the very end. A failed ASSERT in the lambda leaves just the lambda, so the test
        // checks this flag to know that all the steps ran.
        driven = true;
    });
    d.btnNew->click();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(d.FUdfNeedRefresh);
    EXPECT_NE(control(d.getGb(2), "FROMNEW"), nullptr);
    // The field belongs to sheet 2, the page in front when New was pressed, and not to the first
    // page.
    EXPECT_EQ(t.count("SELECT UDFSHEETNO FROM SYS_OBJECT WHERE FIELD='FROMNEW'"), 2);
}

TEST_F(UdfWindows, ARecordFormOnTheTableKeepsWorkingThroughCreateAndDelete) {
    pages("AR_ACCT", "1,0,0,0,0");
    auto cust = openCust();
    ASSERT_TRUE(cust->Child_CDS.Active());
    // The table changes under an open dataset. The test does nothing to the form itself, so the
    // new column and its control must reach it through the creation.
    const qint64 id = field("LIVEX", udfText, 16, 13);
    ASSERT_TRUE(cust->Child_CDS.Active());
    EXPECT_NE(cust->Child_CDS.FindField("LIVEX"), nullptr);
    EXPECT_NE(control(UdfPageBox(*cust, 1), "LIVEX"), nullptr);
    // A new record typed into the new column shows that the form's insert statement knows it too.
    cust->Child_NewExecute();
    cust->Child_CDS.SetValue("NAME", "Newco");
    cust->Child_CDS.SetValue("LIVEX", "typed");
    cust->Child_SaveExecute();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE NAME='Newco' AND LIVEX='typed'"), 1);
    QString err;
    // The engine deletes without asking, although the record just saved has a value in the column;
    // the questions about that belong to the designer.
    ASSERT_TRUE(deleteUDF(*t.dm, id, err)) << err.toStdString();
    ASSERT_TRUE(cust->Child_CDS.Active());
    EXPECT_EQ(cust->Child_CDS.FindField("LIVEX"), nullptr);
    EXPECT_EQ(control(UdfPageBox(*cust, 1), "LIVEX"), nullptr);
    // The dataset has changed its columns, so the record is located afresh before it is edited.
    // The save must no longer mention the dropped column.
    ASSERT_TRUE(cust->Child_CDS.Locate("NAME", "Newco"));
    cust->Child_CDS.Edit();
    cust->Child_CDS.SetValue("NAME", "Newco 2");
    cust->Child_SaveExecute();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE NAME='Newco 2'"), 1);
}

TEST_F(UdfWindows, DesignFieldsOnTheRecordFormOpensTheDesignerAndRebuildsAfterIt) {
    pages("AR_ACCT", "0,0,0,0,0");
    auto cust = openCust();
    const int tab = cust->pg->indexOf(cust->pgTsUdf3);
    EXPECT_FALSE(cust->pg->isTabVisible(tab));
    bool driven = false;
    // Two modal windows are nested here. This step runs inside the designer's event loop and
    // queues another one, which runs inside the wizard's loop once New is clicked.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfmUdf*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Page 3 is switched on first, since New is disabled while no page is on.
        d->cb[2]->click();
        // The designer's pointer is captured by value because it is a local of the outer step; the
        // rest lives in the test body, which is still waiting.
        QTimer::singleShot(0, [&, d] {
            auto* w = qobject_cast<TfmWizardUdf*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            w->edFieldName->setText("VIADESIGN");
            w->edCaption->setText("Via design");
            for (int i = 0; i < 5; ++i) w->btnNext->click();
        });
        // Returns when the wizard has been accepted, so the designer is closed after the field
        // exists.
        d->btnNew->click();
        d->btnClose->click();
        driven = true;
    });
    // Blocks until the designer is closed. All checks after it look at what the record form did by
    // itself on return.
    cust->Child_DesignFieldExecute();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(cust->pg->isTabVisible(tab));
    // The page was switched on without a name being typed, so the tab shows the name already
    // stored for page 3.
    EXPECT_EQ(cust->pg->tabText(tab), "Notes");
    EXPECT_NE(control(UdfPageBox(*cust, 3), "VIADESIGN"), nullptr);
    EXPECT_NE(cust->Child_CDS.FindField("VIADESIGN"), nullptr);
    EXPECT_TRUE(p.records.empty()) << p.texts().join("|").toStdString();
}
