// The invoice list opens on the status of each invoice, in its colour, at 1280x800.
#include "core/ui/uDefault.h"
#include "core/ui/uMain.h"
#include "data/uClientDataSet.h"
#include "records/uTreeView.h"
#include "records/ui/uDbGrid.h"
#include "core/Money.h"
#include "sales/uArStatus.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uSalesDocWindows.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <gtest/gtest.h>

TEST(InvoiceListStatus, FirstColumnInItsColour) {
    TestDb t;
    ScriptedPrompt p;
    TLookupRegistry::Instance().Clear();
    // Due dates are counted from today, so a text such as "Overdue (9 days)" holds on whatever day
    // the test runs.
    const QDate today = QDate::currentDate();
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
    // Every total is 100. Invoice 50 is 40 days past due but fully paid, so it must read Paid:
    // payment counts before the date. Invoice 51 has nothing paid and is 9 days late. Invoice 52
    // has 25 paid and 9 days to go, which gives Part-paid.
    const struct { int id; const char* paid; QDate due; const char* status; } rows[] = {
        {50, "100", today.addDays(-40), "Paid"},
        {51, "0", today.addDays(-9), "Overdue (9 days)"},
        {52, "25", today.addDays(9), "Part-paid"},
    };
    for (const auto& r : rows)
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
               "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (?, 220, ?, ?, ?, 1, 3, 1, 100, ?)",
               {r.id, QStringLiteral("INV%1").arg(r.id), r.due, r.due, QString::fromLatin1(r.paid)});
    TfmMain fmMain(*t.dm);
    fmMain.resize(1280, 800);
    fmMain.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = w.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    // Lets pending layout and paint events run before cells are measured and pixels are read.
    QApplication::processEvents();
    TDBGrid* grid = inv->DBGrid1;
    // Visual position 0 is the leftmost column on screen. Columns can be moved, so it is turned
    // into the model's logical index, which the calls below expect.
    const int logical = grid->horizontalHeader()->logicalIndex(0);
    ASSERT_EQ(grid->FieldOfLogicalColumn(logical), ArStatusField);
    EXPECT_EQ(grid->model()->headerData(logical, Qt::Horizontal).toString(), "Status");
    // One picture of the viewport serves all three rows. visualRect answers in viewport
    // coordinates too, so its rectangles line up with this image without an offset.
    const QImage shot = grid->viewport()->grab().toImage();
    // When the variable is set, its value is the folder that receives a screenshot. Without it the
    // run writes no picture.
    if (qEnvironmentVariableIsSet("INVOICE_SHOTS")) fmMain.grab().save(qEnvironmentVariable("INVOICE_SHOTS") + "/invoice_status.png");
    for (const auto& r : rows) {
        // The row is looked up by ID instead of being taken from the insert order, so the list's
        // sorting does not matter. The result is then used as the grid row, which relies on grid
        // and data set numbering their rows alike.
        const int row = inv->Child_CDS.Find({"ID"}, {r.id});
        ASSERT_GE(row, 0);
        const QModelIndex idx = grid->model()->index(row, logical);
        EXPECT_EQ(idx.data().toString(), QString::fromLatin1(r.status));
        const QRect cell = grid->visualRect(idx);
        // The whole text fits, and the cell is painted in the status's colour (a corner, clear of the text).
        EXPECT_GE(cell.width(), grid->fontMetrics().horizontalAdvance(idx.data().toString())) << r.status;
        // Three pixels in from the corner keeps clear of the grid lines as well. Points are
        // multiplied by the device pixel ratio because the image holds physical pixels: at ratio 2
        // the point (10, 10) is pixel (20, 20).
        const QPoint corner = cell.bottomRight() - QPoint(3, 3);
        // Both sides go through rgb(), so just the red, green and blue parts are compared and an
        // alpha in the status colour plays no part.
        EXPECT_EQ(QColor(shot.pixel(corner * shot.devicePixelRatio())).rgb(), ArStatusColour(r.status).rgb()) << r.status;
        // ... and its text is drawn on it.
        int dark = 0;
        // QRect's right() and bottom() are the last pixels inside the cell, hence <= in both
        // loops. A pixel counts as text when its grey value is under 100 of 255, so the status
        // background must be lighter than that for the count to mean anything.
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())) < 100) ++dark;
        // More than 20 dark pixels shows that glyphs were drawn, without depending on a font's
        // exact shapes.
        EXPECT_GT(dark, 20) << r.status;
    }
}

// The Filter menu's receivables lists: counts when it opens, and a list over every folder,
// the most overdue first.
TEST(InvoiceListStatus, OverdueListFromTheFilterMenu) {
    TestDb t;
    ScriptedPrompt p;
    TLookupRegistry::Instance().Clear();
    const QDate today = QDate::currentDate();
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
    // Two of the four are overdue: 60 by 3 days, and 61 by 20 days in another folder. 62 is 30
    // days past its date but paid in full, and 63 is due in two days, so neither may be counted.
    const struct { int id; int folder; const char* paid; QDate due; } rows[] = {
        {60, 220, "0", today.addDays(-3)}, {61, 222, "0", today.addDays(-20)},  // the Archive folder too
        {62, 220, "100", today.addDays(-30)}, {63, 220, "0", today.addDays(2)},
    };
    for (const auto& r : rows)
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
               "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (?, ?, ?, ?, ?, 1, 3, 1, 100, ?)",
               {r.id, r.folder, QStringLiteral("INV%1").arg(r.id), r.due, r.due, QString::fromLatin1(r.paid)});
    TfmMain fmMain(*t.dm);
    fmMain.resize(1280, 800);
    fmMain.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = w.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    // The captions get their counts in the handler of this signal. Emitting it by hand runs that
    // handler without opening a popup on screen.
    emit inv->popFilter->aboutToShow();
    // The action is found by object name, "actArList" followed by the number of the enum value. A
    // changed name gives a null pointer, which the assertion below catches before it is used.
    QAction* overdue = inv->popFilter->findChild<QAction*>(QStringLiteral("actArList%1").arg(int(TArList::Overdue)));
    ASSERT_TRUE(overdue);
    EXPECT_EQ(overdue->text(), "Overdue (2)");
    overdue->trigger();
    // Folder 220 is the selected one and holds just one overdue invoice, 60. Two records therefore
    // show that the list leaves the folder filter behind and brings in 61 from folder 222.
    ASSERT_EQ(inv->Child_CDS.RecordCount(), 2);
    inv->Child_CDS.First();
    EXPECT_EQ(inv->Child_CDS.Value("ID").toInt(), 61);
    EXPECT_EQ(inv->Child_CDS.Value(ArStatusField).toString(), "Overdue (20 days)");
    inv->Child_CDS.Next();
    EXPECT_EQ(inv->Child_CDS.Value("ID").toInt(), 60);
}

// The customer window tells the balance of the customer shown, following the list.
TEST(InvoiceListStatus, CustomerWindowShowsTheBalance) {
    TestDb t;
    ScriptedPrompt p;
    TLookupRegistry::Instance().Clear();
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (510, 205, 'A', 'Acme', 1)");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (511, 205, 'B', 'Bolt', 1)");
    // 250 less 50 paid leaves 200 open. The rate of 1 makes the home currency amount the same 200.
    // Fixed dates will do here, since the label gives the invoice date and not a number of days.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL, AMTPAID, XRATE) "
           "VALUES (70, 'INV70', '2026-04-01', '2026-05-01', 1, 510, 250, 50, 1)");
    auto f = std::make_unique<TfmCust>(*t.dm);
    f->resize(1280, 800);
    f->show();
    // No main window brings this one up, so the test makes the call itself, after show().
    f->FirstBringUp();
    SelectTreeNodeById(f->TreeView1, 205);
    // Locate makes the customer the current record, and the label has to follow that move without
    // any further call.
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 510));
    // The symbol is read from the database, so the expected text does not depend on what the
    // currency table was filled with. TRIM drops any padding around it.
    const QString symbol = t.scalar("SELECT TRIM(SYMBLE) FROM SYS_CURRENCY WHERE ID=1").toString();
    EXPECT_EQ(f->lbBalance->text(),
              QStringLiteral("Balance: %1 200.00 (home currency 200.00), 1 open; oldest INV70 of 2026-04-01").arg(symbol));
    EXPECT_TRUE(f->lbBalance->isVisible());
    if (qEnvironmentVariableIsSet("INVOICE_SHOTS")) f->grab().save(qEnvironmentVariable("INVOICE_SHOTS") + "/customer_balance.png");
    // Bolt has no invoices, so the label must change to its empty wording and not keep Acme's
    // 200.00.
    ASSERT_TRUE(f->Child_CDS.Locate("ID", 511));
    EXPECT_EQ(f->lbBalance->text(), "Balance: nothing open");
}

// The receipt window's Spread Amount: proposes everything open as the cents it pays, pays
// oldest first, tells what is left over, and the lines are saved with the invoices' paid amounts.
TEST(InvoiceListStatus, ReceiptSpreadsOneAmountOldestFirst) {
    // The totals are texts so that their four decimals reach the SQL exactly as written. A null
    // told means that no message may follow the question. lines lists "invoice:amount" pairs in
    // the order of the receipt's lines.
    struct Case {
        const char *total80, *total81;
        const char* typed;  // nullptr: the proposal as it stands
        const char *proposed, *told, *lines;
    };
    // First case: 70 and 30 propose 100.00; of the 120 typed, 81 takes 30, 80 takes 70 and 20 is
    // left. Second: 5.0050 is paid as 5.01 and 10.0040 as 10.00, together 15.01. Third: 5.00 and
    // 10.00 make 15.00, although the raw sum 15.0080 would round to 15.01, so rounding has to come
    // before adding.
    const Case cases[] = {
        {"70", "30", "120", "100.00", "20.00 is more than the open invoices take; it is not placed.", "81:30.0000 80:70.0000"},
        // Four-decimal totals: each is paid to the cent, and so is the proposal.
        {"10.0040", "5.0050", nullptr, "15.01", nullptr, "81:5.0100 80:10.0000"},
        {"10.0040", "5.0040", nullptr, "15.00", nullptr, "81:5.0000 80:10.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        // A fresh database for each case, because the IDs 80, 81 and 90 are used again and the
        // earlier case has already paid its invoices.
        TestDb t;
        ScriptedPrompt p;
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
        // Invoice 80 is dated May and 81 April. The higher ID is the older invoice, so paying in
        // ID order would fail the check of the lines.
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (80, 220, 'INV80', '2026-05-01', 1, 3, 1, %1, 0)")
                   .arg(QLatin1String(c.total80)));
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (81, 220, 'INV81', '2026-04-01', 1, 3, 1, %1, 0)")
                   .arg(QLatin1String(c.total81)));
        t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, CB_TRANTYPE_FACTOR, AR_ACCT_ID, SYS_CURRENCY_ID) "
               "VALUES (90, 240, 'R90', 1, 1, 3, 1)");
        TfmMain fmMain(*t.dm);
        fmMain.resize(1280, 800);
        fmMain.show();
        const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
        fmMain.Sales_CBTran->trigger();
        TfmCBTran* rec = w.fmCBTran;
        SelectTreeNodeById(rec->TreeView1, 240);
        ASSERT_TRUE(rec->Child_CDS.Locate("ID", 90));
        // isHidden looks at the button's own state and not at whether its parents are on screen,
        // so the page being shown has no influence.
        ASSERT_FALSE(rec->btnSpread->isHidden());  // a receipt from a customer
        // The answer has to be queued before the click, because the click runs the handler,
        // question included, before it returns. With nothing typed, the proposal itself is given
        // back as the answer.
        p.inputAnswers = {QString::fromLatin1(c.typed ? c.typed : c.proposed)};
        rec->btnSpread->click();
        ASSERT_EQ(p.inputDefaults.size(), 1u);
        EXPECT_EQ(p.inputDefaults[0], c.proposed);
        if (c.told) {
            EXPECT_EQ(p.last(), c.told);
        } else {
            // The question is recorded too, so a count of one means that no message came after it.
            EXPECT_EQ(p.records.size(), 1u) << "the question only: " << p.texts().join('|').toStdString();
        }
        // The inner query sorts by LINE before LIST joins the rows, so the text shows the order in
        // which the invoices were paid. The cast fixes four decimals, giving "81:30.0000".
        EXPECT_EQ(t.scalar("SELECT LIST(AR_TRAN_ID || ':' || CAST(AMOUNT AS NUMERIC(18,4)), ' ') FROM "
                           "(SELECT * FROM CB_TRANITEM WHERE CB_TRAN_ID=90 ORDER BY LINE)").toString(),
                  c.lines);
        // No invoice may remain open, even where 10.0040 was paid with 10.00: a remainder below
        // one cent counts as settled.
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE " + UnsettledSql("AMTTOTAL", "AMTPAID")), 0);
    }
}

// The welcome page's unpaid count opens the invoice window on the Unpaid list.
TEST(InvoiceListStatus, WelcomeUnpaidCountOpensTheUnpaidList) {
    TestDb t;
    ScriptedPrompt p;
    TLookupRegistry::Instance().Clear();
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
    // Invoice 95 still owes 90 and lies in folder 222. Invoice 96 is paid in full, so it must not
    // appear in the list.
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
           "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (95, 222, 'INV95', '2026-01-01', '2026-01-31', 1, 3, 1, 100, 10)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
           "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (96, 220, 'INV96', '2026-01-01', '2026-01-31', 1, 3, 1, 100, 100)");
    TfmMain fmMain(*t.dm);
    fmMain.resize(1280, 800);
    fmMain.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    // The link needs both the welcome page and the invoice window, so it is installed once the
    // sales windows exist.
    InstallWelcomeUnpaidLink(*fmMain.fmDefault, fmMain);
    fmMain.fmDefault->FillStatsBox(false);
    // The caption is matched by its beginning, so the text that follows it, such as the count,
    // does not matter.
    const QList<QListWidgetItem*> items = fmMain.fmDefault->lbxCounts->findItems("Unpaid Invoices", Qt::MatchStartsWith);
    ASSERT_EQ(items.size(), 1);
    emit fmMain.fmDefault->lbxCounts->itemClicked(items[0]);
    // The test never triggers Ar_Tran here, so an active data set shows that the click itself
    // opened the window and loaded the list.
    ASSERT_TRUE(w.fmArTran->Child_CDS.Active());
    ASSERT_EQ(w.fmArTran->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(w.fmArTran->Child_CDS.Value("ID").toInt(), 95);
}

// A reminder run writes the reminder level on invoices: it waits until the invoice being edited
// here is saved or cancelled, instead of making that save fail.
TEST(InvoiceListStatus, RemindersWaitForTheInvoiceBeingEdited) {
    TestDb t;
    ScriptedPrompt p;
    TLookupRegistry::Instance().Clear();
    // Sixty days overdue, unpaid, and a customer with an e-mail address: the edit begun below is
    // what holds the reminder back.
    const QDate due = QDate::currentDate().addDays(-60);
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, EMAIL) "
           "VALUES (3, 205, 'C3', 'Globex', 1, 'ap@globex.example')");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
           "SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) VALUES (51, 220, 'INV51', ?, ?, 1, 3, 1, 100, 0)",
           {due, due});
    TfmMain fmMain(*t.dm);
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = w.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    QApplication::processEvents();
    inv->Child_CDS.Edit();
    // A yes is ready in case the run asks for confirmation. The exact list of texts checked below
    // then shows that it stopped before asking.
    p.confirmAnswers = {true};
    inv->actRemindAll->trigger();
    EXPECT_EQ(p.texts(), QStringList{"Record in editing mode, please save or cancel the editing first."});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45"), 0);
    // A level that is null or 0 both mean that no reminder was recorded, so the condition counts
    // just levels above 0.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE ID=51 AND REMINDLEVEL IS NOT NULL AND REMINDLEVEL>0"), 0);
}
