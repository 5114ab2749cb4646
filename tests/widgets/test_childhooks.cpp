// The hooks of the record windows with several subscribers, on the real customer and supplier
// windows: grid-menu entries of each subscriber in order and only for the kinds it serves, the
// "Write Mail" sub-menu, "Export to Excel" shown only with a subscriber, ending a subscription,
// and the rules of the answering hooks (flag cell, field designer).
#include "data/uClientDataSet.h"
#include "records/uTreeView.h"
#include "records/ui/uChild.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uSupplier.h"
#include "sales/ui/uWriteMailMenu.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

// Separators do not appear in the result: one subscriber below adds a separator, and the expected
// list has no entry for it.
QStringList texts(const QMenu* menu) { return ui_input::menuTexts(menu); }

// The entries after the window's own ones.
QStringList added(const QMenu* menu, const QStringList& own) { return texts(menu).mid(own.size()); }

// The hooks are shared by all record windows of the process, so the tests open two kinds side by
// side and check that a subscription for one does not reach the other.
class ChildHooks : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    // One bring-up for customer and supplier windows alike. The caller owns the window.
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1100, 750);
        f->show();
        f->FirstBringUp();
        return f;
    }
    // Makes a subscriber that adds a single entry. The text is captured by value because the
    // subscriber runs much later, when the menu pops up and the argument no longer exists.
    static auto adds(const QString& text) {
        return [text](TfmChild&, QMenu* m) { m->addAction(text); };
    }
};

}  // namespace

TEST_F(ChildHooks, GridMenuSubscribersAddTheirEntriesInOrderForTheKindsTheyServe) {
    auto cust = open<TfmCust>();
    auto supplier = open<TfmSupplier>();
    // Taken before anyone subscribes. added() cuts this many entries off the front, so it also
    // relies on subscribers' entries coming after the window's own.
    const QStringList custOwn = texts(cust->PopupDbGrid);
    const QStringList supplierOwn = texts(supplier->PopupDbGrid);

    // An empty kind list serves each window, a list only the kinds named in it. "Print" is
    // therefore expected in both menus, and "Mail" just for customers.
    TSubscription print = ChildFormHooks().Menu(GridMenuId).Subscribe({}, adds("Print"));
    TSubscription mail = ChildFormHooks().Menu(GridMenuId).Subscribe({"AR_ACCT"}, adds("Mail"));
    // A subscriber gets the whole menu and may add separators and sub-menus, not just plain
    // entries; the window it is called for comes as the first argument.
    TSubscription two = ChildFormHooks().Menu(GridMenuId).Subscribe({"AR_ACCT"}, [](TfmChild& f, QMenu* m) {
        m->addSeparator();
        m->addMenu("Labels")->addAction(f.Kind());
    });
    for (int round = 0; round < 2; ++round) {  // a second pop-up replaces, never repeats, the entries
        cust->PopupDbGridPopup();
        EXPECT_EQ(added(cust->PopupDbGrid, custOwn), (QStringList{"Print", "Mail", "Labels"}));
        supplier->PopupDbGridPopup();
        EXPECT_EQ(added(supplier->PopupDbGrid, supplierOwn), QStringList{"Print"});
    }

    // Ending two subscriptions leaves the third at work. The entries already in the menu disappear
    // with the next pop-up, which builds the added part anew.
    mail.Reset();
    two.Reset();
    cust->PopupDbGridPopup();
    EXPECT_EQ(added(cust->PopupDbGrid, custOwn), QStringList{"Print"});
    print.Reset();
    cust->PopupDbGridPopup();
    // The full list is compared here, so the window's own entries must also have come through all
    // the pop-ups unchanged.
    EXPECT_EQ(texts(cust->PopupDbGrid), custOwn);
}

TEST_F(ChildHooks, WriteMailAndFlagMenusAreFilledPerWindowKind) {
    auto cust = open<TfmCust>();
    auto supplier = open<TfmSupplier>();
    cust->PopupDbGridPopup();
    // The two sub-menus differ when nobody subscribes: "Write Mail" is merely empty, while the
    // flag entry is hidden.
    EXPECT_TRUE(cust->mnuWriteMail->isEmpty());
    // The entry that opens a sub-menu is its menuAction; the sub-menu's own visibility would only
    // tell whether it is popped up at the moment.
    EXPECT_FALSE(cust->mnuSetFlag->menuAction()->isVisible()) << "no flag subscriber, no entry";

    TSubscription custMail = ChildFormHooks().Menu(WriteMailMenuId).Subscribe({"AR_ACCT"}, adds("Statement"));
    // Serves both kinds by naming them. Customers get it after "Statement", in the order of
    // subscribing, and suppliers get it alone.
    TSubscription anyMail = ChildFormHooks().Menu(WriteMailMenuId).Subscribe({"AR_ACCT", "AP_ACCT"}, adds("Greeting"));
    TSubscription flags = ChildFormHooks().Menu(FlagMenuId).Subscribe({"AP_ACCT"}, adds("Red"));
    // Both windows have to pop up again, because the sub-menus are filled at that moment and not
    // when someone subscribes.
    cust->PopupDbGridPopup();
    supplier->PopupDbGridPopup();
    EXPECT_EQ(texts(cust->mnuWriteMail), (QStringList{"Statement", "Greeting"}));
    EXPECT_EQ(texts(supplier->mnuWriteMail), QStringList{"Greeting"});
    // A flag subscriber exists by now, but only for suppliers; the entry depends on a subscriber
    // for this window's kind, not on there being one at all.
    EXPECT_FALSE(cust->mnuSetFlag->menuAction()->isVisible());
    EXPECT_TRUE(supplier->mnuSetFlag->menuAction()->isVisible());
    EXPECT_EQ(texts(supplier->mnuSetFlag), QStringList{"Red"});

    flags.Reset();
    custMail.Reset();
    cust->PopupDbGridPopup();
    supplier->PopupDbGridPopup();
    EXPECT_EQ(texts(cust->mnuWriteMail), QStringList{"Greeting"});
    EXPECT_FALSE(supplier->mnuSetFlag->menuAction()->isVisible());
}

TEST_F(ChildHooks, ExportEntryShowsOnlyWithASubscriberForTheKindAndCallsEachInOrder) {
    t.exec("INSERT INTO AR_ACCT (SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (206, 'C1', 'Acme Ltd')");
    auto cust = open<TfmCust>();
    auto supplier = open<TfmSupplier>();
    SelectTreeNodeById(cust->TreeView1, 206);  // the entries are enabled over a list with rows
    // Declared before the subscriptions, whose callbacks write to it by reference, so it outlives
    // them.
    QStringList calls;
    TSubscription first = ChildFormHooks().ExportToExcel.Subscribe({"AR_ACCT"}, [&](TfmChild& f) { calls << "1:" + f.Kind(); });
    TSubscription second = ChildFormHooks().ExportToExcel.Subscribe({"AR_ACCT"}, [&](TfmChild& f) { calls << "2:" + f.Kind(); });
    cust->PopupDbGridPopup();
    supplier->PopupDbGridPopup();
    EXPECT_TRUE(cust->Excel1->isVisible());
    EXPECT_FALSE(supplier->Excel1->isVisible());
    cust->Excel1->trigger();
    // One click reaches both subscribers in order. The digit tells them apart, as both report the
    // same kind.
    EXPECT_EQ(calls, (QStringList{"1:AR_ACCT", "2:AR_ACCT"}));

    first.Reset();
    second.Reset();
    cust->PopupDbGridPopup();
    EXPECT_FALSE(cust->Excel1->isVisible());
}

TEST_F(ChildHooks, FlagCellIsPaintedByTheFirstSubscriberThatPaintsIt) {
    auto cust = open<TfmCust>();
    // No record matches this condition. The dataset opens with its fields but without rows, which
    // is enough because drawing is asked about a field.
    cust->OpenMasterWhere("ID IS NULL");
    const TField* flag = cust->Child_CDS.FieldByName("SYS_TABLEFLAG_ID");
    const TField* name = cust->Child_CDS.FieldByName("NAME");
    ASSERT_TRUE(flag && name);
    // An image serves as the paint target, so the cell can be drawn without a paint event of the
    // grid.
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QStyleOptionViewItem opt;
    // Calls the drawing hook directly and returns its answer: true when a subscriber has painted
    // the cell.
    auto draw = [&](const TField* f) { return cust->DBGrid1->DrawColumnCell(&painter, opt, QModelIndex(), *f); };
    EXPECT_FALSE(draw(flag)) << "nobody paints without a subscriber";

    QStringList calls;
    // Builds subscribers that log their name and give a fixed answer. Name and answer are copied,
    // since the callbacks outlive this call; the log is shared by reference.
    auto subscriber = [&calls](const QString& who, bool paints) {
        return [&calls, who, paints](TfmChild&, QPainter*, const QStyleOptionViewItem&, const QModelIndex&, const TField&) {
            calls << who;
            return paints;
        };
    };
    // The four cover each case. "other" would paint, but serves another kind and is not asked;
    // "declines" is asked and passes the cell on; "paints" takes it and ends the search, so "late"
    // is never reached. The log is therefore "declines", "paints".
    TSubscription other = ChildFormHooks().DrawFlagCell.Subscribe({"AP_ACCT"}, subscriber("other", true));
    TSubscription declines = ChildFormHooks().DrawFlagCell.Subscribe({}, subscriber("declines", false));
    TSubscription paints = ChildFormHooks().DrawFlagCell.Subscribe({"AR_ACCT"}, subscriber("paints", true));
    TSubscription late = ChildFormHooks().DrawFlagCell.Subscribe({}, subscriber("late", true));
    EXPECT_TRUE(draw(flag));
    EXPECT_EQ(calls, (QStringList{"declines", "paints"}));
    calls.clear();
    EXPECT_FALSE(draw(name)) << "only the flag column is offered";
    EXPECT_TRUE(calls.isEmpty());
    painter.end();
}

TEST_F(ChildHooks, DesignerChangedTheTableWhenAnySubscriberChangedIt) {
    auto cust = open<TfmCust>();
    cust->OpenMasterWhere("ID IS NULL");
    QStringList calls;
    // Captured by reference, so changing it between the two clicks changes the first subscriber's
    // answer without subscribing again.
    bool firstChanges = false;
    TSubscription first = ChildFormHooks().DesignFields.Subscribe({}, [&](TfmChild&) {
        calls << "first";
        return firstChanges;
    });
    // Always answers that nothing changed, and comes last. If the last answer counted, the second
    // click below would report no change.
    TSubscription second = ChildFormHooks().DesignFields.Subscribe({"AR_ACCT"}, [&](TfmChild&) {
        calls << "second";
        return false;
    });
    // Gets the combined answer of the designers as its flag, so it has to run after them all, and
    // it is called even when nothing was changed.
    TSubscription recreate = ChildFormHooks().SetUdfTabSheets.Subscribe({}, [&](TfmChild&, bool reCreate) {
        calls << (reCreate ? "pages recreated" : "pages kept");
    });
    cust->btnDesignField->click();
    EXPECT_FALSE(cust->FTableDbChanged);
    EXPECT_EQ(calls, (QStringList{"first", "second", "pages kept"}));

    calls.clear();
    firstChanges = true;
    // The first subscriber now reports a change. The second is still asked, so a yes does not end
    // the round as it does for the flag cell.
    cust->btnDesignField->click();
    EXPECT_TRUE(cust->FTableDbChanged) << "one changed it, the other did not";
    EXPECT_EQ(calls, (QStringList{"first", "second", "pages recreated"}));
}
