// Receiving e-invoices: a supplier's Factur-X PDF or CII XML becomes a purchase with the same
// lines and totals; invalid documents, unknown suppliers and second imports write nothing.
#include "tests/common/EInvoiceSupport.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "sales/uArTranCalc.h"
#include "sales/uEInvoice.h"
#include "sales/uEInvoiceImport.h"
#include "sales/uEInvoicePdf.h"
#include "mail/uMailMergeRun.h"
#include "templates/uDoPrint.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a test that
// depends on the content must check for that.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Must return void, because ASSERT_TRUE leaves the function with a plain return. The QFile's
// destructor flushes and closes the file.
void WriteAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Counts the originals kept by imports, which lets the tests show that a refused import leaves no
// copy behind.
int KeptFiles() { return int(QDir(GetEInvoicePath()).entryList(QDir::Files).size()); }

// The book plays both sides: it writes a sales invoice as a Factur-X PDF and then imports that
// file, so its own company turns up as the supplier.
class EInvoiceImport : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSeller(t);
        customer = AddCustomer(t, "Kunde Inland AG", "DE", "DE987654321");
        // The lines cover a 10 percent discount, an untaxed item and an amount that needs
        // rounding, 7 x 0.333 = 2.331. An addition of 5 and a deduction of 2 apply to the whole
        // invoice.
        invoice = AddInvoice(t, {"R-1", customer, 3, 0, 1, 1, 5, 2,
                                 {{3, 10, 10, 1, "A-1", "Gadget"}, {2, 5.55, 0, 0, "B-2", "Manual"}, {7, 0.333, 0, 1, "C-3", "Screw"}}});
        pdf = t.folder.file("R-1.pdf");
        WriteFacturXPdf(*t.dm, invoice, 0, pdf);
    }
    int Purchases() const { return t.rows("IC_BATCH"); }
    TestDb t;
    qint64 customer = 0, invoice = 0;
    QString pdf;
};

}  // namespace

TEST_F(EInvoiceImport, OurOwnFacturXComesBackAsAPurchaseWithTheSameLinesAndTotals) {
    TEInvImportOptions o;
    // The new book has no supplier with the seller's VAT ID, so without this option the import
    // would be refused.
    o.CreateSupplier = true;
    const TEInvImportResult r = ImportEInvoice(*t.dm, pdf, o);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString() << r.BrokenRules.join('\n').toStdString();
    EXPECT_TRUE(r.SupplierCreated);
    EXPECT_EQ(t.scalar("SELECT VATID FROM AP_ACCT WHERE ID=?", {r.SupplierId}).toString(), "DE123456789");
    EXPECT_EQ(t.scalar("SELECT NAME FROM AP_ACCT WHERE ID=?", {r.SupplierId}).toString(), "Muster Handel GmbH");

    // The purchase's totals are the invoice's stored ones, to the cent, and its lines add up to them.
    QSqlQuery inv = ExecSql(t.db(), "SELECT AMTGOODS+AMTADD1-AMTDEDUCT1,AMTTAX,AMTTOTAL FROM AR_TRAN WHERE ID=?", {invoice});
    ASSERT_TRUE(inv.next());
    QSqlQuery b = ExecSql(t.db(), "SELECT SUPPLIERINVNO,AMTGOODS,AMTTAX,AMTTOTAL,AP_ACCT_ID,BATCHDATE,IC_BATCHTYPE_ID,EINVOICEFILE,SYS_CURRENCY_ID "
                                  "FROM IC_BATCH WHERE ID=?", {r.BatchId});
    ASSERT_TRUE(b.next());
    EXPECT_EQ(b.value(0).toString(), "R-1");
    EXPECT_EQ(Money::fromVariant(b.value(1)).toString(2), Money::fromVariant(inv.value(0)).toString(2));
    EXPECT_EQ(Money::fromVariant(b.value(2)).toString(2), Money::fromVariant(inv.value(1)).toString(2));
    EXPECT_EQ(Money::fromVariant(b.value(3)).toString(2), Money::fromVariant(inv.value(2)).toString(2));
    EXPECT_EQ(b.value(4).toLongLong(), r.SupplierId);
    // The purchase carries the date of the supplier's document, not the day of the import.
    EXPECT_EQ(b.value(5).toDate(), QDate(2026, 11, 20));
    EXPECT_EQ(b.value(6).toInt(), 1);
    EXPECT_EQ(b.value(8).toInt(), 1);  // the euro, by its ISO code
    // The totals computed for the purchase must agree with those the document states, so neither
    // can be wrong unnoticed.
    EXPECT_EQ(r.ComputedGoods, r.Doc.TaxBasisTotal);
    EXPECT_EQ(r.ComputedTotal, r.Doc.GrandTotal);

    QStringList lines;
    QSqlQuery l = ExecSql(t.db(), "SELECT ITEMDESC,QTY,PRICE,AMOUNT,VATCATEGORY,TAXRATE,UNITCODE FROM IC_BATCHITEM WHERE IC_BATCH_ID=? ORDER BY LINE", {r.BatchId});
    Money sum;
    while (l.next()) {
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(l.value(0).toString()).arg(l.value(1).toDouble()).arg(l.value(2).toDouble())
                     .arg(Money::fromVariant(l.value(3)).toString(2), l.value(4).toString()).arg(l.value(5).toDouble()).arg(l.value(6).toString());
        sum += Money::fromVariant(l.value(3));
    }
    // The discount is worked into the price, 10 less 10 percent being 9. The addition and the
    // deduction become lines with quantity 1, the deduction with a negative price.
    EXPECT_EQ(lines, QStringList({"A-1 Gadget|3|9|27.00|S|20|C62", "B-2 Manual|2|5.55|11.10|E|0|C62",
                                  "C-3 Screw|7|0.333|2.33|S|20|C62", "Additional charge|1|5|5.00|S|20|C62",
                                  "Deduction|1|-2|-2.00|S|20|C62"}));
    // 27.00 + 11.10 + 2.33 + 5.00 - 2.00 = 43.43, the same as the invoice's 43.431 rounded to the
    // cent.
    EXPECT_EQ(sum.toString(2), Money::fromVariant(inv.value(0)).toString(2));

    // The original is kept, unchanged, and named by the purchase.
    const QString kept = QDir(GetExePath()).filePath(b.value(7).toString());
    EXPECT_TRUE(kept.startsWith(GetEInvoicePath())) << kept.toStdString();
    EXPECT_EQ(ReadAll(kept), ReadAll(pdf));

    // The same document again: refused, nothing more written.
    const TEInvImportResult again = ImportEInvoice(*t.dm, pdf, o);
    EXPECT_FALSE(again.Ok);
    EXPECT_EQ(again.Error, QStringLiteral("E-invoice R-1 of Muster Handel GmbH was imported before, as purchase %1: nothing was imported").arg(r.BatchNo));
    EXPECT_EQ(Purchases(), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AP_ACCT WHERE VATID='DE123456789'"), 1);
    EXPECT_EQ(KeptFiles(), 1);
}

TEST_F(EInvoiceImport, TheSupplierIsFoundByVatIdAndAnUnknownOneOnlyMadeWhenAsked) {
    // Counted first, because a new book may already contain suppliers.
    const int suppliers = t.rows("AP_ACCT");
    // Default options neither create a supplier nor ask, so an unknown VAT ID ends the import.
    const TEInvImportResult refused = ImportEInvoice(*t.dm, pdf);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Error, "No supplier has the VAT ID DE123456789 (Muster Handel GmbH): nothing was imported");
    EXPECT_EQ(t.rows("AP_ACCT"), suppliers);
    EXPECT_EQ(Purchases(), 0);
    EXPECT_EQ(KeptFiles(), 0);

    const qint64 known = t.dm->GetTableNextKey("AP_ACCT");
    // The stored ID has small letters and blanks while the document says DE123456789; the search
    // must treat the two as equal.
    t.exec("INSERT INTO AP_ACCT (ID,SYS_TREEVIEW_ID,NICKNAME,NAME,VATID) VALUES (?,310,'MH','Muster Handel','de 123 456 789')", {known});
    TEInvImportOptions o;
    bool asked = false;
    // The callback notes that it was called and would agree to a new supplier. asked staying false
    // shows that the known one was found first.
    o.ConfirmCreateSupplier = [&](const TEInvParty&) { return asked = true; };
    const TEInvImportResult r = ImportEInvoice(*t.dm, pdf, o);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(asked);
    EXPECT_EQ(r.SupplierId, known);
    // The one extra row is the supplier inserted by this test, not one made by the import.
    EXPECT_EQ(t.rows("AP_ACCT"), suppliers + 1);
}

TEST_F(EInvoiceImport, InvalidDocumentsAreRefusedWithTheirRuleIdsAndNothingWritten) {
    const QString plain = t.folder.file("plain.pdf");
    TemplateToPdf(*t.dm, DefaultInvoiceTemplate(*t.dm), QString::number(invoice), plain);
    const QByteArray xml = EmbeddedInvoiceXml(ReadAll(pdf));
    ASSERT_FALSE(xml.isEmpty());
    const QString broken = t.folder.file("broken.xml"), wrong = t.folder.file("wrong-total.xml");
    // Half of the XML ends with elements still open, so parsing it must fail.
    WriteAll(broken, xml.left(xml.size() / 2));
    QByteArray w = xml;
    const qsizetype at = w.indexOf("<ram:GrandTotalAmount>");
    ASSERT_GT(at, 0);
    // Replaces the opening tag and its amount up to the closing tag, which stays in place. The XML
    // remains well formed and just its total is wrong. The assertion before it rules out -1, which
    // is no position to replace at.
    w.replace(at, w.indexOf("</ram:GrandTotalAmount>") - at, "<ram:GrandTotalAmount>999.99");
    WriteAll(wrong, w);

    struct Case { QString file; QString rule; };
    // The cases fail at three successive stages: a PDF without embedded XML, XML that cannot be
    // parsed, and a readable invoice whose total is not net plus VAT.
    const Case cases[] = {{plain, "PDF:"}, {broken, "XML:"}, {wrong, "BR-CO-15:"}};
    TEInvImportOptions o;
    // Creating suppliers is allowed on purpose: if one were made before the document is checked,
    // the count after the loop would show it.
    o.CreateSupplier = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const TEInvImportResult r = ImportEInvoice(*t.dm, c.file, o);
        EXPECT_FALSE(r.Ok);
        ASSERT_FALSE(r.BrokenRules.isEmpty());
        EXPECT_TRUE(r.BrokenRules.join('\n').contains(c.rule)) << r.BrokenRules.join('\n').toStdString();
        EXPECT_TRUE(r.Error.endsWith("nothing was imported")) << r.Error.toStdString();
    }
    EXPECT_EQ(Purchases(), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AP_ACCT WHERE VATID IS NOT NULL"), 0);
    EXPECT_EQ(KeptFiles(), 0);
    // The official rules say the same of the wrong total.
    const auto v = ValidateEInvoices({wrong});
    EXPECT_NE(v.at(wrong).Code, 0);
    EXPECT_TRUE(v.at(wrong).Fatal().contains("BR-CO-15")) << v.at(wrong).Output.toStdString();

    // invoice-cli: the rule ids on stderr, exit 1, and nothing imported.
    t.dm.reset();
    const CliRun cli = RunInvoiceCli({"einvoice", "import", wrong, "--create-supplier", "--dir", t.folder.path()});
    EXPECT_EQ(cli.code, 1);
    EXPECT_TRUE(cli.err.contains("BR-CO-15: Invoice total amount with VAT (BT-112)")) << cli.err.toStdString();
    // The same command with the good PDF succeeds, so the refusal before it came from the document
    // and not from the command or the database.
    const CliRun ok = RunInvoiceCli({"einvoice", "import", pdf, "--create-supplier", "--dir", t.folder.path()});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    // The count covers the three invoice lines; the addition and the deduction, though stored as
    // lines of the purchase, are not in it.
    EXPECT_TRUE(ok.out.contains("from Muster Handel GmbH: e-invoice R-1 of 2026-11-20, 3 lines;")) << ok.out.toStdString();
    t.reconnect();
    EXPECT_EQ(Purchases(), 1);
}

TEST_F(EInvoiceImport, TheMailMergeAttachesTheFacturXPdfForEInvoiceCustomersAndThePlainOneForOthers) {
    const qint64 plainCustomer = AddCustomer(t, "Papier Kunde KG", "DE");
    const qint64 plainInvoice = AddInvoice(t, {"R-2", plainCustomer, 3, 0, 1, 0, 0, 0, {{1, 10, 0}}});
    // This flag on the customer decides which kind of PDF is attached; the other customer is left
    // without it.
    t.exec("UPDATE AR_ACCT SET EINVOICE=1 WHERE ID=?", {customer});
    const qint64 mailTemplate = t.scalar("SELECT MIN(ID) FROM SYS_MAILTEMPLATE").toLongLong();
    TMailMergeRun run(*t.dm, TMergeView::Invoice, mailTemplate, DefaultInvoiceTemplate(*t.dm));
    QStringList memo;
    run.GenerateMails({invoice, plainInvoice}, "shop@my.test", memo);
    ASSERT_EQ(run.Succeeded(), 2) << memo.join('\n').toStdString();
    // The mails are read in the order they were created, which matches the order of the invoices
    // passed in: files[0] belongs to R-1.
    QSqlQuery q = ExecSql(t.db(), "SELECT ATTACHMENT FROM SYS_MAIL ORDER BY ID");
    QStringList files;
    while (q.next()) files << q.value(0).toString();
    ASSERT_EQ(files.size(), 2);
    QStringList broken;
    EXPECT_EQ(ReadCiiXml(EmbeddedInvoiceXml(ReadAll(files[0])), broken).Number, "R-1");
    EXPECT_TRUE(broken.isEmpty());
    // The customer without the flag gets a PDF with no embedded invoice, for which the function
    // returns an empty array.
    EXPECT_TRUE(EmbeddedInvoiceXml(ReadAll(files[1])).isEmpty());
    const auto v = ValidateEInvoices({files[0]});
    EXPECT_EQ(v.at(files[0]).Code, 0) << v.at(files[0]).Output.toStdString();

    // An e-invoice customer's invoice that lacks data is not mailed without its e-invoice.
    t.exec("UPDATE AR_ACCT SET COUNTRYCODE=NULL WHERE ID=?", {customer});
    // A second run object, so Failed() speaks of this attempt alone.
    TMailMergeRun again(*t.dm, TMergeView::Invoice, mailTemplate, DefaultInvoiceTemplate(*t.dm));
    again.GenerateMails({invoice}, "shop@my.test", memo);
    EXPECT_EQ(again.Failed(), 1);
    EXPECT_TRUE(memo.join('\n').contains("Customers (Kunde Inland AG): Country Code")) << memo.join('\n').toStdString();
    // Still the two mails of the first run: the failed invoice left none behind, not even one with
    // a plain PDF.
    EXPECT_EQ(t.rows("SYS_MAIL"), 2);
}
