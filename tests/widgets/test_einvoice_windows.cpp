// E-invoices where the user meets them: the invoice window's indicator and its save command,
// and the purchases window's import command.
#include "controls/ui/uPnDbEdit.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/uDmMain.h"
#include "data/uDataSource.h"
#include "records/uTreeView.h"
#include "sales/uEInvoiceImport.h"
#include "sales/uEInvoicePdf.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uSalesCtrls.h"
#include "tests/common/EInvoiceSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class EInvoiceWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        // With the seller's data in place, the customer's country is the only gap the first test
        // leaves.
        SetUpSeller(t);
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1280, 800);
        // The window is really shown because isVisible() is false for any control inside a hidden
        // window, and both tests check it.
        f->show();
        f->FirstBringUp();
        return f;
    }
};

}  // namespace

TEST_F(EInvoiceWindows, TheInvoiceWindowShowsWhatIsMissingAndSavesTheEInvoiceOnceComplete) {
    // The empty last argument is the country code, the one field the indicator then reports.
    const qint64 c = AddCustomer(t, "Kunde Inland AG", "");
    const qint64 id = AddInvoice(t, {"W-1", c, 3, 0, 1, 0, 0, 0, {{2, 10, 0}}});
    auto f = open<TfmArTran>();
    f->OpenMasterWhere(QStringLiteral("ID=?"), {id});
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    f->RefreshEInvoiceIndicator();
    EXPECT_EQ(f->lblEInvoice->text(), "E-invoice: 1 field(s) to complete\n- Customers (Kunde Inland AG): Country Code");
    // The label keeps to the short field name; the tooltip and the message below add the hint
    // about the format.
    EXPECT_EQ(f->lblEInvoice->toolTip(), "Customers (Kunde Inland AG): Country Code (two letters, ISO 3166)");
    EXPECT_TRUE(f->lblEInvoice->isVisible());

    // Lacking: the list is shown, nothing asked or written.
    int asked = 0;
    // Stands in for the file dialog: it counts the calls and names a file in the test's own
    // folder.
    dialogs.Save = [&](const QString& suggested) { ++asked; return t.folder.file("W-1.pdf"); };
    EXPECT_TRUE(f->SaveEInvoice(false).isEmpty());
    // The check for missing fields comes before the file dialog, so the user is not asked for a
    // name in vain.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(p.last(), "Invoice W-1 cannot be sent as an e-invoice yet. Please complete:\n"
                        "- Customers (Kunde Inland AG): Country Code (two letters, ISO 3166)");
    EXPECT_FALSE(QFile::exists(t.folder.file("W-1.pdf")));

    t.exec("UPDATE AR_ACCT SET COUNTRYCODE='DE' WHERE ID=?", {c});
    // The country was changed directly in the database, behind the window's back, so the indicator
    // has to be refreshed by hand.
    f->RefreshEInvoiceIndicator();
    EXPECT_EQ(f->lblEInvoice->text(), "E-invoice: ready");
    // The toolbar's "Preview" drop-down carries the command.
    QMenu* menu = f->btnPreviewInvoices->menu();
    ASSERT_TRUE(menu->actions().contains(f->actSaveFacturX));
    f->actSaveFacturX->trigger();
    EXPECT_EQ(asked, 1);
    QFile pdf(t.folder.file("W-1.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QStringList broken;
    // Reads the invoice back out of the saved PDF, which proves that the XML is embedded and
    // readable, not merely that a file was written.
    EXPECT_EQ(ReadCiiXml(EmbeddedInvoiceXml(pdf.readAll()), broken).Number, "W-1");

    // Deleted by another workstation while on screen: the note goes quiet, no error box.
    p.clear();
    t.exec("DELETE FROM AR_TRANITEM WHERE AR_TRAN_ID=?", {id});
    t.exec("DELETE FROM AR_TRAN WHERE ID=?", {id});
    f->RefreshEInvoiceIndicator();
    EXPECT_TRUE(f->lblEInvoice->text().isEmpty()) << f->lblEInvoice->text().toStdString();
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST_F(EInvoiceWindows, ThePurchasesWindowImportsAnEInvoiceAfterAskingToCreateTheSupplier) {
    const qint64 c = AddCustomer(t, "Kunde Inland AG", "DE");
    // The lines come to 2 x 10 + 1 x 4.50 = 24.50 net; with 4.90 tax the total is 29.40, the
    // figures expected after the import.
    const qint64 id = AddInvoice(t, {"W-2", c, 3, 0, 1, 0, 0, 0, {{2, 10, 0}, {1, 4.5, 0}}});
    const QString file = t.folder.file("W-2.pdf");
    // The test's own sales invoice serves as the incoming document, so the seller set up by the
    // fixture turns up as the unknown supplier.
    WriteFacturXPdf(*t.dm, id, 0, file);
    auto f = open<TfmICBatch>();
    dialogs.Open = [&] { return file; };
    // Declining to create the supplier ends the import: the question is the first record, the
    // notice the last, and no purchase is written.
    p.confirmAnswers = {false};
    f->btnImportEInvoice->click();
    EXPECT_EQ(p.records.at(0).text, "No supplier has the VAT ID DE123456789. Create the supplier \"Muster Handel GmbH\" from the e-invoice?");
    EXPECT_EQ(p.last(), "No supplier has the VAT ID DE123456789 (Muster Handel GmbH): nothing was imported");
    EXPECT_EQ(t.rows("IC_BATCH"), 0);

    p.clear();
    p.confirmAnswers = {true};
    f->btnImportEInvoice->click();
    ASSERT_EQ(t.rows("IC_BATCH"), 1) << p.texts().join('|').toStdString();
    // The message sets the document's own totals beside those computed from the imported lines, so
    // a difference would show up here.
    EXPECT_TRUE(p.last().contains("e-invoice W-2 of 2026-11-20, 2 lines; document net 24.50, tax 4.90, total 29.40; "
                                  "computed net 24.50, tax 4.90, total 29.40 (new supplier)")) << p.last().toStdString();
    // The purchase is shown with the document's totals and its lines.
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f->Child_CDS.FieldByName("SUPPLIERINVNO")->AsString(), "W-2");
    EXPECT_EQ(Money::fromVariant(f->Child_CDS.FieldByName("AMTTOTAL")->Value()).toString(2), "29.40");
    EXPECT_TRUE(f->pnAmtTotal->isVisible());
    // Both invoice lines arrived as purchase lines.
    EXPECT_EQ(f->Sub_CDS.RecordCount(), 2);
}
