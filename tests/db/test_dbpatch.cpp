/*
 * Runs database upgrade batches against a test database and checks what they leave behind.
 * PendingPatchSteps turns the rows of BATCH and BATCH_ITEM into a list of steps by comparing batch
 * versions with the one stored in SYS, and RunPatchSteps executes such a list, reports through a
 * log callback and a TPatchRunResult, and moves the stored version forward. The first tests insert
 * small batches of their own above a known version. The later ones take a current book back to an
 * earlier shape, reconnect, and let the batches shipped with the program restore it.
 */
#include "core/DbError.h"
#include "core/uDbPatch.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {
// One command of a batch. The test picks the id itself, so that insertion order and ID order can
// differ.
struct Item {
    int id;
    const char* command;
};

// Inserts the batch row first and then its items in the order given, without sorting them. The
// version is ISO text such as 2024-01-10, and a text that does not parse would become an invalid
// date.
void batch(TestDb& t, int id, const char* version, const char* description, const std::vector<Item>& items) {
    // The batches are written through the DbPatch connection, while the tests set and read SYS
    // with t.exec and t.scalar.
    QSqlDatabase p = t.dm->SQLConn_DbPatch();
    ExecSql(p, "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (?, ?, ?)",
            {id, QDate::fromString(version, Qt::ISODate), description});
    for (const Item& i : items)
        ExecSql(p, "INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (?, ?, ?)", {i.id, id, i.command});
}

// Reads the version back from the database, so a test checks what the run stored and not what its
// result object claims. A NULL comes back as an invalid date.
QDate version(TestDb& t) { return t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(); }

// Works out the pending steps at the moment of the call, so a test has to insert its batches
// first. Returns the log lines in order; pass result when the counts matter too.
QStringList run(TestDb& t, TPatchRunResult* result = nullptr) {
    QStringList log;
    const TPatchRunResult r = RunPatchSteps(*t.dm, PendingPatchSteps(*t.dm), [&](const QString& l) { log << l; });
    if (result) *result = r;
    return log;
}

// Starts each test at version 2024-01-01, which makes a batch of that date count as installed and
// a later one as pending. GoogleTest builds a new fixture object per test, so no batch or table
// carries over.
struct Patch : ::testing::Test {
    TestDb t;
    void SetUp() override {
        t.exec("UPDATE SYS SET VERSION='2024-01-01' WHERE ID=1");
        ClearShippedBatches(t);  // each test brings its own
    }
};
}  // namespace

// The batches go in as 5, 3, 2, 1 to show that insertion order plays no part. Batch 1 has the
// version already stored and drops out; 2 and 3 share a date and go by batch ID; 5 is the latest
// and comes last. That gives 2/20, 3/1, 5/3, 5/10.
TEST_F(Patch, PendingCommandsComeByBatchVersionThenBatchThenItem) {
    // Item 10 is inserted before item 3 and must still run after it. Sorted as text, 10 would come
    // first, so the pair also shows that item IDs are ordered as numbers.
    batch(t, 5, "2024-02-01", "later", {{10, "SELECT 'c' FROM RDB$DATABASE"}, {3, "SELECT 'b' FROM RDB$DATABASE"}});
    batch(t, 3, "2024-01-10", "same day, second", {{1, "SELECT 'a2' FROM RDB$DATABASE"}});
    batch(t, 2, "2024-01-10", "same day, first", {{20, "SELECT 'a1' FROM RDB$DATABASE"}});
    batch(t, 1, "2024-01-01", "already in", {{30, "SELECT 'old' FROM RDB$DATABASE"}});
    QStringList order;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm)) order << QStringLiteral("%1/%2").arg(s.BatchID).arg(s.ItemID);
    EXPECT_EQ(order, (QStringList{"2/20", "3/1", "5/3", "5/10"}));

    // The four batches are still in the tables here, so the empty list below comes from the
    // missing version alone.
    t.exec("UPDATE SYS SET VERSION=NULL WHERE ID=1");
    EXPECT_TRUE(t.scalar("SELECT FIRST 1 UIDLMARK FROM SYS_MAILACCT").isNull());
    EXPECT_TRUE(PendingPatchSteps(*t.dm).isEmpty());  // a null version offers nothing
}

TEST_F(Patch, TwoBatchesRunInOrderAndTheVersionEndsAtTheLatest) {
    // The second batch uses the table the first one creates: each command is committed on its own.
    batch(t, 1, "2024-01-10", "table", {{1, "CREATE TABLE PATCH_T (A INTEGER)"}});
    batch(t, 2, "2024-02-01", "rows", {{2, "INSERT INTO PATCH_T (A) VALUES (1)"}, {3, "INSERT INTO PATCH_T (A) VALUES (2)"}});
    TPatchRunResult r;
    // The texts are compared exactly, including the space that follows each command.
    EXPECT_EQ(run(t, &r), (QStringList{"Execution succeeded: CREATE TABLE PATCH_T (A INTEGER) ",
                                       "Execution succeeded: INSERT INTO PATCH_T (A) VALUES (1) ",
                                       "Execution succeeded: INSERT INTO PATCH_T (A) VALUES (2) "}));
    EXPECT_EQ(r.Succeeded, 3);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(version(t), QDate(2024, 2, 1));
    // 1 + 2 = 3: a lost or repeated insert would change the sum.
    EXPECT_EQ(t.count("SELECT SUM(A) FROM PATCH_T"), 3);
    EXPECT_TRUE(PendingPatchSteps(*t.dm).isEmpty());
}

// Batch 1 succeeds and takes the version to 2024-01-10. In batch 2 item 3 fails, yet item 4 still
// runs, and batch 3 is not started. The log therefore has six lines: one for batch 1, three for
// batch 2 and two about the stop.
TEST_F(Patch, AFailedBatchRunsToItsEndIsTheLastAndStaysPending) {
    batch(t, 1, "2024-01-10", "table", {{1, "CREATE TABLE PATCH_T (A INTEGER)"}});
    batch(t, 2, "2024-02-01", "broken", {{2, "INSERT INTO PATCH_T (A) VALUES (2)"}, {3, "INSERT INTO NO_SUCH_TABLE VALUES (1)"},
                                         {4, "INSERT INTO PATCH_T (A) VALUES (3)"}});
    batch(t, 3, "2024-03-01", "after", {{5, "INSERT INTO PATCH_T (A) VALUES (4)"}});
    TPatchRunResult r;
    const QStringList log = run(t, &r);
    // Fatal, because the checks below index the log up to entry 5.
    ASSERT_EQ(log.size(), 6);
    EXPECT_EQ(log[1], "Execution succeeded: INSERT INTO PATCH_T (A) VALUES (2) ");
    // The text after "error: " comes from the database, so only the start of the line and one
    // known phrase are compared.
    EXPECT_TRUE(log[2].startsWith("Execution failed: INSERT INTO NO_SUCH_TABLE VALUES (1), error: ")) << log[2].toStdString();
    EXPECT_TRUE(log[2].contains("Table unknown"));
    EXPECT_EQ(log[3], "Execution succeeded: INSERT INTO PATCH_T (A) VALUES (3) ");
    EXPECT_EQ(log[4], "The upgrade stopped after the batch 2024-02-01: a command failed.");
    EXPECT_EQ(log[5], "Batches still pending: 2024-02-01 broken; 2024-03-01 after");
    EXPECT_EQ(r.Failed, 1);
    // The whole failed batch ran; the later one did not; the version stops before the failure.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM PATCH_T WHERE A IN (2, 3)"), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM PATCH_T WHERE A=4"), 0);
    EXPECT_EQ(version(t), QDate(2024, 1, 10));
    // Three items of batch 2 and one of batch 3. The two inserts that succeeded are among them, so
    // a command of a failed batch can be run a second time.
    EXPECT_EQ(PendingPatchSteps(*t.dm).size(), 4);  // offered again at the next login
}

// A command of blanks and a NULL command each count as a failure. With no SQL text to quote, the
// log names the item, the batch and its version instead.
TEST_F(Patch, AnEmptyCommandIsAFailureThatSaysSo) {
    batch(t, 1, "2024-01-10", "holes", {{1, "CREATE TABLE PATCH_T (A INTEGER)"}, {2, "  "}});
    // Spelled out in the statement so that COMMAND is a real NULL, beside the two blanks of item
    // 2.
    ExecSql(t.dm->SQLConn_DbPatch(), "INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (3, 1, NULL)");
    TPatchRunResult r;
    const QStringList log = run(t, &r);
    // A minimum is enough: the lines about the stop come after the three checked here.
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[1], "Execution failed: the command of item 2 of batch 1 (2024-01-10) is empty.");
    EXPECT_EQ(log[2], "Execution failed: the command of item 3 of batch 1 (2024-01-10) is empty.");
    EXPECT_EQ(r.Failed, 2);
    // Item 1 did create its table, but a batch with any failed command does not move the version.
    EXPECT_EQ(version(t), QDate(2024, 1, 1));
}

// In both cases the version must stay at 2024-01-01 and the result must carry no new one. Each
// case gets a database of its own, hence no shared fixture.
TEST(PatchVersion, StaysWhenNothingRanCleanly) {
    struct Case {
        const char* name;
        std::function<void(TestDb&)> batches;
    };
    const Case cases[] = {
        {"every command fails",
         [](TestDb& t) {
             batch(t, 1, "2024-01-10", "bad", {{1, "DROP TABLE NO_SUCH_TABLE"}});
             // Not reached, since the run stops after the batch that failed before it.
             batch(t, 2, "2024-02-01", "bad too", {{2, "NOT SQL AT ALL"}});
         }},
        {"a clean batch of the failed one's own version",
         [](TestDb& t) {
             batch(t, 1, "2024-01-10", "good", {{1, "SELECT 1 FROM RDB$DATABASE"}});
             // Batch 1 alone would justify version 2024-01-10. Storing that would hide this batch,
             // because a batch whose version equals the stored one is no longer offered.
             batch(t, 2, "2024-01-10", "bad", {{2, "NOT SQL AT ALL"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb db;
                db.exec("UPDATE SYS SET VERSION='2024-01-01' WHERE ID=1");
        c.batches(db);
        TPatchRunResult r;
        run(db, &r);
        // An invalid VersionSet tells the caller that the run did not move the version.
        EXPECT_FALSE(r.VersionSet.isValid());
        EXPECT_EQ(version(db), QDate(2024, 1, 1));
        EXPECT_FALSE(PendingPatchSteps(*db.dm).isEmpty());
    }
}

// A dry run prints one line per step, with version, description and command separated by tabs, and
// exits with 0. A real run writes the log to standard output and the pending batches to standard
// error, and exits with 1 when a command failed.
TEST_F(Patch, CliListsOrRunsThePendingBatches) {
    batch(t, 1, "2024-01-10", "table", {{1, "CREATE TABLE PATCH_T (A INTEGER)"}});
    batch(t, 2, "2024-02-01", "broken", {{2, "INSERT INTO NO_SUCH_TABLE VALUES (1)"}});
    const QString dir = t.folder.path();
    t.dm.reset();  // the command opens the databases itself
    // Runs the command to its end, waiting at most two minutes, and returns exit code, output and
    // error text. The wait is checked with EXPECT because ASSERT returns without a value, which a
    // lambda returning a tuple cannot do.
    auto cli = [&](QStringList args) {
        QProcess p;
        p.start(QStringLiteral(INVOICE_CLI), QStringList{"patch", "--dir", dir} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    auto [code, out, err] = cli({"--dry-run"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "2024-01-10\ttable\tCREATE TABLE PATCH_T (A INTEGER)\n"
                   "2024-02-01\tbroken\tINSERT INTO NO_SUCH_TABLE VALUES (1)\n");
    // That this run still creates the table shows that the dry run executed nothing.
    std::tie(code, out, err) = cli({});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.startsWith("Execution succeeded: CREATE TABLE PATCH_T (A INTEGER) \n"
                               "Execution failed: INSERT INTO NO_SUCH_TABLE VALUES (1), error: "))
        << out.toStdString();
    EXPECT_TRUE(err.contains("Batches still pending: 2024-02-01 broken")) << err.toStdString();
    std::tie(code, out, err) = cli({"--dry-run"});
    // Batch 1 is installed now and gone from the list; the failed one is still offered.
    EXPECT_EQ(out, "2024-02-01\tbroken\tINSERT INTO NO_SUCH_TABLE VALUES (1)\n");
}

// A book of an earlier build (version 2026-01-01, no mail ids and send marks) is brought up by
// the batches the program ships: the columns and the trigger come, and a mail already waiting
// in its Outbox gets its Message-ID.
namespace {
// What a book of an earlier build lacks of the seller's and customer's details.
void DropSellerColumns(TestDb& t) {
    for (const char* c : {"VATID", "REGNO", "IBAN", "BIC", "EMAIL", "URL"})
        t.exec(QStringLiteral("ALTER TABLE SO_DOTEMPLATESETUP DROP %1").arg(QLatin1String(c)));
    t.exec("ALTER TABLE AR_ACCT DROP VATID");
    t.exec("ALTER TABLE SO_DOTEMPLATEFIELD DROP PRINTWITH");
    // The title row goes with the column. Left in place, it would satisfy a later check of the
    // title without any batch having added it.
    t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT='AR_ACCT' AND FIELD='VATID'");
}
// The document tables of an earlier build: indexed by folder only.
const char* const FolderIndexes[][3] = {{"AR_TRAN", "IX_AR_TRAN_TV", "IX_AR_TRAN_TV_NO"},
                                        {"CB_TRAN", "IX_CB_TRAN_TV", "IX_CB_TRAN_TV_NO"},
                                        {"IC_BATCH", "IX_IC_BATCH_TV", "IX_IC_BATCH_TV_NO"}};
// In each entry x[0] is the table, x[1] the index on the folder alone and x[2] the index on folder
// and number. This swaps x[2] back for x[1].
void FolderOnlyIndexes(TestDb& t) {
    for (const auto& x : FolderIndexes) {
        t.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(x[2])));
        t.exec(QStringLiteral("CREATE INDEX %1 ON %2 (SYS_TREEVIEW_ID)").arg(QLatin1String(x[1]), QLatin1String(x[0])));
    }
}
}  // namespace

TEST(ShippedBatches, BringABookOfAnEarlierBuildUp) {
    TestDb t;
    // The trigger goes before the column: Firebird refuses to drop a column that a trigger still
    // depends on.
    t.exec("DROP TRIGGER SYS_MAIL_MESSAGEID");
    t.exec("ALTER TABLE SYS_MAIL DROP MESSAGEID");
    t.exec("ALTER TABLE SYS_MAIL DROP SENDSTARTED");
    t.exec("ALTER TABLE SYS_MAILACCT DROP UIDLMARK");
    DropSellerColumns(t);
    FolderOnlyIndexes(t);
    // The index, the column and its title row all go, and the checks on DUEDATE at the end look
    // for all three.
    t.exec("DROP INDEX IX_AR_TRAN_DUE");
    t.exec("ALTER TABLE AR_TRAN DROP DUEDATE");
    t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT='AR_TRAN' AND FIELD='DUEDATE'");
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    // Both mails enter while the trigger and the column are missing. Number 900 lies in folder 45
    // and must get an ID from the batches; 901 lies in folder 44 and must stay without one.
    t.exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SUBJECT) VALUES (900, 45, 'queued before')");
    t.exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SUBJECT) VALUES (901, 44, 'received')");
    t.reconnect();
    TPatchRunResult r;
    const QStringList log = run(t, &r);
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    // A lower bound, so that batches shipped later may take the version further.
    EXPECT_GE(version(t), QDate(2026, 12, 5));
    EXPECT_TRUE(t.scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID=900").toString().startsWith('<'));
    EXPECT_TRUE(t.scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID=901").isNull());
    // Inserted after the upgrade, so its ID shows the restored trigger at work and not the batch
    // that filled in the waiting mail.
    t.exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SUBJECT) VALUES (902, 45, 'queued now')");
    EXPECT_TRUE(t.scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID=902").toString().endsWith("@localhost>"));
    EXPECT_TRUE(t.scalar("SELECT SENDSTARTED FROM SYS_MAIL WHERE ID=902").isNull());
    // Invoices' due dates: the column where a new book has it, its title and index.
    EXPECT_EQ(t.scalar("SELECT RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='AR_TRAN' "
                       "AND RDB$FIELD_NAME='DUEDATE'").toInt(), 5);
    EXPECT_EQ(t.scalar("SELECT TITLE FROM SYS_OBJECT WHERE OBJECT='AR_TRAN' AND FIELD='DUEDATE'").toString(), "Due Date");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME='IX_AR_TRAN_DUE'").toInt(), 1);
    EXPECT_TRUE(PendingPatchSteps(*t.dm).isEmpty());
}

TEST(ShippedBatches, BringAnOldBookTheSellerAndCustomerColumns) {
    TestDb t;
    // A book from before the columns: as shipped then, at the version it had.
    DropSellerColumns(t);
    t.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE TITLE IN ('Company VAT ID', 'Due Date', 'Total Caption')");
    // Given a value here so that the NULL found at the end can only come from the batches.
    t.exec("UPDATE SYS_MAILTEMPLATESETUP SET SHOPNAME='My Shop'");
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();

    // Runs just the batches 3300 to 3349, keeping the order in which they were offered. That is
    // why the version can be checked exactly below.
    QList<TPatchStep> mine;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID >= 3300 && s.BatchID < 3350) mine << s;
    // With no steps the run would report no failure and prove nothing.
    ASSERT_FALSE(mine.isEmpty());
    QStringList log;
    const TPatchRunResult r = RunPatchSteps(*t.dm, mine, [&](const QString& l) { log << l; });
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    EXPECT_EQ(version(t), QDate(2026, 12, 3));

    t.reconnect();
    t.exec("UPDATE SO_DOTEMPLATESETUP SET VATID='DE123456789', REGNO='HRB 1', IBAN='DE02120300000000202051', "
           "BIC='BYLADEM1001', EMAIL='a@b.example', URL='https://b.example' WHERE ID=0");
    EXPECT_EQ(t.scalar("SELECT IBAN FROM SO_DOTEMPLATESETUP WHERE ID=0").toString(), "DE02120300000000202051");
    // Naming a missing column is an SQL error, so this update and the next one need the columns to
    // be back.
    t.exec("UPDATE AR_ACCT SET VATID='FR12345678901'");
    t.exec("UPDATE SO_DOTEMPLATEFIELD SET PRINTWITH='Total'");
    EXPECT_EQ(t.scalar("SELECT TITLE FROM SYS_OBJECT WHERE OBJECT='AR_ACCT' AND FIELD='VATID'").toString(), "VAT ID");
    // The new catalogue rows come to every template of their kind, not placed (the old pictures
    // carry the old captions), each once.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD F JOIN SO_DOTEMPLATE T ON T.ID=F.SO_DOTEMPLATE_ID "
                      "WHERE F.TITLE IN ('Company VAT ID', 'Total Caption') AND F.VISIBLE=0"),
                      2 * t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE DOCTYPE IN (6, 8)"));
    // Due Date comes to templates of DOCTYPE 6 alone, one row each, while the two titles above
    // come to kinds 6 and 8.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE TITLE='Due Date' AND DATAFIELD='DUEDATE'"),
              t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE DOCTYPE=6"));
    EXPECT_TRUE(t.scalar("SELECT SHOPNAME FROM SYS_MAILTEMPLATESETUP").isNull());
}

// A book from before the statement of account gets its folder, template and whole field
// catalogue from the batches, the same rows a new book ships with; a second run adds nothing.
TEST(ShippedBatches, BringAnOldBookTheStatementTemplate) {
    TestDb t;
    // Turns the template, its fields and its two folders into lines of text, so that the states
    // before and after can be compared as a whole. A NULL and an empty text look the same in it.
    // The join needs fields: a template without any gives no line.
    auto rows = [&]() {
        QStringList out;
        QSqlQuery q = ExecSql(t.db(), "SELECT T.ID,T.SYS_TREEVIEW_ID,T.NAME,T.DOCTYPE,T.PAPERSIZE,T.HEADER_HEIGHT,T.FOOTER_HEIGHT,"
                                      "T.LINECOUNT,F.GROUPNAME,F.ORDERINGROUP,F.TITLE,F.DATASET,F.DATATABLE,F.DATAFIELD,F.VISIBLE,"
                                      "F.FONTNAME,F.FONTSTYLE,F.FONTCOLOR,F.FONTSIZE,F.\"LEFT\",F.TOP,F.WIDTH,F.HEIGHT,F.WORDWRAP,"
                                      "F.RIGHTADJ,F.FORMATSTR,F.PRINTWITH FROM SO_DOTEMPLATE T JOIN SO_DOTEMPLATEFIELD F ON "
                                      "F.SO_DOTEMPLATE_ID=T.ID WHERE T.DOCTYPE=10 ORDER BY F.GROUPNAME,F.ORDERINGROUP");
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            out << cells.join('|');
        }
        QSqlQuery tv = ExecSql(t.db(), "SELECT ID,PARENTID,CAPTION,READONLY FROM SYS_TREEVIEW WHERE ID IN (372,373) ORDER BY ID");
        while (tv.next()) out << QStringLiteral("%1|%2|%3|%4").arg(tv.value(0).toString(), tv.value(1).toString(), tv.value(2).toString(), tv.value(3).toString());
        return out;
    };
    const QStringList shipped = rows();
    // Guards the comparisons below, which two empty lists would also pass.
    ASSERT_GT(shipped.size(), 50);
    // The fields go first, because they are found through the templates that the next statement
    // deletes.
    t.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID IN (SELECT ID FROM SO_DOTEMPLATE WHERE DOCTYPE=10)");
    t.exec("DELETE FROM SO_DOTEMPLATE WHERE DOCTYPE=10");
    t.exec("DELETE FROM SYS_TREEVIEW WHERE ID IN (373, 372)");
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();
    // Shows that the removal worked, so whatever is found later was put there by the batches.
    ASSERT_TRUE(rows().isEmpty());

    QList<TPatchStep> mine;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID >= 3720 && s.BatchID < 3740) mine << s;
    ASSERT_FALSE(mine.isEmpty());
    QStringList log;
    TPatchRunResult r = RunPatchSteps(*t.dm, mine, [&](const QString& l) { log << l; });
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    t.reconnect();
    EXPECT_EQ(rows(), shipped);
    // Run again (a book that had the template already): nothing doubles.
    r = RunPatchSteps(*t.dm, mine, [&](const QString& l) { log << l; });
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    t.reconnect();
    EXPECT_EQ(rows(), shipped);
}

// A book from before the folder-and-number indexes: its batch swaps the folder-only indexes for
// them, and the folder list is read along the new one.
TEST(DbPatchListOrder, AnOldBookGetsTheFolderAndNumberIndexes) {
    TestDb t;
    FolderOnlyIndexes(t);
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();
    QList<TPatchStep> steps;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID >= 3600 && s.BatchID <= 3629) steps << s;
    // An exact count: adding a command to batches 3600 to 3629, or removing one, means changing it
    // here.
    ASSERT_EQ(steps.size(), 6);
    const TPatchRunResult r = RunPatchSteps(*t.dm, steps, [](const QString&) {});
    EXPECT_EQ(r.Failed, 0);
    t.reconnect();
    EXPECT_GE(t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(), QDate(2026, 12, 14));
    for (const auto& x : FolderIndexes) {
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME=?", {QLatin1String(x[1])}), 0) << x[1];
        // Lists the columns of the index by position, trimmed because the system tables pad names
        // with blanks. For AR_TRAN the result must be SYS_TREEVIEW_ID,INVOICENO: the order
        // matters, since an index led by the number would not serve a search by folder.
        EXPECT_EQ(t.scalar("SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
                           "WHERE RDB$INDEX_NAME=? ORDER BY RDB$FIELD_POSITION)", {QLatin1String(x[2])}).toString(),
                  QStringLiteral("SYS_TREEVIEW_ID,") + (QLatin1String(x[0]) == QLatin1String("AR_TRAN") ? "INVOICENO"
                                                        : QLatin1String(x[0]) == QLatin1String("CB_TRAN") ? "TRANNO" : "BATCHNO"));
    }
}
