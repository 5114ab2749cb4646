// The statement of account read back from its PDF: its lines, running balance and open amounts
// by age against what the database holds, over demo data and small fixtures of the cases that
// matter (nothing open, part-paid, several ages, a credit note, several currencies, a
// back-dated statement); the headless program's statement and its refusals.
#include "core/DbError.h"
#include "core/Money.h"
#include "core/uPage.h"
#include "reports/uRpt.h"
#include "sales/uDemoData.h"
#include "templates/uStatement.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {
using namespace pdf_read;

const QDate AsOf(2026, 6, 30);

bool IsMoney(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})*\\.[0-9]{2}$"));
    return re.match(s).hasMatch();
}
Money M(const QString& s) { return Money::parse(s).value_or(Money::fromInt(-999999)); }
Money Cents(const QVariant& v) { return Money::parse(Money::fromVariant(v).toString(2)).value_or(Money()); }

// A line of pdftotext -layout output cut into its texts (runs of characters split by two
// blanks or more), each with the column where it ends.
struct TToken {
    QString Text;
    qsizetype End = 0;
};
std::vector<TToken> Tokens(const QString& line) {
    static const QRegularExpression re(QStringLiteral("\\S+(?: \\S+)*"));
    std::vector<TToken> out;
    for (auto it = re.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(), m.capturedEnd()});
    }
    return out;
}

struct TPrintedLine {
    QString Date, Type, No, Due;
    Money Charge, Credit, Balance;
};
// One customer's section as printed: its pages from the column titles to the ageing row.
struct TPrintedSection {
    QString Currency, From, StatementDate;
    std::vector<TPrintedLine> Lines;
    Money BalanceDue;
    std::vector<Money> Buckets;  // five and the total
};

std::vector<TPrintedSection> ReadStatement(const QString& pdf) {
    std::vector<TPrintedSection> out;
    static const QRegularExpression dateStart(QStringLiteral("^\\s*\\d{4}-\\d{2}-\\d{2}\\s"));
    qsizetype chargeEnd = -1, creditEnd = -1;
    bool bucketsNext = false;
    TPrintedSection* s = nullptr;
    for (const QString& line : Text(pdf).split(QLatin1Char('\n'))) {
        const std::vector<TToken> t = Tokens(line);
        if (t.empty()) continue;
        auto after = [&](const char* caption) -> QString {
            for (size_t i = 0; i + 1 < t.size(); ++i)
                if (t[i].Text == QLatin1String(caption)) return t[i + 1].Text;
            return {};
        };
        if (!after("Statement Date").isEmpty()) {
            // A new section starts with page 1 of its header; later pages repeat it.
            if (!s || !s->Buckets.empty()) s = &out.emplace_back();
            s->StatementDate = after("Statement Date");
        }
        if (!s) continue;
        if (!after("Period From").isEmpty()) s->From = after("Period From");
        if (!after("Currency").isEmpty()) s->Currency = after("Currency");
        if (line.contains(QLatin1String("Charges")) && line.contains(QLatin1String("Credits"))) {
            for (const TToken& k : t) {
                if (k.Text == QLatin1String("Charges")) chargeEnd = k.End;
                if (k.Text == QLatin1String("Credits")) creditEnd = k.End;
            }
            continue;
        }
        if (bucketsNext) {
            for (const TToken& k : t)
                if (IsMoney(k.Text)) s->Buckets.push_back(M(k.Text));
            bucketsNext = false;
            continue;
        }
        if (line.contains(QLatin1String("Current")) && line.contains(QLatin1String("Over 90 days"))) {
            bucketsNext = true;
            continue;
        }
        if (t.front().Text == QLatin1String("Balance Due")) {
            s->BalanceDue = M(t.back().Text);
            continue;
        }
        if (!dateStart.match(line).hasMatch()) continue;
        TPrintedLine l;
        l.Date = t[0].Text;
        std::vector<TToken> amounts;
        QStringList words;
        for (size_t i = 1; i < t.size(); ++i) (IsMoney(t[i].Text) ? amounts.push_back(t[i]) : void(words << t[i].Text));
        if (amounts.empty()) continue;
        l.Type = words.value(0);
        l.No = words.value(1);
        l.Due = words.value(2);
        l.Balance = M(amounts.back().Text);
        for (size_t i = 0; i + 1 < amounts.size(); ++i) {
            // The column it stands in: the nearer right edge of the two titles.
            const bool charge = std::abs(amounts[i].End - chargeEnd) < std::abs(amounts[i].End - creditEnd);
            (charge ? l.Charge : l.Credit) = M(amounts[i].Text);
        }
        s->Lines.push_back(l);
    }
    return out;
}

// What the database says a customer's statement on AsOf holds (in its only currency).
struct TExpected {
    QDate From;
    Money Opening, Closing;
    std::map<QString, Money> Charges, Credits;  // by document number
    std::vector<Money> Buckets;                 // five and the total
};

const char* PaidAsOf =
    "(SELECT COALESCE(SUM(I.AMOUNT),0) FROM CB_TRANITEM I JOIN CB_TRAN C ON C.ID=I.CB_TRAN_ID "
    "WHERE I.AR_TRAN_ID=T.ID AND C.TRANDATE<=:D)";

QString WithDate(QString sql, QDate d) { return sql.replace(QStringLiteral(":D"), QStringLiteral("DATE '%1'").arg(d.toString(Qt::ISODate))); }

TExpected Expect(const TestDb& t, qint64 customer) {
    TExpected e;
    const QString open = QStringLiteral("Y.FACTOR>0 AND T.AMTTOTAL-%1>=0.005").arg(QLatin1String(PaidAsOf));
    const QString docs = QStringLiteral(" FROM AR_TRAN T JOIN AR_TRANTYPE Y ON Y.ID=T.AR_TRANTYPE_ID WHERE Y.FACTOR<>0 AND "
                                        "T.AR_ACCT_ID=%1 AND T.INVOICEDATE<=:D").arg(customer);
    const QVariant oldest = t.scalar(WithDate(QStringLiteral("SELECT MIN(T.INVOICEDATE)") + docs + " AND " + open, AsOf));
    e.From = oldest.isNull() ? QDate(AsOf.year(), AsOf.month(), 1) : oldest.toDate();
    QSqlQuery d = ExecSql(t.db(), WithDate(QStringLiteral("SELECT T.INVOICENO,T.INVOICEDATE,Y.FACTOR*ROUND(T.AMTTOTAL,2)") + docs, AsOf));
    while (d.next()) {
        const Money m = Cents(d.value(2));
        if (d.value(1).toDate() < e.From) e.Opening += m;
        else (m.raw() >= 0 ? e.Charges[d.value(0).toString()] : e.Credits[d.value(0).toString()]) = m.raw() >= 0 ? m : -m;
        e.Closing += m;
    }
    QSqlQuery r = ExecSql(t.db(), WithDate(QStringLiteral("SELECT C.TRANNO,C.TRANDATE,SUM(ROUND(I.AMOUNT,2)) FROM CB_TRANITEM I "
                                                          "JOIN CB_TRAN C ON C.ID=I.CB_TRAN_ID JOIN AR_TRAN T ON T.ID=I.AR_TRAN_ID "
                                                          "WHERE T.AR_ACCT_ID=%1 AND C.TRANDATE<=:D GROUP BY C.TRANNO,C.TRANDATE")
                                                  .arg(customer),
                                              AsOf));
    while (r.next()) {
        const Money m = Cents(r.value(2));
        if (r.value(1).toDate() < e.From) e.Opening -= m;
        else e.Credits[r.value(0).toString()] = m;
        e.Closing -= m;
    }
    // The ageing rule written out: days from the invoice date, 0 apart, then 30/60/90.
    QSqlQuery b = ExecSql(
        t.db(), WithDate(QStringLiteral("SELECT SUM(CASE WHEN :D-T.INVOICEDATE<=0 THEN A END),"
                                        "SUM(CASE WHEN :D-T.INVOICEDATE BETWEEN 1 AND 30 THEN A END),"
                                        "SUM(CASE WHEN :D-T.INVOICEDATE BETWEEN 31 AND 60 THEN A END),"
                                        "SUM(CASE WHEN :D-T.INVOICEDATE BETWEEN 61 AND 90 THEN A END),"
                                        "SUM(CASE WHEN :D-T.INVOICEDATE>90 THEN A END),SUM(A) FROM (SELECT T.INVOICEDATE,"
                                        "Y.FACTOR*(ROUND(T.AMTTOTAL,2)-(SELECT COALESCE(SUM(ROUND(I.AMOUNT,2)),0) FROM CB_TRANITEM I "
                                        "JOIN CB_TRAN C ON C.ID=I.CB_TRAN_ID WHERE I.AR_TRAN_ID=T.ID AND C.TRANDATE<=:D)) AS A") +
                             docs + QStringLiteral(" AND T.AMTTOTAL-%1>=0.005) T").arg(QLatin1String(PaidAsOf)),
                         AsOf));
    b.next();
    for (int i = 0; i < 6; ++i) e.Buckets.push_back(Cents(b.value(i)));
    return e;
}

class Statement : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QTemporaryDir out;
    void SetUp() override { InstallFontSubstitutes(); }
    QString print(qint64 customer, const char* name, QDate asOf = AsOf) {
        const QString pdf = out.filePath(QLatin1String(name));
        QString error;
        const int pages = StatementToPdf(*t.dm, customer, asOf, pdf, &error);
        EXPECT_GT(pages, 0) << error.toStdString();
        EXPECT_EQ(Pages(pdf), pages);
        return pdf;
    }
    qint64 customerWhere(const QString& having) {
        return t.scalar(WithDate(QStringLiteral("SELECT FIRST 1 T.AR_ACCT_ID FROM AR_TRAN T WHERE T.INVOICEDATE<=:D GROUP BY "
                                                "T.AR_ACCT_ID HAVING ") + having + " ORDER BY T.AR_ACCT_ID", AsOf))
            .toLongLong();
    }
};

// Every printed line adds up to the next balance, the last to the balance due and to the
// ageing row's total; the lines, balances and buckets are those the database gives.
void CheckAgainst(const TPrintedSection& s, const TExpected& e, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(s.StatementDate, AsOf.toString(Qt::ISODate));
    EXPECT_EQ(s.From, e.From.toString(Qt::ISODate));
    ASSERT_FALSE(s.Lines.empty());
    EXPECT_EQ(s.Lines.front().Type, QStringLiteral("Balance brought forward"));
    EXPECT_EQ(s.Lines.front().Balance, e.Opening);
    std::map<QString, Money> charges, credits;
    for (size_t i = 1; i < s.Lines.size(); ++i) {
        const TPrintedLine& l = s.Lines[i];
        EXPECT_EQ(l.Balance, s.Lines[i - 1].Balance + l.Charge - l.Credit) << "line " << i << " " << l.No.toStdString();
        EXPECT_GE(l.Date, s.Lines[i - 1].Date);
        if (!l.Charge.isZero()) charges[l.No] = l.Charge;
        if (!l.Credit.isZero()) credits[l.No] = l.Credit;
        if (l.Type == QLatin1String("Invoice")) {
            EXPECT_FALSE(l.Due.isEmpty()) << l.No.toStdString();
        }
    }
    EXPECT_EQ(charges, e.Charges);
    EXPECT_EQ(credits, e.Credits);
    EXPECT_EQ(s.Lines.back().Balance, e.Closing);
    EXPECT_EQ(s.BalanceDue, e.Closing);
    ASSERT_EQ(s.Buckets.size(), 6u);
    EXPECT_EQ(s.Buckets, e.Buckets);
    Money sum;
    for (int i = 0; i < 5; ++i) sum += s.Buckets[size_t(i)];
    EXPECT_EQ(sum, s.Buckets[5]);
    EXPECT_EQ(s.Buckets[5], s.BalanceDue);
}
}  // namespace

// Demo data and four customers: one with nothing open (its invoice paid in the period), one
// part-paid, one owing at several ages, one with a credit note.
TEST_F(Statement, LinesBalanceAndBucketsAreTheDatabases) {
    TDemoDataOptions o;
    o.Customers = 12;
    o.Products = 6;
    o.Invoices = 240;
    o.Lines = 2;
    o.Receipts = 60;
    o.Seed = 7;
    o.EndDate = AsOf;
    MakeDemoData(*t.dm, o);
    // Nothing open: invoiced and paid in June.
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (9001, 205, 'PAIDUP', 'Paid Up Ltd', 0)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
           "XRATE, AMTTOTAL, AMTPAID) VALUES (9001, 220, 'PU-1', DATE '2026-06-10', DATE '2026-06-20', 1, 9001, 0, 1, 100, 100)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, TRANDATE, SYS_CURRENCY_ID, XRATE, TRANAMT) VALUES "
           "(9001, 'PU-R1', 1, 9001, DATE '2026-06-15', 0, 1, 100)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (9001, 1, 9001, 'PU-1', 100)");

    const qint64 partPaid = customerWhere("SUM(CASE WHEN T.AMTPAID>0 AND T.AMTTOTAL-T.AMTPAID>=0.005 THEN 1 ELSE 0 END)>0");
    const qint64 ages = customerWhere(WithDate(
        "COUNT(DISTINCT CASE WHEN T.AMTTOTAL-COALESCE(T.AMTPAID,0)>=0.005 THEN "
        "(CASE WHEN :D-T.INVOICEDATE<=30 THEN 1 WHEN :D-T.INVOICEDATE<=60 THEN 2 WHEN :D-T.INVOICEDATE<=90 THEN 3 ELSE 4 END) END)>=3 "
        "AND MIN(T.SYS_CURRENCY_ID)=0 AND MAX(T.SYS_CURRENCY_ID)=0", AsOf));
    // Another customer than the one the ageing report is compared for: the report lists invoices only.
    const qint64 credited = customerWhere(QStringLiteral("COUNT(*)>3 AND MIN(T.SYS_CURRENCY_ID)=MAX(T.SYS_CURRENCY_ID) AND "
                                                         "T.AR_ACCT_ID<>%1").arg(ages));
    ASSERT_GT(partPaid, 0);
    ASSERT_GT(ages, 0);
    ASSERT_GT(credited, 0);
    const QVariant creditCurrency = t.scalar("SELECT MIN(SYS_CURRENCY_ID) FROM AR_TRAN WHERE AR_ACCT_ID=?", {credited});
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, XRATE, "
           "AMTTOTAL, AMTPAID) VALUES (9002, 220, 'CN-1', DATE '2026-06-25', 2, ?, ?, 1, 45.5, 0)",
           {credited, creditCurrency});

    const struct {
        const char* label;
        qint64 customer;
    } cases[] = {{"nothing open", 9001}, {"part-paid", partPaid}, {"several ages", ages}, {"credit note", credited}};
    for (const auto& c : cases) {
        const std::vector<TPrintedSection> sections = ReadStatement(print(c.customer, c.label));
        ASSERT_EQ(sections.size(), 1u) << c.label;
        CheckAgainst(sections.front(), Expect(t, c.customer), c.label);
    }

    // Nothing open: the period is the statement's month, the invoice and its receipt cancel out.
    const std::vector<TPrintedSection> paid = ReadStatement(out.filePath("nothing open"));
    EXPECT_EQ(paid[0].From, "2026-06-01");
    ASSERT_EQ(paid[0].Lines.size(), 3u);
    EXPECT_EQ(paid[0].Lines[1].No, "PU-1");
    EXPECT_EQ(paid[0].Lines[1].Due, "2026-06-20");
    EXPECT_EQ(paid[0].Lines[2].No, "PU-R1");
    EXPECT_EQ(paid[0].Lines[2].Type, "Receipt");
    EXPECT_TRUE(paid[0].BalanceDue.isZero());
    // The credit note takes off in the credit column and from the bucket of its age.
    const std::vector<TPrintedSection> credit = ReadStatement(out.filePath("credit note"));
    const auto cn = std::find_if(credit[0].Lines.begin(), credit[0].Lines.end(), [](const TPrintedLine& l) { return l.No == "CN-1"; });
    ASSERT_NE(cn, credit[0].Lines.end());
    EXPECT_EQ(cn->Type, "Credit Note");
    EXPECT_EQ(cn->Credit, Money::fromRaw(455000));
    EXPECT_TRUE(cn->Charge.isZero());

    // The ageing report counts the same customer's open amounts into the same buckets (its
    // first holds the statement's first two).
    TRptParams rp;
    rp.Kind = TRptKind::Aging;
    rp.Type = ReadDocTypes(t.db()).front();
    rp.By = 1;
    rp.Today = AsOf;
    const TRptResult report = RunReport(t.db(), rp);
    const QString name = t.scalar("SELECT NAME FROM AR_ACCT WHERE ID=?", {ages}).toString();
    const std::vector<TPrintedSection> aged = ReadStatement(out.filePath("several ages"));
    bool found = false;
    for (size_t i = 0; i < report.Lines.size() && !found; ++i) {
        if (report.Lines[i].Kind != TRptLine::GroupHeader || report.Lines[i].Cells[0] != name) continue;
        size_t f = i;
        while (report.Lines[f].Kind != TRptLine::GroupFooter) ++f;
        const QStringList& sums = report.Lines[f].Cells;
        EXPECT_EQ(M(sums[7]), aged[0].Buckets[0] + aged[0].Buckets[1]);
        EXPECT_EQ(M(sums[8]), aged[0].Buckets[2]);
        EXPECT_EQ(M(sums[9]), aged[0].Buckets[3]);
        EXPECT_EQ(M(sums[10]), aged[0].Buckets[4]);
        found = true;
    }
    EXPECT_TRUE(found) << name.toStdString();
}

// A customer invoiced in two currencies gets a page sequence per currency, its own currency
// first, each with its own balance and buckets and nothing converted. A back-dated statement
// leaves out what came later: the receipt after its date does not count, so the invoice it
// paid is still open then.
TEST_F(Statement, EachCurrencyApartAndOnlyWhatCameByTheDate) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS, ZIPCODE, SYS_CURRENCY_ID) VALUES "
           "(801, 205, 'TWO', 'Two Currencies GmbH', 'Hafenstrasse 1', '20457', 1)");
    auto invoice = [&](int id, const char* no, const char* date, int currency, const char* total) {
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, AMTTOTAL, AMTPAID, TERM) VALUES (%1, 220, '%2', DATE '%3', 1, 801, %4, 1.5, %5, 0, 'Net 30')")
                   .arg(id).arg(QLatin1String(no), QLatin1String(date)).arg(currency).arg(QLatin1String(total)));
    };
    invoice(811, "E-1", "2026-02-01", 1, "1000.00");
    invoice(812, "E-2", "2026-06-20", 1, "250.25");
    invoice(813, "U-1", "2026-05-15", 0, "300.00");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, TRANDATE, SYS_CURRENCY_ID, XRATE, TRANAMT) VALUES "
           "(821, 'R-E', 1, 801, DATE '2026-06-25', 1, 1.5, 400)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (821, 1, 811, 'part', 400)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, TRANDATE, SYS_CURRENCY_ID, XRATE, TRANAMT) VALUES "
           "(822, 'R-U', 1, 801, DATE '2026-07-05', 0, 1, 300)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (822, 1, 813, 'all', 300)");

    const std::vector<TPrintedSection> s = ReadStatement(print(801, "two.pdf"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Currency, "Euro");
    EXPECT_EQ(s[1].Currency, "US Dollar");
    // Euro: from the oldest open invoice, 1,000.00 - 400.00 + 250.25.
    EXPECT_EQ(s[0].From, "2026-02-01");
    ASSERT_EQ(s[0].Lines.size(), 4u);
    EXPECT_EQ(s[0].Lines[1].No, "E-1");
    EXPECT_EQ(s[0].Lines[1].Due, "2026-03-03");
    EXPECT_EQ(s[0].Lines[2].No, "E-2");
    EXPECT_EQ(s[0].Lines[3].No, "R-E");
    EXPECT_EQ(s[0].Lines[3].Credit, Money::fromInt(400));
    EXPECT_EQ(s[0].BalanceDue, Money::parse("850.25"));
    const std::vector<Money> euro = {Money(), Money::parse("250.25").value(), Money(), Money(), Money::fromInt(600),
                                     Money::parse("850.25").value()};
    EXPECT_EQ(s[0].Buckets, euro);
    // Dollars: the receipt of 5 July is after the statement, so U-1 is open, 46 days old.
    EXPECT_EQ(s[1].From, "2026-02-01");
    ASSERT_EQ(s[1].Lines.size(), 2u);
    EXPECT_EQ(s[1].Lines[1].No, "U-1");
    EXPECT_EQ(s[1].BalanceDue, Money::fromInt(300));
    const std::vector<Money> dollars = {Money(), Money(), Money::fromInt(300), Money(), Money(), Money::fromInt(300)};
    EXPECT_EQ(s[1].Buckets, dollars);
    const QString text = Text(out.filePath("two.pdf"));
    EXPECT_EQ(text.count("Two Currencies GmbH"), 2);
    EXPECT_FALSE(text.contains("R-U"));

    // On 10 July the dollar receipt has come: nothing open in dollars, the period still the euro's.
    const std::vector<TPrintedSection> later = ReadStatement(print(801, "later.pdf", QDate(2026, 7, 10)));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_TRUE(later[1].BalanceDue.isZero());
    EXPECT_EQ(later[1].Lines.back().No, "R-U");
    EXPECT_TRUE(later[1].Buckets[5].isZero());
}

// A statement longer than a page goes on with its header on every page and its totals once.
TEST_F(Statement, LongStatementsRunOverPages) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (701, 205, 'MANY', 'Many Invoices', 0)");
    for (int i = 0; i < 70; ++i)
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, AMTTOTAL, AMTPAID) VALUES (%1, 220, 'M-%1', ?, 1, 701, 0, 1, 10.01, 0)")
                   .arg(7000 + i),
               {AsOf.addDays(-i)});
    const QString pdf = print(701, "many.pdf");
    EXPECT_EQ(Pages(pdf), 3);  // 71 lines at 30 a page
    for (int page = 1; page <= 3; ++page) {
        const QString text = Text(pdf, page);
        EXPECT_TRUE(text.contains("Many Invoices")) << page;
        EXPECT_EQ(text.contains("Balance Due"), page == 3) << page;
    }
    const std::vector<TPrintedSection> s = ReadStatement(pdf);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].Lines.size(), 71u);
    const Money step = *Money::parse("10.01");
    for (size_t i = 1; i < s[0].Lines.size(); ++i) EXPECT_EQ(s[0].Lines[i].Balance, s[0].Lines[i - 1].Balance + step) << i;
    EXPECT_EQ(s[0].BalanceDue, Money::parse("700.70"));
}

// An unknown customer or a book without a statement template: the reason, no file.
TEST_F(Statement, RefusalsWriteNothing) {
    const QString pdf = out.filePath("none.pdf");
    QString error;
    EXPECT_EQ(StatementToPdf(*t.dm, 424242, AsOf, pdf, &error), 0);
    EXPECT_EQ(error, "Cannot find customer ID: 424242");
    EXPECT_FALSE(QFile::exists(pdf));
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (601, 205, 'X', 'X')");
    t.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID IN (SELECT ID FROM SO_DOTEMPLATE WHERE DOCTYPE=10)");
    t.exec("DELETE FROM SO_DOTEMPLATE WHERE DOCTYPE=10");
    EXPECT_EQ(StatementToPdf(*t.dm, 601, AsOf, pdf, &error), 0);
    EXPECT_EQ(error, "There is no statement template");
    EXPECT_FALSE(QFile::exists(pdf));
}

// invoice-cli print --statement: by code or ID, the page count; an unknown customer is exit 1
// with its name, bad or misplaced options exit 2, and no file is written for either.
TEST_F(Statement, HeadlessProgram) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (501, 205, 'NW', 'Northwind Traders', 0)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, XRATE, "
           "AMTTOTAL, AMTPAID) VALUES (5001, 220, 'NW-1', DATE '2026-06-01', 1, 501, 0, 1, 99.5, 0)");
    const QString dir = t.folder.path();
    t.dm.reset();
    const QString pdf = out.filePath("cli.pdf");
    for (const char* who : {"NW", "501"}) {
        QFile::remove(pdf);
        const CliRun r = RunInvoiceCli({"print", "--statement", who, "--date", "2026-06-30", "--pdf", pdf, "--dir", dir});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), "1");
        const std::vector<TPrintedSection> s = ReadStatement(pdf);
        ASSERT_EQ(s.size(), 1u) << who;
        EXPECT_EQ(s[0].BalanceDue, Money::parse("99.50"));
        EXPECT_EQ(s[0].Buckets[1], Money::parse("99.50"));  // 29 days old
    }
    const QString bad = out.filePath("bad.pdf");
    const struct {
        QStringList args;
        int code;
        const char* says;
    } refusals[] = {
        {{"--statement", "NOPE", "--pdf", bad}, 1, "No such customer: NOPE"},
        {{"--statement", "424242", "--pdf", bad}, 1, "No such customer: 424242"},
        {{"--statement", "NW", "--date", "30.06.2026", "--pdf", bad}, 2, "Invalid date: 30.06.2026"},
        {{"--statement", "NW", "--from", "2026-07-01", "--date", "2026-06-30", "--pdf", bad}, 2, "cannot start after"},
        {{"--invoice", "5001", "--date", "2026-06-30", "--pdf", bad}, 2, "--date and --from go with --statement"},
        {{"--statement", "NW", "--invoice", "5001", "--pdf", bad}, 2, "print needs"},
        {{"--statement", "--pdf", bad}, 2, "option --statement needs a value"},
        {{"--statement", "NW", "--template", "1", "--pdf", bad}, 1, "does not print statements"},
    };
    for (const auto& c : refusals) {
        const CliRun r = RunInvoiceCli(QStringList{"print"} << c.args << "--dir" << dir);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(bad));
    }
}
