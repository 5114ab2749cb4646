// The report windows offscreen on a real database: their boxes and defaults, the presets, and
// "Preview" showing the report's pages with ranks from 1 at each press.
#include "app/uStartup.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/ui/uMain.h"
#include "reports/ui/uRpt.h"
#include "templates/ui/uPreview.h"
#include "tests/common/TestSupport.h"
#include "tests/common/XlsxRead.h"
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QAction>
#include <QDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {
// The preview hook is static, so it outlives each test's own database and prompts. TearDown clears
// it because the hooks set here capture locals of the test body by reference and must not be
// called once that body has ended.
class ReportWindows : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void TearDown() override { TfmRpt::PreviewHook = nullptr; }
};

TEST_F(ReportWindows, BoxesAndDefaultsOfEachReport) {
    TfmSalesRpt sales(*t.dm);
    EXPECT_EQ(sales.windowTitle(), " Sales Ranking Report");
    EXPECT_EQ(sales.cb1->itemText(0), "Self-defined Date Range");
    EXPECT_EQ(sales.dtFrom->date(), QDate::currentDate());
    EXPECT_EQ(sales.dtTo->date(), QDate::currentDate());
    EXPECT_EQ(sales.cbArTranType->currentText(), "1.Invoice");
    EXPECT_EQ(sales.cb2->currentText(), "Product");
    EXPECT_EQ(sales.BitBtn1->text(), "Preview");
    EXPECT_EQ(sales.BitBtn2->text(), "Close");

    TfmSalesAgingRpt aging(*t.dm);
    EXPECT_FALSE(aging.cbArTranType->isEnabled());
    // The windows are built but not shown, so isHidden is the useful check: it is true only for a
    // widget hidden explicitly, whereas isVisible would be false for every box.
    EXPECT_TRUE(aging.dtFrom->isHidden());
    EXPECT_EQ(aging.cb2->currentText(), "None");
    EXPECT_FALSE(aging.cbReceipts->isHidden());
    EXPECT_EQ(aging.cbReceipts->text(), "Include Receipt Details");

    TfmCbRpt bank(*t.dm);
    EXPECT_TRUE(bank.cbArTranType->isHidden());
    EXPECT_EQ(bank.windowTitle(), "Bank Transactions Report");

    // Calls the handler directly with the preset's index. The range must be the whole calendar
    // year, so its end is 31 December and not today.
    sales.cb1Change(4);  // "This Year"
    EXPECT_EQ(sales.dtFrom->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(sales.dtTo->date(), QDate(QDate::currentDate().year(), 12, 31));
}

TEST_F(ReportWindows, PreviewShowsPagesAndRanksFromOneEachTime) {
    // Dated today because the window's untouched range runs from today to today, and of type 1 to
    // match the default "1.Invoice".
    t.exec("INSERT INTO AR_TRAN (ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,SYS_CURRENCY_ID,XRATE,AMTGOODS,AMTTOTAL,AMTPAID) "
           "VALUES (9001,'I1',CURRENT_DATE,1,0,1,10,10,0)");
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (9001,'Widget',10)");
    TfmSalesRpt sales(*t.dm);
    std::vector<QStringList> shown;
    TfmRpt::PreviewHook = [&](TfmPreview& pv) {
        QStringList texts;
        // A page item is a variant; get_if gives null for other kinds, so only texts are
        // collected.
        for (const TPageItem& i : pv.Job().Page(0).Items)
            if (auto* tx = std::get_if<TPageText>(&i)) texts << tx->Text;
        shown.push_back(texts);
    };
    // Both presses go to the same window, so a rank counter kept from the first run would print 2
    // on the second.
    sales.BitBtn1->click();
    sales.BitBtn1->click();
    ASSERT_EQ(shown.size(), 2u);
    for (const QStringList& texts : shown) {
        EXPECT_TRUE(texts.contains("Sales Ranking Report (In Home Currency)"));
        EXPECT_TRUE(texts.contains("Widget"));
        // On a string list, count and contains compare whole entries, so a 1 or 2 inside an amount
        // or a date does not match.
        EXPECT_EQ(texts.count("1"), 1);
        EXPECT_FALSE(texts.contains("2"));
        EXPECT_TRUE(texts.contains(QStringLiteral("Page：1")));
    }
    EXPECT_TRUE(p.records.empty());
}

// The preview of a report saves it as PDF, spreadsheet or CSV, chosen by the name given.
TEST_F(ReportWindows, PreviewSavesPdfSpreadsheetOrCsv) {
    t.exec("INSERT INTO AR_TRAN (ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,SYS_CURRENCY_ID,XRATE,AMTGOODS,AMTTOTAL,AMTPAID) "
           "VALUES (9001,'I1',CURRENT_DATE,1,0,1,10,10,0)");
    // The comma in the description and the thousands separator in the amount both force quoting in
    // the CSV, while 1234.5 must reach the spreadsheet unformatted.
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (9001,'Widget, large',1234.5)");
    QTemporaryDir dir;
    TfmSalesRpt sales(*t.dm);
    QStringList written;
    ScriptedDialogs dialogs;
    TfmRpt::PreviewHook = [&](TfmPreview& pv) {
        for (const char* name : {"r.pdf", "r.xlsx", "r.csv"}) {
            const QString path = dir.filePath(QLatin1String(name));
            // Captures the path by value, since the variable ends with each pass of the loop while
            // the handler stays installed until replaced.
            dialogs.Save = [path](const QString&) { return path; };
            written << pv.SaveAsPdf();
        }
        // The spreadsheet has a button of its own: its name suggested, a bare name or the old
        // ".xls" written as ".xlsx".
        QAction* excel = nullptr;
        for (QAction* a : pv.ToolBar->actions())
            if (a->text() == "Save as Excel...") excel = a;
        // A failed ASSERT leaves only this lambda, not the test; the file listing after the click
        // then fails too, as the two button-made workbooks are absent.
        ASSERT_TRUE(excel);
        for (const char* name : {"bare", "old.xls"}) {
            const QString path = dir.filePath(QLatin1String(name));
            dialogs.Save = [path](const QString& suggested) {
                EXPECT_TRUE(suggested.endsWith(".xlsx")) << suggested.toStdString();
                return path;
            };
            excel->trigger();
        }
        dialogs.Save = nullptr;
    };
    sales.BitBtn1->click();
    // The exact, name-sorted listing also proves that no file called "bare" or "old.xls" was left
    // beside the renamed ones.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"bare.xlsx", "old.xlsx", "r.csv", "r.pdf", "r.xlsx"}));
    const xlsx_read::TSheet sheet = xlsx_read::readXlsx(dir.filePath("old.xlsx"));
    // C2 is the first data row under the third heading, Amount.
    EXPECT_EQ(sheet.cells.value("C2"), "1234.5");
    EXPECT_EQ(sheet.types.value("C2"), "") << "the amount is a number";
    ASSERT_EQ(written.size(), 3);
    // The paths stand in the order of the loop in the hook: PDF, spreadsheet, CSV.
    QFile pdf(written[0]), xlsx(written[1]), csv(written[2]);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xlsx.read(2) == "PK") << "a zip workbook";
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.startsWith("Rank,Product,Amount\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("1,\"Widget, large\",\"1,234.50\"")) << text.toStdString();
}

TEST_F(ReportWindows, ReportsMenuOpensEachWindowAndAgeingCountsReceiptsFirst) {
    // An invoice whose stored paid amount lags behind its receipt line.
    t.exec("INSERT INTO AR_TRAN (ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,SYS_CURRENCY_ID,XRATE,AMTGOODS,AMTTOTAL,AMTPAID) "
           "VALUES (9001,'I1',CURRENT_DATE,1,0,1,10,10,0)");
    t.exec("INSERT INTO CB_TRAN (ID,TRANNO,TRANDATE,SYS_CURRENCY_ID,XRATE) VALUES (9001,'R1',CURRENT_DATE,0,1)");
    // The receipt line pays 4 while the invoice still stores 0, so the stored amount shows whether
    // the recompute has run.
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID,LINE,AR_TRAN_ID,AMOUNT) VALUES (9001,1,9001,4)");
    TfmMain fmMain(*t.dm);
    InstallAdminWindows(fmMain, *t.dm);
    struct Case {
        QAction* action;
        QString title;
        bool agingPaidSeen;
    };
    // The order matters: both sales reports must see 0 before the ageing report stores 4, and the
    // bank report expects 4 only because it comes afterwards on the same database.
    const Case cases[] = {{fmMain.Rpt_Sales, " Sales Ranking Report", false},
                          {fmMain.Rpt_SalesDetail, "Sales Detail Report", false},
                          {fmMain.Rpt_SalesAging, "Invoice Aging Report", true},
                          {fmMain.Rpt_CB, "Bank Transactions Report", true}};
    for (const Case& c : cases) {
        QString title;
        // Neither expected value, so a window that never appeared cannot pass as 0 or 4.
        double paid = -1;
        // Queued before the trigger, because a modal window holds up that call; the timer fires
        // inside the window's own event loop, reads the title and paid amount, then rejects the
        // window so that the trigger returns.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TfmRpt*>(QApplication::activeModalWidget());
            if (!w) return;
            title = w->windowTitle();
            paid = t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=9001").toDouble();
            w->reject();
        });
        c.action->trigger();
        EXPECT_EQ(title, c.title);
        // The ageing report recomputes the paid amounts before its window opens.
        EXPECT_EQ(paid, c.agingPaidSeen ? 4.0 : 0.0) << c.title.toStdString();
    }
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}
}  // namespace
