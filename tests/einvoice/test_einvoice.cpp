// Invoices as e-invoices: the CII XML and the hybrid PDF of a table of invoices and of a demo-data
// run pass the official EN 16931 rules, their amounts are the stored invoice's to the cent, and
// an invoice lacking data lists what to complete and writes nothing.
#include "tests/common/EInvoiceSupport.h"
#include "core/DbError.h"
#include "core/uDbPatch.h"
#include "sales/uArTranCalc.h"
#include "sales/uDemoData.h"
#include "sales/uEInvoice.h"
#include "sales/uEInvoiceImport.h"
#include "sales/uEInvoicePdf.h"
#include "templates/uDoPrint.h"
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Rounds to the cent by printing with two decimals and parsing that text again. Stored amounts
// carry more decimals than a document does, so both sides of a comparison must be brought to cents
// first.
Money CentsOf(const QVariant& v) { return *Money::parse(Money::fromVariant(v).toString(2)); }

// Returns standard output alone. A program that is missing or fails to start gives an empty string
// and no error, so callers must also look for text they know to be there.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// GoogleTest builds a new fixture for each test, so tests may spoil the seller, the tax rates or
// the currencies without harming the next one.
class EInvoice : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSeller(t);
        // IDs 10 to 12 lie above the rates 0 to 4 of a new book, which lets the demo-data test
        // remove them with ID>=10. All three charge nothing and differ in VAT category; AE and K
        // come with an exemption reason.
        t.exec("INSERT INTO SYS_TAX (ID,NAME,RATE,INCLUSIVE,VATCATEGORY,EXEMPTREASON) VALUES (10,'Zero rated',0,0,'Z',NULL)");
        t.exec("INSERT INTO SYS_TAX (ID,NAME,RATE,INCLUSIVE,VATCATEGORY,EXEMPTREASON) VALUES (11,'Reverse charge',0,0,'AE','Reverse charge')");
        t.exec("INSERT INTO SYS_TAX (ID,NAME,RATE,INCLUSIVE,VATCATEGORY,EXEMPTREASON) VALUES (12,'Intra-EU supply',0,0,'K','Intra-community supply')");
        SetMultiTax(*t.dm, 1);
        // This customer has both a VAT ID and a buyer reference, as XRechnung needs. The French
        // one has no reference but a VAT ID, which a reverse charge invoice requires of its buyer.
        home = AddCustomer(t, "Kunde Inland AG", "DE", "DE987654321", "04011000-12345-03");
        eu = AddCustomer(t, "Client Europe SARL", "FR", "FR12345678901");
    }
    TestDb t;
    // Row IDs exist only once SetUp has inserted the customers; until then both are 0.
    qint64 home = 0, eu = 0;
};

// The table of cases is built without a database, so the invoice's customer ID stays 0 in it. The
// test fills it in from euCustomer when it runs a case.
struct TCase {
    const char* name;
    TTestInvoice inv;
    bool euCustomer = false;
};

std::vector<TTestLine> ManyLines() {
    std::vector<TTestLine> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back({double(1 + i % 7), 0.333 + i * 0.0101, i % 9 == 0 ? 12.5 : 0, i % 10 == 3 ? 0 : 1,
                         QStringLiteral("P-%1").arg(i), QStringLiteral("Part %1").arg(i)});
    return lines;
}

const std::vector<TCase>& Cases() {
    // Built at the first call and shared afterwards. In a row the fifth value is the invoice type,
    // where 2 is a credit note, and the two numbers before the lines are an added and a deducted
    // amount. A line starts with quantity, price and discount percent; a 0 in fourth place makes
    // it untaxed.
    static const std::vector<TCase> cases = {
        {"one tax", {"E-1", 0, 3, 0, 1, 0, 0, 0, {{3, 10, 0}, {1, 99.99, 0}}}},
        {"two taxes", {"E-2", 0, 1, 2, 1, 0, 5, 2, {{3, 10, 10}, {2, 5.55, 0, 0}}}},
        {"inclusive prices", {"E-3", 0, 4, 0, 1, 0, 5, 2, {{3, 10, 10}, {2, 5.55, 0, 0}, {7, 3.33, 0}}}},
        {"foreign currency", {"E-4", 0, 3, 0, 1, 1, 0, 0, {{2, 1234.56, 0}}}},
        {"add and deduct amounts", {"E-5", 0, 3, 0, 1, 0, 12.3456, 2.5, {{1, 40, 0}, {4, 0.125, 0}}}},
        {"discounted line", {"E-6", 0, 3, 0, 1, 0, 0, 0, {{1, 19.99, 15}, {3, 0.333, 0}}}},
        {"credit note", {"E-7", 0, 3, 0, 2, 0, 0, 0, {{2, 45.5, 0}}}},
        {"zero-rated", {"E-8", 0, 10, 0, 1, 0, 3, 0, {{5, 2.2, 0}, {1, 7, 0, 0}}}},
        {"reverse charge", {"E-9", 0, 11, 0, 1, 1, 0, 0, {{10, 12.5, 0}}}, true},
        {"intra-EU supply", {"E-10", 0, 12, 0, 1, 1, 0, 0, {{4, 80, 5}}}, true},
        {"100 lines", {"E-11", 0, 3, 0, 1, 0, 0, 0, ManyLines()}},
        {"100 lines, inclusive", {"E-12", 0, 4, 0, 1, 0, 0.5, 0, ManyLines()}},
        {"a rebate line", {"E-13", 0, 3, 0, 1, 0, 0, 0, {{2, 50, 0}, {1, -5, 0, 1, "R", "Rebate"}}}},
    };
    return cases;
}

}  // namespace

TEST_F(EInvoice, ATableOfInvoicesPassesTheOfficialRulesAsXmlAndAsHybridPdfWithTheStoredAmounts) {
    QStringList files;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The table is const and shared, so the case's invoice is copied before the customer is
        // set.
        TTestInvoice inv = c.inv;
        inv.CustomerId = c.euCustomer ? eu : home;
        const qint64 id = AddInvoice(t, inv);
        const QString xml = t.folder.file(QStringLiteral("%1.xml").arg(inv.No));
        const QString pdf = t.folder.file(QStringLiteral("%1.pdf").arg(inv.No));
        // Writing throws when the invoice lacks data, so a case with an incomplete setup stops
        // here and not later with a missing file.
        ASSERT_NO_THROW(WriteEInvoiceXml(*t.dm, id, TEInvProfile::FacturX, xml));
        ASSERT_NO_THROW(WriteFacturXPdf(*t.dm, id, 0, pdf));
        // The files are collected and handed to the official validator in one call after the loop:
        // 13 cases with two files each make 26.
        files << xml << pdf;

        // The document, read back, carries the stored invoice's amounts to the cent.
        QFile f(xml);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList broken;
        const TEInvDoc doc = ReadCiiXml(f.readAll(), broken);
        EXPECT_TRUE(broken.isEmpty()) << broken.join('\n').toStdString();
        // The columns are the net amount after additions and deductions, both taxes together, the
        // total, and whether prices include tax.
        QSqlQuery h = ExecSql(t.db(), "SELECT AMTGOODS+AMTADD1-AMTDEDUCT1,AMTTAX+AMTTAX1,AMTTOTAL,TAXINCLUSIVE FROM AR_TRAN WHERE ID=?", {id});
        ASSERT_TRUE(h.next());
        EXPECT_EQ(doc.GrandTotal, CentsOf(h.value(2)));
        EXPECT_EQ(doc.DuePayable, CentsOf(h.value(2)));
        EXPECT_EQ(doc.TaxBasisTotal, CentsOf(h.value(0)));
        // Amounts rounded one by one need not add up: 8.335 net and 1.665 tax make 10.00, but
        // rounded half up they are 8.34 and 1.67. With inclusive prices the net and the total must
        // match, so the tax may give way. raw() counts ten-thousandths, which makes 100 one cent.
        if (h.value(3).toInt() == 1)
            EXPECT_LE(std::llabs((doc.TaxTotal - CentsOf(h.value(1))).raw()), 100);  // one cent at most
        else
            EXPECT_EQ(doc.TaxTotal, CentsOf(h.value(1)));
        // 380 is the code of a commercial invoice and 381 that of a credit note.
        EXPECT_EQ(doc.TypeCode, inv.Type == 2 ? "381" : "380");
        EXPECT_EQ(doc.Lines.size(), inv.Lines.size());
    }
    for (const auto& [file, v] : ValidateEInvoices(files)) {
        EXPECT_EQ(v.Code, 0) << file.toStdString() << "\n" << v.Output.toStdString();
        EXPECT_TRUE(v.Fatal().isEmpty()) << v.Fatal().toStdString();
    }
}

TEST_F(EInvoice, XRechnungNeedsTheBuyerReferenceAndPassesTheRulesWithIt) {
    const qint64 noRef = AddCustomer(t, "Ohne Referenz GmbH", "DE");
    // Tax 3 is an ordinary rate, so the buyer's missing VAT ID is no obstacle and the reference
    // remains the one gap.
    TTestInvoice inv{"X-1", noRef, 3, 0, 1, 0, 0, 0, {{1, 100, 0}}};
    const qint64 bad = AddInvoice(t, inv);
    const std::vector<TEInvMissing> missing = EInvoiceMissing(t.db(), bad, TEInvProfile::XRechnung, true);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].Text(), "Customers (Ohne Referenz GmbH): Buyer Reference (the Leitweg-ID of a public buyer)");
    // The same invoice is complete for Factur-X, so the buyer reference is a demand of the
    // XRechnung profile and not of e-invoices in general.
    EXPECT_TRUE(EInvoiceMissing(t.db(), bad, TEInvProfile::FacturX, true).empty());

    // Number and customer are all that change, so the buyer's data alone decides between refusal
    // and success.
    inv.No = "X-2";
    inv.CustomerId = home;
    const qint64 good = AddInvoice(t, inv);
    const QString xml = t.folder.file("x2.xml");
    t.dm.reset();  // the command opens the database itself
    const CliRun r = RunInvoiceCli({"einvoice", "--invoice", QString::number(good), "--xml", xml, "--dir", t.folder.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The command line named no profile: asking for --xml gives an XRechnung, recognised by this
    // identifier.
    EXPECT_TRUE(text.contains("urn:xeinkauf.de:kosit:xrechnung_3.0"));
    EXPECT_TRUE(text.contains("<ram:BuyerReference>04011000-12345-03</ram:BuyerReference>"));
    const auto v = ValidateEInvoices({xml});
    EXPECT_EQ(v.at(xml).Code, 0) << v.at(xml).Output.toStdString();
}

TEST_F(EInvoice, AnInvoiceLackingDataListsWindowAndFieldAndWritesNothing) {
    t.exec("UPDATE SO_DOTEMPLATESETUP SET VATID=NULL, COUNTRYCODE=NULL WHERE ID=0");
    t.exec("UPDATE SYS_TAX SET EXEMPTREASON=NULL WHERE ID=11");
    // The code is present and has three characters, but one is a digit, so the check has to look
    // at the form and not just at emptiness.
    t.exec("UPDATE SYS_CURRENCY SET ISOCODE='E1R' WHERE ID=1");
    const qint64 bare = AddCustomer(t, "Nowhere Ltd", "");
    // Type 3 is a quote, and tax 11 is the reverse charge rate whose category AE asks for a reason
    // and for the VAT IDs of both sides. One invoice thus meets all the gaps prepared above.
    const qint64 quote = AddInvoice(t, {"Q-1", bare, 11, 0, 3, 1, 0, 0, {{1, 10, 0}}});
    const std::vector<TEInvMissing> missing = EInvoiceMissing(t.db(), quote, TEInvProfile::FacturX, true);
    QStringList texts;
    for (const TEInvMissing& m : missing) texts << m.Text();
    // Comparing the whole list fixes the order and the number of entries. The check must gather
    // all seven gaps in one pass and not stop at the first.
    EXPECT_EQ(texts, QStringList({
        "Invoices (Q-1): Type (only invoices and credit notes are e-invoices)",
        "Options - Company: Country Code (two letters, ISO 3166)",
        "Customers (Nowhere Ltd): Country Code (two letters, ISO 3166)",
        "Options - Currencies (Euro): ISO Code (three letters, ISO 4217)",
        "Options - Tax Rates (Reverse charge): Exemption Reason (category AE must say why no VAT is charged)",
        "Customers (Nowhere Ltd): VAT ID (category AE needs the buyer's VAT ID)",
        "Options - Company: VAT ID (category AE needs the seller's VAT ID)",
    }));
    const QString pdf = t.folder.file("q1.pdf");
    t.dm.reset();  // the command opens the database itself
    const CliRun r = RunInvoiceCli({"einvoice", "--invoice", QString::number(quote), "--pdf", pdf, "--dir", t.folder.path()});
    // The calls below use t.dm again, which was released for the command.
    t.reconnect();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Invoice Q-1 cannot be sent as an e-invoice yet. Please complete:\n- Invoices (Q-1): Type")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // The function called directly refuses by throwing, where the command printed the list and
    // returned 1.
    EXPECT_THROW(WriteEInvoiceXml(*t.dm, quote, TEInvProfile::FacturX, t.folder.file("q1.xml")), DbError);
    EXPECT_FALSE(QFile::exists(t.folder.file("q1.xml")));

    // Stored totals that no longer match the lines are not sent either.
    const qint64 stale = AddInvoice(t, {"S-1", home, 3, 0, 1, 0, 0, 0, {{1, 10, 0}}});
    t.exec("UPDATE AR_TRAN SET AMTTOTAL=AMTTOTAL+1 WHERE ID=?", {stale});
    const std::vector<TEInvMissing> m2 = EInvoiceMissing(t.db(), stale, TEInvProfile::FacturX, true);
    // The seller's country code is still missing from the updates above, so other entries are
    // reported as well and the test searches for this one.
    EXPECT_TRUE(std::any_of(m2.begin(), m2.end(), [](const TEInvMissing& m) {
        return m.Text() == "Invoices (S-1): Total (the stored totals differ from the lines; save the invoice again)";
    }));
}

TEST_F(EInvoice, TheHybridPdfReadsLikeThePlainOneAndDeclaresPdfA3AndFacturX) {
    const qint64 id = AddInvoice(t, {"H-1", home, 3, 0, 1, 0, 0, 0, {{3, 10, 0}, {1, 99.99, 0}}});
    const QString plain = t.folder.file("plain.pdf"), hybrid = t.folder.file("hybrid.pdf");
    TemplateToPdf(*t.dm, DefaultInvoiceTemplate(*t.dm), QString::number(id), plain);
    WriteFacturXPdf(*t.dm, id, 0, hybrid);
    const QString text = Tool("pdftotext", {"-layout", hybrid, "-"});
    // With -layout the text keeps its place on the page, so moved text would show up as a
    // difference too.
    EXPECT_EQ(text, Tool("pdftotext", {"-layout", plain, "-"}));
    // Two empty outputs would also be equal; finding the invoice number shows that the tool really
    // read the page.
    EXPECT_TRUE(text.contains("H-1"));
    const QString meta = Tool("pdfinfo", {"-meta", hybrid});
    EXPECT_TRUE(meta.contains("<pdfaid:part>3</pdfaid:part>")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("<pdfaid:conformance>B</pdfaid:conformance>"));
    EXPECT_TRUE(meta.contains("<fx:DocumentType>INVOICE</fx:DocumentType>"));
    EXPECT_TRUE(meta.contains("<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"));
    // The name given in the metadata must be that of the attached file, which is looked up next.
    EXPECT_TRUE(meta.contains("<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"));
    const QString list = Tool("pdfdetach", {"-list", hybrid});
    EXPECT_TRUE(list.contains("factur-x.xml")) << list.toStdString();
    QFile f(hybrid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The next checks search the raw bytes, so they hold only while these dictionaries are written
    // outside compressed streams.
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("/AFRelationship /Alternative")) ;
    // In a PDF name #2f stands for a slash, so this is the type text/xml.
    EXPECT_TRUE(bytes.contains("/Subtype /text#2fxml"));
    EXPECT_TRUE(bytes.contains("/OutputIntents"));
    // The embedded XML is the invoice's own.
    QStringList broken;
    const TEInvDoc doc = ReadCiiXml(EmbeddedInvoiceXml(bytes), broken);
    EXPECT_TRUE(broken.isEmpty());
    EXPECT_EQ(doc.Number, "H-1");
    // 3 x 10 + 99.99 = 129.99; with 20 percent tax that is 155.988, rounded to 155.99.
    EXPECT_EQ(doc.GrandTotal.toString(2), "155.99");
}

TEST_F(EInvoice, EveryInvoiceOfADemoDataRunPassesTheOfficialRules) {
    // Demo customers have no VAT IDs: the categories that need one stay out of the draw.
    t.exec("DELETE FROM SYS_TAX WHERE ID>=10");
    TDemoDataOptions o;
    o.Customers = 8;
    o.Products = 20;
    o.Invoices = 16;
    o.Lines = 6;
    o.Receipts = 0;
    // A fixed end date keeps the generated invoices from depending on the day of the run.
    o.EndDate = QDate(2026, 11, 30);
    MakeDemoData(*t.dm, o);
    QSqlQuery q = ExecSql(t.db(), "SELECT ID,INVOICENO FROM AR_TRAN WHERE INVOICENO LIKE 'INV%' ORDER BY ID");
    QStringList files;
    int n = 0;
    while (q.next()) {
        const QString file = t.folder.file(q.value(1).toString() + ".xml");
        ASSERT_NO_THROW(WriteEInvoiceXml(*t.dm, q.value(0).toLongLong(), TEInvProfile::FacturX, file)) << q.value(1).toString().toStdString();
        files << file;
        // All invoices are checked as XML, and the first three also as PDF. The counter rises for
        // each invoice, with or without a PDF.
        if (n++ < 3) {
            const QString pdf = t.folder.file(q.value(1).toString() + ".pdf");
            ASSERT_NO_THROW(WriteFacturXPdf(*t.dm, q.value(0).toLongLong(), 0, pdf));
            files << pdf;
        }
    }
    // Without this count a query that finds no invoices would let the test pass with nothing
    // validated.
    ASSERT_EQ(n, 16);
    for (const auto& [file, v] : ValidateEInvoices(files)) EXPECT_EQ(v.Code, 0) << file.toStdString() << "\n" << v.Output.toStdString();
}

// Uses a plain TestDb and not the fixture, whose tax rates 10 to 12 would appear in the list
// compared near the end.
TEST(EInvoiceBook, AnOldBookGetsTheColumnsAndCodesFromTheUpgradeBatches) {
    TestDb t;
    // A book from before: none of the e-invoice columns, rows or index.
    t.exec("DROP INDEX UX_IC_BATCH_SUPPLIERINV");
    // The same list drives the removal and the check after the upgrade, so a further column needs
    // one entry here, and the number of steps expected below may change with it.
    const char* const columns[][2] = {
        {"SO_DOTEMPLATESETUP", "COUNTRYCODE"}, {"SO_DOTEMPLATESETUP", "CITY"}, {"AR_ACCT", "COUNTRYCODE"}, {"AR_ACCT", "CITY"},
        {"AR_ACCT", "BUYERREF"}, {"AR_ACCT", "EINVOICE"}, {"AP_ACCT", "VATID"}, {"AP_ACCT", "COUNTRYCODE"}, {"AP_ACCT", "CITY"},
        {"IC_ITEM", "UNITCODE"}, {"IC_BATCH", "SUPPLIERINVNO"}, {"IC_BATCH", "SYS_CURRENCY_ID"}, {"IC_BATCH", "AMTGOODS"},
        {"IC_BATCH", "AMTTAX"}, {"IC_BATCH", "AMTTOTAL"}, {"IC_BATCH", "EINVOICEFILE"}, {"IC_BATCHITEM", "ITEMDESC"},
        {"IC_BATCHITEM", "UNITCODE"}, {"IC_BATCHITEM", "PRICE"}, {"IC_BATCHITEM", "AMOUNT"}, {"IC_BATCHITEM", "VATCATEGORY"},
        {"IC_BATCHITEM", "TAXRATE"}, {"SYS_CURRENCY", "ISOCODE"}, {"SYS_TAX", "VATCATEGORY"}, {"SYS_TAX", "EXEMPTREASON"}};
    for (const auto& c : columns) {
        // Table and column names cannot be bound as parameters, so they go into the statement's
        // text; the DELETE below compares values and can bind them.
        t.exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(QLatin1String(c[0]), QLatin1String(c[1])));
        t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT=? AND FIELD=?", {QLatin1String(c[0]), QLatin1String(c[1])});
    }
    // The version is set back to a date before the upgrade, so the later check shows that the run
    // moved it forward.
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();

    // This book lacks only the e-invoice columns: the other areas' batches are not its business.
    QList<TPatchStep> steps;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID >= 3800 && s.BatchID <= 3899) steps << s;
    // The exact number is part of the check: a step added to batches 3800 to 3899 has to be
    // counted here as well.
    ASSERT_EQ(steps.size(), 55);
    const TPatchRunResult r = RunPatchSteps(*t.dm, steps, [](const QString&) {});
    EXPECT_EQ(r.Failed, 0);
    t.reconnect();
    EXPECT_GE(t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(), QDate(2026, 12, 8));
    // Firebird pads the names in its system tables with blanks, hence the TRIM.
    for (const auto& c : columns)
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=? AND TRIM(RDB$FIELD_NAME)=?",
                          {QLatin1String(c[0]), QLatin1String(c[1])}), 1) << c[0] << "." << c[1];
    // Each entry joins ID, category and reason, so "0EExempt from VAT" is rate 0, category E.
    // Joining with NULL gives NULL, which LIST leaves out, so without COALESCE the rates that have
    // no reason would vanish. The ordered inner query sets the order of the list.
    EXPECT_EQ(t.scalar("SELECT LIST(ID || VATCATEGORY || COALESCE(EXEMPTREASON,''), ';') FROM (SELECT * FROM SYS_TAX ORDER BY ID)").toString(),
              "0EExempt from VAT;1S;2S;3S;4S");
    EXPECT_EQ(t.scalar("SELECT LIST(TRIM(ISOCODE), ',') FROM (SELECT * FROM SYS_CURRENCY ORDER BY ID)").toString(), "USD,EUR,GBP,CNY");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE OBJECT='IC_BATCH' AND FIELD='SUPPLIERINVNO'"), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME='UX_IC_BATCH_SUPPLIERINV'"), 1);
}
