// The invoice's core: customer and product defaults, line amounts, on-screen totals, the save of
// lines and stored totals in one transaction, and the receipts of an invoice.
#include "core/DbError.h"
#include "data/uClientDataSet.h"
#include "sales/uArStatus.h"
#include "sales/uArTranRules.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
constexpr qint64 kFolder = 220;  // "Sales Invoices"

// The header and line datasets as the invoice window holds them: a folder's invoices, the lines
// following the current one, the rules attached.
struct InvoiceForm {
    TClientDataSet header, lines;
    explicit InvoiceForm(TestDb& t) {
        header.SetConnection(t.db());
        header.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY ID");
        header.SetParams({kFolder});
        header.SetUpdateTable("AR_TRAN");
        header.Open();
        lines.SetConnection(t.db());
        lines.SetCommandText("SELECT * FROM AR_TRANITEM ORDER BY LINE");
        lines.SetMasterSource(&header, {"ID"}, {"AR_TRAN_ID"});
        lines.SetUpdateTable("AR_TRANITEM");
        lines.Open();
        AttachArTranHeaderRules(*t.dm, header);
        AttachArTranLineRules(lines);
    }
    // New invoice: key, number, type, user and folder, as the window's New does.
    qint64 newInvoice(TestDb& t) {
        header.Insert();
        const qint64 id = t.dm->GetTableNextKey("AR_TRAN");
        header.SetValue("ID", id);
        header.SetValue("INVOICENO", t.dm->GetNextTableNo("AR_TRAN"));
        header.SetValue("SYS_TREEVIEW_ID", kFolder);
        header.SetValue("AR_TRANTYPE_ID", 1);
        header.SetValue("AR_TRANTYPE_FACTOR", 0);
        header.SetValue("SYS_USER_ID", t.dm->Curr_User_ID);
        return id;
    }
    void addLine(TestDb& t, int line, qint64 item, double qty) {
        lines.Insert();
        ArTranLineAfterInsert(lines);
        lines.SetValue("LINE", line);
        lines.SetValue("IC_ITEM_ID", item);
        ArTranItemPicked(*t.dm, header, lines);
        lines.SetValue("QTY", qty);
        lines.Post();
    }
    Money amt(const char* f) const { return header.FieldByName(f)->AsMoney(); }
};

QString stored(TestDb& t, qint64 id) {
    return t.scalar("SELECT AMTGROSS||' '||AMTDISCT||' '||AMTGOODS||' '||AMTTAX||' '||AMTTAX1||' '||AMTTOTAL "
                    "FROM AR_TRAN WHERE ID=?",
                    {id})
        .toString();
}

double xrate(TestDb& t, qint64 currency) {
    return t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=?", {currency}).toDouble();
}

// Product prices in a currency worth 1.35, invoices in one worth 0.90 (the worked example);
// a customer with price level 2, 10 % discount and two exclusive taxes (5 % and 7 %).
void foreignFixture(TestDb& t) {
    t.exec("INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE) VALUES (10, 'Product Cur', 'P', 1.35)");
    t.exec("INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE) VALUES (11, 'Invoice Cur', 'I', 0.90)");
    t.exec("INSERT INTO AR_ACCT (ID, NAME, DISCTRATE, PRICENO, SYS_TAX_ID, SYS_TAX_ID_1, SYS_CURRENCY_ID) "
           "VALUES (501, 'Foreign Co', 10, 2, 1, 2, 11)");
    t.exec("INSERT INTO AR_ACCT (ID, NAME, DISCTRATE, PRICENO, SYS_TAX_ID, SYS_TAX_ID_1, SYS_CURRENCY_ID) "
           "VALUES (502, 'Swapped Taxes Co', 0, 0, 2, 1, 0)");
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (503, 'No Tax Co')");
    t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, PRICE0, PRICE1, PRICE2, SYS_CURRENCY_ID, TAXABLE) "
           "VALUES (601, 'ITEM00001', 'Widget', 300, 200, 100, 10, 1)");
    t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, PRICE0, PRICE1, PRICE2, SYS_CURRENCY_ID, TAXABLE) "
           "VALUES (602, 'ITEM00002', 'Service hour', 60, 50, 45.5, 11, 0)");
    SetMultiTax(*t.dm, 1);
}
}  // namespace

// The road of an invoice in a foreign currency: customer defaults, products at the customer's
// price level converted once, totals stored with the lines, the rate becoming the default.
TEST(InvoiceSave, ForeignCustomerSecondPriceLevelDiscountTwoTaxes) {
    TestDb t;
    foreignFixture(t);
    InvoiceForm f(t);
    const qint64 id = f.newInvoice(t);
    f.header.SetValue("AR_ACCT_ID", 501);
    EXPECT_EQ(f.header.Value("SYS_TAX_ID").toLongLong(), 1);
    EXPECT_EQ(f.header.Value("SYS_TAX_ID_1").toLongLong(), 2);
    EXPECT_DOUBLE_EQ(f.header.Value("TAXRATE").toDouble(), 5);
    EXPECT_DOUBLE_EQ(f.header.Value("TAXRATE1").toDouble(), 7);
    EXPECT_EQ(f.header.Value("SYS_CURRENCY_ID").toLongLong(), 11);
    EXPECT_DOUBLE_EQ(f.header.Value("XRATE").toDouble(), 0.90);
    EXPECT_EQ(ArTranItemLookupSql(*t.dm, f.header), "SELECT ID,ITEMNO,NAME,TAXABLE,PRICE2 FROM IC_ITEM");
    f.header.Post();

    f.addLine(t, 1, 601, 2);
    EXPECT_EQ(f.lines.Value("AR_TRAN_ID").toLongLong(), id);
    EXPECT_EQ(f.lines.Value("IC_ITEM_ITEMNO").toString(), "ITEM00001");
    EXPECT_EQ(f.lines.Value("ITEMDESC").toString(), "Widget");
    EXPECT_EQ(f.lines.Value("TAXABLE").toInt(), 1);
    EXPECT_DOUBLE_EQ(f.lines.Value("PRICE").toDouble(), 150);  // 100 x 1.35 / 0.90
    EXPECT_DOUBLE_EQ(f.lines.Value("DISCTRATE").toDouble(), 10);
    EXPECT_EQ(f.lines.FieldByName("AMOUNT")->AsMoney(), Money::fromInt(270));
    f.addLine(t, 2, 602, 3);
    EXPECT_EQ(f.lines.FieldByName("AMOUNT")->AsMoney(), *Money::parse("122.85"));  // 45.50 x 3 - 10 %
    // Totals follow saved lines only, not lines still being typed.
    EXPECT_EQ(f.amt("AMTTOTAL"), Money());

    f.header.Edit();
    f.header.SetValue("XRATE", 0.92);  // the rate of the day, typed after the prices were set
    f.header.Post();
    const TArTranTotals totals = SaveArTran(*t.dm, f.header, &f.lines);

    const QString expected = "436.5000 43.6500 392.8500 13.5000 18.9000 425.2500";
    EXPECT_EQ(stored(t, id), expected);
    EXPECT_EQ(totals.AmtTotal, *Money::parse("425.25"));
    EXPECT_EQ(f.amt("AMTTOTAL"), *Money::parse("425.25"));  // the header shows what was stored
    EXPECT_EQ(f.amt("AMTTAX1"), *Money::parse("18.90"));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=?", {id}).toInt(), 2);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT PRICE FROM AR_TRANITEM WHERE AR_TRAN_ID=? AND LINE=1", {id}).toDouble(), 150);
    EXPECT_DOUBLE_EQ(xrate(t, 11), 0.92);
    EXPECT_EQ(f.header.ChangeCount(), 0);
    EXPECT_EQ(f.lines.ChangeCount(), 0);

    // Lines alone: totals follow; the currency's rate is the header's business only.
    t.exec("UPDATE SYS_CURRENCY SET XRATE=0.5 WHERE ID=11");
    ASSERT_TRUE(f.lines.Locate("LINE", 2));
    f.lines.Delete();
    SaveArTran(*t.dm, f.header, &f.lines);
    EXPECT_EQ(stored(t, id), "300.0000 30.0000 270.0000 13.5000 18.9000 302.4000");
    EXPECT_EQ(f.amt("AMTTOTAL"), *Money::parse("302.40"));
    EXPECT_DOUBLE_EQ(xrate(t, 11), 0.5);
}

// A failing step anywhere leaves the database as before the save and the datasets ready to
// save again once the fault is gone.
TEST(InvoiceSave, FailureLeavesNothingHalfWritten) {
    enum Fault { LineKeyTaken, TotalsFail };
    struct Case {
        const char* name;
        bool newInvoice;
        Fault fault;
    };
    for (const Case c : {Case{"line key taken", false, LineKeyTaken},
                         Case{"totals fail after the lines were written", false, TotalsFail},
                         Case{"new invoice, line key taken", true, LineKeyTaken}}) {
        SCOPED_TRACE(c.name);
        TestDb t;
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, SYS_CURRENCY_ID, XRATE, SYS_TAX_ID, TAXRATE, "
               "TAXINCLUSIVE, AMTADD1, AMTDEDUCT1) VALUES (700, ?, 'OLD', 1, 1.08, 3, 20, 0, 0, 0)",
               {kFolder});
        t.exec("INSERT INTO AR_TRANITEM (ID, AR_TRAN_ID, LINE, QTY, PRICE, DISCTRATE, AMOUNT, TAXABLE) "
               "VALUES (7001, 700, 1, 1, 10, 0, 10, 1)");
        UpdateArTran(*t.dm, 700);
        const QString before = "10.0000 0.0000 10.0000 2.0000 0.0000 12.0000";
        ASSERT_EQ(stored(t, 700), before);

        InvoiceForm f(t);
        qint64 id = 700;
        if (c.newInvoice) {
            id = f.newInvoice(t);
            f.header.SetValue("SYS_CURRENCY_ID", 1);
            f.header.SetValue("SYS_TAX_ID", 3);
            f.header.SetValue("TAXRATE", 20);
        } else {
            ASSERT_TRUE(f.header.Locate("ID", 700));
            f.header.Edit();
        }
        f.header.SetValue("XRATE", 1.10);
        if (c.fault == TotalsFail) {
            // The on-screen check refuses the pair; the user saves anyway.
            f.header.SetValue("TAXRATE", -100);
            EXPECT_THROW(f.header.SetValue("TAXINCLUSIVE", 1), DbError);
        }
        f.header.Post();
        f.lines.Insert();
        f.lines.SetValue("LINE", 2);
        f.lines.SetValue("QTY", 1);
        f.lines.SetValue("PRICE", 5);
        f.lines.SetValue("TAXABLE", 1);
        f.lines.Post();
        if (c.fault == LineKeyTaken) {
            f.lines.Insert();
            f.lines.SetValue("ID", 7001);
            f.lines.SetValue("LINE", 3);
            f.lines.SetValue("QTY", 1);
            f.lines.SetValue("PRICE", 1);
            f.lines.Post();
        }

        const int invoices = t.scalar("SELECT COUNT(*) FROM AR_TRAN").toInt();
        const int lines = t.scalar("SELECT COUNT(*) FROM AR_TRANITEM").toInt();
        const int pendingLines = f.lines.ChangeCount();
        EXPECT_THROW(SaveArTran(*t.dm, f.header, &f.lines), DbError);
        EXPECT_EQ(stored(t, 700), before);
        EXPECT_EQ(t.scalar("SELECT TAXINCLUSIVE FROM AR_TRAN WHERE ID=700").toInt(), 0);
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRAN").toInt(), invoices);
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRANITEM").toInt(), lines);
        EXPECT_DOUBLE_EQ(xrate(t, 1), 1.08);
        EXPECT_EQ(f.header.ChangeCount(), 1);
        EXPECT_EQ(f.lines.ChangeCount(), pendingLines);

        // The fault mended, the same datasets save everything else.
        if (c.fault == LineKeyTaken) {
            ASSERT_TRUE(f.lines.Locate("LINE", 3));
            f.lines.RevertRecord();
        } else {
            f.header.Edit();
            f.header.SetValue("TAXINCLUSIVE", 0);
            f.header.SetValue("TAXRATE", 20);
            f.header.Post();
        }
        SaveArTran(*t.dm, f.header, &f.lines);
        EXPECT_EQ(stored(t, id), c.newInvoice ? "5.0000 0.0000 5.0000 1.0000 0.0000 6.0000"
                                              : "15.0000 0.0000 15.0000 3.0000 0.0000 18.0000");
        EXPECT_DOUBLE_EQ(xrate(t, 1), 1.10);
        EXPECT_EQ(f.lines.ChangeCount(), 0);
    }
}

// Customer defaults arrive together: a customer whose categories are the previous customer's
// swapped is not refused half-way; a customer without taxes gives an invoice without tax.
TEST(InvoiceSave, CustomerDefaultsAndTaxCheck) {
    TestDb t;
    foreignFixture(t);
    InvoiceForm f(t);
    f.newInvoice(t);
    f.header.SetValue("AR_ACCT_ID", 501);
    f.header.SetValue("AR_ACCT_ID", 502);
    EXPECT_EQ(f.header.Value("SYS_TAX_ID").toLongLong(), 2);
    EXPECT_EQ(f.header.Value("SYS_TAX_ID_1").toLongLong(), 1);
    EXPECT_EQ(f.header.Value("SYS_CURRENCY_ID").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(f.header.Value("XRATE").toDouble(), 1);

    f.header.SetValue("AR_ACCT_ID", 503);
    EXPECT_EQ(f.header.Value("SYS_TAX_ID").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(f.header.Value("TAXRATE").toDouble(), 0);
    f.header.SetValue("AMTADD1", QVariant::fromValue(Money::fromInt(10)));
    EXPECT_EQ(f.amt("AMTTAX"), Money());
    EXPECT_EQ(f.amt("AMTTOTAL"), Money::fromInt(10));

    // The same category twice is refused, and the field keeps what was typed.
    f.header.SetValue("SYS_TAX_ID", 1);
    try {
        f.header.SetValue("SYS_TAX_ID_1", 1);
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Tax category selected is identical with the other category.");
    }
    EXPECT_EQ(f.header.Value("SYS_TAX_ID_1").toLongLong(), 1);
}

// A product picked for a line: the customer's level and discount, converted from the product's
// price each time it is picked, never from the line's current price.
TEST(InvoiceSave, ProductDefaultsByCustomerAndRate) {
    struct Case {
        const char* name;
        QVariant customer;
        QVariant invoiceRate;
        double price;
        double disct;
    };
    const Case cases[] = {
        {"level 2 converted", 501, 0.90, 150, 10},
        {"no customer: first level, no discount", QVariant(), 0.90, 450, 0},
        {"rate 0: unconverted", 501, 0.0, 100, 10},
        {"rate empty: unconverted", 501, QVariant(QMetaType(QMetaType::Double)), 100, 10},
    };
    TestDb t;
    foreignFixture(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceForm f(t);
        f.newInvoice(t);
        f.header.SetValue("AR_ACCT_ID", c.customer);
        f.header.SetValue("XRATE", c.invoiceRate);
        f.header.Post();
        f.lines.Insert();
        ArTranLineAfterInsert(f.lines);
        f.lines.SetValue("IC_ITEM_ID", 601);
        ArTranItemPicked(*t.dm, f.header, f.lines);
        EXPECT_DOUBLE_EQ(f.lines.Value("PRICE").toDouble(), c.price);
        EXPECT_DOUBLE_EQ(f.lines.Value("DISCTRATE").toDouble(), c.disct);
        ArTranItemPicked(*t.dm, f.header, f.lines);  // picked again: the same price
        EXPECT_DOUBLE_EQ(f.lines.Value("PRICE").toDouble(), c.price);
        f.lines.SetValue("PRICE", 80.0);  // typed by hand: kept as typed
        f.lines.SetValue("QTY", 2);
        EXPECT_DOUBLE_EQ(f.lines.Value("PRICE").toDouble(), 80);
        EXPECT_EQ(f.lines.FieldByName("AMOUNT")->AsMoney(), Money::fromDouble(160 * (100 - c.disct) / 100));
        f.lines.Cancel();
        f.header.CancelUpdates();
    }
}

// "Reload Records": the paid amount recomputed and the receipt lines listed by receipt date.
TEST(InvoiceSave, ReceiptsOfAnInvoice) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, AR_TRANTYPE_ID, AMTTOTAL) VALUES (800, 'INV-800', 1, 100)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANDATE, TYPE1NOTE) VALUES (900, 'R-LATE', DATE '2026-02-10', 'Cash')");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANDATE, TYPE1NOTE) VALUES (901, 'R-EARLY', DATE '2026-01-05', 'Cheque')");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (900, 1, 800, 'rest', 60)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (901, 1, 800, 'part', 40)");

    TClientDataSet receipts;
    EXPECT_FALSE(LoadReceiptCDSAndUpdateAmtPaid(*t.dm, receipts, std::nullopt));
    EXPECT_EQ(p.texts(), QStringList{"Please select at lease one record to load the receipt data"});
    EXPECT_FALSE(receipts.Active());
    EXPECT_EQ(ArTranReceiptToOpen(receipts), std::nullopt);
    EXPECT_EQ(p.last(), "There is no corresponding receipt");

    ASSERT_TRUE(LoadReceiptCDSAndUpdateAmtPaid(*t.dm, receipts, 800));
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=800")), Money::fromInt(100));
    ASSERT_EQ(receipts.RecordCount(), 2);
    EXPECT_EQ(receipts.Value("TRANNO").toString(), "R-EARLY");
    EXPECT_EQ(receipts.Value("INVOICENO").toString(), "INV-800");
    EXPECT_EQ(receipts.Value("TYPE1NOTE").toString(), "Cheque");
    EXPECT_EQ(receipts.FieldByName("AMOUNT")->DisplayFormat(), "#,###,##0.00");
    EXPECT_EQ(ArTranReceiptToOpen(receipts), 901);
    receipts.Next();
    EXPECT_EQ(receipts.Value("TRANNO").toString(), "R-LATE");

    // An unsaved invoice has no receipts: an empty list, not an error.
    OpenArTranReceipts(*t.dm, receipts, std::nullopt);
    EXPECT_TRUE(receipts.Active());
    EXPECT_EQ(receipts.RecordCount(), 0);
}

// The due date: the terms give it on the form, a hand-typed one stays, a save without one
// fills it, and invoices written without it get theirs when the book is brought up.
TEST(InvoiceDueDate, TermsOnTheFormOnSaveAndForOlderInvoices) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (503, 'No Tax Co')");
    InvoiceForm f(t);
    const QDate day(2026, 2, 20);
    struct Case { const char* term; QDate due; };
    const Case cases[] = {{"Net 30", day.addDays(30)}, {"net 7", day.addDays(7)}, {"Due on receipt", day},
                          {"", day}, {"14 days", day.addDays(14)}};
    for (const Case& c : cases) {
        const qint64 id = f.newInvoice(t);
        f.header.SetValue("AR_ACCT_ID", 503);
        f.header.SetValue("INVOICEDATE", day);
        f.header.SetValue("TERM", QString::fromLatin1(c.term));
        EXPECT_EQ(f.header.Value("DUEDATE").toDate(), c.due) << c.term;
        SaveArTran(*t.dm, f.header, &f.lines);
        EXPECT_EQ(t.scalar("SELECT DUEDATE FROM AR_TRAN WHERE ID=?", {id}).toDate(), c.due) << c.term;
    }

    // Typed by hand after the terms: kept; a later change of the date moves it again.
    f.header.Edit();
    f.header.SetValue("TERM", "Net 30");
    f.header.SetValue("DUEDATE", QDate(2026, 5, 1));
    SaveArTran(*t.dm, f.header, &f.lines);
    const qint64 last = f.header.Value("ID").toLongLong();
    EXPECT_EQ(t.scalar("SELECT DUEDATE FROM AR_TRAN WHERE ID=?", {last}).toDate(), QDate(2026, 5, 1));
    f.header.Edit();
    f.header.SetValue("INVOICEDATE", QDate(2026, 3, 1));
    EXPECT_EQ(f.header.Value("DUEDATE").toDate(), QDate(2026, 3, 31));

    // Written without one (an older build, an import): the save and the fill give it.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, TERM, AR_TRANTYPE_ID, AR_ACCT_ID) "
           "VALUES (37901, 'OLD-1', '2025-12-01', 'Net 14', 1, 503)");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, TERM, AR_TRANTYPE_ID, AR_ACCT_ID, DUEDATE) "
           "VALUES (37902, 'OLD-2', '2025-12-01', 'Net 14', 1, 503, '2025-12-24')");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID) VALUES (37903, 'NODATE', 1, 503)");
    EXPECT_EQ(FillMissingDueDates(t.db()), 1);
    EXPECT_EQ(t.scalar("SELECT DUEDATE FROM AR_TRAN WHERE ID=37901").toDate(), QDate(2025, 12, 15));
    EXPECT_EQ(t.scalar("SELECT DUEDATE FROM AR_TRAN WHERE ID=37902").toDate(), QDate(2025, 12, 24));
    EXPECT_TRUE(t.scalar("SELECT DUEDATE FROM AR_TRAN WHERE ID=37903").isNull());
    EXPECT_EQ(FillMissingDueDates(t.db()), 0);
}

// The list's status column reads each row: the type's factor (not the row's stored 0), the
// paid amount and the due date, a missing due date taken from the terms.
TEST(InvoiceDueDate, StatusColumnOfTheList) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (503, 'No Tax Co')");
    const QDate today = QDate::currentDate();
    struct Row { int id; int type; const char* total; const char* paid; QDate due; const char* term; const char* status; };
    const Row rows[] = {
        {37911, 1, "100", "100", today.addDays(-50), "", "Paid"},
        {37912, 1, "100", "30", today.addDays(3), "", "Part-paid"},
        {37913, 1, "100", "0", today.addDays(-12), "", "Overdue (12 days)"},
        {37914, 2, "100", "0", today.addDays(-12), "", "Credit"},
        {37915, 1, "100", "0", QDate(), "Net 30", "Open"},  // no stored due date: today + 30 from the terms
        {37916, 3, "100", "0", today.addDays(-12), "", ""},
    };
    for (const Row& r : rows)
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_TRANTYPE_FACTOR, "
               "AR_ACCT_ID, AMTTOTAL, AMTPAID, DUEDATE, TERM) VALUES (?, ?, ?, ?, ?, 0, 503, ?, ?, ?, ?)",
               {r.id, kFolder, QString::number(r.id), today, r.type, QString::fromLatin1(r.total),
                QString::fromLatin1(r.paid), r.due.isValid() ? QVariant(r.due) : QVariant(QMetaType(QMetaType::QDate)),
                QString::fromLatin1(r.term)});
    TClientDataSet list;
    list.SetConnection(t.db());
    list.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY ID");
    list.SetParams({kFolder});
    list.FieldDefsUpdate();
    AddArStatusField(list, t.db());
    list.Open();
    EXPECT_EQ(list.Fields(0)->FieldName(), ArStatusField);
    for (const Row& r : rows) {
        ASSERT_TRUE(list.Locate("ID", r.id)) << r.id;
        EXPECT_EQ(list.Value(ArStatusField).toString(), QString::fromLatin1(r.status)) << r.id;
    }
}

// The Unpaid, Overdue and Due-this-week lists hold exactly the invoices whose status says so,
// at the half cent and the week's edges; credit notes and quotations are in none.
TEST(InvoiceLists, MembersAndCountsAtTheEdges) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (503, 'No Tax Co')");
    const QDate today(2026, 6, 10);  // a Wednesday: the week ends on Sunday the 14th
    struct Row { int id; int type; const char* total; const char* paid; QDate due; bool unpaid, overdue, week; };
    const Row rows[] = {
        {37921, 1, "100", "100", today.addDays(-5), false, false, false},
        {37922, 1, "100", "99.9951", today.addDays(-5), false, false, false},  // settled below half a cent
        {37923, 1, "100", "99.995", today.addDays(-1), true, true, false},      // half a cent still owed
        {37924, 1, "100", "0", today, true, false, true},                       // due today: this week, not late
        {37925, 1, "100", "10", today.addDays(4), true, false, true},           // Sunday
        {37926, 1, "100", "0", today.addDays(5), true, false, false},           // next Monday
        {37927, 1, "100", "150", today.addDays(-9), false, false, false},       // overpaid
        {37928, 2, "100", "0", today.addDays(-9), false, false, false},         // credit note
        {37929, 3, "100", "0", today.addDays(-9), false, false, false},         // quotation
    };
    for (const Row& r : rows)
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL, "
               "AMTPAID, DUEDATE) VALUES (?, ?, ?, ?, ?, 503, ?, ?, ?)",
               {r.id, kFolder, QString::number(r.id), today.addDays(-30), r.type, QString::fromLatin1(r.total),
                QString::fromLatin1(r.paid), r.due});
    const auto members = [&](TArList list) {
        QVariantList binds;
        const QString where = ArListWhere(list, today, binds);
        QSqlQuery q = ExecSql(t.db(), "SELECT ID FROM AR_TRAN WHERE " + where + " ORDER BY " + ArListOrder, binds);
        QList<int> ids;
        while (q.next()) ids << q.value(0).toInt();
        return ids;
    };
    for (const auto& [list, pick] : {std::pair{TArList::Unpaid, &Row::unpaid}, std::pair{TArList::Overdue, &Row::overdue},
                                     std::pair{TArList::DueThisWeek, &Row::week}}) {
        QList<int> expected;
        for (const Row& r : rows)
            if (r.*pick) expected << r.id;
        EXPECT_EQ(members(list), expected) << ArListCaption(list).toStdString();
        EXPECT_EQ(ArListCount(t.db(), list, today), expected.size()) << ArListCaption(list).toStdString();
    }
    // The same rows through the status rule agree with the lists.
    for (const Row& r : rows) {
        const TArStatus s = ArTranStatus(*Money::parse(r.total), *Money::parse(r.paid), r.type == 1 ? 1 : r.type == 2 ? -1 : 0,
                                         r.due, today);
        EXPECT_EQ(s.Kind == TArStatusKind::Overdue, r.overdue) << r.id;
        EXPECT_EQ(s.Kind == TArStatusKind::Overdue || s.Kind == TArStatusKind::Open || s.Kind == TArStatusKind::PartPaid,
                  r.unpaid) << r.id;
    }
}

// A customer's balance: open invoices only (not settled, not credit notes or quotations, not
// another customer's), as invoiced and at each invoice's rate, the oldest by invoice date.
TEST(CustomerBalance, OpenTotalsAndTheOldestInvoice) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (503, 'No Tax Co')");
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (504, 'Other Co')");
    EXPECT_EQ(CustomerBalance(t.db(), 503).OpenCount, 0);
    EXPECT_EQ(CustomerBalance(t.db(), 503).Text("$"), "Balance: nothing open");
    const struct { int id; int acct; int type; const char* date; const char* total; const char* paid; double rate; } rows[] = {
        {37931, 503, 1, "2026-03-05", "100", "40", 2.0},      // 60 open, 120 at home
        {37932, 503, 1, "2026-02-01", "50.50", "0", 1.0},     // the oldest open one
        {37933, 503, 1, "2026-01-01", "80", "79.996", 1.0},   // settled
        {37934, 503, 2, "2025-12-01", "30", "0", 1.0},        // credit note
        {37935, 504, 1, "2025-11-01", "999", "0", 1.0},       // another customer
    };
    for (const auto& r : rows)
        t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL, AMTPAID, XRATE) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {r.id, QStringLiteral("INV%1").arg(r.id), QString::fromLatin1(r.date), QString::fromLatin1(r.date), r.type,
                r.acct, QString::fromLatin1(r.total), QString::fromLatin1(r.paid), r.rate});
    const TCustomerBalance b = CustomerBalance(t.db(), 503);
    EXPECT_EQ(b.OpenCount, 2);
    EXPECT_EQ(b.Open, *Money::parse("110.50"));
    EXPECT_EQ(b.OpenHome, *Money::parse("170.50"));
    EXPECT_EQ(b.OldestNo, "INV37932");
    EXPECT_EQ(b.OldestDate, QDate(2026, 2, 1));
    EXPECT_EQ(b.Text("$"), "Balance: $ 110.50 (home currency 170.50), 2 open; oldest INV37932 of 2026-02-01");
}
