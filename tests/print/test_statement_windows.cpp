// Statements of account from the windows offscreen: the customer window's menus preview the
// selected customers' statements on the day asked, saved as PDF and printed (read back), the
// invoice window those of the selected invoices' customers; the
// question refused or cancelled shows nothing; the templates window previews and lays out the
// statement template like the others.
#include "core/uLibProc.h"
#include "records/uTreeView.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCust.h"
#include "templates/ui/uDoTemplate.h"
#include "templates/ui/uPreview.h"
#include "tests/common/PdfRead.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestWindows.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace pdf_read;

// Opens the customer, invoice and template windows offscreen and checks which statements of
// account their print actions bring up. SetUp seeds two customers with one unpaid invoice each and
// connects the template window tmpl to the print hooks, so a menu action in another window ends in
// its preview. The preview is modal and holds up the call that opens it, so a test scripts its
// answers in p and dialogs and arms inPreview first, and only then triggers the action. The armed
// callback inspects the preview from inside its event loop and closes it, which lets the trigger
// return.
class StatementWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    QTemporaryDir out;
    // Built on t.dm, so it must not outlive t; TearDown resets it explicitly instead of leaving
    // that to member order.
    std::unique_ptr<TfmDoTemplate> tmpl;

    void SetUp() override {
        InstallFontSubstitutes();
        // The registry is shared by the whole process, so entries left by an earlier test would
        // otherwise carry over into this one.
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS, SYS_CURRENCY_ID) VALUES "
               "(501, 205, 'NW', 'Northwind Traders', '1 Harbour Way', 0)");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (502, 205, 'GX', 'Globex', 0)");
        // INV-A leaves 120 open for customer 501 and INV-B 80 for customer 502, both at rate 1 and
        // dated before the statement day 2026-06-30 that the tests type in.
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
               "XRATE, AMTTOTAL, AMTPAID) VALUES (11, 220, 'INV-A', DATE '2026-03-04', 1, 501, 0, 1, 120, 0)");
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
               "XRATE, AMTTOTAL, AMTPAID) VALUES (12, 220, 'INV-B', DATE '2026-06-10', 1, 502, 0, 1, 80, 0)");
        tmpl = std::make_unique<TfmDoTemplate>(*t.dm);
        InstallPrintHooks(*tmpl);
    }
    void TearDown() override {
        tmpl.reset();
        TLookupRegistry::Instance().Clear();
    }
    // Opens the customer window on tree node 205, where SetUp put both customers, and selects
    // exactly the given grid rows. Events are processed between choosing the node and touching the
    // grid, so that pending work is done before rows are picked. The selection is cleared first,
    // because a row selected on opening would add a statement of its own.
    std::unique_ptr<TfmCust> customers(std::initializer_list<int> rows) {
        auto f = std::make_unique<TfmCust>(*t.dm);
        f->resize(1280, 800);
        f->show();
        f->FirstBringUp();
        SelectTreeNodeById(f->TreeView1, 205);
        QApplication::processEvents();
        auto* sel = f->DBGrid1->selectionModel();
        sel->clearSelection();
        for (int row : rows) sel->select(f->DBGrid1->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return f;
    }
    // Emits aboutToShow by hand, since no menu is really opened here, and only then reads the
    // submenu, so entries filled in on that signal are there to be seen.
    static QStringList entries(QMenu* parent, QMenu* sub) {
        emit parent->aboutToShow();
        QStringList names;
        for (QAction* a : sub->actions()) names << a->text();
        return names;
    }
    // Must be called before the action that opens the preview. The zero timer cannot fire until an
    // event loop runs, and that is normally the preview's own loop. f is copied into the timer,
    // but seen is a bare pointer and has to stay alive until the timer has fired.
    static void inPreview(std::function<void(TfmPreview&)> f, bool* seen) {
        QTimer::singleShot(0, [f, seen] {
            auto* fm = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            // When no preview was opened, the timer fires in a later processEvents, finds no modal
            // preview and leaves seen false; the refusal tests rely on this.
            if (!fm) return;
            *seen = true;
            f(*fm);
            // Ends the modal loop. Without it the trigger in the test would never return. A failed
            // ASSERT inside f only leaves f, so this line is still reached.
            fm->reject();
        });
    }
};
}  // namespace

// Both customers through the grid's menu, on the day typed: a page each, saved and printed,
// the two files the same pages.
TEST_F(StatementWindows, CustomerMenuPreviewsSavesAndPrints) {
    auto cust = customers({0, 1});
    cust->PopupDbGridPopup();
    EXPECT_EQ(entries(cust->PopupDbGrid, cust->mnuStatement), QStringList({"Statement of Account"}));
    EXPECT_EQ(entries(cust->btnStatement->menu(), cust->mnuStatementSelected), QStringList({"Statement of Account"}));
    if (qEnvironmentVariableIsSet("INVOICE_SHOTS")) cust->grab().save(qEnvironmentVariable("INVOICE_SHOTS") + "/customer_statement.png");

    const QString saved = out.filePath("saved.pdf"), printed = out.filePath("printed.pdf");
    dialogs.Save = [&](const QString& suggested) {
        EXPECT_TRUE(suggested.endsWith("Statement of Account.pdf")) << suggested.toStdString();
        return saved;
    };
    // Sends the printer's output to a PDF file, so that the printed pages can be read back and
    // compared with the saved ones.
    dialogs.Print = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    };
    p.inputAnswers = {QString("2026-06-30")};
    bool seen = false;
    inPreview(
        [](TfmPreview& pv) {
            EXPECT_EQ(pv.PageCount(), 2);
            EXPECT_FALSE(pv.SaveAsPdf().isEmpty());
            pv.Print();
        },
        &seen);
    cust->mnuStatement->actions().value(0)->trigger();
    ASSERT_TRUE(seen) << "no preview";
    // The day is asked once for the whole selection, not once per customer, and today is offered
    // as the default.
    ASSERT_EQ(p.inputDefaults.size(), 1u);
    EXPECT_EQ(p.inputDefaults[0], QDate::currentDate().toString(Qt::ISODate));
    ASSERT_EQ(Pages(saved), 2);
    EXPECT_EQ(Text(saved), Text(printed)) << "preview, printer and PDF paint the same pages";
    const QString first = Text(saved, 1), second = Text(saved, 2);
    EXPECT_TRUE(first.contains("Northwind Traders"));
    EXPECT_TRUE(first.contains("2026-06-30"));
    EXPECT_TRUE(first.contains("INV-A"));
    EXPECT_TRUE(first.contains("120.00"));
    EXPECT_TRUE(second.contains("Globex"));
    EXPECT_TRUE(second.contains("INV-B"));
    // The pages follow the grid rows, Northwind first and Globex second, and an invoice must not
    // show up on another customer's page.
    EXPECT_FALSE(second.contains("INV-A"));
}

// The day asked: cancelled, nothing; not a date, said so and nothing; nobody chosen, said so
// before anything is asked.
TEST_F(StatementWindows, TheDayRefusedOrNobodyChosenShowsNothing) {
    auto cust = customers({0});
    cust->PopupDbGridPopup();
    // Called only for its effect: it fills the submenu, without which value(0) below would be a
    // null action.
    entries(cust->PopupDbGrid, cust->mnuStatement);
    QAction* print = cust->mnuStatement->actions().value(0);
    ASSERT_TRUE(print);
    bool seen = false;
    inPreview([](TfmPreview&) {}, &seen);
    // An empty optional scripts a cancelled question. The only record afterwards is the question
    // itself, so cancelling brings no error message.
    p.inputAnswers = {std::nullopt};
    print->trigger();
    // Gives the armed timer its chance to fire. Without this, seen would be false even if the
    // check had never run, and the timer would still be pending at the next step.
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    ASSERT_EQ(p.records.size(), 1u) << p.texts().join('|').toStdString();
    EXPECT_EQ(p.records[0].kind, "input");

    p.clear();
    inPreview([](TfmPreview&) {}, &seen);
    // A readable day, but not in the year-month-day form used elsewhere, so the records are the
    // question followed by the error.
    p.inputAnswers = {QString("30.06.2026")};
    print->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    ASSERT_EQ(p.records.size(), 2u) << p.texts().join('|').toStdString();
    EXPECT_EQ(p.records[1].kind, "error");
    EXPECT_EQ(p.records[1].text, "Not a date: 30.06.2026");

    p.clear();
    // Emptied so that the check below can show that no day was asked for.
    p.inputDefaults.clear();
    cust->OrderInStr.clear();
    inPreview([](TfmPreview&) {}, &seen);
    // Calls the printing directly with template 3 and an empty list of ids, as no menu is involved
    // in this case.
    tmpl->PrintDocuments(3, QString());
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_TRUE(p.inputDefaults.empty());
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].text, NoDocumentsText);
}

// The templates window: the statement template in a folder of its own, its fields laid out in
// the designer, and Preview showing the newest customer's statement.
TEST_F(StatementWindows, DesignerShowsAndPreviewsTheStatementTemplate) {
    tmpl->resize(1280, 800);
    tmpl->show();
    tmpl->FirstBringUp();
    int at = 0;
    QString caption;
    ASSERT_TRUE(FindTreeNodeById(tmpl->TreeView1, 372, at, caption));
    EXPECT_EQ(caption, "Statement Templates");
    // Node 372 is the folder and 373 the template in it; selecting the latter makes template 3
    // current.
    SelectTreeNodeById(tmpl->TreeView1, 373);
    ASSERT_EQ(tmpl->CurrentTemplateId(), 3);
    EXPECT_EQ(tmpl->Job().Template().DocType, 10);
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("INVOICE_SHOTS")) tmpl->grab().save(qEnvironmentVariable("INVOICE_SHOTS") + "/statement_designer.png");
    EXPECT_EQ(tmpl->PreviewIds(), "502");
    QStringList texts;
    bool seen = false;
    inPreview(
        [&](TfmPreview& pv) {
            // Reads the text items of the laid out pages straight from the job, with no PDF in
            // between, and copies them out while the preview is still open.
            for (const TPage& page : pv.Job().Pages)
                for (const TPageItem& item : page.Items)
                    if (const auto* x = std::get_if<TPageText>(&item)) texts << x->Text;
        },
        &seen);
    tmpl->btnPreviewClick();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(texts.contains("Globex")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("INV-B"));
    EXPECT_TRUE(texts.contains("STATEMENT OF ACCOUNT"));
}

// From the invoice window: one statement per customer of the selected invoices, each once.
TEST_F(StatementWindows, InvoiceWindowPrintsTheirCustomersStatements) {
    // Gives customer 501 a second invoice, so three invoices belong to two customers and Northwind
    // owes 120 + 30 = 150.
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
           "XRATE, AMTTOTAL, AMTPAID) VALUES (13, 220, 'INV-C', DATE '2026-06-12', 1, 501, 0, 1, 30, 0)");
    auto inv = std::make_unique<TfmArTran>(*t.dm);
    inv->resize(1280, 800);
    inv->show();
    inv->FirstBringUp();
    QApplication::processEvents();
    ASSERT_EQ(inv->Child_CDS.RecordCount(), 3);
    EXPECT_TRUE(inv->PopupDbGrid->actions().contains(inv->actStatements));

    inv->DBGrid1->selectionModel()->clearSelection();
    // Drops whatever was recorded while the window opened, so that the one record expected below
    // comes from the trigger.
    p.clear();
    inv->actStatements->trigger();
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].text, NoDocumentsText);

    for (int row = 0; row < 3; ++row)
        inv->DBGrid1->selectionModel()->select(inv->DBGrid1->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    p.clear();
    p.inputAnswers = {QString("2026-06-30")};
    QStringList texts;
    bool seen = false;
    int pages = 0;
    inPreview(
        [&](TfmPreview& pv) {
            pages = pv.PageCount();
            for (const TPage& page : pv.Job().Pages)
                for (const TPageItem& item : page.Items)
                    if (const auto* x = std::get_if<TPageText>(&item)) texts << x->Text;
        },
        &seen);
    inv->actStatements->trigger();
    ASSERT_TRUE(seen);
    // Three selected invoices give two pages, and each name is found once; a statement per invoice
    // would give three pages and Northwind twice.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(texts.count("Northwind Traders"), 1);
    EXPECT_EQ(texts.count("Globex"), 1);
    EXPECT_TRUE(texts.contains("INV-C"));
    EXPECT_TRUE(texts.contains("150.00")) << "INV-A and INV-C on one statement";
}
