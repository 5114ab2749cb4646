/*
 * Checks how new records get their starting values, in three steps that build on each other. Field
 * metadata is turned into default expressions and display formats, default expressions are turned
 * into values once a record is being inserted, and numbered tables get their next number on top.
 * The datasets live in memory, while the current user, the metadata and the numbering rules come
 * from a test database. A record has to be appended before either kind of value is assigned.
 */
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "data/uInsertDefaults.h"
#include "tests/common/TestSupport.h"
#include <QDateTime>
#include <gtest/gtest.h>

namespace {
// A small in-memory dataset with one field of each kind the defaults touch.
struct Fixture {
    TClientDataSet ds;
    // The fields have to be added before CreateDataSet, which sets up the dataset from them
    // without any query.
    Fixture() {
        ds.AddField("NO", TFieldType::String, 30);
        ds.AddField("D", TFieldType::Date);
        ds.AddField("TS", TFieldType::DateTime);
        ds.AddField("U", TFieldType::Integer);
        ds.AddField("Q", TFieldType::Float);
        ds.AddField("S", TFieldType::String, 20);
        ds.AddField("AMT", TFieldType::Money);
        ds.CreateDataSet();
    }
};
}  // namespace

TEST(InsertDefaults, KeywordsAndConstants) {
    TestDb t;
    // The keyword USER resolves to this ID, so the value 7 below can only come from here.
    t.dm->Curr_User_ID = 7;
    Fixture fx;
    fx.ds.FieldByName("D")->SetDefaultExpression("TODAY");
    fx.ds.FieldByName("TS")->SetDefaultExpression("NOW");
    fx.ds.FieldByName("U")->SetDefaultExpression("USER");
    // Expressions are text, and the value is converted to the field's type: "1" becomes 1.0 in a
    // float field.
    fx.ds.FieldByName("Q")->SetDefaultExpression("1");
    fx.ds.FieldByName("S")->SetDefaultExpression("today");  // not a keyword: the text itself
    // One second is taken off so that a stored time cut to whole seconds does not count as earlier
    // than the start.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    fx.ds.Append();
    SetTableDefaultForInsert(*t.dm, fx.ds);
    EXPECT_EQ(fx.ds.FieldByName("D")->AsDate(), QDate::currentDate());
    EXPECT_GE(fx.ds.FieldByName("TS")->AsDateTime(), before);
    EXPECT_EQ(fx.ds.FieldByName("U")->AsInteger(), 7);
    EXPECT_DOUBLE_EQ(fx.ds.FieldByName("Q")->AsFloat(), 1.0);
    EXPECT_EQ(fx.ds.FieldByName("S")->AsString(), QStringLiteral("today"));
    // A field without a default expression stays null.
    EXPECT_TRUE(fx.ds.FieldByName("NO")->IsNull());
}

TEST(InsertDefaults, AutoNumberOnlyWhileInserting) {
    TestDb t;
    ScriptedPrompt p;
    // Sets prefix "T", no date part and three digits, so the first number is "T001".
    t.exec("UPDATE SYS_TABLENO SET FIELD='NO', PREFIX0='T', PREFIX0DATE=0, DIGIT='3', AUTOSET0=1 WHERE TABLENAME='IC_BATCH'");
    // Removes the numbers already recorded for this table so that counting starts at 1.
    t.exec("DELETE FROM SYS_NO WHERE TABLENAME='IC_BATCH'");
    Fixture fx;
    fx.ds.Append();
    AssignAutoNoFieldValue(*t.dm, "IC_BATCH", fx.ds);
    EXPECT_EQ(fx.ds.FieldByName("NO")->AsString(), QStringLiteral("T001"));
    fx.ds.Post();
    fx.ds.Edit();  // editing: no number
    AssignAutoNoFieldValue(*t.dm, "IC_BATCH", fx.ds);
    EXPECT_EQ(fx.ds.FieldByName("NO")->AsString(), QStringLiteral("T001"));
    // Ends the edit so that the next Append starts a fresh record whose number field is null.
    fx.ds.Cancel();

    // With automatic numbering switched off for the table, even a record being inserted gets no
    // number.
    t.exec("UPDATE SYS_TABLENO SET AUTOSET0=0 WHERE TABLENAME='IC_BATCH'");
    fx.ds.Append();
    AssignAutoNoFieldValue(*t.dm, "IC_BATCH", fx.ds);
    EXPECT_TRUE(fx.ds.FieldByName("NO")->IsNull());
    AssignAutoNoFieldValue(*t.dm, "NO_SUCH_TABLE", fx.ds);  // silently nothing
    EXPECT_TRUE(fx.ds.FieldByName("NO")->IsNull());
    EXPECT_TRUE(p.records.empty());
}

TEST(InsertDefaults, PopulateFromFieldMetadata) {
    TestDb t;
    t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT='ZZ_TEST'");
    // Each row holds field, default, format, user-defined flag and ID, in that order. A null
    // pointer is stored as SQL NULL and leaves the property empty.
    const char* rows[][5] = {
        {"Q", "1", "#,##0.00", "0", "90101"},
        {"AMT", nullptr, "0.00", "0", "90102"},
        {"S", "abc", "#,##0", "0", "90103"},     // a text field takes no display format
        {"U", "USER", nullptr, "1", "90104"},     // user-defined: only when included
        {"d", "TODAY", nullptr, "0", "90105"},    // names match case-sensitively
    };
    for (auto& r : rows)
        t.exec("INSERT INTO SYS_OBJECT (ID, OBJECT, FIELD, DEFAULTVAL, FORMATSTR, UDF) VALUES (?, 'ZZ_TEST', ?, ?, ?, ?)",
               {QString(r[4]).toInt(), r[0], r[1] ? QVariant(r[1]) : QVariant(), r[2] ? QVariant(r[2]) : QVariant(),
                QString(r[3]).toInt()});
    Fixture fx;
    // The last argument says whether user-defined fields are included. With false the row for U is
    // skipped, and the second call with true picks it up.
    PopulateCDSFieldsSettings(*t.dm, fx.ds, "ZZ_TEST", false);
    EXPECT_EQ(fx.ds.FieldByName("Q")->DefaultExpression(), QStringLiteral("1"));
    EXPECT_EQ(fx.ds.FieldByName("Q")->DisplayFormat(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(fx.ds.FieldByName("AMT")->DisplayFormat(), QStringLiteral("0.00"));
    EXPECT_TRUE(fx.ds.FieldByName("AMT")->DefaultExpression().isEmpty());
    EXPECT_EQ(fx.ds.FieldByName("S")->DefaultExpression(), QStringLiteral("abc"));
    EXPECT_TRUE(fx.ds.FieldByName("S")->DisplayFormat().isEmpty());
    EXPECT_TRUE(fx.ds.FieldByName("U")->DefaultExpression().isEmpty());
    // The metadata names this field "d", so its TODAY does not reach the field D.
    EXPECT_TRUE(fx.ds.FieldByName("D")->DefaultExpression().isEmpty());
    EXPECT_TRUE(fx.ds.FieldByName("NO")->DefaultExpression().isEmpty());  // no metadata row: untouched
    PopulateCDSFieldsSettings(*t.dm, fx.ds, "ZZ_TEST", true);
    EXPECT_EQ(fx.ds.FieldByName("U")->DefaultExpression(), QStringLiteral("USER"));
}
