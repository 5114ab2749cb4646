// No grid hides a digit: the invoice and receipt line grids fit their columns to the room they
// have with every number whole, at a small and a large window; the receipt line panel stays
// where it is; lookup boxes show the beginning of a long text; a cell being typed shows whole.
#include "controls/ui/uPnFkey.h"
#include "records/uTreeView.h"
#include "records/ui/uDbGrid.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uSysOptions.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Lays out real windows offscreen and measures them in pixels. Each test gets a fresh database
// seeded with one customer, an invoice of two lines and a receipt of one. The open helper brings a
// window up on its line page, and checkWhole then compares column widths with the texts shown.
// Windows are locals of the tests, so they are gone before the database they use.
class GridRoom : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is one object for the whole process, so it is emptied before and after
        // every test; lookups filled from one test's database must not serve the next.
        TLookupRegistry::Instance().Clear();
        // The long name matters: the lookup box test expects exactly this text and needs it to
        // nearly fill the box.
        t.exec("INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE) VALUES (9, 'Reduced VAT 5% (incl.)', 5, 1)");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_TAX_ID) VALUES (3, 205, 'C3', 'Globex', 9)");
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, SYS_TAX_ID, "
               "AMTTOTAL, XRATE) VALUES (50, 220, 'INV50', 1, 3, 0, 9, 575.11, 1)");
        // The lines add up to the invoice's total: 100 x 2.7511 = 275.11 and 250 x 1.2 = 300,
        // together 575.11.
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, DISCTRATE, AMOUNT) "
               "VALUES (50, 1, 'Widget', 100, 2.7511, 0, 275.11)");
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, DISCTRATE, AMOUNT) "
               "VALUES (50, 2, 'Gadget', 250, 1.2, 0, 300)");
        t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID) "
               "VALUES (60, 240, 'R60', 1, 3, 0)");
        // An amount above a thousand, so that the grid has to find room for the separator too: it
        // is expected as "1,275.11".
        t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'INV50', 1275.11)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    // F is a window with TreeView1, pg and pgTsItems. The folder must be the SYS_TREEVIEW_ID of
    // the seeded record, 220 for the invoice and 240 for the receipt, or the line grid has nothing
    // to show.
    template <typename F>
    std::unique_ptr<F> open(QSize size, int folder) {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(size);
        f->show();
        f->FirstBringUp();
        SelectTreeNodeById(f->TreeView1, folder);
        f->pg->setCurrentWidget(f->pgTsItems);
        // Layout and resize events are still queued here; without this the widths measured would
        // be those from before the page was shown.
        QApplication::processEvents();
        return f;
    }
};

// Every number's text fits its column; with fits, every visible column also lies inside the
// grid's visible part (else the grid scrolls to it). Returns the numbers seen, as shown.
QStringList checkWhole(TDBGrid* g, bool fits = true) {
    QStringList numbers;
    const QHeaderView* h = g->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c)) continue;
        const QString field = g->FieldOfLogicalColumn(c);
        // The right edge in viewport pixels: a column starting at 300 and 80 wide ends at 380.
        const int right = h->sectionViewportPosition(c) + h->sectionSize(c);
        // When the grid may scroll, the part past the edge must be within the scroll range: a
        // column ending at 1100 in a viewport of 1000 needs a maximum of at least 100. This counts
        // from the unscrolled position.
        if (fits) EXPECT_LE(right, g->viewport()->width()) << field.toStdString() << " runs past the visible part";
        else EXPECT_LE(right - g->viewport()->width(), g->horizontalScrollBar()->maximum()) << field.toStdString() << " out of reach";
        const TField* f = g->DataSet()->FieldByName(field);
        // Text columns only have to lie within reach; a shortened description is acceptable, a
        // shortened number is not.
        if (!f->IsNumeric()) continue;
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            const QString text = g->model()->index(r, c).data().toString();
            EXPECT_LE(GridCellWidth(g, text), h->sectionSize(c)) << field.toStdString() << " " << text.toStdString();
            numbers << text;
        }
    }
    return numbers;
}
}  // namespace

TEST_F(GridRoom, LineGridsShowEveryNumberWholeAtEverySize) {
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        auto inv = open<TfmArTran>(size, 220);
        const QStringList n = checkWhole(inv->DBGridItem);
        // These also prove that the lines were loaded: with an empty grid the width checks in
        // checkWhole would pass without comparing anything. The stored 300 is shown as "300.00".
        for (const char* shown : {"100", "250", "275.11", "300.00"}) EXPECT_TRUE(n.contains(shown)) << shown;
        auto rec = open<TfmCBTran>(size, 240);
        EXPECT_TRUE(checkWhole(rec->DBGridItem).contains("1,275.11"));
        // The grid narrowed with the window: the columns follow.
        rec->resize(size.width() - 300, size.height());
        QApplication::processEvents();
        checkWhole(rec->DBGridItem);
    }
    // Too narrow for every column: numbers stay whole and the grid scrolls to the rest.
    auto inv = open<TfmArTran>(QSize(1000, 700), 220);
    checkWhole(inv->DBGridItem, false);
}

TEST_F(GridRoom, ReceiptLinePanelStaysWhereItIs) {
    t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (4, 230, 'Home Account', 0)");
    auto r = open<TfmCBTran>(QSize(1280, 800), 240);
    // Measured relative to the window, so a move of any parent between the panel and the window
    // counts as well.
    const int x = r->pnItemEdit->mapTo(r.get(), QPoint()).x();
    // Three rounds against the same starting x, so a small shift that adds up with each new
    // receipt is caught.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(r->btnNew, Qt::LeftButton);
        pick(r->PnFkeyTranType, "Receipt");
        pick(r->edArAcct, "Globex");
        pick(r->PnFkeyCBAcct, "Home");
        QTest::mouseClick(r->btnSave, Qt::LeftButton);
        // A refused save would speak through the prompt; stopping here shows its text instead of a
        // misleading position.
        ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
        r->pg->setCurrentWidget(r->pgTsItems);
        QApplication::processEvents();
        EXPECT_EQ(r->pnItemEdit->mapTo(r.get(), QPoint()).x(), x) << "receipt " << i;
    }
}

TEST_F(GridRoom, LookupBoxShowsTheBeginningOfALongText) {
    auto inv = open<TfmArTran>(QSize(1280, 800), 220);
    // The open helper leaves the line page in front, while the tax box is measured on the first
    // page.
    inv->pg->setCurrentIndex(0);
    QApplication::processEvents();
    QLineEdit* box = inv->PnFkeyTax->BtnEdit();
    ASSERT_EQ(box->text(), "Reduced VAT 5% (incl.)");
    // Guards the test itself: in a box much wider than its text, the beginning would show wherever
    // the cursor stood.
    ASSERT_LT(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 60) << "a box the text could overflow";
    // A line edit scrolls to keep its cursor visible, so a cursor left at the end would push the
    // beginning out of view.
    EXPECT_EQ(box->cursorPosition(), 0) << "the start shows, not \"uced VAT 5% (incl.)\"";
}

TEST_F(GridRoom, ATypedCellShowsWhole) {
    TfmSysOptions fm(*t.dm);
    fm.resize(900, 600);
    fm.show();
    fm.SelectNode(4);  // Currencies
    QApplication::setActiveWindow(&fm);
    TDBGrid* g = fm.CurrencyGrid;
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    const int col = g->LogicalColumnOfField("CNAME");
    ASSERT_GE(col, 0);
    // RecNo counts from 1 and model rows from 0, so record 3 is row 2. The current record is the
    // one the Insert key has just added.
    g->setCurrentIndex(g->model()->index(g->DataSet()->RecNo() - 1, col));
    const QString typed = "Swiss Franc (convertible)";
    QTest::keyClick(g, typed.at(0).toLatin1());  // the first key opens the cell's editor
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "no cell editor";
    // The first letter is already in the editor, so only the rest is typed; sending the whole text
    // would double the "S".
    QTest::keyClicks(editor, typed.mid(1));
    EXPECT_EQ(editor->text(), typed);
    // Checked while the editor is still open: the column has to grow during typing, not only once
    // the value is stored.
    EXPECT_GE(g->columnWidth(col), editor->fontMetrics().horizontalAdvance(typed)) << "the column follows what is typed";
}
