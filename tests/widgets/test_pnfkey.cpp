// The lookup control and its pop-up, driven like a user would: typing opens the list with the
// typed character, the list filters and picks (a quote in the text, pinyin), F3 positions on the
// current key, picking copies columns, width changes are remembered, "Create New" runs its event.
#include "controls/ui/uCtrlRules.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
// The column order is part of the setup. The first column is the key that goes into IC_ITEM_ID;
// the others pair up in order with the list given to SetDataField1: ITEMNO to IC_ITEM_ITEMNO, NAME
// to ITEMDESC, TAXABLE to TAXABLE, PRICE0 to PRICE.
const char* const ItemSql = "SELECT ID,ITEMNO,NAME,TAXABLE,PRICE0 FROM IC_ITEM";

// Binds one lookup control to a one-row invoice line dataset that refers to product 3. The control
// is a child of window, which deletes it, so fk is a plain pointer.
class PnFkey : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QWidget window;
    TClientDataSet lines;
    TDataSource src{nullptr, &lines};
    TPnFkey* fk = nullptr;

    void SetUp() override {
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (1, 'A001', 'O''Brien bolt', 1, 12.5)");
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (2, 'B002', ?, 0, 3)", {QString::fromUtf8("中国茶")});
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (3, 'C003', 'Hex nut', 1, 0.25)");
        t.exec("INSERT INTO AR_TRANITEM (ID, AR_TRAN_ID, LINE, IC_ITEM_ID) VALUES (1, 1, 1, 3)");
        lines.setObjectName("Sub_CDS");
        lines.SetConnection(t.db());
        lines.SetCommandText("SELECT * FROM AR_TRANITEM WHERE AR_TRAN_ID=1 ORDER BY LINE");
        lines.SetUpdateTable("AR_TRANITEM");
        lines.Open();
        fk = new TPnFkey(&window);
        fk->setObjectName("pnFkeyItemNo");
        fk->SetDataSource(&src);
        fk->SetDataField("IC_ITEM_ID");
        fk->SetLookupSQL(ItemSql);
        fk->SetDataField1("IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,PRICE");
        // Loaded comes after the settings because it checks them: the bare control in the first
        // test, which has no LookupSQL, gets its message from this call.
        fk->Loaded();
        fk->setGeometry(20, 20, 220, fk->height());
        window.resize(400, 300);
        window.show();
    }
    // The pinyin flag is global, so it is reset here or later tests would search with it still on.
    void TearDown() override { SetPinyinFlag(0); }

    // Runs f inside the pop-up's modal run once it is showing; a pop-up left open is closed.
    static void inPopup(std::function<void(TfmPnFKey&)> f) {
        // Call this before the key or click that opens the pop-up. That opening call blocks in the
        // pop-up's own event loop, where the queued timer then fires, and it returns only when the
        // list has closed. Variables captured by reference are therefore filled by the time the
        // test goes on. The timer fires once, so a second opening needs a second call.
        QTimer::singleShot(0, [f] {
            auto* fm = qobject_cast<TfmPnFKey*>(QApplication::activePopupWidget());
            if (!fm) {
                ADD_FAILURE() << "no lookup pop-up";
                return;
            }
            f(*fm);
            // f may have closed the list already by picking or cancelling. If it did not, the
            // reject lets the blocked opening call return.
            if (fm->isVisible()) fm->reject();
        });
    }
    QString value(const char* field) const { return lines.FieldByName(field)->AsString(); }
};
}  // namespace

TEST_F(PnFkey, ShowsTheReferencedRowsValueInsteadOfTheKey) {
    EXPECT_EQ(fk->Caption(), QStringLiteral("Product"));
    EXPECT_EQ(fk->LookupTable(), QStringLiteral("IC_ITEM"));
    EXPECT_EQ(fk->Text(), QStringLiteral("C003"));
    EXPECT_FALSE(fk->DbEdit()->isVisibleTo(fk));
    EXPECT_EQ(fk->BtnEdit()->toolTip(), QStringLiteral("Search(F3)"));
    lines.Edit();
    lines.FieldByName("IC_ITEM_ID")->SetValue(1);
    EXPECT_EQ(fk->Text(), QStringLiteral("A001"));
    // A key without a row and an empty key both show as blank text. That is why the required check
    // further down, which looks at the shown text, refuses the record.
    lines.FieldByName("IC_ITEM_ID")->SetValue(99);  // no such row
    EXPECT_EQ(fk->Text(), QString());
    lines.FieldByName("IC_ITEM_ID")->Clear();
    EXPECT_EQ(fk->Text(), QString());
    // The required-field check looks at the shown text.
    fk->SetRequired(true);
    EXPECT_FALSE(ValidateRequiredFields(&window, &src));
    EXPECT_EQ(p.texts(), QStringList{"[Product] Field cannot be empty"});

    TPnFkey bare(&window);
    bare.setObjectName("pnFkeyNone");
    bare.SetDataSource(&src);
    bare.SetDataField("IC_ITEM_ID");
    p.clear();
    bare.Loaded();
    EXPECT_EQ(p.texts(), QStringList{"LookupSQL is not set for: pnFkeyNone"});
}

TEST_F(PnFkey, FirstTypedCharacterOpensTheListAsItsSearchText) {
    QString opened;
    QRect popupRect;
    inPopup([&](TfmPnFKey& fm) {
        opened = fm.edLookFor->text();
        popupRect = fm.geometry();
        // The first key, sent to the closed control, has already become the search text, so this
        // one makes it "ab". No product number or name contains that, hence the count of 0.
        QTest::keyClick(fm.edLookFor, 'b');  // the next key goes to the search box
        EXPECT_EQ(fm.edLookFor->text(), QStringLiteral("ab"));
        EXPECT_EQ(fm.lbCount->text(), QStringLiteral("(0)"));
        QTest::keyClick(fm.edLookFor, Qt::Key_Escape);
    });
    QTest::keyClick(fk->BtnEdit(), 'a');
    EXPECT_EQ(opened, QStringLiteral("a"));
    // Placed just below the edit box, starting at its left.
    const QPoint below = fk->BtnEdit()->mapToGlobal(QPoint(0, fk->BtnEdit()->height()));
    EXPECT_EQ(popupRect.topLeft(), below);
    // Cancelled: the record and the shown text are as before; the typed key never entered the box.
    EXPECT_EQ(lines.State(), TDataSetState::Browse);
    EXPECT_EQ(value("IC_ITEM_ID"), QStringLiteral("3"));
    EXPECT_EQ(fk->Text(), QStringLiteral("C003"));
}

TEST_F(PnFkey, PicksByTypedTextWithAQuoteAndCopiesTheColumns) {
    lines.Append();
    inPopup([](TfmPnFKey& fm) {
        // Together with the opening key the search text is o'B. It matches only "O'Brien bolt",
        // whatever the case of the letters, and the quote must reach the query as plain text.
        QTest::keyClicks(fm.edLookFor, "'B");
        EXPECT_EQ(fm.edLookFor->text(), QStringLiteral("o'B"));
        EXPECT_EQ(fm.lbCount->text(), QStringLiteral("(1)"));
        QTest::keyClick(fm.edLookFor, Qt::Key_Return);
    });
    QTest::keyClick(fk->BtnEdit(), 'o');
    EXPECT_EQ(lines.State(), TDataSetState::Insert);
    EXPECT_EQ(value("IC_ITEM_ID"), QStringLiteral("1"));
    EXPECT_EQ(value("IC_ITEM_ITEMNO"), QStringLiteral("A001"));
    EXPECT_EQ(value("ITEMDESC"), QStringLiteral("O'Brien bolt"));
    EXPECT_EQ(value("TAXABLE"), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(lines.FieldByName("PRICE")->AsFloat(), 12.5);
    EXPECT_EQ(fk->Text(), QStringLiteral("A001"));
    EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('|').toStdString();
}

TEST_F(PnFkey, F3OpensOnTheCurrentKeyAndArrowsMoveThePick) {
    qint64 positioned = 0;
    QString search;
    inPopup([&](TfmPnFKey& fm) {
        positioned = fm.Lookup()->DS.Value(0).toLongLong();
        search = fm.edLookFor->text();
        EXPECT_EQ(fm.lbCount->text(), QStringLiteral("(3)"));
        // Prices read as in the product window: the column's format, on the right.
        QAbstractItemModel* m = fm.DBGrid1->model();
        int price = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Standard Price")) price = c;
        ASSERT_GE(price, 0);
        QStringList prices;
        for (int r = 0; r < m->rowCount(); ++r) prices << m->index(r, price).data().toString();
        // Sorted as text, so the check does not depend on the order of the rows; that is also why
        // 12.50 comes before 3.00.
        prices.sort();
        EXPECT_EQ(prices, QStringList({"0.25", "12.50", "3.00"}));
        EXPECT_TRUE(m->index(0, price).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        // The keys go to the search box and not to the grid, so the box has to pass the arrow on.
        // From product 3 it moves the pick up to product 2.
        QTest::keyClick(fm.edLookFor, Qt::Key_Up);
        QTest::keyClick(fm.edLookFor, Qt::Key_Enter);
    });
    QTest::keyClick(fk->BtnEdit(), Qt::Key_F3);
    EXPECT_EQ(positioned, 3);
    EXPECT_EQ(search, QString());
    EXPECT_EQ(lines.State(), TDataSetState::Edit);  // put into edit by the pick
    EXPECT_EQ(value("IC_ITEM_ID"), QStringLiteral("2"));
    EXPECT_EQ(value("ITEMDESC"), QString::fromUtf8("中国茶"));
}

TEST_F(PnFkey, PinyinSearchFindsChineseTextByItsInitials) {
    SetPinyinFlag(1);
    lines.Append();
    inPopup([](TfmPnFKey& fm) {
        // With the opening z the search text is "zg", the initials of the first two characters
        // (zhong guo). Return is then pressed in the grid, which must pick just as the search box
        // does.
        QTest::keyClicks(fm.edLookFor, "g");
        EXPECT_EQ(fm.lbCount->text(), QStringLiteral("(1)"));
        QTest::keyClick(fm.DBGrid1, Qt::Key_Return);
    });
    QTest::keyClick(fk->BtnEdit(), 'z');
    EXPECT_EQ(value("IC_ITEM_ID"), QStringLiteral("2"));
    EXPECT_EQ(fk->Text(), QStringLiteral("B002"));
}

TEST_F(PnFkey, ChangedColumnWidthIsWrittenBackWhenTheListCloses) {
    int before = 0;
    inPopup([&](TfmPnFKey& fm) {
        QTableView* g = fm.DBGrid1;
        before = g->columnWidth(1);  // NAME: the ID column is hidden
        g->setColumnWidth(1, 222);
        QTest::keyClick(g, Qt::Key_Escape);
    });
    fk->SearchButton()->trigger();
    EXPECT_EQ(before, 250);
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='NAME'").toInt(), 222);
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='ITEMNO'").toInt(), 100);
    // Widths counts the ID column, the grid does not: NAME is index 2 here but column 1 in the
    // grid. The new width is kept although the list was left with Escape.
    EXPECT_EQ(fk->Widths().value(2), QStringLiteral("222"));

    int reopened = 0;
    inPopup([&](TfmPnFKey& fm) { reopened = fm.DBGrid1->columnWidth(1); });
    fk->SearchButton()->trigger();
    EXPECT_EQ(reopened, 222);
}

TEST_F(PnFkey, CreateNewRunsTheOwnersEventOnlyWhenEnabled) {
    int created = 0;
    fk->OnBtnNewClick = [&](TPnFkey&) { ++created; };
    bool enabled = true;
    inPopup([&](TfmPnFKey& fm) {
        enabled = fm.sbtnNew->isEnabled();
        QTest::keyClick(fm.edLookFor, Qt::Key_Insert);  // disabled: nothing
        EXPECT_TRUE(fm.isVisible());
    });
    fk->ShowLookup(-1, QString());
    EXPECT_FALSE(enabled);
    EXPECT_EQ(created, 0);

    fk->SetBtnNewEnabled(true);
    // The same key now runs the event once. The record keeps product 3, because creating is not
    // picking.
    inPopup([](TfmPnFKey& fm) { QTest::keyClick(fm.edLookFor, Qt::Key_Insert); });
    fk->ShowLookup(-1, QString());
    EXPECT_EQ(created, 1);
    EXPECT_EQ(value("IC_ITEM_ID"), QStringLiteral("3"));  // nothing picked
}

TEST_F(PnFkey, ReadOnlyControlOpensNothing) {
    fk->SetReadOnly(true);
    EXPECT_FALSE(fk->BtnEdit()->isEnabled());
    EXPECT_FALSE(fk->SearchButton()->isEnabled());
    fk->SetReadOnly(false);
    // Checked again so that the disabled box below can only come from the insert-only rule: the
    // dataset is in Browse here, not Insert.
    EXPECT_TRUE(fk->BtnEdit()->isEnabled());
    // The insert-only rule greys the box outside inserts.
    fk->SetInsertEnabled(false);
    EXPECT_FALSE(fk->BtnEdit()->isEnabled());
}
