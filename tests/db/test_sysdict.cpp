// The data dictionary on the real database: the value check, each button writing at once with
// the dictionary's key bound, and no value written without a dictionary or a value to change.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "records/uSysDict.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Reads with a query of its own and not through the core's datasets, so it shows what is really
// stored. The sorting makes two results comparable as lists.
QStringList valuesOf(TestDb& t, int dictId) {
    QStringList out;
    QSqlQuery q = ExecSql(t.db(), "SELECT DICTVAL FROM SYS_DICTVAL WHERE DICTID=? ORDER BY DICTVAL", {dictId});
    while (q.next()) out << q.value(0).toString();
    return out;
}

// Puts the cursor on a dictionary, which is how New, Modify and Delete know where to work. It
// returns void because ASSERT_TRUE can only be used in such a function.
void openOn(TSysDictCore& c, int dictId) {
    c.Open();
    ASSERT_TRUE(c.Dict_CDS.Locate("ID", dictId));
}
}  // namespace

TEST(SysDict, NewChecksTheTextThenWritesItUnderTheChosenDictionary) {
    // An empty refusal means the text must be accepted.
    struct Case { QString text; QString refusal; };
    const Case cases[] = {
        {"", "Newcannot be empty"},
        {"Retail", "Retail already exists"},
        {"retail", ""},       // the check is case-sensitive
        {"Retail ", ""},      // and exact
        {"O'Brien's", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        // Each case gets its own database, so that a value accepted in one cannot count as a
        // duplicate in the next.
        TestDb t;
        ScriptedPrompt p;
        const QStringList before = valuesOf(t, 1);
        // A second dictionary is watched to prove that the new value goes to the chosen one alone.
        const QStringList other = valuesOf(t, 2);
        TSysDictCore c(*t.dm);
        openOn(c, 1);
        EXPECT_EQ(c.New(k.text), k.refusal.isEmpty());
        if (k.refusal.isEmpty()) {
            EXPECT_TRUE(p.records.empty());
            EXPECT_TRUE(valuesOf(t, 1).contains(k.text));
            EXPECT_EQ(valuesOf(t, 1).size(), before.size() + 1);
            // No change is left waiting in the dataset: the value was written by New itself.
            EXPECT_EQ(c.Val_CDS.ChangeCount(), 0);
        } else {
            ASSERT_EQ(p.records.size(), 1u);
            EXPECT_EQ(p.records[0].kind, "information");
            EXPECT_EQ(p.records[0].text, k.refusal);
            EXPECT_EQ(valuesOf(t, 1), before);
        }
        EXPECT_EQ(valuesOf(t, 2), other);
    }
}

TEST(SysDict, ModifyAndDeleteChangeTheValueUnderTheCursor) {
    TestDb t;
    ScriptedPrompt p;
    TSysDictCore c(*t.dm);
    openOn(c, 1);
    ASSERT_TRUE(c.Val_CDS.Locate("DICTVAL", "Online"));
    // The refusal leaves the cursor on Online, so the next call changes that same value.
    EXPECT_FALSE(c.Modify("Retail"));  // taken by another value
    EXPECT_EQ(p.last(), "Retail already exists");
    EXPECT_TRUE(c.Modify("Web Shop"));
    EXPECT_TRUE(valuesOf(t, 1).contains("Web Shop"));
    EXPECT_FALSE(valuesOf(t, 1).contains("Online"));

    // The answers are used in order: No keeps the value, Yes deletes it. The cursor is still on
    // the renamed value, so both questions name Web Shop.
    p.confirmAnswers = {false, true};
    EXPECT_FALSE(c.Delete());
    EXPECT_TRUE(valuesOf(t, 1).contains("Web Shop"));
    EXPECT_TRUE(c.Delete());
    EXPECT_FALSE(valuesOf(t, 1).contains("Web Shop"));
    // The first text, the refusal of Retail, is skipped.
    EXPECT_EQ(p.texts().mid(1), QStringList({"Are you sure to delete Web Shop", "Are you sure to delete Web Shop"}));
}

TEST(SysDict, NothingIsWrittenWithoutADictionaryOrAValueToChange) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("INSERT INTO SYS_DICT (ID, NAME) VALUES (50, 'Empty')");
    const int rows = t.rows("SYS_DICTVAL");
    {
        // An existing dictionary without values allows New but has nothing to modify or delete.
        // The block ends this core before the tables are emptied.
        TSysDictCore c(*t.dm);
        openOn(c, 50);
        EXPECT_TRUE(c.CanNew());
        EXPECT_FALSE(c.CanModify());
        EXPECT_FALSE(c.CanDelete());
        EXPECT_FALSE(c.Modify("X"));
        EXPECT_FALSE(c.Delete());
        EXPECT_EQ(t.rows("SYS_DICTVAL"), rows);
        EXPECT_TRUE(c.New("First"));
        EXPECT_EQ(valuesOf(t, 50), QStringList{"First"});
    }
    // Values go first, since they belong to a dictionary through DICTID.
    t.exec("DELETE FROM SYS_DICTVAL");
    t.exec("DELETE FROM SYS_DICT");
    TSysDictCore c(*t.dm);
    // Opened directly, because openOn would fail with no dictionary to find.
    c.Open();
    EXPECT_FALSE(c.CanNew());
    EXPECT_FALSE(c.New("Orphan"));
    EXPECT_EQ(t.rows("SYS_DICTVAL"), 0);
    // All these refusals are silent; only a bad text or a deletion brings up a message.
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}
