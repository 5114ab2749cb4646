// The merge engine over real rows of a database copy: every kind of catalogue row, the order of
// the sources, format failures, bad catalogue rows, templates and the shop name.
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uTransaction.h"
#include "mail/uMailMerge.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// The fixture gives each test a TestDb of its own with one customer, one supplier, three invoices
// and a shop, and merge() sends a text through a new TMailMerge on that connection. Most captions
// the tests use are not added here: they come with the catalogue and templates already in the
// database. Tests that need a special or broken catalogue row insert it themselves, and the prompt
// member shows whether a merge raised a message.
class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = std::make_unique<TestDb>();
        // GROUP is a reserved word in SQL, so the column must stay quoted. The address is bound as
        // a parameter because it holds a real line break, which the multi-line case expects back
        // unchanged.
        t->exec(QStringLiteral("INSERT INTO AR_ACCT (ID, NAME, NICKNAME, \"GROUP\", SYS_CURRENCY_ID, ADDRESS1, EMAIL) "
                               "VALUES (9001, 'Acme 公司', 'acme', 'VIP', 1, ?, 'buyer@acme.test')"),
                {QStringLiteral("Line one\nLine two")});
        t->exec(QStringLiteral("INSERT INTO AP_ACCT (ID, NAME, EMAIL) VALUES (9002, 'Parts Ltd', 'sales@parts.test')"));
        // Invoices: a positive, a negative and a zero total; the last has no currency.
        t->exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID, SYS_CURRENCY_ID, AR_TRANTYPE_ID, "
                               "AMTTOTAL, AMTPAID, TERM) VALUES (9101, 'INV-1', '2026-12-01', 9001, 1, 1, 1234567.895, 2.675, 'Net 30')"));
        t->exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
                               "VALUES (9102, 'INV-2', 9001, 0, -42.5)"));
        t->exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
                               "VALUES (9103, 'INV-3', 9001, NULL, 0)"));
        int line = 0;
        for (const char* d : {"Widget", "Gadget", "Sprocket"})
            t->exec(QStringLiteral("INSERT INTO AR_TRANITEM (ID, AR_TRAN_ID, LINE, ITEMDESC) VALUES (?, 9101, ?, ?)"),
                    {9200 + line, line + 1, QString::fromLatin1(d)}), ++line;
        // A shop on a site folder.
        t->exec(QStringLiteral("INSERT INTO SYS_TREEVIEW (ID, PARENTID, TABLENAME, CAPTION) VALUES (9500, 0, 'SYS_SHOP', 'eBay')"));
        // SYS_TREEVIEW_ID ties the shop to the folder above. The template test expects the
        // folder's caption as the site part in front of the shop's name.
        t->exec(QStringLiteral("INSERT INTO SYS_SHOP (ID, NAME, SYS_TREEVIEW_ID) VALUES (9500, 'Gadgets', 9500)"));
    }

    // Adds a direct field: NEEDLOOKUP 0 means the value comes from the val column of the table's
    // own row, found by key. An empty format is stored as NULL, and the caption must be passed
    // with its brackets, as it stands in the text.
    void addField(const QString& table, const QString& caption, const QString& key, const QString& val,
                  const QString& format = QString(), int loadOrder = 50) {
        t->exec(QStringLiteral("INSERT INTO SYS_MAILMERGE (TABLENAME, CAPTION, KEYFIELD, VALFIELD, LOADORDER, NEEDLOOKUP, "
                               "MULTILINE, FORMATSTR) VALUES (?, ?, ?, ?, ?, 0, 0, ?)"),
                {table, caption, key, val, loadOrder, format.isEmpty() ? QVariant() : QVariant(format)});
    }

    QString merge(const QString& text, const TMailParams& p) {
        TMailMerge m(t->db(), t->dm->Curr_User_Name);
        // Pinned so that the send date in the result does not depend on the day the tests run.
        m.SendDate = QDate(2026, 12, 15);
        return m.MergeMailBody(text, p);
    }

    std::unique_ptr<TestDb> t;
    // Records the messages raised during a merge, so a test can compare their text or prove that
    // there were none.
    ScriptedPrompt prompt;
};

// An argument left out, or given as {}, stays an invalid QVariant, and captions of that source
// then remain in the text. keys({}, 9001) is a merge with a customer and no invoice. The invoice
// key travels in SO_ORDER_ID.
TMailParams keys(QVariant invoice, QVariant customer = QVariant(), QVariant supplier = QVariant()) {
    TMailParams p;
    p.SO_ORDER_ID = invoice;
    p.AR_ACCT_ID = customer;
    p.AP_ACCT_ID = supplier;
    return p;
}

struct Case {
    // Printed when a comparison fails, since the loop would otherwise not tell which row it was.
    const char* name;
    QString text;
    TMailParams params;
    QString expected;
};
}  // namespace

TEST_F(MergeTest, CataloguedFieldsOverRealRows) {
    // The format has three sections split by semicolons, for positive, negative and zero values:
    // -42.5 takes the second and gives (42.50), 0 takes the third and gives nil.
    addField(QStringLiteral("AR_TRAN"), QStringLiteral("[Total Signed]"), QStringLiteral("ID"), QStringLiteral("AMTTOTAL"),
             QStringLiteral("#,##0.00;(#,##0.00);nil"));
    // Built with the same format the merge is expected to use, so the case holds whatever short
    // date the system has set.
    const QString date = FormatDate(ShortDateFormat, QDate(2026, 12, 15));
    // Three outcomes must be kept apart: without a key the caption stays, with a key that finds no
    // row a direct field becomes empty, and a lookup whose own key is NULL keeps its caption. The
    // paid amount 2.675 has no exact binary form and lies just below the tie as a double, which
    // would round to 2.67; the exact decimal gives 2.68.
    const std::vector<Case> cases = {
        {"direct field", "Dear [Customer.Name],", keys({}, 9001), "Dear Acme 公司,"},
        {"column named like a reserved word", "[Customer.Group]", keys({}, 9001), "VIP"},
        {"multi-line value kept as it is", "[Customer.Delivery Address]", keys({}, 9001), "Line one\nLine two"},
        {"lookup", "[Invoice.Currency] [Invoice.Currency Symbol]", keys(9101), "Euro €"},
        {"lookup with a null key keeps its caption", "[Invoice.Currency]!", keys(9103), "[Invoice.Currency]!"},
        {"direct field without a row is empty", "<[Customer.Name]>", keys({}, 99999), "<>"},
        {"multi-line lookup: one line each, each ending in CR", "[Invoice.Items]", keys(9101), "Widget\rGadget\rSprocket\r"},
        {"number format on the exact value", "[Invoice.Total]", keys(9101), "1,234,567.90"},
        {"a tie rounds away from zero, not through a double", "[Invoice.Paid]", keys(9101), "2.68"},
        {"negative section", "[Total Signed]", keys(9102), "(42.50)"},
        {"zero section", "[Total Signed]", keys(9103), "nil"},
        {"date column in the system's short date", "[Invoice.Date]", keys(9101), "2026-12-01"},
        {"a caption twice is replaced twice", "[Sender]/[Sender]", keys({}), "Administrator/Administrator"},
        {"lower-case caption is not a caption", "[sender] [Sender]", keys({}), "[sender] Administrator"},
        {"no keys: only the computed fields", "[Send Date] [Sender] [Customer.Name] [Invoice.No]", keys({}),
         date + " Administrator [Customer.Name] [Invoice.No]"},
        {"shop name caption is left for the subject step", "[店铺名称]", keys({}), "[店铺名称]"},
        {"several sources at once", "[Invoice.No] [Customer.Short Name] [Supplier.Name]", keys(9101, 9001, 9002),
         "INV-1 acme Parts Ltd"},
        {"an empty key counts as absent", "[Customer.Name]", keys({}, QString()), "[Customer.Name]"},
    };
    for (const Case& c : cases) EXPECT_EQ(merge(c.text, c.params), c.expected) << c.name;
    // None of these formats may fail, so a recorded message is an error even if the texts match.
    EXPECT_TRUE(prompt.records.empty()) << prompt.last().toStdString();
}

// Values merged into an HTML body are text, not markup: a sender's "<address>" stays visible.
TEST_F(MergeTest, ValuesGoIntoHtmlBodiesEscaped) {
    t->exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SENDER, SUBJECT, ISHTML) VALUES (9600, 44, 'Bob <bob@x.test>', 'a & b', 1)");
    TMailParams html;
    html.SYS_MAIL_ID = 9600;
    html.IsHtml = true;
    // A copy that differs in the flag alone. The second case pairs it with a text that starts with
    // an html tag and still expects escaping, so the text itself can mark a body as HTML, not just
    // IsHtml.
    TMailParams plain = html;
    plain.IsHtml = false;
    const std::vector<Case> cases = {
        {"a reply to an HTML mail", "From [Mail.From]: [Mail.Subject]", html, "From Bob &lt;bob@x.test&gt;: a &amp; b"},
        {"an HTML template", "<html><p>[Mail.From]</p></html>", plain, "<html><p>Bob &lt;bob@x.test&gt;</p></html>"},
        {"a plain body takes the value as it is", "From [Mail.From]", plain, "From Bob <bob@x.test>"},
        {"a caption without a key stays as written", "<p>[Customer.Name]</p>", html, "<p>[Customer.Name]</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(merge(c.text, c.params), c.expected) << c.name;
}

TEST_F(MergeTest, SourcesRunInTheirOrderOnTheTextAsReplaced) {
    // An invoice value that spells a customer caption is filled by the customer pass that follows.
    t->exec(QStringLiteral("UPDATE AR_TRAN SET REF1 = '[Customer.Name]' WHERE ID = 9101"));
    // The invoice pass turns the text into [Customer.Name], and the customer pass then finds that
    // caption and fills it from 9001. With the two passes swapped, the caption brought in by the
    // invoice would be left standing.
    EXPECT_EQ(merge(QStringLiteral("[Invoice.Reference 1]"), keys(9101, 9001)), QStringLiteral("Acme 公司"));
    // Without the customer key it stays as the invoice gave it.
    EXPECT_EQ(merge(QStringLiteral("[Invoice.Reference 1]"), keys(9101)), QStringLiteral("[Customer.Name]"));
}

TEST_F(MergeTest, FormatFailureShowsItsTextAndUsesThePlainValue) {
    // The customer's name is no number, so the numeric format must fail on it while the field
    // itself is valid.
    addField(QStringLiteral("AR_ACCT"), QStringLiteral("[Name As Number]"), QStringLiteral("ID"), QStringLiteral("NAME"),
             QStringLiteral("0.00"));
    EXPECT_EQ(merge(QStringLiteral("x [Name As Number] y"), keys({}, 9001)), QStringLiteral("x Acme 公司 y"));
    // An assertion that stops the test here, because the next lines index the first record.
    ASSERT_EQ(prompt.records.size(), 1u);
    EXPECT_EQ(prompt.records[0].kind, "error");
    EXPECT_EQ(prompt.records[0].text, QStringLiteral("NAME Error trying to format data: 0.00"));

    // In the worker the same text goes to the log, never to a box.
    prompt.clear();
    QStringList log;
    // The callback given to the constructor takes the error text in place of the prompt.
    // MergeTableFields is called directly with one table and one key, so the other sources play no
    // part.
    TMailMerge worker(t->db(), QStringLiteral("u"), [&](const QString& s) { log << s; });
    EXPECT_EQ(worker.MergeTableFields(QStringLiteral("[Name As Number]"), 9001, QStringLiteral("AR_ACCT")), QStringLiteral("Acme 公司"));
    EXPECT_EQ(log, QStringList{QStringLiteral("NAME Error trying to format data: 0.00")});
    EXPECT_TRUE(prompt.records.empty());
}

// Table and column names cannot be bound as SQL parameters, so names taken from a catalogue row
// have to be checked before they enter a statement. Each bad row must end in a DbError that gives
// the reason and the caption, so that the user can find the row.
TEST_F(MergeTest, BadCatalogueRowsFailTheMergeWithAClearText) {
    struct Bad {
        const char* name;
        QString table, key, val;
        QString expectedPart;
    };
    const std::vector<Bad> bad = {
        {"SQL in the table name", "AR_ACCT WHERE 1=1 --", "ID", "NAME", "invalid table name"},
        {"SQL in the value column", "AR_ACCT", "ID", "NAME\" FROM SYS_USER --", "invalid column name"},
        {"unknown table", "NO_SUCH_TABLE", "ID", "NAME", "table NO_SUCH_TABLE does not exist"},
        {"unknown column", "AR_ACCT", "ID", "NO_SUCH_COL", "column NO_SUCH_COL does not exist in table AR_ACCT"},
        {"value column in the wrong case", "AR_ACCT", "ID", "name", "column name does not exist"},
    };
    int n = 0;
    for (const Bad& b : bad) {
        // Numbered from 1 so that each case has its own caption, which the error text must then
        // contain.
        const QString caption = QStringLiteral("[Bad %1]").arg(++n);
        // Source names stay those of the catalogue; the bad row's own table is the one checked.
        t->exec(QStringLiteral("INSERT INTO SYS_MAILMERGE (TABLENAME, CAPTION, KEYFIELD, VALFIELD, LOADORDER, NEEDLOOKUP, "
                               "LOOKUPTABLE, LOOKUPKEYFIELD, LOOKUPVALFIELD, MULTILINE) VALUES ('AP_ACCT', ?, 'ID', 'ID', 1, 1, ?, ?, ?, 0)"),
                {caption, b.table, b.key, b.val});
        // The bad row is a lookup on AP_ACCT whose VALFIELD is ID, so supplier 9002 supplies the
        // lookup key and the bad names are reached through the lookup columns.
        TMailMerge m(t->db(), QStringLiteral("u"));
        try {
            m.MergeTableFields(caption, 9002, QStringLiteral("AP_ACCT"));
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining cases and the clean-up below still run.
            ADD_FAILURE() << b.name << ": no error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(b.expectedPart)) << b.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(caption)) << b.name;
        }
        // The row must go before the next case, whose merge over AP_ACCT would otherwise meet this
        // bad row as well.
        t->exec(QStringLiteral("DELETE FROM SYS_MAILMERGE WHERE CAPTION = ?"), {caption});
    }
}

TEST_F(MergeTest, TemplateSubjectGetsTheShopNameAndTheBodyTheFields) {
    TMailMerge m(t->db(), QStringLiteral("Clerk"));
    TMailParams p = keys(9101, 9001);
    // The call reads the keys from p and writes subject, body and sent folder back into the same
    // record.
    ASSERT_TRUE(m.LoadMailTemplate(p, 4));
    EXPECT_EQ(p.Subject, QStringLiteral("Your invoice from Your Company Name"));  // no shop name: the company's
    EXPECT_EQ(p.SysTreeViewIdSent, 47);
    EXPECT_TRUE(p.Body.startsWith(QStringLiteral("Dear Acme 公司,"))) << p.Body.toStdString();
    EXPECT_TRUE(p.Body.contains(QStringLiteral("invoice INV-1 of 2026-12-01 for\n€1,234,567.90 (Euro)"))) << p.Body.toStdString();
    // Each item brings its own CR, and the line feed after the last one belongs to the template.
    EXPECT_TRUE(p.Body.contains(QStringLiteral("Items:\nWidget\rGadget\rSprocket\r\nTerms: Net 30")));
    EXPECT_TRUE(p.Body.endsWith(QStringLiteral("Clerk")));

    // With a shop: "site - shop".
    p.SYS_SHOP_ID = 9500;
    // The same p is loaded again: the subject must be rebuilt from the template, as the one from
    // the first load no longer holds a caption to fill.
    ASSERT_TRUE(m.LoadMailTemplate(p, 4));
    EXPECT_EQ(p.Subject, QStringLiteral("Your invoice from eBay - Gadgets"));
    t->exec(QStringLiteral("UPDATE SYS_MAILTEMPLATESETUP SET SHOPNAME='My Shop'"));
    // Without a shop key the configured SHOPNAME now takes the place of the company name seen in
    // the first subject, and both captions in the text are filled.
    EXPECT_EQ(m.FillShopName(QStringLiteral("[店铺名称]|[店铺名称]"), QVariant()), QStringLiteral("My Shop|My Shop"));

    TMailParams none;
    // An unknown template is reported by the return value, not by an exception.
    EXPECT_FALSE(m.LoadMailTemplate(none, 987654));
}

TEST_F(MergeTest, TemplateRowGoesWithItsCallersUnit) {
    // The table already holds templates, so the checks compare with this count instead of zero.
    const int before = t->rows(QStringLiteral("SYS_MAILTEMPLATE"));
    {
        // Leaving the block without a commit rolls back. The check works only if
        // InsertMailTemplate joins this open unit; a commit of its own would leave the template
        // behind after its folder is gone.
        TTransaction tr(t->db());
        t->exec(QStringLiteral("INSERT INTO SYS_TREEVIEW (ID, PARENTID, TABLENAME, CAPTION) VALUES (9600, 101, 'SYS_MAILTEMPLATE', 'T')"));
        EXPECT_GT(InsertMailTemplate(t->db(), QStringLiteral("T"), QString(), 9600), 0);
        // No commit: the folder and the row go together.
    }
    EXPECT_EQ(t->rows(QStringLiteral("SYS_MAILTEMPLATE")), before);
    EXPECT_EQ(t->count(QStringLiteral("SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID = 9600")), 0);

    const qint64 id = InsertMailTemplate(t->db(), QStringLiteral("Subj"), QStringLiteral("Body"), 9601);
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT SUBJECT FROM SYS_MAILTEMPLATE WHERE ID = ?"), {id}).toString(), QStringLiteral("Subj"));
    // Deletes by the folder ID 9601 given at the insert, not by the row ID that the insert
    // returned.
    DeleteMailTemplate(t->db(), 9601);
    EXPECT_EQ(t->rows(QStringLiteral("SYS_MAILTEMPLATE")), before);
}
