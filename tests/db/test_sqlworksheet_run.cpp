/*
 * Runs SQL text through RunSqlScript and RunSqlStatement on a real database and checks both what
 * the user would be shown and what the tables hold afterwards. A recording sink turns each
 * callback into one string, so the order of log lines, status texts and grids can be compared as a
 * whole. Scripts are split into statements that run one after another, while single statements are
 * told apart as query, command or failure. Stored values are then read back separately.
 */
#include "core/uSQLWorkSheet.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {
// Records what a window would show, in order.
struct Sink : ISqlWorkSheetSink {
    QStringList events;
    TSqlRows rows;
    void Log(const QString& l) override { events << "log " + l; }
    // Only the row count goes into the event list, and it is read before the rows are moved away.
    // A later result replaces the rows of an earlier one.
    void ShowRows(TSqlRows r) override {
        events << QStringLiteral("grid %1").arg(r.Rows.size());
        rows = std::move(r);
    }
    void ShowMessages() override { events << "messages"; }
    void Status(const QString& s) override { events << "status " + s; }
};
// The divider logged before each statement that runs, with the prefix the sink puts on log lines.
const QString kRule = "log " + QString(180, '-');
}  // namespace

TEST(SqlWorkSheetRun, ScriptRunsTheUpdateSkipsTheCommentAndShowsTheQueryRows) {
    TestDb t;
    Sink s;
    RunSqlScript(t.db(),
                 "UPDATE SYS SET PROGNAME='semi;colon' WHERE ID=1;\n"
                 "--- SELECT 'a comment line' FROM RDB$DATABASE;\n"
                 "SELECT ID, PROGNAME FROM SYS WHERE ID=1;",
                 s);
    // Two dividers for three pieces of script: the line starting with dashes leaves no event. The
    // update shows the messages and no row total; the query is logged without its closing
    // semicolon and ends with its row count.
    EXPECT_EQ(s.events, (QStringList{kRule, "messages", "status Query execution completed successfully.",
                                     "log Execution successfull", kRule,
                                     "log SELECT ID, PROGNAME FROM SYS WHERE ID=1", "grid 1",
                                     "status Query execution completed successfully.",
                                     "log Execution successfull with total result rows: 1"}));
    EXPECT_EQ(s.rows.Columns, (QStringList{"ID", "PROGNAME"}));
    EXPECT_EQ(s.rows.Rows.value(0).value(1).toString(), "semi;colon");  // the literal kept its ";"
}

// The first word does not settle the kind. EXECUTE BLOCK is a command without RETURNS and a query
// with it, and an UPDATE becomes a query through RETURNING, while a SELECT inside an UPDATE or
// INSERT leaves it a command.
TEST(SqlWorkSheetRun, QueryOrCommandByTheStatementsType) {
    TestDb t;
    struct Case {
        const char* sql;
        TSqlRunKind kind;
    };
    const Case cases[] = {
        {"SELECT COUNT(*) FROM SYS_USER", TSqlRunKind::Query},
        {"  with u as (select id from sys_user) select * from u", TSqlRunKind::Query},
        {"UPDATE SYS SET PROGNAME=(SELECT MAX(NAME) FROM SYS_USER) WHERE ID=1", TSqlRunKind::Command},
        {"INSERT INTO SYS_DICT (ID, NAME) SELECT 99001, 'SELECTED' FROM RDB$DATABASE", TSqlRunKind::Command},
        {"SELEC 1 FROM RDB$DATABASE", TSqlRunKind::Failed},
        {"EXECUTE BLOCK AS BEGIN END", TSqlRunKind::Command},
        {"EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 5; SUSPEND; END", TSqlRunKind::Query},
        {"UPDATE SYS SET URL_MAIN='r' WHERE ID=1 RETURNING ID", TSqlRunKind::Query},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Sink s;
        EXPECT_EQ(RunSqlStatement(t.db(), c.sql, s), c.kind);
        // The messages are brought up for commands only, neither for a query nor for a failure.
        EXPECT_EQ(s.events.contains("messages"), c.kind == TSqlRunKind::Command);
        if (c.kind == TSqlRunKind::Query) {
            EXPECT_GE(s.rows.Rows.size(), 1);
        }
    }
    Sink one;
    RunSqlStatement(t.db(), "UPDATE SYS SET URL_MAIN='r' WHERE ID=1 RETURNING ID, URL_MAIN", one);
    ASSERT_EQ(one.rows.Rows.size(), 1);  // the outputs are one row, not a cursor
    EXPECT_EQ(one.rows.Rows[0].value(1).toString(), "r");
    EXPECT_EQ(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(),
              t.scalar("SELECT MAX(NAME) FROM SYS_USER").toString());
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_DICT WHERE ID=99001"), 1);  // committed, not held open
}

TEST(SqlWorkSheetRun, AFailingStatementIsLoggedAndTheNextStillRuns) {
    TestDb t;
    Sink s;
    // The second statement has no closing semicolon and must run all the same.
    RunSqlScript(t.db(), "UPDATE NO_SUCH_TABLE SET A=1;\nUPDATE SYS SET PROGNAME='after' WHERE ID=1", s);
    // The checks below read the events by index: 0 is the divider, 1 the status and 2 the log line
    // of the failed statement.
    ASSERT_GE(s.events.size(), 3);
    EXPECT_TRUE(s.events[1].startsWith("status Error: ")) << s.events[1].toStdString();
    EXPECT_TRUE(s.events[2].startsWith("log Execution failed with error: ")) << s.events[2].toStdString();
    // The same database message in both.
    EXPECT_EQ(s.events[1].mid(QString("status Error: ").size()),
              s.events[2].mid(QString("log Execution failed with error: ").size()));
    EXPECT_TRUE(s.events[2].contains("NO_SUCH_TABLE"));
    EXPECT_EQ(s.events.last(), "log Execution successfull");
    EXPECT_EQ(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(), "after");
}

// While ^ ends the statements, the semicolons of the body and the one inside the literal belong to
// a single statement. The second SET TERM brings the semicolon back for the query, which reads
// what the block stored.
TEST(SqlWorkSheetRun, ABodyWithSemicolonsRunsUnderAnotherTerminator) {
    TestDb t;
    Sink s;
    RunSqlScript(t.db(),
                 "SET TERM ^ ;\n"
                 "EXECUTE BLOCK AS DECLARE X VARCHAR(10); BEGIN X = 'blo;ck'; UPDATE SYS SET PROGNAME=:X WHERE ID=1; END^\n"
                 "SET TERM ; ^\n"
                 "SELECT PROGNAME FROM SYS WHERE ID=1;",
                 s);
    EXPECT_FALSE(s.events.join('\n').contains("Execution failed")) << s.events.join('\n').toStdString();
    EXPECT_EQ(s.rows.Rows.value(0).value(0).toString(), "blo;ck");
}
