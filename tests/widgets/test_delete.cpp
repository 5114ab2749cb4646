// The cascading-delete dialog behind the customer window's "Delete", and the invoice window
// following receipts saved and deleted in the receipt window, offscreen on a real database.
#include "core/ui/uMain.h"
#include "data/uDataSource.h"
#include "records/uTreeView.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uDelete.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uSalesDocWindows.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Adds a rule for records that point to a customer through AR_ACCT_ID. As the tests below show,
// delType 0 deletes them as belonging to the customer, 1 deletes them as references, 2 keeps them
// and 3 forbids the deletion. The fields f1 and f2 become the grid columns "Number" and "Date".
void rule(TestDb& t, const QString& table, const QString& title, int delType, const QString& f1, const QString& f2) {
    t.exec("INSERT INTO SYS_DEPENDENCY (PTABLE, TABLENAME, TABLETITLE, FKEYFIELD, DELTYPE, FNAMEFIELD1, FNAMETITLE1, "
           "FNAMEWIDTH1, FNAMEFIELD2, FNAMETITLE2, FNAMEWIDTH2) VALUES ('AR_ACCT', ?, ?, 'AR_ACCT_ID', ?, ?, 'Number', 15, ?, "
           "'Date', 12)",
           {table, title, delType, f1, f2});
}

// What the dialog showed when it came up.
struct Seen {
    // Holds copies, since the dialog has closed by the time the test compares them. The lists run
    // in parallel: index i is the same section in each.
    QString caption, notes;
    QStringList sections;
    std::vector<QColor> colours, gridColours, titleColours;
    std::vector<int> tops, gridHeights;
    int panelHeight = 0, lastBottom = 0;
    bool okEnabled = false;
    QString firstTitle;
    // Starts as true so that a dialog without any grid cannot pass the check that the ID column is
    // hidden.
    bool idShown = true;
};

// Looks at the modal dialog once it is up, then presses okText's button.
void answerDialog(Seen& seen, const QString& buttonText) {
    // Call this before the click that opens the dialog: the click does not return until the dialog
    // closes, and the timer fires in the dialog's own event loop. Seen is held by reference and
    // must outlive that click, while the button text is copied because this function has returned
    // by then.
    QTimer::singleShot(0, [&seen, buttonText] {
        auto* dlg = qobject_cast<TfmDelete*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no delete dialog";
            return;
        }
        seen.caption = dlg->windowTitle();
        seen.notes = dlg->lbNotes->text();
        for (size_t i = 0; i < dlg->SectionCaptions.size(); ++i) {
            QLabel* l = dlg->SectionCaptions[i];
            TDBGrid* g = dlg->SectionGrids[i];
            seen.sections << l->text();
            seen.colours.push_back(l->palette().color(QPalette::WindowText));
            seen.gridColours.push_back(g->palette().color(QPalette::Text));
            seen.titleColours.push_back(g->horizontalHeader()->palette().color(QPalette::ButtonText));
            // Measured from the sections panel and not from the dialog, so the positions can be
            // compared with the panel's height.
            seen.tops.push_back(l->mapTo(dlg->pnSections, QPoint(0, 0)).y());
            seen.gridHeights.push_back(g->height());
        }
        if (!dlg->SectionGrids.empty()) {
            TDBGrid* first = dlg->SectionGrids.front();
            seen.idShown = false;
            // Columns are checked by logical index, which stays the same when the user moves them.
            // A missing ID column counts as not shown, just like a hidden one.
            for (int c = 0; c < first->Model()->columnCount(); ++c)
                if (first->FieldOfLogicalColumn(c) == "ID" && !first->isColumnHidden(c)) seen.idShown = true;
            seen.firstTitle = first->Model()->headerData(first->LogicalColumnOfField("INVOICENO"), Qt::Horizontal).toString();
            TDBGrid* last = dlg->SectionGrids.back();
            seen.lastBottom = last->mapTo(dlg->pnSections, QPoint(0, last->height())).y();
        }
        seen.panelHeight = dlg->pnSections->height();
        seen.okEnabled = dlg->BitBtn1->isEnabled();
        for (QPushButton* b : {dlg->BitBtn1, dlg->BitBtn2})
            if (b->text() == buttonText) QTest::mouseClick(b, Qt::LeftButton);
        // Closes a dialog that the click left open, or the test would hang in the modal loop. With
        // a forbidding rule "Ok" is disabled and ignores the click, so this line plays the part of
        // Cancel.
        if (dlg->isVisible()) dlg->reject();
    });
}

class DeleteWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is shared by the whole process, so it is emptied before and after each test
        // to keep one test's entries out of the next.
        TLookupRegistry::Instance().Clear();
        InstallDeleteDependencyHooks();
    }
    void TearDown() override {
        TLookupRegistry::Instance().Clear();
    }
};

}  // namespace

TEST_F(DeleteWindows, DialogSectionsColoursAndButtons) {
    // Existing rules for customers go first, so only the three added below decide which sections
    // appear.
    t.exec("DELETE FROM SYS_DEPENDENCY WHERE PTABLE='AR_ACCT'");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (510, 205, 'Acme')");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (511, 205, 'Bolt')");
    // Customer 510 gets two invoices, one receipt and one order, which gives the counts [2], [1]
    // and [1] in the captions. Customer 511 has a single order for the forbidding case.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID) VALUES (810, 'INV-1', '2024-03-01', 510)");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID) VALUES (811, 'INV-2', '2024-03-02', 510)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANDATE, AR_ACCT_ID) VALUES (900, 'R1', '2024-03-05', 510)");
    t.exec("INSERT INTO SO_ORDER (ID, ORDERNO, ORDERDATE, AR_ACCT_ID) VALUES (700, 'SO-1', '2024-02-01', 510)");
    t.exec("INSERT INTO SO_ORDER (ID, ORDERNO, ORDERDATE, AR_ACCT_ID) VALUES (701, 'SO-2', '2024-02-02', 511)");
    // Added in the reverse of the order expected on screen (types 2, 1, 0 against 0, 1, 2), so the
    // sections cannot simply be following the order of insertion.
    rule(t, "SO_ORDER", "Shop Orders", 2, "ORDERNO", "ORDERDATE");
    rule(t, "CB_TRAN", "Receipts", 1, "TRANNO", "TRANDATE");
    rule(t, "AR_TRAN", "Invoices", 0, "INVOICENO", "INVOICEDATE");
    auto f = std::make_unique<TfmCust>(*t.dm);
    f->resize(1200, 800);
    f->show();
    f->FirstBringUp();
    SelectTreeNodeById(f->TreeView1, 205);

    // Cancel first: nothing goes.
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 510));
    Seen seen;
    // Answers the plain "Are you sure" question that comes before the dialog. The Cancel tested
    // here is the dialog's own.
    p.confirmAnswers = {true};
    answerDialog(seen, "Cancel");
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    EXPECT_EQ(seen.caption, "Delete Record:Acme");
    EXPECT_EQ(seen.notes, "Deleting this record will have the following effects");
    EXPECT_EQ(seen.sections,
              QStringList({"This record has the following [2] [Invoices] records belonging to it, they will be deleted as well",
                           "Below [1] records in [Receipts] table are referencing to this record, they will be deleted as well",
                           "Below [1] records in [Shop Orders] table are referencing to this record, they will be kept (reference lost)"}));
    // One colour per rule type, in section order: 0 green, 1 olive, 2 purple. Caption, grid text
    // and column titles share it.
    const std::vector<QColor> colours{QColor(0, 128, 0), QColor(128, 128, 0), QColor(128, 0, 128)};
    EXPECT_EQ(seen.colours, colours);
    EXPECT_EQ(seen.gridColours, colours);
    EXPECT_EQ(seen.titleColours, colours);
    EXPECT_FALSE(seen.idShown);
    EXPECT_EQ(seen.firstTitle, "Number");
    EXPECT_TRUE(seen.okEnabled);
    // Top to bottom, the grids before the last of the rule's height, the last one to the bottom.
    ASSERT_EQ(seen.tops.size(), 3u);
    EXPECT_LT(seen.tops[0], seen.tops[1]);
    EXPECT_LT(seen.tops[1], seen.tops[2]);
    // Two pixels of leeway for the computed height. The last grid is left out because it fills
    // what remains, which the lastBottom check covers.
    EXPECT_NEAR(seen.gridHeights[0], DeleteSectionGridHeight(seen.panelHeight, 3), 2);
    EXPECT_NEAR(seen.gridHeights[1], DeleteSectionGridHeight(seen.panelHeight, 3), 2);
    EXPECT_EQ(seen.lastBottom, seen.panelHeight);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN") + t.count("SELECT COUNT(*) FROM CB_TRAN"), 3);
    EXPECT_EQ(f->Child_CDS.RecordCount(), 2);

    // Ok: the invoices and the receipt go with the customer; the shop order keeps its old ID.
    Seen again;
    p.confirmAnswers = {true};
    answerDialog(again, "Ok");
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    EXPECT_EQ(again.sections.size(), 3);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN") + t.count("SELECT COUNT(*) FROM CB_TRAN"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE AR_ACCT_ID=510"), 1);
    // The deleted customer has also left the window's list, leaving 511 without an explicit reload
    // by the test.
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);

    // A forbidding rule: a red section, "Ok" disabled, only Cancel.
    t.exec("UPDATE SYS_DEPENDENCY SET DELTYPE=3 WHERE PTABLE='AR_ACCT' AND TABLENAME='SO_ORDER'");
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 511));
    Seen red;
    p.confirmAnswers = {true};
    p.clear();
    answerDialog(red, "Ok");
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    EXPECT_EQ(red.caption, "Delete Record:Bolt");
    // The rules for receipts and invoices still exist, but 511 has no such records yet, and a rule
    // without matching records gets no section.
    EXPECT_EQ(red.sections,
              QStringList{"Below [1] records in [Shop Orders] table are referencing to this record, deletion not allowed"});
    EXPECT_EQ(red.colours, std::vector<QColor>{QColor(255, 0, 0)});
    EXPECT_FALSE(red.okEnabled);
    EXPECT_EQ(p.texts(), QStringList{"Are you sure to delete: Bolt"}) << "no error box: the user cancelled";
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=511"), 1);
    EXPECT_EQ(f->Child_CDS.RecordCount(), 1);

    // Only silent deletes: no dialog at all.
    t.exec("DELETE FROM SYS_DEPENDENCY WHERE PTABLE='AR_ACCT' AND TABLENAME='SO_ORDER'");
    // An invoice under a type 0 rule. That type was listed earlier beside other types, but on its
    // own it opens no dialog.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID) VALUES (812, 'INV-3', 511)");
    p.confirmAnswers = {true};
    bool dialogShown = false;
    // A safety net: if a dialog did open, this records it and closes it, so the test fails instead
    // of hanging.
    QTimer::singleShot(0, [&dialogShown] {
        if (auto* dlg = qobject_cast<TfmDelete*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dlg->reject();
        }
    });
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    // With no modal loop during the click, the timer may still be waiting. It has to run now,
    // before the check and while dialogShown still exists.
    QApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 0);
}

TEST_F(DeleteWindows, InvoiceWindowFollowsReceiptsWithoutReload) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
    // INV50 owes 100 and has 60 paid, matched by the line of receipt R60 below; INV51 owes 80 with
    // nothing paid. The stored AMTPAID has to agree with the receipt lines from the start for the
    // later sums to work out.
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL, "
           "AMTPAID) VALUES (50, 220, 'INV50', 1, 3, 1, 100, 60)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL, "
           "AMTPAID) VALUES (51, 220, 'INV51', 1, 3, 1, 80, 0)");
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, TRANDESC) "
           "VALUES (60, 240, 'R60', 1, 3, 1, 'March')");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'INV50', 60)");
    TfmMain fmMain(*t.dm);
    fmMain.resize(1200, 800);
    fmMain.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = w.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    fmMain.Sales_CBTran->trigger();
    TfmCBTran* rec = w.fmCBTran;
    SelectTreeNodeById(rec->TreeView1, 240);
    // The new line is added to the current receipt, and the later delete removes that same one, so
    // R60 has to be current.
    ASSERT_TRUE(rec->Child_CDS.Locate("ID", 60));

    // The invoice window is in the middle of editing INV50.
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 50));
    inv->Child_CDS.Edit();
    // Left unsaved on purpose: a full reload of the invoice list would lose this value, which is
    // how the checks below would notice one.
    inv->Child_CDS.SetValue("REF1", "typed");
    // Looks the row up by ID and reads it in place, because moving the current row would disturb
    // the pending edit. A missing invoice gives -1, which cannot be mistaken for any of the
    // expected amounts 0, 30 or 60.
    const auto shownPaid = [inv](qint64 id) {
        const int row = inv->Child_CDS.Find({"ID"}, {id});
        return row < 0 ? Money::fromInt(-1) : Money::fromVariant(inv->Child_CDS.ValueAt(row, inv->Child_CDS.FieldIndex("AMTPAID")));
    };

    // A receipt line for INV51 saved in the receipt window.
    rec->pg->setCurrentWidget(rec->pgTsItems);
    QTest::mouseClick(rec->SubBtnNew, Qt::LeftButton);
    ASSERT_EQ(rec->Sub_CDS.State(), TDataSetState::Insert);
    rec->Sub_CDS.SetValue("AR_TRAN_ID", 51);
    rec->Sub_CDS.SetValue("ITEMDESC", "INV51");
    rec->Sub_CDS.FieldByName("AMOUNT")->SetAsMoney(Money::fromInt(30));
    QTest::mouseClick(rec->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // The new line raises INV51 from 0 to 30. INV50 keeps its 60, as its own line was not touched.
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=51")), Money::fromInt(30));
    EXPECT_EQ(shownPaid(51), Money::fromInt(30));
    EXPECT_EQ(shownPaid(50), Money::fromInt(60));
    EXPECT_EQ(inv->Child_CDS.State(), TDataSetState::Edit) << "the pending edit survives";
    EXPECT_EQ(inv->Child_CDS.Value("REF1").toString(), "typed");

    // The receipt deleted: both invoices owe everything again, in the database and on screen.
    p.confirmAnswers = {true};
    QTest::mouseClick(rec->btnDel, Qt::LeftButton);
    // The question names the receipt by its TRANDESC, "March", not by its number R60.
    EXPECT_EQ(p.texts(), QStringList{"Are you sure to delete: March"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRAN WHERE ID=60"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRANITEM"), 0);
    // Deleting the receipt takes both of its lines back: 60 - 60 for INV50 and 30 - 30 for INV51.
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50")), Money());
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=51")), Money());
    EXPECT_EQ(shownPaid(50), Money());
    EXPECT_EQ(shownPaid(51), Money());
    EXPECT_EQ(inv->Child_CDS.Value("REF1").toString(), "typed");

    // Saving the edited invoice writes the typed value and keeps the amount the receipts left.
    p.clear();
    QTest::mouseClick(inv->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=50").toString(), "typed");
    // The edit began while AMTPAID was 60. Writing that old value back would undo what the
    // receipt's deletion did, so the amount has to stay 0 after the save.
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50")), Money());
}
