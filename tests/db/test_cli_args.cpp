// invoice-cli refuses what it does not understand before it opens anything: unknown options,
// options without their value, arguments too many or missing; exit 2 with the command's usage.
#include "core/DbError.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

TEST(CliArgs, BadOptionsAreRefusedWithTheUsageBeforeAnythingIsOpened) {
    TestDb t;
    // A pending batch that must not run, in the books the commands are pointed at.
    ExecSql(t.dm->SQLConn_DbPatch(), "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (77, '2099-01-01', 'x')");
    ExecSql(t.dm->SQLConn_DbPatch(), "INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (77, 77, 'CREATE TABLE CLI_T (A INTEGER)')");
    const QDate version = t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate();
    // This and the version are noted now and compared at the end: a patch that ran would raise the
    // version, and a demo-data run would add customers.
    const int customers = t.rows("AR_ACCT");
    const QString dir = t.folder.path();
    // Closes this test's own connections before the commands use the same database. Until
    // reconnect() below, t can run no query.
    t.dm.reset();
    struct Case {
        QStringList args;
        QString refusal;  // after "invoice-cli <command>: "
        QString usage;    // the start of the usage line
    };
    // Besides plain typing errors, the cases fix three finer rules: an option is never taken as
    // the value of the one before it (--customers --products), an empty text counts as no value,
    // and a word with a single dash such as -dir is an ordinary argument.
    const Case cases[] = {
        {{"patch", "--dry-runx", "--dir", dir}, "patch: unknown option --dry-runx", "patch [--dry-run]"},
        {{"mail", "assistant", "--dryrun", "--dir", dir}, "mail assistant: unknown option --dryrun", "mail assistant [--dry-run]"},
        {{"demo-data", "--customers", "3", "--products", "1", "--invoices", "0", "--dir"}, "demo-data: option --dir needs a value",
         "demo-data --customers N"},
        {{"demo-data", "--customers", "--products", "1", "--dir", dir}, "demo-data: option --customers needs a value",
         "demo-data --customers N"},
        {{"check", "--dir", ""}, "check: option --dir needs a value", "check [--udf [--fix]]"},
        {{"recompute", "--invoice", "--dir", dir}, "recompute: option --invoice needs a value", "recompute [--invoice ID]"},
        {{"report", "aging", "--pdf", "--dir", dir}, "report: option --pdf needs a value", "report ranking|detail|aging|bank"},
        {{"mail", "fetch", "--acount", "a@b.c", "--dir", dir}, "mail fetch: unknown option --acount", "mail fetch [--account EMAIL]"},
        {{"set-password", "--dir", dir}, "set-password: missing argument", "set-password CODE"},
        {{"grant", "CLERK", "OTHER", "--dir", dir}, "grant: unexpected argument OTHER", "grant USER"},
        {{"print", "--invoice", "1", "--pdf", "a.pdf", "-dir", dir}, "print: unexpected argument -dir", "print (--invoice IDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunInvoiceCli(c.args);
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        // The line break at the end makes the refusal match up to the end of its line, so a longer
        // message would fail.
        EXPECT_TRUE(r.err.contains("invoice-cli " + c.refusal + "\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage: invoice-cli " + c.usage)) << r.err.toStdString();
        // Messages belong on the error stream; output here would mean that the command had begun
        // its work.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // The same command, said right, runs.
    const CliRun dry = RunInvoiceCli({"patch", "--dry-run", "--dir", dir});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    // Shows that the batch really was pending, so the refused patch call above would have had
    // something to run.
    EXPECT_TRUE(dry.out.contains("CREATE TABLE CLI_T")) << dry.out.toStdString();
    t.reconnect();
    EXPECT_EQ(t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(), version);
    // RDB$RELATIONS is Firebird's own list of tables. No CLI_T in it means that neither the
    // refused call nor the dry run executed the batch.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='CLI_T'"), 0);
    EXPECT_EQ(t.rows("AR_ACCT"), customers);
}
