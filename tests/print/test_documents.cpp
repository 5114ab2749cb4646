// The shipped invoice and receipt layouts read back from their PDFs: the printed amounts add up
// to the printed total for every demo invoice and receipt and for a table of invoices of every kind; what an
// invoice must name (seller and customer VAT ids, registration, bank account, terms, due date,
// each tax's rate and base); captions on the page only where their values are; long texts kept
// inside their boxes, no text over another, no line into the footer.
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uPage.h"
#include "sales/uArTranCalc.h"
#include "sales/uLibRounding.h"
#include "templates/uDoPrint.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace pdf_read;

// An amount as printed ("1,234.50", "-12.00") in cents.
qint64 Cents(QString s) {
    s.remove(QLatin1Char(','));
    const bool minus = s.startsWith(QLatin1Char('-'));
    if (minus) s.remove(0, 1);
    const QStringList parts = s.split(QLatin1Char('.'));
    const qint64 c = parts.value(0).toLongLong() * 100 + parts.value(1).leftJustified(2, QLatin1Char('0')).left(2).toLongLong();
    return minus ? -c : c;
}

// The totals block of a document's last page: each row's caption and its amount (the last
// number of the row), from "Subtotal" to "Total".
struct TTotals {
    QString No;
    std::vector<std::pair<QString, qint64>> Rows;
    qint64 Sum() const {
        qint64 s = 0;
        for (const auto& r : Rows)
            if (r.first != QLatin1String("Total")) s += r.second;
        return s;
    }
    qint64 Total() const {
        for (const auto& r : Rows)
            if (r.first == QLatin1String("Total")) return r.second;
        return -1;
    }
    bool Has(const char* caption) const {
        return std::any_of(Rows.begin(), Rows.end(), [&](const auto& r) { return r.first == QLatin1String(caption); });
    }
};

std::optional<TTotals> TotalsOf(const QString& pageText) {
    static const QRegularExpression row(QStringLiteral("\\b(Subtotal|Charges|Deduction|Tax|Total)\\b.*?(-?[\\d,]+\\.\\d\\d)\\s*$"));
    static const QRegularExpression no(QStringLiteral("Invoice No\\.\\s+(\\S+)"));
    TTotals t;
    t.No = no.match(pageText).captured(1);
    bool in = false;
    static const QRegularExpression caption(QStringLiteral("\\b(Subtotal|Charges|Deduction|Tax|Total)\\b"));
    for (const QString& line : pageText.split(QLatin1Char('\n'))) {
        // The caption nearest the amount is the row's (remarks may share the line on its left).
        const qsizetype at = line.lastIndexOf(caption);
        if (at < 0) continue;
        const QRegularExpressionMatch m = row.match(line, at);
        if (!m.hasMatch()) continue;
        if (m.captured(1) == QLatin1String("Subtotal")) in = true;
        if (!in) continue;
        t.Rows.emplace_back(m.captured(1), Cents(m.captured(2)));
        if (m.captured(1) == QLatin1String("Total")) return t;
    }
    return std::nullopt;
}

// A receipt's page: each line's paid amount (the last number of a numbered line that names an
// invoice, its date and total) and the receipt's total.
std::optional<TTotals> ReceiptTotalsOf(const QString& pageText) {
    static const QRegularExpression line(
        QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+\\d{4}-\\d\\d-\\d\\d\\s+-?[\\d,]+\\.\\d\\d\\s+(-?[\\d,]+\\.\\d\\d)\\s*$"));
    static const QRegularExpression total(QStringLiteral("\\bTotal\\s+(-?[\\d,]+\\.\\d\\d)\\s*$"));
    static const QRegularExpression no(QStringLiteral("Receipt No\\.\\s+(\\S+)"));
    TTotals t;
    t.No = no.match(pageText).captured(1);
    for (const QString& text : pageText.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = line.match(text); m.hasMatch()) {
            t.Rows.emplace_back(QStringLiteral("Line ") + m.captured(1), Cents(m.captured(2)));
        } else if (const QRegularExpressionMatch m = total.match(text); m.hasMatch()) {
            t.Rows.emplace_back(QStringLiteral("Total"), Cents(m.captured(1)));
            return t;
        }
    }
    return std::nullopt;
}

// Every word of a PDF with its box (points), page by page.
struct TWord {
    int Page;
    QRectF Box;
    QString Text;
};
std::vector<TWord> Words(const QString& pdf) {
    const QString html = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<TWord> out;
    int page = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        out.push_back({page, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                       m.captured(5)});
    }
    return out;
}
// Words of one page that overlap another's, beyond a sliver of the fonts' own spacing.
QStringList Overlapping(const std::vector<TWord>& words) {
    QStringList out;
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            if (words[i].Page != words[j].Page) continue;
            const QRectF both = words[i].Box.intersected(words[j].Box);
            if (both.width() > 1.0 && both.height() > 2.0)
                out << QStringLiteral("p%1: '%2' over '%3'").arg(words[i].Page).arg(words[i].Text, words[j].Text);
        }
    return out;
}

constexpr double FooterTopPt = (1123 - 230) * 72.0 / 96.0;  // the invoice template's footer band

class Documents : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QTemporaryDir out;
    void SetUp() override { InstallFontSubstitutes(); }
    QString file(const QString& name) const { return out.filePath(name); }
};
}  // namespace

// Every invoice and every receipt of one demo-data run: the printed amounts add up to the
// printed total, which is the stored one to the cent.
TEST_F(Documents, EveryDemoDocumentAddsUpOnPaper) {
    t.exec("UPDATE SYS SET MULTITAX=1 WHERE ID=1");  // second taxes among the demo invoices
    const QString dir = t.folder.path();
    t.dm.reset();
    const CliRun r = RunInvoiceCli({"demo-data", "--customers", "60", "--products", "40", "--invoices", "1200", "--lines",
                                    "4", "--receipts", "400", "--dir", dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    t.reconnect();
    int withAdd = 0, withDeduct = 0, withTax1 = 0;
    QSqlQuery kinds = ExecSql(t.db(), "SELECT AMTADD1, AMTDEDUCT1, AMTTAX1 FROM AR_TRAN");
    while (kinds.next()) {
        withAdd += kinds.value(0).toDouble() != 0;
        withDeduct += kinds.value(1).toDouble() != 0;
        withTax1 += kinds.value(2).toDouble() != 0;
    }
    ASSERT_GT(withAdd, 0);
    ASSERT_GT(withDeduct, 0);
    ASSERT_GT(withTax1, 0);
    ASSERT_GT(t.count("SELECT COUNT(*) FROM CB_TRAN c WHERE (SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=c.ID) > 1"), 0);

    struct Kind {
        const char* Name;
        qint64 Template;
        const char* Documents;  // ID, number, stored total
        std::optional<TTotals> (*Read)(const QString&);
        int Count;
    };
    const Kind documents[] = {
        {"invoices", 1, "SELECT ID, INVOICENO, AMTTOTAL FROM AR_TRAN ORDER BY ID", TotalsOf, 1200},
        {"receipts", 2, "SELECT ID, TRANNO, TRANAMT FROM CB_TRAN ORDER BY ID", ReceiptTotalsOf, 400},
    };
    for (const Kind& k : documents) {
        SCOPED_TRACE(k.Name);
        QStringList ids;
        QHash<QString, qint64> stored;  // number -> total in cents
        QSqlQuery q = ExecSql(t.db(), k.Documents);
        while (q.next()) {
            ids << q.value(0).toString();
            stored.insert(q.value(1).toString(), Cents(FormatValue(QStringLiteral("0.00"), q.value(2))));
        }
        ASSERT_EQ(ids.size(), k.Count);

        const QString pdf = file(QStringLiteral("%1.pdf").arg(QLatin1String(k.Name)));
        TemplateToPdf(*t.dm, k.Template, ids.join(','), pdf);
        int checked = 0;
        QStringList wrong;
        for (const QString& page : Text(pdf).split(QLatin1Char('\f'))) {
            const std::optional<TTotals> totals = k.Read(page);
            if (!totals) continue;
            ++checked;
            if (totals->Sum() != totals->Total() || stored.value(totals->No, -1) != totals->Total())
                wrong << QStringLiteral("%1: rows add up to %2, total %3, stored %4")
                             .arg(totals->No).arg(totals->Sum()).arg(totals->Total()).arg(stored.value(totals->No));
        }
        EXPECT_EQ(checked, k.Count);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong:\n" << wrong.mid(0, 10).join('\n').toStdString();
    }
}

namespace {
struct TLine {
    double Qty, Price, Disct;
    int Taxable = 1;
};
struct TInvoiceCase {
    const char* Name;
    std::vector<TLine> Lines;
    double Add = 0, Deduct = 0, Rate = 7, Rate1 = 0;
    int Inclusive = 0;
    QStringList Rows;       // the captions of the totals block, in order
    QStringList Printed;    // texts on the last page
    QStringList NotPrinted{};
    int Pages = 1;
    QString CustomerName = QStringLiteral("Northwind Traders");
    QString Ref = QStringLiteral("PO-77");
};
}  // namespace

TEST_F(Documents, InvoicesOfEveryKindAddUpAndSayWhatTheLawAsks) {
    t.exec("UPDATE SO_DOTEMPLATESETUP SET NAME='Acme Supplies GmbH', VATID='DE123456789', REGNO='HRB 12345 Berlin', "
           "IBAN='DE02120300000000202051', BIC='BYLADEM1001', EMAIL='billing@acme.example', URL='https://acme.example' "
           "WHERE ID=0");
    const QString longName = QStringLiteral("The Very Long Customer Name Trading and Import Company of the Northern Harbour District Limited");
    const QString longRef = QStringLiteral("REF-2026-0001-LONG-CUSTOMER-ORDER-REFERENCE-TEXT");
    std::vector<TLine> many;
    for (int i = 0; i < 45; ++i) many.push_back({1, 2.5, 0});
    const std::vector<TInvoiceCase> cases = {
        {"plain", {{2, 50, 0}, {1, 19.99, 0}}, 0, 0, 7, 0, 0, {"Subtotal", "Tax", "Total"},
         {"7%", "on 119.99", "8.40", "128.39"}, {"Charges", "Deduction"}},
        {"add", {{2, 50, 0}}, 15, 0, 7, 0, 0, {"Subtotal", "Charges", "Tax", "Total"}, {"15.00", "on 115.00", "8.05", "123.05"}},
        {"deduct", {{2, 50, 0}}, 0, 7.5, 7, 0, 0, {"Subtotal", "Deduction", "Tax", "Total"}, {"-7.50", "on 92.50", "6.48", "98.98"}},
        {"add, deduct and a line without tax", {{2, 50, 0}, {1, 30, 0, 0}}, 10, 4, 10, 0, 0,
         {"Subtotal", "Charges", "Deduction", "Tax", "Total"}, {"on 106.00", "10.60", "146.60"}},
        {"two taxes", {{3, 10, 10}, {2, 5.55, 0, 0}}, 5, 2, 7, 5, 0, {"Subtotal", "Charges", "Deduction", "Tax", "Tax", "Total"},
         {"7%", "5%", "on 30.00", "2.10", "1.50", "44.70"}},
        {"tax inclusive", {{3, 10, 10}, {2, 5.55, 0, 0}}, 5, 2, 7, 0, 1, {"Subtotal", "Charges", "Deduction", "Tax", "Total"},
         {"on 28.04", "1.96", "41.10"}},
        {"discount", {{25, 8.40, 10}}, 0, 0, 0, 0, 0, {"Subtotal", "Total"}, {"10%", "189.00"}},
        {"45 lines", many, 0, 0, 7, 0, 0, {"Subtotal", "Tax", "Total"}, {"112.50", "7.88", "120.38"}, {}, 3},
        {"long names", {{1, 10, 0}}, 0, 0, 7, 0, 0, {"Subtotal", "Tax", "Total"}, {"\u2026"}, {}, 1, longName, longRef},
    };
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS, VATID) VALUES "
           "(601, 205, 'NW', 'Northwind Traders', '1 Harbour Way\nPort Town', 'FR12345678901')");
    int id = 700;
    for (const TInvoiceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++id;
        SetMultiTax(*t.dm, c.Rate1 != 0 ? 1 : 0);
        t.exec("UPDATE AR_ACCT SET NAME=? WHERE ID=601", {c.CustomerName});
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
               "XRATE, REF1, TERM, TAXRATE, TAXRATE1, TAXINCLUSIVE, AMTADD1, AMTDEDUCT1) VALUES "
               "(?, 220, ?, DATE '2026-12-20', 1, 601, 1, 1, ?, 'Net 30', ?, ?, ?, ?, ?)",
               {id, QStringLiteral("INV-%1").arg(id), c.Ref, c.Rate, c.Rate1, c.Inclusive, c.Add, c.Deduct});
        int line = 0;
        for (const TLine& l : c.Lines)
            t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, TAXABLE, QTY, PRICE, DISCTRATE, AMOUNT) VALUES "
                   "(?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, ++line, QStringLiteral("Article %1").arg(line), l.Taxable, l.Qty, l.Price, l.Disct,
                    ApplyDiscountPercent(l.Disct, Money::fromDouble(l.Qty * l.Price)).toDouble()});
        UpdateArTran(*t.dm, id);

        const QString pdf = file(QStringLiteral("inv%1.pdf").arg(id));
        ASSERT_EQ(TemplateToPdf(*t.dm, 1, QString::number(id), pdf), c.Pages);
        const QString last = Text(pdf, c.Pages);
        const std::optional<TTotals> totals = TotalsOf(last);
        ASSERT_TRUE(totals) << last.toStdString();
        QStringList rows;
        for (const auto& r : totals->Rows) rows << r.first;
        EXPECT_EQ(rows, c.Rows) << last.toStdString();
        EXPECT_EQ(totals->Sum(), totals->Total()) << last.toStdString();
        EXPECT_EQ(totals->Total(), Cents(FormatValue("0.00", t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {id}))));
        for (const QString& s : c.Printed) EXPECT_TRUE(last.contains(s)) << s.toStdString() << "\n" << last.toStdString();
        for (const QString& s : c.NotPrinted) EXPECT_FALSE(last.contains(s)) << s.toStdString();

        // What every invoice names: the seller's ids and bank account, the customer's VAT id,
        // the terms and the due date.
        for (const char* s : {"DE123456789", "HRB 12345 Berlin", "DE02120300000000202051", "BYLADEM1001",
                              "billing@acme.example", "https://acme.example", "FR12345678901", "Net 30", "2027-01-19"})
            EXPECT_TRUE(last.contains(QLatin1String(s))) << s;

        // No text over another; on the pages before the last nothing in the footer band, and
        // the column headings on every page.
        const std::vector<TWord> words = Words(pdf);
        EXPECT_EQ(Overlapping(words), QStringList());
        for (int page = 1; page <= c.Pages; ++page) {
            const QString text = Text(pdf, page);
            EXPECT_TRUE(text.contains("Unit Price") && text.contains("Amount")) << page;
            if (page == c.Pages) continue;
            EXPECT_FALSE(text.contains("Subtotal") || text.contains("Total")) << page;
            for (const TWord& w : words)
                if (w.Page == page) {
                    EXPECT_LT(w.Box.bottom(), FooterTopPt) << w.Text.toStdString();
                }
        }
        if (c.CustomerName == longName) {
            EXPECT_FALSE(last.contains(longName));
            EXPECT_FALSE(last.contains(longRef));
        }
    }
}

// A line taller than the whole detail area is cut at its end: it never reaches the footer.
TEST_F(Documents, ALineTallerThanTheDetailAreaStopsAboveTheFooter) {
    t.exec("UPDATE SO_DOTEMPLATEFIELD SET FONTSIZE=24 WHERE SO_DOTEMPLATE_ID=1 AND TITLE='Description'");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (601, 205, 'NW', 'Northwind Traders')");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
           "XRATE, TAXRATE) VALUES (801, 220, 'INV-801', DATE '2026-12-20', 1, 601, 1, 1, 7)");
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, TAXABLE, QTY, PRICE, DISCTRATE, AMOUNT) VALUES "
           "(801, 1, ?, 1, 1, 10, 0, 10)", {QStringLiteral("endless words of a description ").repeated(16)});
    UpdateArTran(*t.dm, 801);
    const QString pdf = file("tall.pdf");
    ASSERT_EQ(TemplateToPdf(*t.dm, 1, "801", pdf), 1);
    const std::vector<TWord> words = Words(pdf);
    EXPECT_EQ(Overlapping(words), QStringList());
    bool cut = false;
    for (const TWord& w : words) {
        if (w.Text.contains(QStringLiteral("\u2026"))) cut = true;
        if (w.Text == QLatin1String("endless") || w.Text == QLatin1String("description")) {
            EXPECT_LT(w.Box.bottom(), FooterTopPt);
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(Text(pdf).contains("10.70"));
    EXPECT_TRUE(Text(pdf).contains("2026-12-20")) << "without terms due on the invoice date";
    // A due date of the invoice's own wins over the terms.
    t.exec("UPDATE AR_TRAN SET TERM='Net 30', DUEDATE=DATE '2027-02-01' WHERE ID=801");
    ASSERT_EQ(TemplateToPdf(*t.dm, 1, "801", pdf), 1);
    EXPECT_TRUE(Text(pdf).contains("2027-02-01"));
}
