// Receipts: their total, the paid amounts of the invoices they settle, their save in one
// transaction and the invoice lookup of a receipt line.
#include "core/DbError.h"
#include "data/uClientDataSet.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "sales/uReceiptMatch.h"
#include "reports/uRpt.h"
#include "sales/uWelcome.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <map>

namespace {
constexpr qint64 kFolder = 240;  // "Receipts"

// Customer 510 owes invoices 810 (100.00) and 811 (50.00) in currency 12 (rate 7.8), which bank
// 520 keeps; 812 is a credit note, 813 is in another currency, 814 belongs to customer 511.
void fixture(TestDb& t) {
    t.exec("INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE) VALUES (12, 'HK Dollar', 'HK$', 7.8)");
    t.exec("INSERT INTO CB_ACCT (ID, NAME, SYS_CURRENCY_ID) VALUES (520, 'HK Account', 12)");
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (510, 'Customer A')");
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (511, 'Customer B')");
    const char* rows[] = {"810, 'INV-810', 1, 510, 12, 100", "811, 'INV-811', 1, 510, 12, 50",
                          "812, 'CN-812', 2, 510, 12, 20", "813, 'INV-813', 1, 510, 0, 70",
                          "814, 'INV-814', 1, 511, 12, 90"};
    for (const char* r : rows)
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
                              "AMTTOTAL) VALUES (%1)").arg(QLatin1String(r)));
}

// Kept as a variant so that a test can tell NULL, an amount not yet computed, from a computed 0.
QVariant paid(TestDb& t, qint64 invoice) { return t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=?", {invoice}); }
Money paidMoney(TestDb& t, qint64 invoice) { return Money::fromVariant(paid(t, invoice)); }
QVariant tranAmt(TestDb& t, qint64 id) { return t.scalar("SELECT TRANAMT FROM CB_TRAN WHERE ID=?", {id}); }

// The receipt window's datasets: a folder's receipts and the lines of the current one.
struct ReceiptForm {
    TClientDataSet header, lines;
    // The link from ID to CB_TRAN_ID makes lines follow the receipt the header stands on, so the
    // header must be on the right record before a line is added. The change handler captures this
    // form and t by address: the form must stay where it was built, and the TestDb has to outlive
    // it.
    explicit ReceiptForm(TestDb& t) {
        header.SetConnection(t.db());
        header.SetCommandText("SELECT * FROM CB_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY ID");
        header.SetParams({kFolder});
        header.SetUpdateTable("CB_TRAN");
        header.Open();
        header.FieldByName("CB_ACCT_ID")->OnChange = [&t, this](TField& f) { CbTranFieldChange(*t.dm, header, f); };
        lines.SetConnection(t.db());
        lines.SetCommandText("SELECT * FROM CB_TRANITEM ORDER BY LINE");
        lines.SetMasterSource(&header, {"ID"}, {"CB_TRAN_ID"});
        lines.SetUpdateTable("CB_TRANITEM");
        lines.Open();
    }
    // Leaves the line as a posted but unsaved change in the dataset; SaveCbTran takes it to the
    // database. CB_TRAN_ID is not set here because the master link supplies it, and id is passed
    // only to force a particular key.
    void addLine(int line, qint64 invoice, const char* amount, QVariant id = QVariant()) {
        lines.Insert();
        if (id.isValid()) lines.SetValue("ID", id);
        lines.SetValue("LINE", line);
        lines.SetValue("AR_TRAN_ID", invoice);
        lines.SetValue("ITEMDESC", QStringLiteral("INV-%1").arg(invoice));
        lines.FieldByName("AMOUNT")->SetAsMoney(*Money::parse(amount));
        lines.Post();
    }
};
}  // namespace

// The stored total starts at a wrong 999, so the 50 can only come from the lines, 30 + 20.
TEST(CbTran, UpdateCbTranSumsLinesAndIsZeroWithoutLines) {
    TestDb t;
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANAMT) VALUES (900, 'R1', 999)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AMOUNT) VALUES (900, 1, 30)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AMOUNT) VALUES (900, 2, 20)");
    UpdateCbTran(*t.dm, 900);
    EXPECT_EQ(Money::fromVariant(tranAmt(t, 900)), Money::fromInt(50));

    t.exec("DELETE FROM CB_TRANITEM WHERE CB_TRAN_ID=900");
    UpdateCbTran(*t.dm, 900);
    // SUM over no rows is NULL in SQL, but the stored total has to be 0, so NULL is ruled out
    // before the value is compared.
    ASSERT_FALSE(tranAmt(t, 900).isNull());
    EXPECT_EQ(Money::fromVariant(tranAmt(t, 900)), Money());

    EXPECT_THROW(UpdateCbTran(*t.dm, 987654), DbError);
}

TEST(CbTran, UpdateInvoiceAmtPaidForOneOrAllInvoices) {
    TestDb t;
    fixture(t);
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO) VALUES (900, 'R1')");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO) VALUES (901, 'R2')");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (900, 1, 810, 40)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (901, 1, 810, 60)");
    t.exec("UPDATE AR_TRAN SET AMTPAID=5 WHERE ID=813");  // stale: no receipt names it

    UpdateInvoiceAmtPaid(*t.dm, 810);
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(100));
    EXPECT_TRUE(paid(t, 811).isNull());  // only the invoice asked for
    EXPECT_EQ(paidMoney(t, 813), Money::fromInt(5));

    // For all invoices only those whose amount changes get a new row version: a rewrite of
    // unchanged rows is what made large books slow.
    const auto versions = [&] {
        std::map<qint64, qint64> v;
        QSqlQuery q = ExecSql(t.db(), "SELECT ID, RDB$RECORD_VERSION FROM AR_TRAN");
        while (q.next()) v[q.value(0).toLongLong()] = q.value(1).toLongLong();
        return v;
    };
    t.exec("UPDATE AR_TRAN SET AMTPAID=0 WHERE ID=812");
    const std::map<qint64, qint64> before = versions();
    UpdateInvoiceAmtPaid(*t.dm, std::nullopt);
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(100));
    ASSERT_FALSE(paid(t, 811).isNull());
    EXPECT_EQ(paidMoney(t, 811), Money());
    EXPECT_EQ(paidMoney(t, 813), Money());
    const std::map<qint64, qint64> after = versions();
    EXPECT_EQ(after.at(810), before.at(810)) << "already 100";
    EXPECT_EQ(after.at(812), before.at(812)) << "already 0";
    EXPECT_NE(after.at(811), before.at(811)) << "empty became 0";
    EXPECT_NE(after.at(813), before.at(813)) << "stale 5 became 0";
    UpdateInvoiceAmtPaid(*t.dm, std::nullopt);
    EXPECT_EQ(versions(), after) << "a second run writes nothing";
}

// A receipt settling two invoices, then changed and emptied: its total and the paid amounts
// of the invoices it names, old and new, follow each save.
TEST(CbTran, SaveSettlesTheInvoicesItsLinesName) {
    TestDb t;
    fixture(t);
    ReceiptForm f(t);
    f.header.Insert();
    const qint64 id = t.dm->GetTableNextKey("CB_TRAN");
    f.header.SetValue("ID", id);
    f.header.SetValue("TRANNO", t.dm->GetNextTableNo("CB_TRAN"));
    f.header.SetValue("SYS_TREEVIEW_ID", kFolder);
    f.header.SetValue("CB_TRANTYPE_ID", 1);
    f.header.SetValue("CB_TRANTYPE_FACTOR", 1);
    f.header.SetValue("AR_ACCT_ID", 510);
    // Setting the account triggers the change handler, which takes currency 12 and rate 7.8 from
    // account 520. The rate of 7.9 has to be set after this, or the handler would overwrite it;
    // the save then carries 7.9 back to SYS_CURRENCY.
    f.header.SetValue("CB_ACCT_ID", 520);
    EXPECT_EQ(f.header.Value("SYS_CURRENCY_ID").toLongLong(), 12);
    EXPECT_DOUBLE_EQ(f.header.Value("XRATE").toDouble(), 7.8);
    f.header.SetValue("XRATE", 7.9);
    // A wrong total that the save must replace by the sum of the lines, 100 + 30 = 130, in its
    // return value, in the table and in the open header.
    f.header.FieldByName("TRANAMT")->SetAsMoney(Money::fromInt(999));
    f.header.Post();
    f.addLine(1, 810, "100");
    f.addLine(2, 811, "30");

    EXPECT_EQ(SaveCbTran(*t.dm, f.header, &f.lines), Money::fromInt(130));
    EXPECT_EQ(Money::fromVariant(tranAmt(t, id)), Money::fromInt(130));
    EXPECT_EQ(f.header.FieldByName("TRANAMT")->AsMoney(), Money::fromInt(130));
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(100));
    EXPECT_EQ(paidMoney(t, 811), Money::fromInt(30));
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=12").toDouble(), 7.9);

    // The line for 810 goes, the one for 811 grows: 810 owes everything again.
    ASSERT_TRUE(f.lines.Locate("LINE", 1));
    // After this no line of the receipt names 810, so the save must also consider the invoices
    // named before the change; otherwise 810 would keep its paid 100.
    f.lines.Delete();
    ASSERT_TRUE(f.lines.Locate("LINE", 2));
    f.lines.Edit();
    f.lines.FieldByName("AMOUNT")->SetAsMoney(Money::fromInt(50));
    f.lines.Post();
    EXPECT_EQ(SaveCbTran(*t.dm, f.header, &f.lines), Money::fromInt(50));
    EXPECT_EQ(paidMoney(t, 810), Money());
    EXPECT_EQ(paidMoney(t, 811), Money::fromInt(50));

    // Removes the last line, after which the receipt's total must be stored as 0 and not as NULL.
    f.lines.Delete();
    EXPECT_EQ(SaveCbTran(*t.dm, f.header, &f.lines), Money());
    ASSERT_FALSE(tranAmt(t, id).isNull());
    EXPECT_EQ(paidMoney(t, 811), Money());
}

// The set-up stores a consistent state: total 100, 810 paid 100 and 811 paid 0. The save then
// brings a new rate, a valid line and a line that fails, so whatever was written before the
// failure would show here unless it was rolled back.
TEST(CbTran, FailedSaveLeavesTotalsPaidAmountsAndRateAsBefore) {
    TestDb t;
    fixture(t);
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, SYS_TREEVIEW_ID, SYS_CURRENCY_ID, XRATE) VALUES (900, 'R1', ?, 12, 7.8)",
           {kFolder});
    t.exec("INSERT INTO CB_TRANITEM (ID, CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (9001, 900, 1, 810, 100)");
    UpdateCbTran(*t.dm, 900);
    UpdateInvoiceAmtPaid(*t.dm, std::nullopt);

    ReceiptForm f(t);
    ASSERT_TRUE(f.header.Locate("ID", 900));
    f.header.Edit();
    f.header.SetValue("XRATE", 8.5);
    f.header.Post();
    f.addLine(2, 811, "50");
    f.addLine(3, 811, "1", 9001);  // the key of an existing line
    EXPECT_THROW(SaveCbTran(*t.dm, f.header, &f.lines), DbError);

    EXPECT_EQ(Money::fromVariant(tranAmt(t, 900)), Money::fromInt(100));
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(100));
    EXPECT_EQ(paidMoney(t, 811), Money());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM CB_TRANITEM").toInt(), 1);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=12").toDouble(), 7.8);
    // The edits are still pending in the datasets, one header and two lines, so they can be
    // corrected and saved again.
    EXPECT_EQ(f.header.ChangeCount(), 1);
    EXPECT_EQ(f.lines.ChangeCount(), 2);
}

// A deleted receipt's lines leave the paid amounts of the invoices they named, in the delete's
// transaction; a failed delete leaves them as they were. Saves and deletes name those invoices
// to the open windows, which show the new amounts without moving or losing a pending edit.
TEST(CbTran, DeleteTakesTheReceiptOffItsInvoicesAndWindowsAreTold) {
    TestDb t;
    fixture(t);
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, SYS_TREEVIEW_ID) VALUES (900, 'R1', ?)", {kFolder});
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, SYS_TREEVIEW_ID) VALUES (901, 'R2', ?)", {kFolder});
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (900, 1, 811, 20)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (900, 2, 810, 30)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (901, 1, 810, 10)");
    UpdateInvoiceAmtPaid(*t.dm, std::nullopt);
    // The delete is handed over as a callback because the lines name their invoices only before
    // it, while the paid sums are right only after it. The inner lambda holds db by reference, so
    // it must run while the caller's connection object still exists, as it does inside the
    // transaction callback.
    const auto deleteReceipt = [](const QSqlDatabase& db, qint64 id) {
        return [&db, id] {
            ExecSql(db, "DELETE FROM CB_TRANITEM WHERE CB_TRAN_ID=?", {id});
            ExecSql(db, "DELETE FROM CB_TRAN WHERE ID=?", {id});
        };
    };

    // The receipt goes, then the statement after it fails: nothing changes.
    EXPECT_THROW(RunInMainTransaction(*t.dm, [&](const QSqlDatabase& db) {
                     DeleteCbTranSettling(db, 900, deleteReceipt(db, 900));
                     throw DbError("later step failed");
                 }),
                 DbError);
    // The exception undoes the delete and the new paid amounts together: 810 is back at 30 + 10 =
    // 40 and 811 at 20.
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(40));
    EXPECT_EQ(paidMoney(t, 811), Money::fromInt(20));

    std::vector<qint64> settled;
    RunInMainTransaction(*t.dm, [&](const QSqlDatabase& db) { settled = DeleteCbTranSettling(db, 900, deleteReceipt(db, 900)); });
    EXPECT_EQ(settled, (std::vector<qint64>{810, 811}));
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(10)) << "the other receipt's share stays";
    EXPECT_EQ(paidMoney(t, 811), Money());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM CB_TRAN WHERE ID=900").toInt(), 0);

    // An invoice list with a pending edit on 810 learns the new amount of 810 and 811.
    TClientDataSet invoices;
    invoices.SetConnection(t.db());
    invoices.SetCommandText("SELECT * FROM AR_TRAN ORDER BY ID");
    invoices.SetUpdateTable("AR_TRAN");
    invoices.Open();
    ASSERT_TRUE(invoices.Locate("ID", 810));
    invoices.Edit();
    invoices.SetValue("REF1", "typed");
    std::vector<QList<qint64>> told;
    QObject::connect(&TAmtPaidNotifier::instance(), &TAmtPaidNotifier::Changed,
                     [&](const QList<qint64>& ids) { told.push_back(ids); });
    ReceiptForm f(t);
    ASSERT_TRUE(f.header.Locate("ID", 901));
    // Invoice 810 is now on two lines of this receipt, 10 + 25 = 35, yet the notice must name it
    // once.
    f.addLine(2, 810, "25");
    f.addLine(3, 811, "5");
    SaveCbTran(*t.dm, f.header, &f.lines);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (QList<qint64>{810, 811}));
    // Brings the new paid amounts into the list while 810 is being edited; the edit state, the
    // cursor and the typed text must survive it.
    ShowInvoiceAmtPaid(t.db(), invoices, told[0]);
    EXPECT_EQ(invoices.State(), TDataSetState::Edit);
    EXPECT_EQ(invoices.Value("ID").toLongLong(), 810) << "the cursor stays";
    EXPECT_EQ(invoices.FieldByName("REF1")->AsString(), "typed");
    EXPECT_EQ(invoices.FieldByName("AMTPAID")->AsMoney(), Money::fromInt(35));
    invoices.Post();
    invoices.ApplyUpdates();
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=810").toString(), "typed");
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(35)) << "the apply wrote the edit, not a stale amount";
    // 811 was not the current record, so its row had to be updated without the cursor seeming to
    // move.
    ASSERT_TRUE(invoices.Locate("ID", 811));
    EXPECT_EQ(invoices.FieldByName("AMTPAID")->AsMoney(), Money::fromInt(5));
}

// Only ordinary invoices of the receipt's customer in the receipt's currency are offered.
TEST(CbTran, InvoiceLookupOfAReceiptLine) {
    struct Case {
        std::optional<qint64> customer, currency;
        QList<qint64> offered;
    };
    // An invoice has to match in type, customer and currency: for 510 and 12, the credit note 812,
    // 813 with currency 0 and 814 of customer 511 drop out. Currency 0 is an ordinary value that
    // selects 813, while an absent customer or currency offers nothing.
    const Case cases[] = {
        {510, 12, {810, 811}},
        {511, 12, {814}},
        {510, 0, {813}},
        {std::nullopt, 12, {}},
        {510, std::nullopt, {}},
    };
    TestDb t;
    fixture(t);
    for (const Case& c : cases) {
        const QString sql = CbTranInvoiceLookupSql(c.customer, c.currency);
        SCOPED_TRACE(sql.toStdString());
        // The clause is appended to the text, so the lookup statement must end where ORDER BY may
        // follow. It fixes the row order that the list comparison relies on.
        QSqlQuery q = ExecSql(t.db(), sql + " ORDER BY ID");
        QList<qint64> ids;
        while (q.next()) ids << q.value(0).toLongLong();
        EXPECT_EQ(ids, c.offered);
        // Holds for the cases without rows too, so the statement stays a valid query with the same
        // columns when customer or currency is absent.
        EXPECT_EQ(q.record().count(), 7);
    }
}

// An invoice whose total exceeds what was paid by less than half a cent is settled for every
// view that tells paid from unpaid: the welcome count, the ageing report, the receipt line's
// invoice lookup.
TEST(CbTran, SettledBelowHalfACentEverywhere) {
    struct Case {
        const char* total;
        const char* paid;  // one receipt line; nullptr: none
        bool settled;
    };
    const Case cases[] = {
        {"575.1111", "575.11", true}, {"16.9915", "16.99", true},  {"16.9950", "16.99", false},
        {"100", "99.99", false},      {"100", "120", true},        {"70", nullptr, false},
    };
    TestDb t;
    fixture(t);
    t.exec("DELETE FROM AR_TRAN");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID, SYS_CURRENCY_ID) VALUES (900, 'R900', 510, 12)");
    QList<qint64> open;
    qint64 id = 820;
    for (const Case& c : cases) {
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
                              "XRATE, AMTTOTAL) VALUES (?, ?, DATE '2026-03-01', 1, 510, 12, 1, %1)").arg(QLatin1String(c.total)),
               {id, QStringLiteral("INV-%1").arg(id)});
        if (c.paid)
            t.exec(QStringLiteral("INSERT INTO CB_TRANITEM (CB_TRAN_ID, AR_TRAN_ID, AMOUNT) VALUES (900, ?, %1)")
                       .arg(QLatin1String(c.paid)), {id});
        if (!c.settled) open << id;
        ++id;
    }
    const TWelcomeStats s = ReadWelcomeStats(*t.dm);  // recomputes every paid amount first
    EXPECT_EQ(s.Counts.value(3), QStringLiteral("Unpaid Invoices (%1) ").arg(open.size()));

    TRptParams p;
    p.Kind = TRptKind::Aging;
    p.Type = ReadDocTypes(t.db()).front();
    p.Today = QDate(2026, 3, 10);
    p.Receipts = true;
    const TRptResult r = RunReport(t.db(), p);
    QStringList listed, want;
    for (const TRptLine& l : r.Lines)
        if (l.Kind == TRptLine::Detail) listed << l.Cells[1];
    for (qint64 o : open) want << QStringLiteral("INV-%1").arg(o);
    EXPECT_EQ(listed, want) << "the ageing report lists the open invoices only";

    QSqlQuery q = ExecSql(t.db(), CbTranInvoiceLookupSql(510, 12) + " ORDER BY ID");
    QList<qint64> offered;
    while (q.next()) offered << q.value(0).toLongLong();
    EXPECT_EQ(offered, open) << "the lookup offers what is still open";

    for (qint64 i = 820; i < id; ++i)
        EXPECT_EQ(IsSettled(Money::fromVariant(t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {i})), paidMoney(t, i)),
                  !open.contains(i)) << i;
}

// Receipt matching: the customer's open invoices oldest first with what is still open on each
// (another receipt's part payment counted, settled ones, credit notes, other currencies and other
// customers left out), and one amount spread over them oldest first, saved as the receipt.
TEST(ReceiptMatch, OpenInvoicesOldestFirstAndOneAmountSpread) {
    TestDb t;
    fixture(t);
    t.exec("UPDATE AR_TRAN SET INVOICEDATE='2026-03-01' WHERE ID=810");
    t.exec("UPDATE AR_TRAN SET INVOICEDATE='2026-02-01' WHERE ID=811");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (815, 'INV-815', '2026-04-01', 1, 510, 12, 40)");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) "
           "VALUES (816, 'INV-816', '2026-01-01', 1, 510, 12, 25, 25)");  // settled
    // An earlier receipt paid 30 of INV-811.
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID, SYS_CURRENCY_ID) VALUES (950, 'R-950', 510, 12)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (950, 1, 811, 30)");
    UpdateInvoiceAmtPaid(t.db(), 811);

    QStringList seen;
    for (const TOpenInvoice& i : OpenInvoicesOldestFirst(t.db(), 510, 12))
        seen << QStringLiteral("%1 %2").arg(i.No, i.Open.toString(2));
    EXPECT_EQ(seen, (QStringList{"INV-811 20.00", "INV-810 100.00", "INV-815 40.00"}));

    // The spread itself at its edges.
    const std::vector<TOpenInvoice> open = OpenInvoicesOldestFirst(t.db(), 510, 12);
    struct Case { const char* amount; QStringList lines; const char* left; };
    const Case cases[] = {
        {"15", {"811:15.00"}, "0.00"},
        {"20", {"811:20.00"}, "0.00"},
        {"70.5", {"811:20.00", "810:50.50"}, "0.00"},
        {"200", {"811:20.00", "810:100.00", "815:40.00"}, "40.00"},  // more than everything open
        {"0", {}, "0.00"},
    };
    for (const Case& c : cases) {
        Money left;
        QStringList got;
        for (const TSpreadLine& s : SpreadAmount(open, *Money::parse(c.amount), &left))
            got << QStringLiteral("%1:%2").arg(s.InvoiceId).arg(s.Amount.toString(2));
        EXPECT_EQ(got, c.lines) << c.amount;
        EXPECT_EQ(left.toString(2), c.left) << c.amount;
    }

    // On a receipt that already pays INV-815 by hand: that one is left alone, the rest spread.
    ReceiptForm f(t);
    f.header.Insert();
    const qint64 id = t.dm->GetTableNextKey("CB_TRAN");
    f.header.SetValue("ID", id);
    f.header.SetValue("TRANNO", t.dm->GetNextTableNo("CB_TRAN"));
    f.header.SetValue("SYS_TREEVIEW_ID", kFolder);
    f.header.SetValue("CB_TRANTYPE_ID", 1);
    f.header.SetValue("CB_TRANTYPE_FACTOR", 1);
    f.header.SetValue("AR_ACCT_ID", 510);
    f.header.SetValue("CB_ACCT_ID", 520);
    f.header.Post();
    f.addLine(1, 815, "40");
    EXPECT_EQ(SpreadReceiptOverInvoices(t.db(), f.header, f.lines, *Money::parse("60")), Money());
    EXPECT_EQ(SaveCbTran(*t.dm, f.header, &f.lines), Money::fromInt(100));
    EXPECT_TRUE(IsSettled(Money::fromInt(50), paidMoney(t, 811)));
    EXPECT_EQ(paidMoney(t, 810), Money::fromInt(40));
    EXPECT_EQ(paidMoney(t, 815), Money::fromInt(40));
    EXPECT_EQ(t.scalar("SELECT LIST(LINE || ':' || AR_TRAN_ID || ':' || ITEMDESC, ' ') FROM "
                       "(SELECT * FROM CB_TRANITEM WHERE CB_TRAN_ID=? ORDER BY LINE)", {id}).toString(),
              "1:815:INV-815 2:811:INV-811 3:810:INV-810");
    // A receipt without a customer cannot be spread.
    f.header.Edit();
    f.header.SetValue("AR_ACCT_ID", QVariant());
    EXPECT_THROW(SpreadReceiptOverInvoices(t.db(), f.header, f.lines, Money::fromInt(5)), DbError);
}
