/*
 * Checks how a script becomes a list of single statements, along with the title and cursor texts
 * of the worksheet and the test for statements that read a cursor. The splitter has to follow
 * quotes, comments and SET TERM while it scans, since a terminator counts only outside literals,
 * quoted names and comments. The cursor test looks at how a statement begins, not at whether it
 * returns values.
 */
#include "core/uSQLWorkSheet.h"
#include <gtest/gtest.h>

TEST(SqlSplit, StatementsEndAtSemicolonsOutsideLiteralsIdentifiersAndComments) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<const char*> want;
    };
    // Terminators are dropped, and so are blanks and comments at either end of a statement, while
    // a comment in its middle stays. SET TERM is carried out and does not appear in the result.
    // With ^ in force the semicolons of a body are plain text, and the line that switches back
    // must itself end with ^.
    const Case cases[] = {
        {"update, dashed comment line, query",
         "UPDATE SYS SET PROGNAME='x' WHERE ID=1;\n--- just a note\nSELECT ID FROM SYS;\n",
         {"UPDATE SYS SET PROGNAME='x' WHERE ID=1", "SELECT ID FROM SYS"}},
        {"semicolon in a string is kept", "INSERT INTO T VALUES ('a;b');", {"INSERT INTO T VALUES ('a;b')"}},
        {"doubled quote, last statement without semicolon", "SELECT 'it''s;' FROM R",
         {"SELECT 'it''s;' FROM R"}},
        {"semicolon in a quoted identifier", "SELECT \"A;\"\"B\" FROM T; SELECT 2 FROM T",
         {"SELECT \"A;\"\"B\" FROM T", "SELECT 2 FROM T"}},
        {"semicolon in a line comment", "SELECT 1 -- a;b\nFROM R;", {"SELECT 1 -- a;b\nFROM R"}},
        {"block comments around and inside", "/* a; b */ SELECT 1 FROM R /* ; */;", {"SELECT 1 FROM R"}},
        {"dashes at a line start inside a string", "INSERT INTO T VALUES ('x\n--- kept;\n');",
         {"INSERT INTO T VALUES ('x\n--- kept;\n')"}},
        {"empty statements dropped", ";;  ;\n; SELECT 1 FROM R;;", {"SELECT 1 FROM R"}},
        {"comments only", "--- a\n/* b; */\n-- c;\n", {}},
        {"alternative quoting", "SELECT q'{a;'b}' FROM R; SELECT Q'!;!' FROM R",
         {"SELECT q'{a;'b}' FROM R", "SELECT Q'!;!' FROM R"}},
        {"a name ending in q is no literal", "SELECT seq FROM T; SELECT 'x' FROM T", {"SELECT seq FROM T", "SELECT 'x' FROM T"}},
        {"minus and divide are not comments", "UPDATE T SET A = 5-3 ; SELECT a/b FROM T",
         {"UPDATE T SET A = 5-3", "SELECT a/b FROM T"}},
        {"unterminated literal runs to the end", "SELECT 'abc; FROM R", {"SELECT 'abc; FROM R"}},
        {"unterminated block comment", "SELECT 1 FROM R; /* ; never closed", {"SELECT 1 FROM R"}},
        {"CRLF lines and trailing comment", "SELECT 1 FROM R;\r\nSELECT 2 FROM R -- two\r\n",
         {"SELECT 1 FROM R", "SELECT 2 FROM R"}},
        {"empty text", "", {}},
        {"terminator changed for a body and back",
         "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE X INT; BEGIN X = 1; END^\nset term ; ^\nSELECT 1 FROM R;",
         {"EXECUTE BLOCK AS DECLARE X INT; BEGIN X = 1; END", "SELECT 1 FROM R"}},
        {"a terminator of two characters", "SET TERM !! ;\nSELECT '!!' FROM R!!SELECT 2 FROM R !!",
         {"SELECT '!!' FROM R", "SELECT 2 FROM R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList want;
        for (const char* w : c.want) want << QString::fromUtf8(w);
        // Comparing whole lists checks number, order and text at once; a script without statements
        // must give an empty list, not one empty entry.
        EXPECT_EQ(SplitSqlStatements(QString::fromUtf8(c.script)), want);
    }
}

TEST(SqlSplit, TitleAndCursorTexts) {
    EXPECT_EQ(SqlWorkSheetTitle(QString()), QStringLiteral("SQL WorkSheet  - Untitled"));
    // Only the file name is shown, without its folder and with its case kept.
    EXPECT_EQ(SqlWorkSheetTitle(QStringLiteral("/tmp/a/fix.SQL")), QStringLiteral("SQL WorkSheet  - fix.SQL"));
    // Numbers are right-aligned in four places, so the text keeps its length up to 9999.
    EXPECT_EQ(SqlWorkSheetCursorText(1, 12), QStringLiteral("Line:   1   Col:  12"));
}

TEST(SqlSplit, OnlySelectWithAndExecuteBlockReadACursor) {
    // The first word alone does not decide: EXECUTE BLOCK reads a cursor, EXECUTE PROCEDURE does
    // not. Leading comments, blanks and an opening parenthesis are passed over, and a RETURNING
    // clause does not turn an UPDATE or INSERT into a cursor statement.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT 1 FROM R", true},
        {"  -- note\n/* x */ (select 1 from r)", true},
        {"with a as (select 1 x from r) select * from a", true},
        {"execute   block returns (n int) as begin suspend; end", true},
        {"EXECUTE PROCEDURE P(1)", false},
        {"UPDATE T SET A=1 RETURNING A", false},
        {"insert into t (a) values (1) returning a", false},
    };
    for (const auto& [sql, cursor] : cases) EXPECT_EQ(SqlStatementOpensCursor(sql), cursor) << sql;
}
