// The engine's plan of every statement the windows run for one document (an invoice of five
// lines, a receipt settling an invoice, a purchase of five lines), on books with a few hundred
// of each: none may read a growing table in full or walk a whole index of one, so a save costs
// the same in small and in large books.
#include "StatementPlans.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "core/ui/uMain.h"
#include "records/uTreeView.h"
#include "sales/uArStatus.h"
#include "sales/uDemoData.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uSalesDocWindows.h"
#include "sales/ui/uSalesWindows.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Drives the sales windows with mouse and keyboard input over a demo database and judges the
// engine's plan of each statement prepared meanwhile. A TStatementRecorder scoped around one
// document's input collects the statements, PlanFaults judges each, and report turns the faulty
// ones into text for the assertion. The window tests take their database from t and read the
// messages the program raised from p. What they pick by name, such as Planex or Planwidget, is put
// there by SetUp.
class Plans : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    // The lookup registry is one instance for the whole process and outlives the fixture, so it is
    // cleared here and again in TearDown; otherwise one test's lookups would still be there for
    // the next.
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        TDemoDataOptions o;
        o.Customers = 30;
        o.Products = 20;
        // The list test needs more invoices than one packet holds, since it expects the folder not
        // to be fetched to its end. Lowering this number can break that check without any plan
        // having changed.
        o.Invoices = 400;
        o.Receipts = 100;
        MakeDemoData(*t.dm, o);
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (90001, 205, 'PX', 'Planex', 0)");
        t.exec("INSERT INTO AP_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (90001, 310, 'SX', 'Supplex')");
        // The tests type quantities only, so the invoice total can rise above zero only through
        // this price.
        t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE0, SYS_CURRENCY_ID, TAXABLE) "
               "VALUES (90001, 200, 'PLANW', 'Planwidget', 10, 0, 1)");
        t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (90001, 230, 'Planbank', 0)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }

    // The statements recorded, with their faults, as one text for the failure message.
    static QString report(const std::vector<TPreparedStatement>& all, int* faulty) {
        QString out;
        *faulty = 0;
        for (const TPreparedStatement& s : all) {
            const QStringList faults = PlanFaults(s);
            if (faults.isEmpty()) continue;
            // Counts statements, not faults: one statement with two faults adds one here and shows
            // both in the text, joined by a semicolon.
            ++*faulty;
            // The three texts go through a single arg call, which fills all places in one pass.
            // With chained calls a percent sign and digit inside the SQL would be taken for a
            // place to fill.
            out += QStringLiteral("\n  %1\n    %2\n    -> %3").arg(s.Sql, s.Plan, faults.join(QStringLiteral("; ")));
        }
        return out;
    }
};

}  // namespace

// Fixes the rules the window tests rely on, from literal plans and without a database. Using an
// index is not enough: a count over a folder's index is a fault because the folder grows, while a
// count from a given ID upwards is not. ORDER BY ID walks the primary key, and ID+0 keeps the
// engine from doing so, leaving a sort of the few rows found. SYS and SYS_CURRENCY may be read in
// full.
TEST(PlanFaults, NaturalScansAndIndexWalksOfDocumentTablesAreFaults) {
    struct Case {
        const char* sql;
        const char* plan;
        int faults;
    } cases[] = {
        {"SELECT * FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID",
         "PLAN (AR_TRANITEM ORDER RDB$PRIMARY12 INDEX (IX_AR_TRANITEM_TRAN))", 1},
        {"SELECT * FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0", "PLAN SORT (AR_TRANITEM INDEX (IX_AR_TRANITEM_TRAN))", 0},
        {"UPDATE AR_TRAN SET AMTPAID=0 WHERE AMTPAID IS NULL", "PLAN (AR_TRAN NATURAL)", 1},
        {"SELECT I.ID FROM CB_TRANITEM I JOIN CB_TRAN T ON T.ID=I.CB_TRAN_ID", "PLAN JOIN (I NATURAL, T INDEX (RDB$PRIMARY5))", 1},
        {"SELECT GEN_ID(AR_TRAN_ID_GEN, 1) FROM SYS", "PLAN (SYS NATURAL)", 0},
        {"SELECT COUNT(ID) AS Val FROM AR_TRAN WHERE SYS_TREEVIEW_ID = ?", "PLAN (AR_TRAN INDEX (IX_AR_TRAN_TV_NO))", 1},
        {"SELECT COUNT(*), 0 FROM AR_TRAN WHERE ID>? AND SYS_TREEVIEW_ID+0=?", "PLAN (AR_TRAN INDEX (RDB$PRIMARY10))", 0},
        {"SELECT * FROM IC_BATCH WHERE SYS_TREEVIEW_ID=210", "PLAN (IC_BATCH INDEX (IX_IC_BATCH_TV_NO))", 1},
        {"SELECT * FROM SYS_CURRENCY", "PLAN (SYS_CURRENCY NATURAL)", 0},
        {"INSERT INTO AR_TRAN (ID) VALUES (?)", "", 0},
    };
    // Only the number of faults is compared, so their wording can change freely.
    for (const Case& c : cases)
        EXPECT_EQ(PlanFaults({QLatin1String(c.sql), QLatin1String(c.plan)}).size(), c.faults) << c.sql;
}

TEST_F(Plans, EveryStatementOfAnInvoiceAReceiptAndAPurchaseUsesABoundedIndex) {
    TfmMain fmMain(*t.dm);
    fmMain.resize(1280, 800);
    fmMain.show();
    const TSalesDocWindows docs = CreateSalesDocWindows(fmMain, *t.dm);
    const TSalesMasterWindows masters = CreateSalesMasterWindows(fmMain, *t.dm);

    // The invoice: the header saved, then five lines, each saved on its own as the user does.
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = docs.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    std::vector<TPreparedStatement> statements;
    {
        // Recording starts after the window is open and its folder selected, so only the work on
        // the document is judged. The block ends before the checks below, which keeps their own
        // queries out of the recording.
        TStatementRecorder rec;
        QTest::mouseClick(inv->btnNew, Qt::LeftButton);
        pick(inv->PnFkeyCust, "Planex");
        QTest::mouseClick(inv->btnSave, Qt::LeftButton);
        inv->pg->setCurrentWidget(inv->pgTsItems);
        for (int i = 1; i <= 5; ++i) {
            QTest::mouseClick(inv->SubBtnNew, Qt::LeftButton);
            pick(inv->pnFkeyItemNo, "Planwidget");
            type(inv->pnQty, QString::number(i));
            QTest::mouseClick(inv->SubBtnSave, Qt::LeftButton);
        }
        // A message or question raised by the program ends the test here with its text, before
        // plans of a half-entered document are judged.
        ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
        statements = rec.Statements();
    }
    // The invoice must stay the current row of this dataset: the receipt below reads its INVOICENO
    // from the same place.
    const qint64 invoiceId = inv->Child_CDS.Value("ID").toLongLong();
    // Shows that the clicks really saved five lines; input that missed its target would leave few
    // statements and no faults.
    ASSERT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=?", {invoiceId}), 5);
    ASSERT_GT(t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {invoiceId}).toDouble(), 0);
    int faulty = 0;
    QString text = report(statements, &faulty);
    // An empty recording has no faults and would pass the next check, so a minimum is asked for
    // first.
    EXPECT_GT(statements.size(), 10u) << "the recorder sees the driver's statements";
    EXPECT_EQ(faulty, 0) << "invoice:" << text.toStdString();

    // The receipt settling that invoice.
    fmMain.Sales_CBTran->trigger();
    TfmCBTran* rc = docs.fmCBTran;
    {
        TStatementRecorder rec;
        QTest::mouseClick(rc->btnNew, Qt::LeftButton);
        pick(rc->PnFkeyTranType, "Receipt");
        pick(rc->edArAcct, "Planex");
        pick(rc->PnFkeyCBAcct, "Planbank");
        type(rc->pnTranDesc, "Plan check");
        QTest::mouseClick(rc->btnSave, Qt::LeftButton);
        rc->pg->setCurrentWidget(rc->pgTsItems);
        QTest::mouseClick(rc->SubBtnNew, Qt::LeftButton);
        pick(rc->edArInvNo, inv->Child_CDS.Value("INVOICENO").toString());
        QTest::mouseClick(rc->SubBtnSave, Qt::LeftButton);
        ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
        statements = rec.Statements();
    }
    // No amount is typed on the receipt, so this holds only if picking the invoice brings in its
    // full total and saving the line posts it to AMTPAID.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=?", {invoiceId}).toDouble(),
                     t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {invoiceId}).toDouble());
    text = report(statements, &faulty);
    EXPECT_EQ(faulty, 0) << "receipt:" << text.toStdString();

    // The purchase of five lines.
    fmMain.IC_Batch->trigger();
    TfmICBatch* pur = masters.fmICBatch;
    {
        TStatementRecorder rec;
        QTest::mouseClick(pur->btnNew, Qt::LeftButton);
        pick(pur->PnFkeySupplier, "Supplex");
        // The header is not saved by a click of its own here, unlike the invoice's; the count of
        // five after the block shows that the lines still belong to the window's current purchase.
        pur->pg->setCurrentWidget(pur->pgTsItems);
        for (int i = 1; i <= 5; ++i) {
            QTest::mouseClick(pur->SubBtnNew, Qt::LeftButton);
            pick(pur->pnFkeyItemNo, "Planwidget");
            type(pur->pnQty, QString::number(i));
            QTest::mouseClick(pur->SubBtnSave, Qt::LeftButton);
        }
        ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
        statements = rec.Statements();
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM IC_BATCHITEM WHERE IC_BATCH_ID=?", {pur->Child_CDS.Value("ID")}), 5);
    text = report(statements, &faulty);
    EXPECT_EQ(faulty, 0) << "purchase:" << text.toStdString();
}

// A list reads its first rows along an index in the list's order (never a sort of the whole
// folder first): the invoice folders by number, the receivables lists by due date; and the
// folder count after a save reads only the rows added since the folder was counted.
TEST_F(Plans, ListsAreReadAlongAnIndexInTheirOrderAndSaveCountsOnlyNewRows) {
    TfmMain fmMain(*t.dm);
    fmMain.resize(1280, 800);
    fmMain.show();
    const TSalesDocWindows docs = CreateSalesDocWindows(fmMain, *t.dm);
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = docs.fmArTran;
    // Picks the first recorded list query. If there is none, the empty result fails the ORDER
    // check, although the SORT check alone would pass.
    const auto listRead = [](const std::vector<TPreparedStatement>& all) {
        for (const TPreparedStatement& s : all)
            if (s.Sql.contains("FROM AR_TRAN") && s.Sql.contains("ORDER BY X_.")) return s;
        return TPreparedStatement{};
    };
    {
        TStatementRecorder rec;
        SelectTreeNodeById(inv->TreeView1, 221);
        inv->OpenFolder(220);
        const TPreparedStatement s = listRead(rec.Statements());
        EXPECT_FALSE(inv->Child_CDS.AllFetched()) << "400 invoices: the first packet only";
        // PlanFaults is not used here, as it counts a walk along an index as a fault. For a list
        // the walk is wanted: it can stop after the first packet, whereas a sort must read the
        // whole folder before giving its first row.
        EXPECT_TRUE(s.Plan.contains("ORDER IX_AR_TRAN_TV_NO")) << s.Sql.toStdString() << "\n" << s.Plan.toStdString();
        EXPECT_FALSE(s.Plan.contains("SORT")) << s.Plan.toStdString();
    }
    {
        TStatementRecorder rec;
        inv->OpenArList(static_cast<int>(TArList::Overdue));
        const TPreparedStatement s = listRead(rec.Statements());
        EXPECT_TRUE(s.Plan.contains("ORDER IX_AR_TRAN_DUE")) << s.Sql.toStdString() << "\n" << s.Plan.toStdString();
        EXPECT_FALSE(s.Plan.contains("SORT")) << s.Plan.toStdString();
    }
    SelectTreeNodeById(inv->TreeView1, 220);
    inv->OpenFolder(220);
    // The folder is read to its end before recording starts, so the counts examined below come
    // from the new invoice alone.
    inv->Child_CDS.FetchAll();
    {
        TStatementRecorder rec;
        QTest::mouseClick(inv->btnNew, Qt::LeftButton);
        pick(inv->PnFkeyCust, "Planex");
        QTest::mouseClick(inv->btnSave, Qt::LeftButton);
        ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
        bool counted = false;
        for (const TPreparedStatement& s : rec.Statements()) {
            if (!s.Sql.startsWith("SELECT COUNT(")) continue;
            counted = true;
            // With a folder of hundreds already counted and one invoice saved, the range above the
            // last counted ID holds just the new row.
            EXPECT_TRUE(s.Sql.contains("ID>?")) << "a count of the whole folder: " << s.Sql.toStdString();
            // The engine numbers its primary key indexes itself, so only the fixed start of the
            // name is compared.
            EXPECT_TRUE(s.Plan.contains("INDEX (RDB$PRIMARY")) << s.Sql.toStdString() << "\n" << s.Plan.toStdString();
        }
        // Without this, a save that prepared no count at all would pass the loop unchecked.
        EXPECT_TRUE(counted);
    }
}
