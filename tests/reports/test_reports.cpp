// The fixed reports: presets, the statements on a small fixture (two currencies, two document
// types, every grouping), ageing buckets, bank signs, and the banded PDF read back.
#include "reports/uRpt.h"
#include "reports/uRptPrint.h"
#include "reports/uRptXlsx.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/Money.h"
#include "data/uClientDataSet.h"
#include "sales/uDemoData.h"
#include <QSqlQuery>
#include <map>
#include <QTemporaryDir>
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include "tests/common/XlsxRead.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// Runs the fixed reports on books with known content and checks them from date range to finished
// file. RunReport turns a TRptParams into a TRptResult of typed lines, totals and chart bars,
// which BuildRptJob and WriteRptXlsx carry on to pages and spreadsheets, while WriteRptPdf goes
// from the database to a PDF directly. The RptFixture tests start from five hand-made invoices, so
// their expected figures can be worked out as amount times rate. The large ageing tests use
// generated books and instead compare different routes to the same report with each other and with
// plain SQL.
QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Today is part of the case instead of being read from the clock, so the expected range is the
// same on whatever day the test runs.
struct PresetCase {
    TDatePreset preset;
    QDate today, from, to;
};

TEST(RptPresets, RangesOfTodaysDate) {
    // The rows sit on calendar edges: February with 29 and 28 days, the first and last day of a
    // quarter, and a last month that falls in the previous year. Both ends are inclusive.
    // LastMonth on 2023-03-31 must give 1 to 28 February, so the day of the month may not simply
    // be carried over.
    const PresetCase cases[] = {
        {TDatePreset::Today, D(2024, 5, 15), D(2024, 5, 15), D(2024, 5, 15)},
        {TDatePreset::ThisMonth, D(2024, 2, 10), D(2024, 2, 1), D(2024, 2, 29)},
        {TDatePreset::ThisMonth, D(2023, 2, 10), D(2023, 2, 1), D(2023, 2, 28)},
        {TDatePreset::ThisQuarter, D(2024, 5, 15), D(2024, 4, 1), D(2024, 6, 30)},
        {TDatePreset::ThisQuarter, D(2024, 1, 1), D(2024, 1, 1), D(2024, 3, 31)},
        {TDatePreset::ThisQuarter, D(2024, 12, 31), D(2024, 10, 1), D(2024, 12, 31)},
        {TDatePreset::ThisQuarter, D(2024, 9, 30), D(2024, 7, 1), D(2024, 9, 30)},
        {TDatePreset::ThisYear, D(2024, 7, 4), D(2024, 1, 1), D(2024, 12, 31)},
        {TDatePreset::LastMonth, D(2024, 3, 1), D(2024, 2, 1), D(2024, 2, 29)},
        {TDatePreset::LastMonth, D(2023, 3, 31), D(2023, 2, 1), D(2023, 2, 28)},
        {TDatePreset::LastMonth, D(2024, 1, 15), D(2023, 12, 1), D(2023, 12, 31)},
        {TDatePreset::LastYear, D(2024, 1, 1), D(2023, 1, 1), D(2023, 12, 31)},
    };
    for (const PresetCase& c : cases) {
        const std::optional<TDateRange> r = DatePresetRange(c.preset, c.today);
        // Stops here when there is no range, because the next lines dereference the optional.
        ASSERT_TRUE(r) << static_cast<int>(c.preset);
        EXPECT_EQ(r->From, c.from) << static_cast<int>(c.preset) << " " << c.today.toString().toStdString();
        EXPECT_EQ(r->To, c.to) << static_cast<int>(c.preset) << " " << c.today.toString().toStdString();
    }
    // A self-defined range has no dates to derive, so the result is empty and the caller has to
    // supply From and To itself.
    EXPECT_FALSE(DatePresetRange(TDatePreset::SelfDefined, D(2024, 5, 15)));
    // The first entry is worded differently depending on the report kind.
    EXPECT_EQ(DatePresetNames(TRptKind::Ranking).first(), "Self-defined Date Range");
    EXPECT_EQ(DatePresetNames(TRptKind::Detail).first(), "Select Date Range");
}

// Two customers, two currencies, types 1 and 2, one invoice outside March.
class RptFixture : public ::testing::Test {
protected:
    TestDb t;
    void SetUp() override {
        t.exec("INSERT INTO AR_ACCT (ID,NICKNAME,NAME) VALUES (901,'acm','ACME')");
        t.exec("INSERT INTO AR_ACCT (ID,NICKNAME,NAME) VALUES (902,'bet','Beta')");
        t.exec("INSERT INTO SYS_USER (ID,CODE,NAME,DISABLED) VALUES (901,'ZED','Zed',0)");
        // Invoices of type 1 in March are INV1 at rate 1, INV2 at rate 2 and INV3 at rate 1.5.
        // Their goods in home currency are 100, 100 and 45, together 245; with tax they are 110,
        // 110 and 45, together 265; paid are 0, 40 and 45, together 85. CN1 has another document
        // type and INV5 lies in April, and their large amounts would stand out at once if either
        // slipped into a total.
        Invoice(9001, "INV1", D(2024, 3, 1), 1, 901, 0, 0, 1, "100", "10", "110", "0", "'A'", "'B'", "'C'");
        Invoice(9002, "INV2", D(2024, 3, 1), 1, 902, 901, 1, 2, "50", "5", "55", "20", "'X'", "NULL", "'Z'");
        Invoice(9003, "INV3", D(2024, 3, 5), 1, 901, 0, 1, 1.5, "30", "0", "30", "30", "NULL", "NULL", "NULL");
        Invoice(9004, "CN1", D(2024, 3, 2), 2, 902, 0, 0, 1, "999", "0", "999", "0", "NULL", "NULL", "NULL");
        Invoice(9005, "INV5", D(2024, 4, 1), 1, 901, 0, 0, 1, "500", "0", "500", "0", "NULL", "NULL", "NULL");
        // The lines of each invoice add up to its goods amount, here 60 + 40 = 100, so ranking by
        // product must reach the same total as ranking by customer or user.
        Line(9001, "Widget", "60");
        Line(9001, "Gadget", "40");
        Line(9002, "Widget", "50");
        Line(9003, "Gadget", "30");
        Line(9004, "Widget", "999");
        Line(9005, "Widget", "500");
    }
    // Amounts and references are spliced into the SQL as literals and the other values are bound.
    // A decimal therefore reaches the database exactly as written, without passing through a
    // double, and a reference can be NULL. A text reference has to bring its own quotes, as in
    // "'A'".
    void Invoice(int id, const char* no, QDate date, int type, int acct, int user, int cur, double xrate,
                 const char* goods, const char* tax, const char* total, const char* paid, const char* r1,
                 const char* r2, const char* r3) {
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,AR_ACCT_ID,SYS_USER_ID,"
                              "SYS_CURRENCY_ID,XRATE,AMTGOODS,AMTTAX,AMTTOTAL,AMTPAID,REF1,REF2,REF3) VALUES "
                              "(?,?,?,?,?,?,?,?,%1,%2,%3,%4,%5,%6,%7)")
                   .arg(goods, tax, total, paid, r1, r2, r3),
               {id, no, date, type, acct, user, cur, xrate});
    }
    // The amount is spliced in as a literal for the same reason as in Invoice, while the
    // description is bound and needs no quotes.
    void Line(int tran, const char* desc, const char* amount) {
        t.exec(QStringLiteral("INSERT INTO AR_TRANITEM (AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (?,?,%1)").arg(amount), {tran, desc});
    }
    // Parameters for March 2024 and the first document type, which is the invoice. What by selects
    // depends on the kind: 0 is the product in a ranking but the day in a detail report, while 1
    // is the customer and 2 the user in both.
    TRptParams March(TRptKind kind, int by = 0) {
        TRptParams p;
        p.Kind = kind;
        p.From = D(2024, 3, 1);
        p.To = D(2024, 3, 31);
        p.Type = ReadDocTypes(t.db()).front();
        p.By = by;
        return p;
    }
    // Picks the cells of one kind of line and keeps the report's order, so an index into the
    // result is the position among lines of that kind.
    static std::vector<QStringList> Lines(const TRptResult& r, TRptLine::TKind kind) {
        std::vector<QStringList> out;
        for (const TRptLine& l : r.Lines)
            if (l.Kind == kind) out.push_back(l.Cells);
        return out;
    }
};

TEST_F(RptFixture, RankingInHomeCurrencyByEveryGrouping) {
    struct Case {
        int by;
        QString column;
        std::vector<std::pair<QString, QString>> rows;
    };
    // Widget is 60 x 1 + 50 x 2 = 160 and Gadget 40 x 1 + 30 x 1.5 = 85. By customer, ACME has 100
    // + 45 = 145 and Beta 50 x 2 = 100. Tax is left out, and the largest amount comes first.
    const Case cases[] = {
        {0, "Product", {{"Widget", "160.00"}, {"Gadget", "85.00"}}},
        {1, "Customer", {{"ACME", "145.00"}, {"Beta", "100.00"}}},
        {2, "System User", {{"Administrator", "145.00"}, {"Zed", "100.00"}}},
    };
    for (const Case& c : cases) {
        const TRptResult r = RunReport(t.db(), March(TRptKind::Ranking, c.by));
        EXPECT_EQ(r.Columns[1].Title, c.column);
        const auto rows = Lines(r, TRptLine::Detail);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.by;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0], QString::number(i + 1));
            EXPECT_EQ(rows[i][1], c.rows[i].first) << c.by;
            EXPECT_EQ(rows[i][2], c.rows[i].second) << c.by;
        }
        ASSERT_EQ(r.Totals.size(), 1u);
        // 100 + 100 + 45, the same whichever way the rows are grouped.
        EXPECT_EQ(r.Totals[0], Money::fromInt(245)) << c.by;
        EXPECT_EQ(Lines(r, TRptLine::Summary)[0][0], "Total");
    }
    // The other document type is its own report.
    TRptParams credit = March(TRptKind::Ranking, 1);
    // The second document type, the credit note. Only CN1 has it, so the total is its 999.
    credit.Type = ReadDocTypes(t.db())[1];
    const TRptResult r = RunReport(t.db(), credit);
    EXPECT_EQ(r.Totals[0], Money::fromInt(999));
    EXPECT_EQ(r.Selection, "Data From 2024-03-01 To 2024-03-31 | Credit Note");
}

TEST_F(RptFixture, DetailGroupsRefsAndPaidInHomeCurrency) {
    const TRptResult none = RunReport(t.db(), March(TRptKind::Detail, 0));
    EXPECT_TRUE(none.Landscape);
    // Grouping 0 is by day. 2 March has only the credit note, so it gets no header.
    const auto headers = Lines(none, TRptLine::GroupHeader);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0][0], "2024-03-01");
    EXPECT_EQ(headers[1][0], "2024-03-05");
    const auto rows = Lines(none, TRptLine::Detail);
    ASSERT_EQ(rows.size(), 3u);
    // The three references share one cell, and the last two cells are the total and the paid
    // amount in home currency. For INV2 in the next row these are 55 x 2 = 110 and 20 x 2 = 40.
    EXPECT_EQ(rows[0], QStringList({"acm", "INV1", "A B C", "$", "100.00", "10.00", "110.00", "110.00", "0.00"}));
    // A missing reference no longer blanks the others; Paid(HCur) is converted like HomeCurr.
    EXPECT_EQ(rows[1], QStringList({"bet", "INV2", "X Z", "€", "50.00", "5.00", "55.00", "110.00", "40.00"}));
    EXPECT_EQ(rows[2][2], "");
    EXPECT_EQ(rows[2][8], "45.00");
    const auto footers = Lines(none, TRptLine::GroupFooter);
    ASSERT_EQ(footers.size(), 2u);
    // 110 from INV1 and 110 from INV2, both of 1 March; the paid 40 comes from INV2 alone.
    EXPECT_EQ(footers[0][7], "220.00");
    EXPECT_EQ(footers[0][8], "40.00");
    EXPECT_EQ(footers[1][7], "45.00");
    EXPECT_EQ(none.Totals, (std::vector<Money>{Money::fromInt(265), Money::fromInt(85)}));

    const TRptResult byCust = RunReport(t.db(), March(TRptKind::Detail, 1));
    const auto h = Lines(byCust, TRptLine::GroupHeader);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0][0], "ACME");
    EXPECT_EQ(h[1][0], "Beta");
    const auto d = Lines(byCust, TRptLine::Detail);
    // With the customer in the group header, the first cell of a row holds the date instead of the
    // nickname.
    EXPECT_EQ(d[0][0], "2024-03-01");
    EXPECT_EQ(d[1][1], "INV3");
    // ACME's INV1 and INV3: 110 + 45.
    EXPECT_EQ(Lines(byCust, TRptLine::GroupFooter)[0][7], "155.00");

    const TRptResult byUser = RunReport(t.db(), March(TRptKind::Detail, 2));
    const auto u = Lines(byUser, TRptLine::GroupHeader);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0][0], "Administrator");
    EXPECT_EQ(u[1][0], "Zed");
    // Grouping only rearranges the rows, so the totals must not change with it.
    EXPECT_EQ(byUser.Totals, none.Totals);
}

TEST_F(RptFixture, HomeAmountsRoundPerRowBeforeTheyAdd) {
    // 0.00005 x 3 rows: each row prints 0.0001 (half away from zero), the sum is 0.0003.
    t.exec("DELETE FROM AR_TRANITEM");
    // The fixture's own invoices have to go, or they would be part of the total checked below.
    t.exec("DELETE FROM AR_TRAN");
    for (int i = 0; i < 3; ++i)
        Invoice(9100 + i, "R", D(2024, 3, 2), 1, 901, 0, 0, 0.5, "0.0001", "0", "0.0001", "0", "NULL", "NULL", "NULL");
    const TRptResult r = RunReport(t.db(), March(TRptKind::Detail, 1));
    // One raw unit is 0.0001. Adding first and rounding afterwards would turn 0.00015 into 2 units
    // instead of 3.
    EXPECT_EQ(r.Totals[0], Money::fromRaw(3));
}

TEST_F(RptFixture, AgingBucketsAtTheirEdges) {
    t.exec("DELETE FROM AR_TRANITEM");
    t.exec("DELETE FROM AR_TRAN");
    const QDate today = D(2024, 6, 30);
    // age in days -> bucket column (7..10)
    const std::pair<int, int> ages[] = {{-5, 7}, {0, 7}, {30, 7}, {31, 8}, {45, 8}, {60, 8}, {61, 9}, {90, 9}, {91, 10}};
    // Each invoice takes its age in days as its number, so the loop over the rows can read the age
    // back from the invoice column. 300 less 100 paid leaves 200 open, which at rate 2 is 400 in
    // home currency.
    int id = 9200;
    for (const auto& a : ages)
        Invoice(id++, qPrintable(QString::number(a.first)), today.addDays(-a.first), 1, 901, 0, 1, 2, "300", "0", "300", "100", "NULL", "NULL", "NULL");
    // Ten days old but paid in full, so it must not be listed; the row count below proves that.
    Invoice(id++, "PAID", today.addDays(-10), 1, 901, 0, 0, 1, "50", "0", "50", "50", "NULL", "NULL", "NULL");
    // From and To are still set to March, yet the ageing report takes no notice of them: the
    // invoices run from 31 March to 5 July and all the open ones are expected.
    TRptParams p = March(TRptKind::Aging);
    p.Today = today;
    const TRptResult r = RunReport(t.db(), p);
    EXPECT_TRUE(r.Selection.isEmpty());
    const auto rows = Lines(r, TRptLine::Detail);
    ASSERT_EQ(rows.size(), std::size(ages));  // the paid one is absent
    for (const QStringList& row : rows) {
        const int age = row[1].toInt();
        const int col = std::find_if(std::begin(ages), std::end(ages), [&](auto& a) { return a.first == age; })->second;
        // The amount stands in exactly one bucket column and the other three show 0.00. An invoice
        // dated after today, age -5, counts into the first bucket.
        for (int c = 7; c <= 10; ++c) EXPECT_EQ(row[c], c == col ? "400.00" : "0.00") << "age " << age << " col " << c;
    }
    // Three ages fall into each of the first two buckets, two into the third and one into the
    // last, each worth 400.
    EXPECT_EQ(r.Totals, (std::vector<Money>{Money::fromInt(1200), Money::fromInt(1200), Money::fromInt(800), Money::fromInt(400)}));
    EXPECT_EQ(Lines(r, TRptLine::Summary)[0][0], "Report Total (In Home Currency)");
}

// The ageing rule has one definition in two forms: the report's SQL puts every age at the edges
// into the bucket the statement of account's AgingBucket gives.
TEST(RptAgingRule, SqlAndCodeAgreeAtEveryEdge) {
    TestDb t;
    // Both sides of each border, 30 and 31, 60 and 61, 90 and 91, with a negative age for the open
    // lower end and 4000 for the open upper end.
    const struct {
        int age, bucket;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {30, 0}, {31, 1}, {60, 1}, {61, 2}, {90, 2}, {91, 3}, {4000, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(AgingBucket(c.age), c.bucket) << c.age;
        QStringList cols;
        // Each bucket becomes one column over an amount of 1, so the matching column must give 1
        // and the rest 0. That shows gaps as well as overlaps between the buckets.
        for (int b = 0; b < AgingBucketCount; ++b) cols << AgingBucketSql(b, QString::number(c.age), QStringLiteral("1"));
        // RDB$DATABASE is Firebird's system table with exactly one row, which lets the expressions
        // be evaluated without any invoice.
        QSqlQuery q = ExecSql(t.db(), QStringLiteral("SELECT ") + cols.join(',') + QStringLiteral(" FROM RDB$DATABASE"));
        ASSERT_TRUE(q.next());
        for (int b = 0; b < AgingBucketCount; ++b) EXPECT_EQ(q.value(b).toInt(), b == c.bucket ? 1 : 0) << c.age << " " << b;
    }
}

TEST_F(RptFixture, AgingReceiptLinesFollowTheirInvoice) {
    t.exec("INSERT INTO CB_ACCT (ID,NAME,SYS_CURRENCY_ID) VALUES (901,'Bank A',1)");
    // The receipt is dated 3 March and its item below points to invoice 9002, INV2, so it has to
    // appear under Beta.
    t.exec("INSERT INTO CB_TRAN (ID,TRANDATE,SYS_CURRENCY_ID,XRATE,CB_ACCT_ID,TRANAMT) VALUES (801,?,1,2,901,20)", {D(2024, 3, 3)});
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID,AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (801,9002,'part',20)");
    TRptParams p = March(TRptKind::Aging, 1);
    // INV5 is dated 1 April, after this day, and is listed all the same; INV3 is missing from the
    // expected lines because it is fully paid.
    p.Today = D(2024, 3, 10);
    p.Receipts = true;
    const TRptResult r = RunReport(t.db(), p);
    QStringList order;
    // Writes each line as its kind number and first two cells, so a single comparison covers
    // order, grouping and nesting: 0 is a group header, 1 an invoice, 2 a receipt, 3 a group
    // footer and 4 the report total.
    for (const TRptLine& l : r.Lines) order << QString::number(l.Kind) + ":" + l.Cells[0] + "/" + l.Cells[1];
    EXPECT_EQ(order, QStringList({"0:ACME/", "1:2024-03-01/INV1", "1:2024-04-01/INV5", "3:Group Total (In Home Currency)/",
                                  "0:Beta/", "1:2024-03-01/INV2", "2:2024-03-03/Payment", "3:Group Total (In Home Currency)/",
                                  "4:Report Total (In Home Currency)/"}));
    const auto pay = Lines(r, TRptLine::Payment)[0];
    EXPECT_EQ(pay[2], "part");
    EXPECT_EQ(pay[3], "€");
    // The receipt amount stays in its own currency; converted at rate 2 it would read 40.00.
    EXPECT_EQ(pay[5], "20.00");
}

TEST_F(RptFixture, BankAmountsSignedByTheTypeFactor) {
    t.exec("INSERT INTO CB_ACCT (ID,NAME,SYS_CURRENCY_ID) VALUES (901,'Bank A',0)");
    t.exec("INSERT INTO CB_ACCT (ID,NAME,SYS_CURRENCY_ID) VALUES (902,'Bank B',0)");
    // The amount is stored as a positive 50 and only the factor -1 makes it an outflow: -50 in
    // euro, and -50 x 1.5 = -75 in home currency.
    t.exec("INSERT INTO CB_TRAN (ID,TRANDATE,SYS_CURRENCY_ID,XRATE,CB_ACCT_ID,TRANAMT,CB_TRANTYPE_FACTOR,TYPE1NOTE,TRANDESC) "
           "VALUES (801,?,1,1.5,901,50,-1,'Cheque','rent')", {D(2024, 3, 3)});
    t.exec("INSERT INTO CB_TRAN (ID,TRANDATE,SYS_CURRENCY_ID,XRATE,CB_ACCT_ID,TRANAMT,CB_TRANTYPE_FACTOR) "
           "VALUES (802,?,0,1,902,100,1)", {D(2024, 3, 4)});
    // Has no bank account, so it must be left out; otherwise there would be three rows and a total
    // of 32.
    t.exec("INSERT INTO CB_TRAN (ID,TRANDATE,SYS_CURRENCY_ID,XRATE,CB_ACCT_ID,TRANAMT,CB_TRANTYPE_FACTOR) "
           "VALUES (803,?,0,1,NULL,7,1)", {D(2024, 3, 4)});
    const TRptResult r = RunReport(t.db(), March(TRptKind::Bank));
    // A bank report has no document type, so the selection text ends with the dates even though
    // the parameters carry a type.
    EXPECT_EQ(r.Selection, "Data From 2024-03-01 To 2024-03-31");
    const auto rows = Lines(r, TRptLine::Detail);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({"2024-03-03", "Cheque", "rent", "€", "-50.00", "1.5", "-75.00"}));
    EXPECT_EQ(Lines(r, TRptLine::GroupHeader).size(), 2u);
    // -75 from the first transaction and +100 from the second.
    EXPECT_EQ(r.Totals[0], Money::fromInt(25));
}

TEST_F(RptFixture, PdfShowsHeadersTotalsAndPageNumbers) {
    QTemporaryDir dir;
    const QString file = dir.filePath("detail.pdf");
    const TRptResult r = RunReport(t.db(), March(TRptKind::Detail, 1));
    QString err;
    // The print time is passed in, so the printed date line is known in advance; 9:05:07 also
    // shows that each part is padded to two digits.
    ASSERT_TRUE(WritePdf(BuildRptJob(r, QDateTime(D(2024, 3, 31), QTime(9, 5, 7))), file, &err)) << err.toStdString();
    const QString text = pdf_read::Text(file);
    // The page label contains a full-width colon, so the strings are decoded as UTF-8 before the
    // search.
    for (const char* s : {"Sales Detail Report", "Print Date: 2024-03-31 09:05:07", "Data From 2024-03-01 To 2024-03-31 | Invoice",
                          "Paid(HCur)", "ACME", "Report Total", "265.00", "85.00", "Page：1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    EXPECT_EQ(pdf_read::Pages(file), 1);
    // A4 landscape is about 842 x 595 points. Only the start is compared, which leaves room for
    // how the height is rounded.
    EXPECT_TRUE(pdf_read::PageSize(file).startsWith("842 x 59"))
        << pdf_read::PageSize(file).toStdString();
}

TEST_F(RptFixture, ManyRowsBreakPagesWithTheHeaderOnEach) {
    // 120 rows on one day for one customer, each with a reference too long for its column.
    // Wrapping makes the rows taller, so page breaks have to go by the height of the rows and not
    // just their number.
    for (int i = 0; i < 120; ++i)
        Invoice(9300 + i, qPrintable(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'))), D(2024, 3, 20), 1, 902, 0, 0, 1,
                "1", "0", "1", "0", "'a long reference text that has to wrap inside its own column without overlap'", "NULL", "NULL");
    QTemporaryDir dir;
    const QString file = dir.filePath("many.pdf");
    const TRptResult r = RunReport(t.db(), March(TRptKind::Detail, 0));
    ASSERT_TRUE(WritePdf(BuildRptJob(r), file, nullptr));
    const int pages = pdf_read::Pages(file);
    // With a single page the loop below would prove nothing about repeated headers.
    ASSERT_GT(pages, 1);
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdf_read::Text(file, p);
        EXPECT_TRUE(text.contains("Sales Detail Report")) << p;
        EXPECT_TRUE(text.contains("HomeCurr")) << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Page：%1").arg(p))) << p;
    }
    EXPECT_TRUE(pdf_read::Text(file, pages).contains("Report Total"));
}

TEST_F(RptFixture, RankingDrawsItsTopTenAsBarsAboveTheTable) {
    // Twelve more products on INV3, each 1 x 1.5 = 1.50 in home currency. With Widget and Gadget
    // that makes 14, more than the ten the chart takes, and both still lead.
    for (int i = 0; i < 12; ++i) Line(9003, qPrintable(QStringLiteral("Part %1").arg(i, 2, 10, QLatin1Char('0'))), "1");
    const TRptResult r = RunReport(t.db(), March(TRptKind::Ranking));
    ASSERT_EQ(r.Chart.size(), 10u);
    EXPECT_EQ(r.Chart[0].Label, "1. Widget");
    EXPECT_EQ(r.Chart[1].Label, "2. Gadget");
    const TPageJob job = BuildRptJob(r);
    std::vector<QRectF> bars;
    double tableTop = 1e9;
    for (const TPageItem& item : job.Page(0).Items) {
        // The bars are recognised as filled boxes in a colour other than this one, which boxes
        // elsewhere on the page may have. A new fill colour for any other box on the first page
        // would need to be excluded here too.
        if (const auto* b = std::get_if<TPageBox>(&item); b && b->Fill.isValid() && b->Fill != QColor(0xC6, 0xD9, 0xF1))
            bars.push_back(b->Rect);
        if (const auto* t = std::get_if<TPageText>(&item); t && t->Text == "Rank") tableTop = std::min(tableTop, t->Rect.top());
    }
    ASSERT_EQ(bars.size(), 10u);
    // Bars in rank order, down the page, as long as their amounts, all above the table.
    EXPECT_NEAR(bars[1].width() / bars[0].width(), 85.0 / 160.0, 0.01);
    // Each bar starts below the one before; the half unit of slack allows for edges that touch.
    for (size_t i = 1; i < bars.size(); ++i) EXPECT_GT(bars[i].top(), bars[i - 1].bottom() - 0.5);
    EXPECT_LT(bars.back().bottom(), tableTop);
    QTemporaryDir dir;
    const QString file = dir.filePath("ranking.pdf");
    ASSERT_TRUE(WritePdf(job, file, nullptr));
    const QString text = pdf_read::Text(file);
    for (const char* s : {"Top 10 by Product", "1. Widget", "10. Part", "160.00"})
        EXPECT_TRUE(text.contains(s)) << s << "\n" << text.toStdString();
    // The rank with a dot before the name is the form of the chart labels, so this shows that the
    // chart stops at ten although the table goes on.
    EXPECT_FALSE(text.contains("11. Part"));
    // Other reports and a ranking without rows have no chart.
    EXPECT_TRUE(RunReport(t.db(), March(TRptKind::Detail)).Chart.empty());
    TRptParams none = March(TRptKind::Ranking);
    // A day without any invoice.
    none.From = none.To = D(2020, 1, 1);
    EXPECT_TRUE(RunReport(t.db(), none).Chart.empty());
}

TEST_F(RptFixture, EmptyReportShowsHeadersAndZeroTotal) {
    TRptParams p = March(TRptKind::Ranking);
    p.From = p.To = D(2020, 1, 1);
    const TRptResult r = RunReport(t.db(), p);
    // No rows is a valid result, not an error: the file is still written, with the title, the
    // column headings and a total of 0.00.
    EXPECT_EQ(r.DetailCount, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.pdf");
    ASSERT_TRUE(WritePdf(BuildRptJob(r), file, nullptr));
    const QString text = pdf_read::Text(file);
    EXPECT_TRUE(text.contains("Sales Ranking Report (In Home Currency)"));
    EXPECT_TRUE(text.contains("Rank"));
    EXPECT_TRUE(text.contains("0.00")) << text.toStdString();
}
}  // namespace

namespace {
TEST_F(RptFixture, CliPrintsRowsWritesPdfAndRefusesBadInput) {
    // Taken before the data module is released below; the folder itself belongs to t and stays for
    // the command to open.
    const QString dir = t.folder.path();
    t.dm.reset();  // the command opens the database itself
    const CliRun rows = RunInvoiceCli({"report", "ranking", "--from", "2024-03-01", "--to", "2024-03-31", "--by", "customer", "--dir", dir});
    ASSERT_EQ(rows.code, 0) << rows.err.toStdString();
    // Fields are separated by tabs. The total row keeps an empty field in the name column, so that
    // its amount stays under Amount.
    EXPECT_EQ(rows.out, "Rank\tCustomer\tAmount\n1\tACME\t145.00\n2\tBeta\t100.00\nTotal\t\t245.00\n");

    // No grouping is given, so the command has to supply one itself; the type is passed by its id.
    const CliRun credit = RunInvoiceCli({"report", "ranking", "--from", "2024-03-01", "--to", "2024-03-31", "--type", "2", "--dir", dir});
    ASSERT_EQ(credit.code, 0) << credit.err.toStdString();
    EXPECT_TRUE(credit.out.contains("999.00"));

    QTemporaryDir out;
    const QString pdf = out.filePath("bank.pdf");
    const CliRun bank = RunInvoiceCli({"report", "detail", "--from", "2024-03-01", "--to", "2024-03-31", "--pdf", pdf, "--dir", dir});
    ASSERT_EQ(bank.code, 0) << bank.err.toStdString();
    EXPECT_TRUE(pdf_read::Text(pdf).contains("Report Total"));

    struct Bad {
        QStringList args;
        int code;
    };
    // Code 2 answers arguments that make no sense as such: an unknown grouping, month 13, an
    // unknown report. Type 7 is well formed and only turns out to be absent from the books, which
    // gives code 1.
    const Bad bad[] = {
        {{"report", "ranking", "--by", "none"}, 2},
        {{"report", "detail", "--from", "2024-13-01"}, 2},
        {{"report", "weekly"}, 2},
        {{"report", "ranking", "--type", "7"}, 1},
    };
    for (const Bad& b : bad) {
        const QString file = out.filePath("bad.pdf");
        const CliRun r = RunInvoiceCli(b.args + QStringList{"--pdf", file, "--dir", dir});
        EXPECT_EQ(r.code, b.code) << b.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        // The target name is the same for each bad call, so a file left by one of them would also
        // fail the calls after it.
        EXPECT_FALSE(QFile::exists(file));
    }
}
}  // namespace

// The spreadsheet opened back: titles with the group as a first column, a row per detail line,
// the total row; amounts are number cells with their format, dates date cells (the group's value
// too where the report groups by day), texts text cells, nothing is a formula.
TEST_F(RptFixture, SpreadsheetHoldsNumbersAndDatesUnderTheTitles) {
    QTemporaryDir dir;
    // One expected cell. An empty numFmt means that the format is not checked.
    struct Cell {
        const char* ref;
        const char* type;  // "s" text, "" a number (a date is a number with a date format)
        const char* value;
        const char* numFmt;
    };
    struct Case {
        int by;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {0,
         {{"A1", "s", "Group", ""}, {"B1", "s", "Invoice Date", ""}, {"I1", "s", "HomeCurr", ""},
          {"A2", "", "45352", "yyyy-mm-dd"},  // grouped by day: 2024-03-01
          {"B2", "s", "acm", ""},             // the customer where the date would be
          {"C2", "s", "INV1", ""}, {"I2", "", "110", "#,##0.00"}, {"J3", "", "40", "#,##0.00"},
          {"B5", "s", "Report Total", ""}, {"I5", "", "265", "#,##0.00"}}},
        {1,
         {{"A2", "s", "ACME", ""}, {"B2", "", "45352", "yyyy-mm-dd"}, {"B3", "", "45356", "yyyy-mm-dd"}, {"B4", "", "45352", "yyyy-mm-dd"},
          {"I5", "", "265", "#,##0.00"}}},
    };
    for (const Case& c : cases) {
        // Names the grouping in a failure message, since both cases run through the same checks.
        SCOPED_TRACE(c.by);
        const TRptResult r = RunReport(t.db(), March(TRptKind::Detail, c.by));
        const QString file = dir.filePath(QStringLiteral("detail%1.xlsx").arg(c.by));
        QString err;
        ASSERT_TRUE(WriteRptXlsx(r, file, &err)) << err.toStdString();
        xlsx_read::expectValidWorkbook(file);
        const xlsx_read::TSheet sheet = xlsx_read::readXlsx(file);
        const xlsx_read::TStyles styles = xlsx_read::readStyles(file);
        EXPECT_EQ(sheet.formulas, 0) << "never a formula";
        // Group headers and footers get no rows of their own: one title row, three invoices and
        // one total row.
        EXPECT_EQ(sheet.rows, 5) << "titles, three lines, the total";
        for (const Cell& x : c.cells) {
            SCOPED_TRACE(x.ref);
            EXPECT_EQ(sheet.types.value(x.ref), QLatin1String(x.type));
            EXPECT_EQ(sheet.cells.value(x.ref), QString::fromUtf8(x.value));
            if (*x.numFmt) {
                EXPECT_EQ(styles.look(x.ref).numFmt, QLatin1String(x.numFmt));
            }
        }
    }
    // A folder that cannot take it: the reason, no file.
    QString err;
    const TRptResult r = RunReport(t.db(), March(TRptKind::Detail, 0));
    // The parent folders do not exist and are not created, so writing has to fail and leave its
    // reason in err.
    EXPECT_FALSE(WriteRptXlsx(r, dir.filePath("no/such/x.xlsx"), &err));
    EXPECT_TRUE(err.startsWith("Cannot write")) << err.toStdString();
}

namespace {
// A book large enough that the receipt lines are read apart from the invoice rows:
// the same rows in the same order as without receipt lines, each invoice followed by exactly
// its own receipt lines in date order, and the same sums.
// 2 400 invoices, part payments on every seventh open one: an ageing report of many pages.
void MakeAgingBooks(TestDb& t) {
    // One line per invoice and few products keep the books quick to make; the number of invoices
    // is what matters to the ageing report.
    TDemoDataOptions o;
    o.Customers = 40;
    o.Products = 10;
    o.Invoices = 2400;
    o.Lines = 1;
    o.Receipts = 120;
    o.EndDate = D(2026, 6, 30);
    MakeDemoData(*t.dm, o);
    // Part payments: one or two receipt lines on every seventh open invoice, dated out of order.
    {
        QVariantList ids;
        // Only invoices with more than 5 open are taken, so the receipt lines added below, 1 + 2 =
        // 3 at most, stay under the open amount. The ids are collected before anything is
        // inserted.
        QSqlQuery open = ExecSql(t.db(), "SELECT ID FROM AR_TRAN WHERE AMTTOTAL>COALESCE(AMTPAID,0)+5 ORDER BY ID");
        while (open.next()) ids << open.value(0);
        int n = 0, tran = 9000000;
        for (const QVariant& id : std::as_const(ids)) {
            // Takes the 1st, 8th, 15th open invoice and so on. The increment comes after the test,
            // so n is 1, 8, 15 in the lines below.
            if (n++ % 7) continue;
            // An odd n gives two receipt lines, an even n one. For n = 1 they are dated 21 and 18
            // June, so the later insert has the earlier date and insertion order cannot pass for
            // date order.
            for (int k = 0; k < 1 + n % 2; ++k) {
                ++tran;
                t.exec("INSERT INTO CB_TRAN (ID,TRANDATE,SYS_CURRENCY_ID,XRATE,CB_ACCT_ID,TRANAMT) VALUES (?,?,0,1,NULL,1)",
                       {tran, D(2026, 6, 20 - k * 3 + n % 4)});
                t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID,AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (?,?,'part',?)",
                       {tran, id, 1 + k});
            }
        }
    }
}

// Invoice ageing by customer on a fixed day after the end of the demo data, so the ages do not
// depend on when the test runs. From and To stay unset, as this report does not use them.
TRptParams AgingParams(TestDb& t) {
    TRptParams p;
    p.Kind = TRptKind::Aging;
    p.Type = ReadDocTypes(t.db()).front();
    p.By = 1;
    p.Today = D(2026, 7, 15);
    return p;
}

TEST(RptAgingLarge, ReceiptLinesReadAlongsideStayUnderTheirInvoice) {
    TestDb t;
    MakeAgingBooks(t);
    TRptParams p = AgingParams(t);
    const TRptResult plain = RunReport(t.db(), p);
    p.Receipts = true;
    const TRptResult withReceipts = RunReport(t.db(), p);
    // Makes sure that the books are large; on a handful of rows the comparison would say little.
    ASSERT_GT(plain.DetailCount, 1000);

    std::vector<TRptLine> without;
    // With the receipt lines taken out, what remains must match the plain report line by line,
    // group headers and footers included.
    for (const TRptLine& l : withReceipts.Lines)
        if (l.Kind != TRptLine::Payment) without.push_back(l);
    ASSERT_EQ(without.size(), plain.Lines.size());
    for (size_t i = 0; i < without.size(); ++i) EXPECT_EQ(without[i].Cells, plain.Lines[i].Cells) << i;
    // Receipt lines are shown for information and add nothing to the buckets.
    EXPECT_EQ(withReceipts.Totals, plain.Totals);

    // Each invoice's receipt lines as the database has them.
    std::map<QString, QStringList> expected;
    // Open as the report tells it: receipts pay cents, so a total is settled within half a cent.
    QSqlQuery q = ExecSql(t.db(), "SELECT O.INVOICENO, CAST(I.AMOUNT AS VARCHAR(40)) FROM CB_TRANITEM I JOIN CB_TRAN T ON I.CB_TRAN_ID=T.ID "
                                  "JOIN AR_TRAN O ON I.AR_TRAN_ID=O.ID WHERE " + UnsettledSql("O.AMTTOTAL", "O.AMTPAID") +
                                  " ORDER BY O.ID, T.TRANDATE, I.ID");
    int receiptLines = 0;
    while (q.next()) {
        // Formatted with a money mask here, because the report's cells are already text and the
        // two are compared as strings.
        expected[q.value(0).toString()] << FormatMoney(QStringLiteral("#,###,##0.00"), Money::fromVariant(q.value(1)));
        ++receiptLines;
    }
    // Two empty maps would be equal, so there must be receipts to compare.
    ASSERT_GT(receiptLines, 0);
    std::map<QString, QStringList> got;
    QString current;
    for (const TRptLine& l : withReceipts.Lines) {
        // A receipt line does not carry its invoice number, so it is credited to the last invoice
        // line before it. One that landed under the wrong invoice therefore shows up as a
        // difference.
        if (l.Kind == TRptLine::Detail) current = l.Cells[1];
        else if (l.Kind == TRptLine::Payment) got[current] << l.Cells[5];
    }
    EXPECT_EQ(got, expected);
}

// The PDF painted as the rows are read has the pages of the kept report (which lays each page
// out again when it is painted), page for page, and its sums are the database's.
TEST(RptAgingLarge, StreamedPdfHasTheKeptPagesAndExactTotals) {
    TestDb t;
    MakeAgingBooks(t);
    TRptParams p = AgingParams(t);
    p.Receipts = true;
    // One fixed print time for all three files; their texts could not be equal with the clock
    // running.
    const QDateTime printed(D(2026, 7, 15), QTime(8, 30));
    const TRptResult kept = RunReport(t.db(), p);
    TClientDataSet work;
    // The variant that works through a data set supplied by the caller has to give the same lines
    // and totals as the one without.
    const TRptResult window = RunReport(t.db(), p, work);
    ASSERT_EQ(window.Lines.size(), kept.Lines.size());
    for (size_t i = 0; i < kept.Lines.size(); ++i) EXPECT_EQ(window.Lines[i].Cells, kept.Lines[i].Cells) << i;
    EXPECT_EQ(window.Totals, kept.Totals);

    const TPageJob job = BuildRptJob(kept, printed);
    const int pages = job.PageCount();
    // More than 20 pages means that parts of 7 make at least three files to join, so their order
    // is really put to the test.
    ASSERT_GT(pages, 20);
    QTemporaryDir dir;
    const QString keptPdf = dir.filePath("kept.pdf"), streamed = dir.filePath("streamed.pdf");
    QString err;
    ASSERT_TRUE(WritePdf(job, keptPdf, &err)) << err.toStdString();
    ASSERT_TRUE(WriteRptPdf(t.db(), p, streamed, &err, printed)) << err.toStdString();
    // In parts of 7 pages painted side by side and joined: the same pages in the same order.
    const QString joined = dir.filePath("joined.pdf");
    ASSERT_TRUE(WriteRptPdf(t.db(), p, joined, &err, printed, 7)) << err.toStdString();
    // The page counts are checked first, so a missing page shows up as a number before the long
    // texts are compared.
    EXPECT_EQ(pdf_read::Pages(streamed), pages);
    EXPECT_EQ(pdf_read::Pages(keptPdf), pages);
    EXPECT_EQ(pdf_read::Pages(joined), pages);
    const QString text = pdf_read::Text(streamed);
    EXPECT_EQ(text, pdf_read::Text(keptPdf));
    EXPECT_EQ(text, pdf_read::Text(joined));
    // The title is looked up in the document information, which the page texts do not cover and
    // which joining the parts could lose.
    EXPECT_TRUE(pdf_read::Run("pdfinfo", {joined}).contains("Invoice Aging Report"));
    // The numbering must run on through the whole report and stop at the last page; the joined
    // file has the same text, so this covers it as well.
    for (int i = 1; i <= pages; ++i) EXPECT_TRUE(text.contains(QStringLiteral("Page：%1").arg(i))) << i;
    EXPECT_FALSE(text.contains(QStringLiteral("Page：%1").arg(pages + 1)));

    // The buckets add up to every open invoice's open amount in home currency, each row rounded
    // as printed; the last page prints them.
    Money open;
    // Works out the open amounts without the report: fromVariant rounds each row to a Money before
    // it is added, just as the report rounds what it prints. Rounding only the sum could differ in
    // the last digits.
    QSqlQuery q = ExecSql(t.db(), "SELECT XRATE*(AMTTOTAL-COALESCE(AMTPAID,0)) FROM AR_TRAN WHERE AR_TRANTYPE_ID=? AND " +
                                      UnsettledSql("AMTTOTAL", "AMTPAID"),
                          {p.Type->ID});
    while (q.next()) open += Money::fromVariant(q.value(0));
    ASSERT_EQ(kept.Totals.size(), 4u);
    // The four buckets leave nothing out and count nothing twice, so together they must equal the
    // open amount exactly.
    EXPECT_EQ(kept.Totals[0] + kept.Totals[1] + kept.Totals[2] + kept.Totals[3], open);
    const QString last = pdf_read::Text(streamed, pages);
    EXPECT_TRUE(last.contains("Report Total (In Home Currency)"));
    for (const Money& m : kept.Totals) EXPECT_TRUE(last.contains(FormatMoney("#,###,##0.00", m))) << m.toDouble();
}

TEST(RptAgingLarge, StreamedPdfThatCannotBeWrittenLeavesNoFile) {
    TestDb t;
    QTemporaryDir dir;
    QString err;
    // The target is an existing folder, which cannot be opened as a file. The books are empty
    // here, since the failure does not depend on any rows.
    EXPECT_FALSE(WriteRptPdf(t.db(), AgingParams(t), dir.path(), &err));
    EXPECT_FALSE(err.isEmpty());
    const QString missing = dir.filePath("no/such/folder/aging.pdf");
    // Here the folder is missing, and the failed call must not leave a partial file behind.
    EXPECT_FALSE(WriteRptPdf(t.db(), AgingParams(t), missing, &err));
    EXPECT_FALSE(QFile::exists(missing));
}
}  // namespace
