// The lookup control's rules that need no database: reading the lookup statement, the PY columns,
// picking a row into the edited record and placing the pop-up on the screen.
#include "controls/uPnFkey.h"
#include "core/DbError.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

TEST(PnFkeyRules, ParseLookupSQLTakesTableAndColumnsInUpperCase) {
    const TLookupSqlInfo a = ParseLookupSQL(QStringLiteral("select id, itemNo,NAME ,taxable,price0 from ic_item"));
    EXPECT_EQ(a.Table, QStringLiteral("IC_ITEM"));
    // Names are trimmed as well as upper-cased, so " itemNo" and "NAME " come out as ITEMNO and
    // NAME.
    EXPECT_EQ(a.Fields, QStringList({"ID", "ITEMNO", "NAME", "TAXABLE", "PRICE0"}));
    // The statement gives no widths, so each of the five columns gets the text "100"; Widths stays
    // parallel to Fields.
    EXPECT_EQ(a.Widths, QStringList({"100", "100", "100", "100", "100"}));
    // A condition after the table, and a statement written over several lines.
    const TLookupSqlInfo b = ParseLookupSQL(QStringLiteral("SELECT ID,NAME,FACTOR FROM CB_TRANTYPE WHERE TYPEID=3"));
    EXPECT_EQ(b.Table, QStringLiteral("CB_TRANTYPE"));
    EXPECT_EQ(b.Fields, QStringList({"ID", "NAME", "FACTOR"}));
    const TLookupSqlInfo c = ParseLookupSQL(QStringLiteral("SELECT ID,\n  EMAIL\nFROM\n  SYS_MAILACCT"));
    EXPECT_EQ(c.Table, QStringLiteral("SYS_MAILACCT"));
    EXPECT_EQ(c.Fields, QStringList({"ID", "EMAIL"}));
    // A statement with the ID alone does not throw here, it only leaves Ok() false, so a caller
    // has to test Ok() before using the result.
    EXPECT_FALSE(ParseLookupSQL(QStringLiteral("SELECT ID FROM X")).Ok());
}

TEST(PnFkeyRules, LookupTextSqlBindsTheKeyAndRefusesOddNames) {
    const TLookupSqlInfo a = ParseLookupSQL(QStringLiteral("SELECT ID,NAME FROM AR_ACCT"));
    // The text shown for a key comes from the column after the ID. The comparison is exact, down
    // to the two spaces before FROM.
    EXPECT_EQ(LookupTextSQL(a), QStringLiteral("SELECT NAME  FROM AR_ACCT WHERE ID = ?"));
    TLookupSqlInfo bad = a;
    // A table name cannot be bound as a parameter and goes into the statement as text, so a name
    // with a semicolon must be refused before any SQL is built from it. Only the table differs
    // from the accepted case above.
    bad.Table = QStringLiteral("AR_ACCT;DROP");
    EXPECT_THROW(LookupTextSQL(bad), DbError);
}

TEST(PnFkeyRules, PyColumnsOnlyWithTheSwitchOn) {
    const QStringList f{"ID", "NAME"};
    EXPECT_EQ(AddPYFieldsToSQL("SELECT ID,NAME FROM AR_ACCT", f, false), QStringLiteral("SELECT ID,NAME FROM AR_ACCT"));
    // The PY column goes in front of FROM, after the existing columns, so the positions of ID and
    // NAME do not move.
    EXPECT_EQ(AddPYFieldsToSQL("SELECT ID,NAME FROM AR_ACCT", f, true),
              QStringLiteral("SELECT ID,NAME,PY(NAME) FROM AR_ACCT"));
    // FROM is found whatever its case; every column after the ID gets one.
    EXPECT_EQ(AddPYFieldsToSQL("select id,itemno,name from ic_item where 1=1", {"ID", "ITEMNO", "NAME"}, true),
              QStringLiteral("select id,itemno,name,PY(ITEMNO),PY(NAME) from ic_item where 1=1"));
}

namespace {
// The edited record for one pick: a dataset with a single row, and a scripted prompt whose texts()
// shows which messages came up. Each case builds its own, so no message or value carries over.
struct PickTarget {
    ScriptedPrompt p;
    TClientDataSet ds;
    PickTarget() {
        ds.AddField("IC_ITEM_ID", TFieldType::Integer);
        ds.AddField("IC_ITEM_ITEMNO", TFieldType::String, 40);
        ds.AddField("ITEMDESC", TFieldType::String, 500);
        ds.AddField("TAXABLE", TFieldType::Integer);
        ds.AddField("PRICE", TFieldType::Float);
        ds.CreateDataSet();
        // All fields start null, so whatever is not null afterwards was written by the pick.
        ds.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    }
    // Joins the row in field order and writes "-" for null, which keeps an untouched field apart
    // from one that received an empty text.
    QString values() const {
        QStringList out;
        for (int i = 0; i < ds.FieldCount(); ++i) out << (ds.Fields(i)->IsNull() ? "-" : ds.Fields(i)->AsString());
        return out.join('|');
    }
};
}  // namespace

TEST(PnFkeyRules, PickingCopiesFurtherColumnsByPosition) {
    // The lookup row: ID, ITEMNO, NAME, TAXABLE, PRICE0.
    const QVariantList row{7, "A001", "Bolt", 1, 12.5};
    struct Case { const char* dataField1; const char* want; bool message; };
    const Case cases[] = {
        {"IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,PRICE", "7|A001|Bolt|1|12.5", false},
        {",ITEMDESC", "7|-|Bolt|-|-", false},              // an empty part skips ITEMNO
        {"ITEMDESC", "7|-|A001|-|-", false},               // one name takes the shown column
        {"", "7|-|-|-|-", false},
        {"IC_ITEM_ITEMNO,,,PRICE", "7|A001|-|-|12.5", false},
        {"IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,PRICE,PRICE", "7|-|-|-|-", true},  // more targets than columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataField1);
        PickTarget t;
        // The ID field takes row[0] and the n-th name in the list takes row[n]. In
        // "IC_ITEM_ITEMNO,,,PRICE" the fourth part is PRICE, so it gets row[4] = 12.5. Five names
        // against four further columns bring the message, and then only the ID is written.
        ApplyLookupPick(t.ds, "IC_ITEM_ID", c.dataField1, row, "fmPnFKey");
        // The pick leaves the record in edit state; posting or cancelling remains with the caller.
        EXPECT_EQ(t.ds.State(), TDataSetState::Edit);
        EXPECT_EQ(t.values(), QString::fromUtf8(c.want));
        if (c.message)
            EXPECT_EQ(t.p.texts(), QStringList{"fmPnFKey.DataField1 (IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,PRICE,PRICE) has more "
                                               "columns than lookup fields."});
        else
            EXPECT_TRUE(t.p.texts().isEmpty());
    }
}

TEST(PnFkeyRules, PopupPlacementStaysInsideTheWorkArea) {
    const QRect work(0, 0, 1280, 760);
    struct Case { const char* what; QRect ctrl; int w, h; QRect want; };
    const Case cases[] = {
        {"below the control", QRect(100, 100, 150, 22), 300, 163, QRect(100, 122, 300, 163)},
        {"above when no room below", QRect(100, 700, 150, 22), 300, 163, QRect(100, 537, 300, 163)},
        {"moved up just enough", QRect(100, 100, 150, 620), 300, 163, QRect(100, 597, 300, 163)},
        {"moved left at the right edge", QRect(1200, 100, 60, 22), 300, 163, QRect(980, 122, 300, 163)},
        {"width 0 = control width, height = w*10/16", QRect(10, 10, 160, 22), 0, 0, QRect(10, 32, 160, 100)},
        {"width 0 at least 60", QRect(10, 10, 40, 22), 0, 0, QRect(10, 32, 60, 37)},
        {"limited to the work area", QRect(0, 0, 50, 22), 2000, 163, QRect(0, 22, 1280, 163)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Below is tried first, then above, then a shift. With the control at y 700, 722 + 163 =
        // 885 passes 760, so the top is 700 - 163 = 537. With the 620 high control neither side
        // has room (720 + 163 = 883, 100 - 163 = -63), so the top is 760 - 163 = 597. At the right
        // edge x is 1280 - 300 = 980. The height for width 60 is 60 * 10 / 16 = 37, cut to a whole
        // number.
        EXPECT_EQ(PlaceLookupPopup(c.ctrl, c.w, c.h, work), c.want);
    }
}
