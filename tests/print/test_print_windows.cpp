// Printing from the windows offscreen, on a real database: the invoice window's template menu
// previews the selected invoices, the preview saves and prints them (read back from the PDF);
// template copies, renames and deletes in the templates window rebuild the menus; a record
// window's print leaves the template open in the templates window alone.
#include "core/uLibProc.h"
#include "tests/common/ScriptedDialogs.h"
#include "records/uTreeView.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "templates/ui/uDoTemplate.h"
#include "templates/ui/uPreview.h"
#include "tests/common/PdfRead.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace pdf_read;

class PrintWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    QTemporaryDir out;
    std::unique_ptr<TfmDoTemplate> tmpl;

    void SetUp() override {
        InstallFontSubstitutes();
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (501, 205, 'NW', 'Northwind Traders')");
        addInvoice(11, "INV-A", 3);
        addInvoice(12, "INV-B", 25);
        tmpl = std::make_unique<TfmDoTemplate>(*t.dm);
        InstallPrintHooks(*tmpl);
    }
    void TearDown() override {
        tmpl.reset();
        TLookupRegistry::Instance().Clear();
    }
    void addInvoice(int id, const char* no, int lines) {
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, AMTGOODS, AMTTOTAL) VALUES (%1, 220, '%2', DATE '2026-03-04', 1, 501, 1, 1, "
                              "%3, %3)").arg(id).arg(QLatin1String(no)).arg(lines * 10));
        for (int l = 1; l <= lines; ++l)
            t.exec(QStringLiteral("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT) VALUES "
                                  "(%1, %2, 'Item %2', 1, 10, 10)").arg(id).arg(l));
    }
    std::unique_ptr<TfmArTran> invoices() {
        auto f = std::make_unique<TfmArTran>(*t.dm);
        f->resize(1200, 800);
        f->show();
        f->FirstBringUp();
        QApplication::processEvents();
        return f;
    }
    // The entries of a template menu as the user finds them when its parent opens.
    static QStringList entries(QMenu* parent, QMenu* sub) {
        emit parent->aboutToShow();
        QStringList out;
        for (QAction* a : sub->actions()) out << a->text();
        return out;
    }
    // Runs f on the preview once it is up; closes it.
    static void inPreview(std::function<void(TfmPreview&)> f, bool* seen) {
        QTimer::singleShot(0, [f, seen] {
            auto* fm = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            if (!fm) return;
            *seen = true;
            f(*fm);
            fm->reject();
        });
    }
};
}  // namespace

// Two selected invoices through the grid's menu: a preview of their three pages, saved as PDF
// and printed on a printer, both read back.
TEST_F(PrintWindows, InvoiceMenuPreviewsSavesAndPrints) {
    auto inv = invoices();
    ASSERT_EQ(inv->Child_CDS.RecordCount(), 2);
    auto* sel = inv->DBGrid1->selectionModel();
    sel->select(inv->DBGrid1->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(inv->DBGrid1->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    inv->PopupDbGridPopup();
    EXPECT_EQ(entries(inv->PopupDbGrid, inv->mnuPreviewInvoices), QStringList({"Standard Invoice"}));
    QStringList ids = inv->OrderInStr.split(',');
    ids.sort();
    EXPECT_EQ(ids, QStringList({"11", "12"}));

    const QString saved = out.filePath("saved.pdf"), printed = out.filePath("printed.pdf");
    dialogs.Save = [&](const QString& suggested) {
        EXPECT_TRUE(suggested.startsWith(GetExePath() + "UserData/")) << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith("Standard Invoice.pdf")) << suggested.toStdString();
        return saved;
    };
    dialogs.Print = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    };
    bool seen = false;
    inPreview(
        [](TfmPreview& pv) {
            EXPECT_EQ(pv.PageCount(), 3);
            EXPECT_EQ(pv.windowTitle(), "Standard Invoice");
            pv.Preview->updatePreview();
            EXPECT_EQ(pv.Preview->pageCount(), 3);
            EXPECT_FALSE(pv.SaveAsPdf().isEmpty());
            pv.Print();
        },
        &seen);
    inv->mnuPreviewInvoices->actions().value(0)->trigger();
    ASSERT_TRUE(seen) << "no preview";
    EXPECT_EQ(Pages(saved), 3);
    EXPECT_EQ(Pages(printed), 3);
    EXPECT_TRUE(Text(printed, 1).contains("INV-A"));
    EXPECT_TRUE(Text(printed, 3).contains("Item 25"));
    EXPECT_EQ(Text(saved), Text(printed)) << "preview, printer and PDF paint the same pages";

    // The toolbar's drop-down: the same templates, and the company details in the options.
    EXPECT_EQ(entries(inv->btnPreviewInvoices->menu(), inv->mnuPreviewSelected), QStringList({"Standard Invoice"}));
    EXPECT_EQ(inv->actSetCompanyInfo->text(), "Set Company Info");

    // Nothing chosen: said so, nothing shown.
    p.clear();
    inv->OrderInStr.clear();
    inv->DoTemplateItemClick(1);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].text, "Please select at lease one record to print");
}

// Copy, rename and delete in the templates window; the record windows' menus follow.
TEST_F(PrintWindows, TemplateChangesRebuildTheMenus) {
    auto inv = invoices();
    TfmCBTran receipts(*t.dm);
    receipts.FirstBringUp();
    EXPECT_EQ(entries(receipts.PopupDbGrid, receipts.mnuPreviewReceipts), QStringList({"Standard Receipt"}));
    EXPECT_EQ(entries(inv->PopupDbGrid, inv->mnuPreviewInvoices), QStringList({"Standard Invoice"}));

    tmpl->FirstBringUp();
    SelectTreeNodeById(tmpl->TreeView1, 32);
    ASSERT_TRUE(tmpl->TemplateNodeSelected());
    EXPECT_EQ(tmpl->CurrentTemplateId(), 1);
    p.inputAnswers = {QString("Invoice, short")};
    tmpl->CopySelectedTemplate();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE DOCTYPE=6"), 2);
    EXPECT_EQ(entries(inv->PopupDbGrid, inv->mnuPreviewInvoices), QStringList({"Standard Invoice", "Invoice, short"}));

    // Renamed: the template's name follows the node's.
    SelectTreeNodeById(tmpl->TreeView1, 32);
    p.inputAnswers = {QString("Main Invoice")};
    tmpl->RenameSelectedTemplate();
    EXPECT_EQ(t.scalar("SELECT NAME FROM SO_DOTEMPLATE WHERE ID=1").toString(), "Main Invoice");
    EXPECT_EQ(entries(inv->PopupDbGrid, inv->mnuPreviewInvoices), QStringList({"Main Invoice", "Invoice, short"}));

    // Deleted with its fields and its node.
    const int copy = t.scalar("SELECT ID FROM SO_DOTEMPLATE WHERE NAME='Invoice, short'").toInt();
    const int node = t.scalar("SELECT SYS_TREEVIEW_ID FROM SO_DOTEMPLATE WHERE ID=?", {copy}).toInt();
    SelectTreeNodeById(tmpl->TreeView1, node);
    p.confirmAnswers = {true};
    tmpl->DeleteSelectedTemplate();
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1").arg(copy)), 0);
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID=%1").arg(node)), 0);
    EXPECT_EQ(entries(inv->PopupDbGrid, inv->mnuPreviewInvoices), QStringList({"Main Invoice"}));

    // A copy that fails halfway leaves neither a node nor a template.
    const int nodes = t.count("SELECT COUNT(*) FROM SYS_TREEVIEW");
    t.exec("CREATE EXCEPTION TEST_HALFWAY 'halfway'");
    t.exec("CREATE TRIGGER TEST_NO_FIELDS FOR SO_DOTEMPLATEFIELD BEFORE INSERT AS BEGIN EXCEPTION TEST_HALFWAY; END");
    SelectTreeNodeById(tmpl->TreeView1, 32);
    p.inputAnswers = {QString("Broken")};
    EXPECT_FALSE(GuardCall([&] { tmpl->CopySelectedTemplate(); }));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_TREEVIEW"), nodes);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE NAME='Broken'"), 0);
    int at = 0;
    QString caption;
    EXPECT_TRUE(FindTreeNodeById(tmpl->TreeView1, 32, at, caption));
    EXPECT_EQ(tmpl->TreeView1.Count(), 7) << "root, three type folders, three templates";
}

// A print from a record window uses a job of its own: the template open in the templates
// window stays the one the user chose there.
TEST_F(PrintWindows, ARecordWindowsPrintLeavesTheOpenTemplateAlone) {
    tmpl->FirstBringUp();
    SelectTreeNodeById(tmpl->TreeView1, 33);
    ASSERT_EQ(tmpl->CurrentTemplateId(), 2);
    bool seen = false;
    inPreview([](TfmPreview& pv) { EXPECT_EQ(pv.PageCount(), 1); }, &seen);
    tmpl->PrintDocuments(1, "11");
    EXPECT_TRUE(seen);
    EXPECT_EQ(tmpl->CurrentTemplateId(), 2);
    EXPECT_EQ(tmpl->Job().Template().DocType, 8);
    // The designer's Preview shows what a window chose last (an invoice for the receipt
    // template finds no receipt: an empty page sequence is still one page).
    EXPECT_EQ(tmpl->OrderInStr, "11");
}

// An invoice chosen in the list and deleted meanwhile (by another workstation): the print says
// which one is missing and shows nothing, rather than previewing the others as if all were there.
TEST_F(PrintWindows, APrintOfADeletedInvoiceNamesIt) {
    auto inv = invoices();
    auto* sel = inv->DBGrid1->selectionModel();
    for (int row : {0, 1}) sel->select(inv->DBGrid1->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    inv->PopupDbGridPopup();
    entries(inv->PopupDbGrid, inv->mnuPreviewInvoices);
    t.exec("DELETE FROM AR_TRANITEM WHERE AR_TRAN_ID=12");
    t.exec("DELETE FROM AR_TRAN WHERE ID=12");
    bool seen = false;
    inPreview([](TfmPreview&) {}, &seen);
    inv->mnuPreviewInvoices->actions().value(0)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(seen) << "a preview of what is left";
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_EQ(p.records[0].text, "Cannot find invoice ID: 12");
}

// The designer's Preview prints the invoices chosen in the list: opening a print menu on them
// is enough, nothing needs printing first.
TEST_F(PrintWindows, DesignerPreviewTakesTheInvoicesChosenInTheList) {
    tmpl->FirstBringUp();
    SelectTreeNodeById(tmpl->TreeView1, 32);
    auto inv = invoices();
    const int row = inv->Child_CDS.Value("ID").toInt() == 11 ? 0 : 1;
    inv->DBGrid1->selectionModel()->select(inv->DBGrid1->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    inv->PopupDbGridPopup();
    entries(inv->PopupDbGrid, inv->mnuPreviewInvoices);
    ASSERT_EQ(inv->OrderInStr, "11");
    EXPECT_EQ(tmpl->PreviewIds(), "11");
    QStringList texts;
    bool seen = false;
    inPreview(
        [&](TfmPreview& pv) {
            for (const TPage& page : pv.Job().Pages)
                for (const TPageItem& item : page.Items)
                    if (const auto* x = std::get_if<TPageText>(&item)) texts << x->Text;
        },
        &seen);
    tmpl->btnPreviewClick();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(texts.contains("INV-A")) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains("INV-B"));
}

// The templates window's Preview before any window chose documents: the newest invoice.
TEST_F(PrintWindows, DesignerPreviewTakesTheNewestInvoice) {
    tmpl->FirstBringUp();
    SelectTreeNodeById(tmpl->TreeView1, 32);
    ASSERT_TRUE(tmpl->OrderInStr.isEmpty());
    QStringList texts;
    bool seen = false;
    inPreview(
        [&](TfmPreview& pv) {
            for (const TPageItem& item : pv.Job().Pages.at(0).Items)
                if (const auto* t = std::get_if<TPageText>(&item)) texts << t->Text;
        },
        &seen);
    tmpl->btnPreviewClick();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(texts.contains("INV-B")) << texts.join('|').toStdString();
}
