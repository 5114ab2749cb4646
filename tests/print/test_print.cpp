// Printing invoices and receipts through the shipped templates on a real database, read back
// from the PDF: page sequences per document, page numbers, the footer once per document, masks,
// computed and hidden fields, Chinese, the background picture; the refusals; copying and
// deleting templates with a failure halfway; the headless program.
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "core/uPage.h"
#include "templates/uDoPrint.h"
#include "templates/uDoTemplate.h"
#include "tests/common/PdfRead.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace pdf_read;

// The shipped invoice picture starts with a dark bar along the page's top edge.
bool TopBarIsColoured(const QString& pdf, int page) {
    QTemporaryDir dir;
    QProcess p;
    p.start("pdftoppm", {"-r", "96", "-png", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", pdf,
                         dir.filePath("page")});
    p.waitForFinished(60000);
    const QImage img(dir.filePath("page.png"));
    if (img.isNull()) return false;
    const QColor c = img.pixelColor(img.width() / 2, 4);
    return c.blue() > c.red() + 40 && c.value() < 160;
}

class Printing : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QTemporaryDir out;

    void SetUp() override {
        InstallFontSubstitutes();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS, ZIPCODE, REMARKS) VALUES "
               "(501, 205, 'NW', 'Northwind Traders', '1 Harbour Way', '4711', 'customer remark')");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (502, 205, 'ZH', ?)",
               {QString::fromUtf8("上海贸易有限公司")});
        // 11: three lines; 12: 25 lines (two pages at 20 per page); 13: no lines at all.
        addInvoice(11, "INV-A", 501, 3, 1234.5);
        addInvoice(12, "INV-B", 502, 25, 10);
        addInvoice(13, "INV-C", 501, 0, 0);
        t.exec("UPDATE AR_TRAN SET REMARKS='invoice remark' WHERE ID=11");
    }
    void addInvoice(int id, const char* no, int cust, int lines, double price) {
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, "
                              "AR_ACCT_ID, SYS_CURRENCY_ID, XRATE, AMTGOODS, AMTTAX, AMTTOTAL) VALUES "
                              "(%1, 220, '%2', DATE '2026-03-04', 1, %3, 1, 1, %4, 0, %4)")
                   .arg(id).arg(QLatin1String(no)).arg(cust).arg(price * lines));
        for (int l = 1; l <= lines; ++l)
            t.exec(QStringLiteral("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT) VALUES "
                                  "(%1, %2, 'Item %2 of %1', 1, %3, %3)")
                       .arg(id).arg(l).arg(price));
    }
    QString file(const char* name) const { return out.filePath(QLatin1String(name)); }
    int print(qint64 templateId, const QString& ids, const QString& pdf) {
        return TemplateToPdf(*t.dm, templateId, ids, pdf, QStringLiteral("Jane Clerk"));
    }
    void field(const char* title, const char* set) { t.exec(QStringLiteral("UPDATE SO_DOTEMPLATEFIELD SET %1 WHERE SO_DOTEMPLATE_ID=1 AND TITLE='%2'").arg(QLatin1String(set), QLatin1String(title))); }
};
}  // namespace

// Three invoices: a page sequence each, numbered from 1, the footer's total only on each
// document's last page; masks, Chinese and the picture's captions on the page.
TEST_F(Printing, EachDocumentHasItsPagesNumbersAndFooter) {
    const QString pdf = file("three.pdf");
    EXPECT_EQ(print(1, "13,12,11", pdf), 4);  // 11: 1 page, 12: 2 pages, 13: 1 page (no lines)
    ASSERT_EQ(Pages(pdf), 4);
    const QStringList pages = {Text(pdf, 1), Text(pdf, 2), Text(pdf, 3), Text(pdf, 4)};
    // Documents in ascending ID order, whatever the list's order.
    EXPECT_TRUE(pages[0].contains("INV-A"));
    EXPECT_TRUE(pages[1].contains("INV-B"));
    EXPECT_TRUE(pages[2].contains("INV-B"));
    EXPECT_TRUE(pages[3].contains("INV-C"));
    // PAGENO per document: 1 / 1, 2 / 1 (beside the caption "Page").
    static const QRegularExpression pageNo(QStringLiteral("Page\\s+(\\d+)"));
    QStringList numbers;
    for (const QString& text : pages) numbers << pageNo.match(text).captured(1);
    EXPECT_EQ(numbers, QStringList({"1", "1", "2", "1"}));
    // Lines 1..20 on the first page of INV-B, 21..25 on the second, the total only there.
    EXPECT_TRUE(pages[1].contains("Item 20 of 12"));
    EXPECT_FALSE(pages[1].contains("Item 21 of 12"));
    EXPECT_TRUE(pages[2].contains("Item 25 of 12"));
    EXPECT_FALSE(pages[1].contains("250.00")) << "the footer only on the document's last page";
    EXPECT_TRUE(pages[2].contains("250.00"));
    // Masks: 1234.5 as 1,234.50 and the date by its mask; Chinese prints.
    EXPECT_TRUE(pages[0].contains("1,234.50"));
    EXPECT_TRUE(pages[0].contains("3,703.50"));
    EXPECT_TRUE(pages[0].contains("2026-03-04"));
    EXPECT_TRUE(pages[1].contains(QString::fromUtf8("上海贸易有限公司")));
    // The background picture (its coloured bar along the top, its captions as text), and the
    // fonts embedded.
    EXPECT_TRUE(TopBarIsColoured(pdf, 1));
    EXPECT_TRUE(pages[0].contains("BILL TO"));
    EXPECT_TRUE(pages[2].contains("Subtotal"));
    const QStringList fonts = Fonts(pdf).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts) {
        const QStringList cols = line.split(' ', Qt::SkipEmptyParts);  // ... emb sub uni object ID
        EXPECT_EQ(cols.value(cols.size() - 5), "yes") << "not embedded: " << line.toStdString();
    }
    EXPECT_EQ(PageSize(pdf), "595 x 842 pts (A4)");
}

// Computed fields, the ZIP spread, a hidden field (fetched, not printed), two columns of one
// name from two tables each reaching their own field, and no picture when its file is gone.
TEST_F(Printing, ComputedHiddenAndSameNamedFields) {
    field("Printed By", "VISIBLE=1");
    field("Tick", "VISIBLE=1");
    field("ZIP", "VISIBLE=1, SPACE=2");
    field("Customer Address", "VISIBLE=0");
    t.exec("INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, ORDERINGROUP, TITLE, DATASET, DATATABLE, "
           "DATAFIELD, VISIBLE, FONTNAME, FONTSIZE, \"LEFT\", TOP, WIDTH, HEIGHT, WORDWRAP, RIGHTADJ) VALUES "
           "(1, 'Footer', 90, 'Customer Remarks', 'Tran_CDS', 'AR_ACCT', 'REMARKS', 1, 'Arial', 9, 40, 120, 300, 18, 0, 0)");
    const int users = t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND DATAFIELD='USER'");
    ASSERT_EQ(users, 1) << "the shipped catalogue has a USER field";
    const QString pdf = file("fields.pdf");
    ASSERT_EQ(print(1, "11", pdf), 1);
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains("Jane Clerk"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("√")));
    EXPECT_TRUE(text.contains("4 7 1 1") && !text.contains("4711")) << "the ZIP spread: " << text.toStdString();
    EXPECT_FALSE(text.contains("1 Harbour Way")) << "a hidden field does not print";
    EXPECT_TRUE(text.contains("invoice remark"));
    EXPECT_TRUE(text.contains("customer remark")) << "each REMARKS field prints its own table's";

    // The picture's file gone from both places: no captions, no error.
    EXPECT_TRUE(TopBarIsColoured(pdf, 1));
    QFile::remove(GetTemplateImagesPath() + "invoice_page.svg");
    ASSERT_EQ(print(1, "11", pdf), 1);
    EXPECT_FALSE(TopBarIsColoured(pdf, 1));
    EXPECT_TRUE(Text(pdf).contains("INV-A"));
}

// A picture named with a path elsewhere is taken from the template-images folder by its bare
// name; a name that climbs out of it is not followed.
TEST_F(Printing, PictureRule) {
    const QString images = GetTemplateImagesPath();
    EXPECT_EQ(TemplateImageFile("C:\\Program Files\\Invoice\\invoice_standard.svg"), images + "invoice_standard.svg");
    EXPECT_EQ(TemplateImageFile("/old/place/invoice_standard.svg"), images + "invoice_standard.svg");
    EXPECT_EQ(TemplateImageFile("..\\"), QString());
    EXPECT_EQ(TemplateImageFile(".."), QString());
    EXPECT_EQ(TemplateImageFile("missing.png"), QString());
    EXPECT_EQ(TemplateImageFile(""), QString());

    // Pictures load by their kind; an SVG beyond texts, lines and boxes is drawn by the full
    // renderer, still at its own size.
    QTemporaryDir dir;
    QFile svg(dir.filePath("curve.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'><path d='M0 0 L200 100' stroke='red'/></svg>");
    svg.close();
    const auto curve = TPicture::Load(svg.fileName());
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->Size(), QSizeF(200, 100));
    QImage png(30, 20, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(dir.filePath("logo.png")));
    ASSERT_TRUE(TPicture::Load(dir.filePath("logo.png")));
    EXPECT_EQ(TPicture::Load(dir.filePath("logo.png"))->Size(), QSizeF(30, 20)) << "a picture pixel per layout pixel";
    EXPECT_FALSE(TPicture::Load(dir.filePath("missing.png")));
}

// Long descriptions wrap and grow their line: the page ends early and nothing runs into the
// footer; a template without line fields still paginates by its lines.
TEST_F(Printing, GrownLinesAndTemplatesWithoutLineFields) {
    t.exec("UPDATE AR_TRANITEM SET ITEMDESC=? WHERE AR_TRAN_ID=12",
           {QString("A long description that wraps over several lines of the description column, ").repeated(3)});
    const QString grown = file("grown.pdf");
    const int pages = print(1, "12", grown);
    EXPECT_GT(pages, 2) << "grown lines end pages early";
    EXPECT_EQ(Pages(grown), pages);
    EXPECT_TRUE(Text(grown, pages).contains("250.00"));

    t.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND DATASET='Item_CDS'");
    const QString bare = file("bare.pdf");
    EXPECT_EQ(print(1, "12", bare), 2);
}

// What is refused, before any file is written.
TEST_F(Printing, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        const char* setup;  // run first
        const char* ids;
        const char* message;
    };
    const Case cases[] = {
        {"no documents", nullptr, "", "Please select at lease one record to print"},
        {"not a number", nullptr, "11,12) OR (1=1", "Not a document number"},
        {"no items per page", "UPDATE SO_DOTEMPLATE SET LINECOUNT=0 WHERE ID=1", "11", "Items per Page"},
        {"no room for lines", "UPDATE SO_DOTEMPLATE SET HEADER_HEIGHT=600, FOOTER_HEIGHT=600 WHERE ID=1", "11", "leave no room"},
        {"a name that is not a name", "UPDATE SO_DOTEMPLATEFIELD SET DATAFIELD='NAME FROM SYS_USER --' WHERE ID=(SELECT MIN(ID) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND DATASET='Tran_CDS')", "11", "Invalid table or column name"},
        {"a column that is gone", "UPDATE SO_DOTEMPLATEFIELD SET DATAFIELD='NO_SUCH_COLUMN' WHERE ID=(SELECT MIN(ID) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND DATASET='Tran_CDS')", "11", "NO_SUCH_COLUMN"},
        {"a wrong type", "UPDATE SO_DOTEMPLATE SET DOCTYPE=7 WHERE ID=1", "11", "Invalid Template DocType"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb fresh;
        if (c.setup) fresh.exec(c.setup);
        const QString pdf = file("refused.pdf");
        try {
            TemplateToPdf(*fresh.dm, 1, c.ids, pdf);
            ADD_FAILURE() << "printed";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // A folder that cannot take the file: the reason, no file.
    try {
        print(1, "11", out.filePath("no/such/folder/x.pdf"));
        ADD_FAILURE() << "printed";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("Cannot write")) << e.message().toStdString();
    }
}

// More documents than one statement takes: all of them, in ID order.
TEST_F(Printing, ManyDocumentsInBatches) {
    t.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (I < 2600) DO BEGIN "
           "INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID) VALUES "
           "(:I, 220, 'B' || :I, 1, 501); I = I + 1; END END");
    QStringList ids;
    for (int i = 2599; i >= 1000; --i) ids << QString::number(i);
    TDoPrintJob job(*t.dm);
    ASSERT_TRUE(job.LoadDoTemplateId(1));
    job.OrderInStr = ids.join(',');
    const TPageJob pages = job.BuildPages(true);
    ASSERT_EQ(pages.Pages.size(), 1600u);
    auto invoiceNo = [&](size_t page) {
        for (const TPageItem& item : pages.Pages[page].Items)
            if (const auto* text = std::get_if<TPageText>(&item); text && text->Text.startsWith('B') && text->Text.size() > 1 && text->Text[1].isDigit())
                return text->Text;
        return QString();
    };
    EXPECT_EQ(invoiceNo(0), "B1000");
    EXPECT_EQ(invoiceNo(1500), "B2500");
    EXPECT_EQ(invoiceNo(1599), "B2599");
}

// Without documents (and for a template of kind 4) one page shows the business data.
TEST_F(Printing, BusinessDataPage) {
    TDoPrintJob job(*t.dm);
    ASSERT_TRUE(job.LoadDoTemplateId(1));
    const TPageJob one = job.BuildPages(false);
    ASSERT_EQ(one.Pages.size(), 1u);
    t.exec("UPDATE SO_DOTEMPLATE SET DOCTYPE=4 WHERE ID=1");
    const QString pdf = file("kind4.pdf");
    EXPECT_EQ(print(1, "11,12", pdf), 1);
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains("Your Company Name"));
    EXPECT_FALSE(text.contains("INV-A"));
}

TEST(PaperSizes, NamesAndOrientation) {
    struct Case {
        const char* name;
        int orientation;
        QSizeF size;
    };
    const double mm = 96 / 25.4;
    const Case cases[] = {
        {"A4", 1, {210 * mm, 297 * mm}},        {"", 1, {210 * mm, 297 * mm}},
        {"A6", 1, {210 * mm, 297 * mm}},        {"Default", 1, {210 * mm, 297 * mm}},
        {"A5", 1, {148 * mm, 210 * mm}},        {"A5", 0, {210 * mm, 148 * mm}},
        {"Letter", 1, {816, 1056}},             {"Legal", 2, {1344, 816}},
        {"Custom", 1, {500, 700}},              {"Custom", 0, {500, 700}},
        {"Env10", 1, {396, 912}},               {"ESheet", 1, {3264, 4224}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF s = PageSizeOf(c.name, c.orientation, 500, 700);
        EXPECT_NEAR(s.width(), c.size.width(), 0.01);
        EXPECT_NEAR(s.height(), c.size.height(), 0.01);
    }
    EXPECT_EQ(PaperSizeNames().size(), 28);
    EXPECT_EQ(PaperSizeNames().last(), "Custom");
}

// Copy and delete go in whole or not at all; a failure halfway leaves nothing behind.
TEST_F(Printing, CopyAndDeleteAreWholeOrNothing) {
    const qint64 copy = CopyDoTemplate(*t.dm, 32, 901, "Invoice 'Copy'");
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1").arg(copy)),
              t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1"));
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE ID=%1 AND NAME='Invoice ''Copy''' "
                                     "AND SYS_TREEVIEW_ID=901 AND FILENAME='invoice_page.svg'").arg(copy)), 1);
    // The copy prints as the source does.
    EXPECT_EQ(print(copy, "12", file("copy.pdf")), 2);
    try {
        CopyDoTemplate(*t.dm, 999, 902, "x");
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Copy failed, cannot find corresponding SO_DOTEMPLATE.ID for SYS_TREEVIEW_ID: 999");
    }

    // The fields' insert fails: no template without fields is left.
    const int templates = t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE");
    t.exec("CREATE EXCEPTION TEST_HALFWAY 'halfway'");
    t.exec("CREATE TRIGGER TEST_NO_FIELDS FOR SO_DOTEMPLATEFIELD BEFORE INSERT AS BEGIN EXCEPTION TEST_HALFWAY; END");
    EXPECT_THROW(CopyDoTemplate(*t.dm, 32, 903, "Broken"), DbError);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE"), templates);

    // The template's delete fails after its fields went: the fields are back.
    const int fields = t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1").arg(copy));
    t.exec("CREATE TRIGGER TEST_NO_DELETE FOR SO_DOTEMPLATE BEFORE DELETE AS BEGIN EXCEPTION TEST_HALFWAY; END");
    EXPECT_THROW(DeleteDoTemplate(*t.dm, 901), DbError);
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1").arg(copy)), fields);
    t.exec("DROP TRIGGER TEST_NO_DELETE");
    DeleteDoTemplate(*t.dm, 901);
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1").arg(copy)), 0);
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE ID=%1").arg(copy)), 0);
}

// The headless program prints the same: the page count; on a refusal the text, exit 1, no file.
TEST_F(Printing, HeadlessProgram) {
    const QString dir = t.folder.path();
    t.dm.reset();  // the program opens the database itself
    auto run = [&](const QStringList& args, QString* err) {
        QProcess p;
        p.start(QStringLiteral(INVOICE_CLI), QStringList{"print"} << args << "--dir" << dir);
        p.waitForFinished(120000);
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed());
    };
    const QString pdf = file("cli.pdf");
    QString err;
    auto [code, out1] = run({"--invoice", "11,12", "--pdf", pdf, "--user", "ADMIN"}, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out1, "3");
    EXPECT_EQ(Pages(pdf), 3);
    EXPECT_TRUE(Text(pdf, 1).contains("INV-A"));

    const QString bad = file("cli-bad.pdf");
    auto [code2, out2] = run({"--invoice", "11;12", "--pdf", bad}, &err);
    EXPECT_EQ(code2, 1);
    EXPECT_TRUE(err.contains("Not a document number")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(bad));
    auto [code3, out3] = run({"--receipt", "1", "--pdf", bad, "--template", "1"}, &err);
    EXPECT_EQ(code3, 1);
    EXPECT_TRUE(err.contains("does not print receipts")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(bad));
}

// A document that is not there is an error naming it: exit 1, nothing on stdout, and the file
// already at the target kept as it was. Only a regular file is ever written: a pipe stays a pipe.
TEST_F(Printing, MissingDocumentsAndSpecialFilesAreRefused) {
    const QString dir = t.folder.path();
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID, CB_TRANTYPE_ID) VALUES (70, 'R70', 501, 1)");
    t.dm.reset();  // the program opens the database itself
    const QString pdf = file("earlier.pdf");
    struct Case {
        QStringList args;
        const char* named;
    };
    const Case cases[] = {
        {{"--invoice", "99999999"}, "Cannot find invoice ID: 99999999"},
        {{"--receipt", "99999999"}, "Cannot find receipt ID: 99999999"},
        {{"--invoice", "11,99999999,12,88888888"}, "Cannot find invoice ID: 88888888, 99999999"},
        {{"--receipt", "70,99999999"}, "Cannot find receipt ID: 99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the earlier file");
        }
        const CliRun r = RunInvoiceCli(QStringList{"print"} << c.args << "--pdf" << pdf << "--dir" << dir);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.toStdString();
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the earlier file");
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.pdf"}) << "no temporary file left";

    // A pipe (or a device) at the target: refused, left as it is.
    const QString fifo = file("pipe.pdf");
    ASSERT_EQ(QProcess::execute("mkfifo", {fifo}), 0);
    const CliRun r = RunInvoiceCli({"print", "--invoice", "11", "--pdf", fifo, "--dir", dir});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(fifo).exists());
    // Through a link the file it points to is written, and the link stays a link.
    ASSERT_TRUE(QFile::link(pdf, file("link.pdf")));
    const CliRun ok = RunInvoiceCli({"print", "--invoice", "11", "--pdf", file("link.pdf"), "--dir", dir});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(QFileInfo(file("link.pdf")).isSymLink());
    EXPECT_EQ(Pages(pdf), 1);
}

// The measurer a report lays out its cells with answers as the full measurement does, at every
// width around each text's own: shortcuts may only skip work, never change a row's height.
TEST(TextMeasurer, HeightsMatchTheFullMeasurementAroundEachTextsWidth) {
    TTextStyle style;
    style.Font = QFont(QStringLiteral("Arial"));
    style.Font.setPointSize(9);
    style.Wrap = true;
    for (const bool bold : {false, true}) {
        style.Font.setBold(bold);
        TTextMeasurer m(style);
        const QStringList texts{QStringLiteral("1,234,567.89"), QStringLiteral("31/12/2026"), QStringLiteral("INV000123"),
                                QStringLiteral("AVAVAVAV WAWAWA To To"), QStringLiteral("PO-88 REF-2026-0042 Delivery note 7"),
                                QStringLiteral("广州市天河区 发票"), QStringLiteral("two\nlines"), QStringLiteral("a"), QString()};
        for (const QString& text : texts) {
            const double own = MeasureText(text, style, 0).width();
            for (const double w : {own * 0.5, own - 1, own, own + 0.5, own + 1, own * 1.04, own * 1.1, own * 2 + 5}) {
                if (w <= 0) continue;
                EXPECT_EQ(m.Height(text, w), MeasureText(text, style, w).height())
                    << text.toStdString() << " at " << w << (bold ? " bold" : "");
            }
        }
    }
}
