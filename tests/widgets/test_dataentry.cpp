// Reading and typing in the invoice window offscreen on a real database: columns as wide as
// their values, the line editor whole on a 1280x800 screen, and the keys going through the
// same buttons (rights and questions included).
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnDbMemo.h"
#include "sales/ui/uSalesCtrls.h"
#include "records/uTreeView.h"
#include "sales/ui/uArTran.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QSqlQuery>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

class DataEntry : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (3, 205, 'C3', "
               "'Northwind Engineering and Precision Tooling Ltd.')");
        // Keys above the generator's: the window's own new invoice takes the next one.
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL) "
               "VALUES (1001, 220, 'INV000001', 1, 3, 98765432.10)");
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL) "
               "VALUES (1002, 220, 'INV000002', 1, 3, 7.5)");
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT) VALUES (1001, 1, 'Widget', 2, 1234.5, 2469)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    std::unique_ptr<TfmArTran> open(int w, int h) {
        auto f = std::make_unique<TfmArTran>(*t.dm);
        f->resize(w, h);
        f->show();
        QApplication::setActiveWindow(f.get());  // keys of the window need it in front
        f->FirstBringUp();
        QApplication::processEvents();
        return f;
    }
    // Keys reach a window's shortcuts from the widget with the focus in the active window.
    static void focusOn(QWidget* w) {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QApplication::processEvents();
    }
    static int columnOf(TDBGrid* g, const QString& field) { return g->LogicalColumnOfField(field); }
};

}  // namespace

// Without a stored layout every column holds its title and its widest value whole; a column
// whose rows are all empty stays as narrow as its title.
TEST_F(DataEntry, ColumnsAreAsWideAsTheirTitlesAndWidestValues) {
    auto f = open(1280, 800);
    TDBGrid* g = f->DBGrid1;
    ASSERT_EQ(g->model()->rowCount(), 2);
    const QFontMetrics cells(g->font()), titles(g->horizontalHeader()->font());
    for (const char* field : {"AMTTOTAL", "AR_ACCT_ID_LOOKUP", "INVOICENO", "INVOICEDATE", "REF2"}) {
        SCOPED_TRACE(field);
        const int c = columnOf(g, field);
        if (c < 0 && QString(field).endsWith("_LOOKUP")) continue;  // a layout without the lookup column
        ASSERT_GE(c, 0);
        int widest = 0;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            widest = std::max(widest, cells.horizontalAdvance(g->model()->index(r, c).data().toString()));
        const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
        // Free text (the customer's long name) is held to a cap of about 36 characters.
        if (QString(field).endsWith("_LOOKUP")) EXPECT_GT(g->columnWidth(c), std::min(widest, cells.averageCharWidth() * 30));
        else EXPECT_GT(g->columnWidth(c), widest) << "a value is cut";
        EXPECT_GT(g->columnWidth(c), titles.horizontalAdvance(title)) << "the title is cut";
        if (widest == 0) {
            EXPECT_LT(g->columnWidth(c), titles.horizontalAdvance(title) + 80) << "an empty column stays narrow";
        }
    }
    // The amount is shown whole, formatted, on the right.
    const QModelIndex amount = g->model()->index(0, columnOf(g, "AMTTOTAL"));
    EXPECT_EQ(amount.data().toString(), "98,765,432.10");
    EXPECT_TRUE(amount.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
}

// On a 1280x800 screen the line editor shows quantity, price, discount and amount without a
// splitter being dragged: inside the visible part of its scroll area.
TEST_F(DataEntry, TheLineEditorFitsA1280x800Screen) {
    auto f = open(1280, 760);  // the main window's menu, tool bar and status bar take the rest
    // The editing pane starts tall enough for the whole Particulars page.
    auto* pageArea = f->pgTs0->findChild<QScrollArea*>();
    ASSERT_TRUE(pageArea);
    const QRect page(pageArea->viewport()->mapTo(f.get(), QPoint(0, 0)), pageArea->viewport()->size());
    for (QWidget* box : std::initializer_list<QWidget*>{f->pnRemarks, f->pnAmtTotal, f->PnFkeyUser}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(page.contains(QRect(box->mapTo(f.get(), QPoint(0, 0)), box->size())));
    }
    f->pg->setCurrentWidget(f->pgTsItems);
    QApplication::processEvents();
    QScrollArea* area = f->sbItemEdit;
    ASSERT_TRUE(area->isVisible());
    const QRect shown(area->viewport()->mapTo(f.get(), QPoint(0, 0)), area->viewport()->size());
    for (TPnDbEdit* box : {f->pnQty, f->pnPrice, f->pnDisctRate, f->pnAmount}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isVisible());
        const QRect at(box->mapTo(f.get(), QPoint(0, 0)), box->size());
        EXPECT_TRUE(shown.contains(at)) << "box at " << at.y() << ".." << at.bottom() << ", shown "
                                        << shown.y() << ".." << shown.bottom();
    }
    // A lower window scrolls the editor instead of hiding its controls.
    f->resize(1280, 600);
    QApplication::processEvents();
    EXPECT_GE(f->pnItemEdit->height(), f->pnAmount->geometry().bottom());
}

// The navigation pane's "X" collapses it through the splitter; a click on the bar brings it
// back, and the bar's hint says which it will do.
TEST_F(DataEntry, TheNavigationPaneComesBackAfterItsX) {
    auto f = open(1280, 800);
    QSplitter* s = f->findChild<QSplitter*>("Splitter1");
    ASSERT_TRUE(s);
    EXPECT_LT(s->sizes()[0], 1280 / 4) << "a fifth of the window, not a third";
    EXPECT_EQ(s->handle(1)->toolTip(), "Leftward Collapse");
    QTest::mouseClick(f->btnLeftClose, Qt::LeftButton);
    EXPECT_EQ(s->sizes()[0], 0);
    EXPECT_EQ(s->handle(1)->toolTip(), "Open Rightward");
    QTest::mouseClick(s->handle(1), Qt::LeftButton, {}, s->handle(1)->rect().center());
    EXPECT_GT(s->sizes()[0], 100);
    EXPECT_EQ(s->handle(1)->toolTip(), "Leftward Collapse");
}

// Each key presses its button: Ctrl+N and Ctrl+S make and save a record, Esc cancels an edit,
// Delete in the list asks as the button does, F5 asks before dropping a pending edit, and a
// key whose button is disabled does nothing.
TEST_F(DataEntry, KeysGoThroughTheirButtons) {
    auto f = open(1280, 800);
    const int before = t.count("SELECT COUNT(*) FROM AR_TRAN");
    focusOn(f->DBGrid1);
    QTest::keyClick(f->DBGrid1, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    pick(f->PnFkeyCust, "Northwind");
    focusOn(f->pnRef1->DbEdit());
    QTest::keyClick(f->pnRef1->DbEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), before + 1);

    // Esc cancels a typed change.
    const QString ref = f->Child_CDS.Value("REF1").toString();
    type(f->pnRef1, "typed");
    focusOn(f->pnRef1->DbEdit());
    QTest::keyClick(f->pnRef1->DbEdit(), Qt::Key_Escape);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(f->Child_CDS.Value("REF1").toString(), ref);

    // Delete in the list asks; answered no, nothing goes.
    focusOn(f->DBGrid1);
    p.clear();
    p.confirmAnswers = {false};
    QTest::keyClick(f->DBGrid1, Qt::Key_Delete);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "confirm");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), before + 1);

    // F5 with an edit pending asks first; cancelled, the edit stays.
    type(f->pnRef1, "pending");
    p.clear();
    focusOn(f->pnRef1->DbEdit());
    QTest::keyClick(f->pnRef1->DbEdit(), Qt::Key_F5);
    EXPECT_EQ(p.records.size(), 1u);
    EXPECT_NE(f->Child_CDS.State(), TDataSetState::Browse);
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);

    // Without the right to add, Ctrl+N does nothing, as the disabled button.
    f->btnNew->setEnabled(false);
    focusOn(f->DBGrid1);
    QTest::keyClick(f->DBGrid1, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(f->btnSave->toolTip(), "Save (Ctrl+S)");
}

// Tab goes down each column of the line editor and on to the next column, back to the first
// box after the last; on a page it never leaves the page for the window's buttons.
TEST_F(DataEntry, TabFollowsWhatTheUserSees) {
    auto f = open(1280, 800);
    QWidget* page = f->pg->currentWidget();
    focusOn(f->pnRef1->DbEdit());
    QSet<QWidget*> seen;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* fw = QApplication::focusWidget();
        ASSERT_TRUE(fw && page->isAncestorOf(fw)) << "Tab left the page for " << (fw ? qPrintable(fw->objectName()) : "nothing");
        seen << fw;
    }
    EXPECT_GT(seen.size(), 8) << "Tab visits the page's boxes";

    f->pg->setCurrentWidget(f->pgTsItems);
    QApplication::processEvents();
    const QList<QWidget*> boxes = {f->pnLine, f->pnFkeyItemNo, f->pnQty,  f->pnPrice,
                                   f->pnDisctRate, f->pnAmount, f->pnItemDesc, f->cbTaxable};
    auto boxOfFocus = [&]() -> int {
        QWidget* fw = QApplication::focusWidget();
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i] == fw || boxes[i]->isAncestorOf(fw)) return i;
        return -1;
    };
    focusOn(f->pnLine->DbEdit());
    QList<int> visits = {boxOfFocus()};
    for (int i = 0; i < 12 && visits.size() < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(f->pnItemEdit->isAncestorOf(QApplication::focusWidget())) << "Tab left the line editor";
        if (const int b = boxOfFocus(); b >= 0 && b != visits.last()) visits << b;
    }
    EXPECT_EQ(visits, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 0})) << "down each column, then around";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(boxOfFocus(), 7) << "Shift+Tab goes back";
}

// A new line appears below the line the user is on and a new invoice at the end of the list,
// each selected; a two-valued flag shows as a check mark in the line grid.
TEST_F(DataEntry, NewRowsAppearWhereExpectedAndFlagsAsMarks) {
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT, TAXABLE) "
           "VALUES (1001, 2, 'Gadget', 1, 10, 10, 1)");
    auto f = open(1280, 800);
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 1001));
    f->pg->setCurrentWidget(f->pgTsItems);
    QApplication::processEvents();
    ASSERT_EQ(f->Sub_CDS.RecordCount(), 2);
    TDBGrid* lines = f->DBGridItem;
    const int taxable = lines->LogicalColumnOfField("TAXABLE");
    ASSERT_GE(taxable, 0);
    f->Sub_CDS.First();
    for (int r = 0; r < 2; ++r) {
        const QModelIndex i = lines->model()->index(r, taxable);
        const bool on = f->Sub_CDS.ValueAt(r, f->Sub_CDS.FieldByName("TAXABLE")->Index()).toInt() == 1;
        EXPECT_EQ(i.data(Qt::CheckStateRole).toInt(), on ? Qt::Checked : Qt::Unchecked);
        EXPECT_TRUE(i.data(Qt::DisplayRole).toString().isEmpty()) << "a mark, not 0/1";
    }

    f->Sub_CDS.First();
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    ASSERT_EQ(f->Sub_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(f->Sub_CDS.RecNo(), 2) << "below the first line, not above it";
    EXPECT_EQ(lines->currentIndex().row(), 1);
    EXPECT_TRUE(lines->selectionModel()->isRowSelected(1, QModelIndex()));
    QTest::mouseClick(f->SubBtnCancel, Qt::LeftButton);

    f->Child_CDS.First();
    f->pg->setCurrentIndex(0);
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(f->Child_CDS.RecNo(), f->Child_CDS.RecordCount()) << "at the end of the list";
    EXPECT_TRUE(f->DBGrid1->selectionModel()->isRowSelected(f->Child_CDS.RecNo() - 1, QModelIndex()));
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
}

// The receipts of an invoice show their amounts whole, however large.
TEST_F(DataEntry, ReceiptAmountsAreShownWhole) {
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANDATE, AR_ACCT_ID) VALUES (900, 'R1', '2024-03-05', 3)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (900, 1, 1001, 'INV000001', 98765432.10)");
    auto f = open(1280, 800);
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 1001));
    f->pg->setCurrentWidget(f->pgTsReceipts);
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(f->Receipt_CDS.RecordCount(), 1);
    TDBGrid* g = f->dbGridReceipts;
    const int amount = g->LogicalColumnOfField("AMOUNT");
    const QString shown = g->model()->index(0, amount).data().toString();
    EXPECT_EQ(shown, "98,765,432.10");
    EXPECT_GT(g->columnWidth(amount), QFontMetrics(g->font()).horizontalAdvance(shown)) << "the amount is cut";
}
