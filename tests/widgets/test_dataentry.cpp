// Reading and typing in the invoice window offscreen on a real database: columns as wide as
// their values, the line editor whole on a 1280x800 screen, and the keys going through the
// same buttons (rights and questions included).
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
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
        if (widest == 0) EXPECT_LT(g->columnWidth(c), titles.horizontalAdvance(title) + 80) << "an empty column stays narrow";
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
