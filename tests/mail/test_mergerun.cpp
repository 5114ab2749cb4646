// Merging a template for rows of the record windows: several invoices each into its own Outbox
// mail with its own PDF (read back), failures per row, the reply from the mail view.
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "mail/uMailMergeRun.h"
#include "mail/uMailStore.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// The fixture stores three invoices of two customers; a test hands their IDs to a TMergeView run
// and reads the result back through outbox(). A run leaves three traces that have to agree: the
// memo lines, the SYS_MAIL rows and the PDF files in the attachment folder. Prices and invoice
// numbers differ, so a mail or PDF built from the wrong row can be told apart.
class MergeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = std::make_unique<TestDb>();
        t->exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, EMAIL) VALUES (601, 205, 'First Buyer', 'one@acme.test')");
        t->exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, EMAIL) VALUES (602, 205, 'Second Buyer', 'two@acme.test')");
        invoice(701, "A-100", 601, 12.5);
        // A number with slashes and parent steps, which must not lead the PDF out of the
        // attachment folder when it becomes part of the file name.
        invoice(702, "../../etc/passwd", 602, 40);
        invoice(703, "A-300", 601, 7);
    }
    // Writes an invoice with two lines of one piece each, so goods and total are twice the price
    // and tax is 0: a price of 12.5 gives a total of 25. Header and lines must agree if either is
    // changed.
    void invoice(int id, const char* no, int cust, double price) {
        t->exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                               "SYS_CURRENCY_ID, XRATE, AMTGOODS, AMTTAX, AMTTOTAL) VALUES (?, 220, ?, DATE '2026-03-04', 1, ?, 1, 1, ?, 0, ?)"),
                {id, QString::fromUtf8(no), cust, price * 2, price * 2});
        for (int l = 1; l <= 2; ++l)
            t->exec(QStringLiteral("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC, QTY, PRICE, AMOUNT) VALUES (?, ?, ?, 1, ?, ?)"),
                    {id, l, QStringLiteral("Item %1 of %2").arg(l).arg(id), price, price});
    }
    // Filled by position in outbox(), so the order of these fields must follow the SELECT there.
    struct Row {
        QString sender, receiver, cc, subject, body, attachment;
        int box, sentBox, read, response, html;
    };
    // Reads the mails of each folder, not just the Outbox; tests check the folder through box.
    // Ordering by ID gives the order in which the mails were written.
    QList<Row> outbox() {
        QSqlQuery q = ExecSql(t->db(), "SELECT SENDER, RECEIVER, CCLIST, SUBJECT, BODY, ATTACHMENT, SYS_TREEVIEW_ID, "
                                       "SYS_TREEVIEW_ID_SENT, READFLAG, RESPONSEFLAG, ISHTML FROM SYS_MAIL ORDER BY ID");
        QList<Row> out;
        while (q.next())
            out << Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(), q.value(7).toInt(),
                       q.value(8).toInt(), q.value(9).toInt(), q.value(10).toInt()};
        return out;
    }
    std::unique_ptr<TestDb> t;
    ScriptedPrompt prompt;
};
}  // namespace

TEST_F(MergeRunTest, SeveralInvoicesEachGetTheirOwnMailAndPdf) {
    TMailMergeRun run(*t->dm, TMergeView::Invoice, 4, 1);  // "Your invoice", the standard invoice layout
    QStringList memo;
    // The IDs are out of numeric order on purpose: memo lines and mails must follow the caller's
    // order. The memo holds one line per invoice, an empty line and the total, five for three
    // invoices.
    run.GenerateMails({703, 701, 702}, QStringLiteral("shop@my.test"), memo);
    EXPECT_EQ(memo, (QStringList{GeneratedOkText + "one@acme.test", GeneratedOkText + "one@acme.test",
                                 GeneratedOkText + "two@acme.test", QString(), "Total generation succeeded 3, failed 0"}));
    const QList<Row> rows = outbox();
    ASSERT_EQ(rows.size(), 3);
    // In the order of the IDs passed above, so that index i means the same invoice in numbers and
    // rows.
    const QStringList numbers = {"A-300", "A-100", "../../etc/passwd"};
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(r.sender, "shop@my.test");
        EXPECT_EQ(r.cc, QString());
        EXPECT_EQ(r.subject, "Your invoice from Your Company Name");
        EXPECT_TRUE(r.body.contains("invoice " + numbers[i] + " of")) << r.body.toStdString();
        EXPECT_EQ(r.box, 45);
        EXPECT_EQ(r.sentBox, 47);
        EXPECT_EQ(r.read, 1);
        EXPECT_EQ(r.response, 1);
        EXPECT_EQ(r.html, 0);
        // Its own PDF, inside the attachment folder, showing its own invoice.
        const QFileInfo pdf(r.attachment);
        // absolutePath() has no slash at its end while the attachment path has one, hence the
        // added slash.
        EXPECT_EQ(pdf.absolutePath() + '/', GetEmailAttachPath());
        EXPECT_TRUE(pdf.fileName().startsWith("SI_")) << pdf.fileName().toStdString();
        EXPECT_TRUE(pdf.fileName().endsWith(".PDF"));
        ASSERT_TRUE(pdf.isFile()) << r.attachment.toStdString();
        EXPECT_EQ(pdf_read::Pages(r.attachment), 1);
        const QString text = pdf_read::Text(r.attachment);
        EXPECT_TRUE(text.contains(numbers[i])) << text.toStdString();
        for (int j = 0; j < 3; ++j)
            if (j != i) {
                // Another invoice's number counts as found when a space or line break follows it.
                // This catches a report that still prints data of an earlier row.
                EXPECT_FALSE(text.contains(numbers[j] + ' ') || text.contains(numbers[j] + '\n')) << i << j;
            }
    }
    EXPECT_EQ(QFileInfo(rows[1].attachment).fileName(), "SI_A-100.PDF");
    // Slashes turn into underscores and dots stay, so the whole number becomes one plain file name
    // with no folder part.
    EXPECT_EQ(QFileInfo(rows[2].attachment).fileName(), "SI_.._.._etc_passwd.PDF");
    EXPECT_FALSE(QFileInfo::exists(GetEmailAttachPath() + "../../etc/passwd.PDF"));
}

TEST_F(MergeRunTest, ARowThatFailsIsReportedAndTheOthersGoOn) {
    // No such print template: no invoice may go out without its PDF.
    TMailMergeRun run(*t->dm, TMergeView::Invoice, 4, 999);
    QStringList memo;
    run.GenerateMails({701, 702}, QStringLiteral("shop@my.test"), memo);
    // Two rows, the empty line and the total. The size is asserted first because the lines are
    // then read by index.
    ASSERT_EQ(memo.size(), 4);
    EXPECT_TRUE(memo[0].startsWith(GeneratedFailedText + "one@acme.test ")) << memo[0].toStdString();
    EXPECT_TRUE(memo[0].contains("999"));
    EXPECT_EQ(memo[3], "Total generation succeeded 0, failed 2");
    // The PDF comes before the mail: when it cannot be made, no mail row may remain either.
    EXPECT_TRUE(outbox().isEmpty());

    // An invoice deleted after it was chosen: its row fails by name, the others go on.
    t->exec("DELETE FROM AR_TRANITEM WHERE AR_TRAN_ID=702");
    t->exec("DELETE FROM AR_TRAN WHERE ID=702");
    TMailMergeRun gone(*t->dm, TMergeView::Invoice, 4, 1);
    memo.clear();
    gone.GenerateMails({701, 702}, QStringLiteral("shop@my.test"), memo);
    ASSERT_EQ(memo.size(), 4);
    EXPECT_EQ(memo[0], GeneratedOkText + "one@acme.test");
    // With the invoice gone its customer cannot be found, so the memo line identifies the row by
    // its ID instead of an address.
    EXPECT_TRUE(memo[1].startsWith(GeneratedFailedText) && memo[1].contains("Cannot find invoice ID: 702")) << memo[1].toStdString();
    EXPECT_EQ(outbox().size(), 1);
    // Clears the mail of invoice 701, so that the rows read below are those of the customer run.
    t->exec("DELETE FROM SYS_MAIL");

    // Customers: no PDF to make.
    TMailMergeRun cust(*t->dm, TMergeView::Customer, 1);
    memo.clear();
    cust.GenerateMails({602, 601}, QStringLiteral("shop@my.test"), memo);
    EXPECT_EQ(memo.last(), "Total generation succeeded 2, failed 0");
    const QList<Row> rows = outbox();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].receiver, "two@acme.test");
    EXPECT_TRUE(rows[0].body.startsWith("Dear Second Buyer,"));
    EXPECT_EQ(rows[0].attachment, QString());
}

TEST_F(MergeRunTest, OneRowFillsTheComposersRecord) {
    qint64 mailId = 0;
    QString err;
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(InsertMail(t->db(), "Asker <ask@acme.test>", "shop@my.test", "boss@acme.test, cc2@acme.test", "Question",
                           "<p>Hi</p>", QString(), 44, 82, false, false, now, now, true, false, QString(), mailId, err));
    TMailMergeRun reply(*t->dm, TMergeView::Mail, 6);
    TMailParams p;
    qint64 orderId = 0;
    // Starting values that are neither -1 nor empty prove that the call writes both outputs even
    // when there is no order.
    QString type = "x";
    reply.MailMergeOneRecToParams(mailId, p, orderId, type);
    EXPECT_EQ(p.SendTo, "Asker <ask@acme.test>");
    EXPECT_EQ(p.CCTo, "boss@acme.test, cc2@acme.test");
    EXPECT_TRUE(p.IsHtml);
    EXPECT_FALSE(p.ForEditing);
    // The mail being answered becomes the merge key, which is how its subject gets into the
    // reply's body.
    EXPECT_EQ(p.SYS_MAIL_ID.toLongLong(), mailId);
    EXPECT_FALSE(p.SO_ORDER_ID.isValid());
    EXPECT_TRUE(p.Body.contains("Subject: Question")) << p.Body.toStdString();
    EXPECT_EQ(orderId, -1);
    EXPECT_EQ(type, QString());

    TMailMergeRun inv(*t->dm, TMergeView::Invoice, 4, -1);
    // p still holds the reply's data on purpose. The copy list, the HTML flag and the mail key
    // must be reset by the call, or the invoice mail would go to the reply's copy addresses.
    inv.MailMergeOneRecToParams(701, p, orderId, type, "Write Invoice");
    EXPECT_EQ(p.SendTo, "one@acme.test");
    EXPECT_EQ(p.CCTo, QString());
    EXPECT_FALSE(p.IsHtml);
    EXPECT_EQ(p.AR_ACCT_ID.toInt(), 601);
    EXPECT_FALSE(p.SYS_MAIL_ID.isValid());
    EXPECT_EQ(orderId, 701);
    EXPECT_EQ(type, "Write Invoice");
    EXPECT_EQ(p.Attachment, QString());  // declined PDF
}
