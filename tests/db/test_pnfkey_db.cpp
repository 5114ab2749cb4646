// The lookup list against the real database: rows, titles and widths from SYS_OBJECT, the search
// as the user types (quotes, letter case, the PY columns), the shown text and the width write-back.
#include "controls/uPnFkey.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {
const char* const ItemSql = "SELECT ID,ITEMNO,NAME,TAXABLE,PRICE0 FROM IC_ITEM";

class PnFkeyLookup : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    TLookupSqlInfo info = ParseLookupSQL(ItemSql);

    void SetUp() override {
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (1, 'A001', 'O''Brien bolt', 1, 12.5)");
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (2, 'B002', ?, 0, 3)", {QString::fromUtf8("中国茶")});
        t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, TAXABLE, PRICE0) VALUES (3, 'C003', 'Hex nut 50%', 1, 0.25)");
    }
    void TearDown() override { SetPinyinFlag(0); }
    std::unique_ptr<TPnFkeyLookup> open(qint64 key, const QString& search, bool pinyin = false) {
        auto l = std::make_unique<TPnFkeyLookup>(t.db(), ItemSql, info.Table, &info.Fields, &info.Widths);
        l->OpenLookupDS(key, search, pinyin);
        return l;
    }
    static QStringList itemNos(const TPnFkeyLookup& l) {
        QStringList out;
        for (int i = 0; i < l.DS.RecordCount(); ++i) out << l.DS.ValueAt(i, 1).toString();
        return out;
    }
};
}  // namespace

TEST_F(PnFkeyLookup, OpensWithTitlesAndWidthsFromTheFieldMetadata) {
    t.exec("UPDATE SYS_OBJECT SET LOOKUPWIDTH=640 WHERE OBJECT='IC_ITEM' AND FIELD='NAME'");
    auto l = open(2, QString());
    EXPECT_EQ(l->DS.Value(0).toInt(), 2);  // positioned on the key
    EXPECT_EQ(l->Count(), 3);
    EXPECT_EQ(l->CountText(), QStringLiteral("(3)"));
    EXPECT_EQ(l->Titles, QStringList({"ID", "Product Code", "Description", "Taxable", "Standard Price"}));
    // 640 and more opens 100 wide; the hidden ID column counts in the total.
    EXPECT_EQ(info.Widths, QStringList({"40", "100", "100", "60", "80"}));
    EXPECT_EQ(l->TotalWidth, 42 + 102 + 102 + 62 + 82);
    EXPECT_FALSE(l->DS.Fields(0)->Visible());
    EXPECT_TRUE(l->DS.Fields(2)->Visible());
}

TEST_F(PnFkeyLookup, SearchMatchesTypedTextLiterallyIgnoringCase) {
    struct Case { const char* text; QStringList want; };
    const Case cases[] = {
        {"o'b", {"A001"}},          // a quote is plain text
        {"BOLT", {"A001"}},         // letter case ignored
        {"50%", {"C003"}},          // % is not a wildcard
        {"%", {"C003"}},
        {"_", {}},
        {"b00", {"B002"}},          // any string column after the ID
        {"12.5", {}},               // numbers are not searched
        {"", {"A001", "B002", "C003"}},
    };
    auto l = open(-1, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        l->ApplyFilter(QString::fromUtf8(c.text));
        EXPECT_EQ(itemNos(*l), c.want);
        EXPECT_EQ(l->CountText(), QStringLiteral("(%1)").arg(c.want.size()));
    }
    l->ApplyFilter("o'b");
    EXPECT_EQ(l->FilterExpression(), QStringLiteral("ITEMNO LIKE '%o''b%' OR NAME LIKE '%o''b%'"));
    l->ApplyFilter("o'b", false);  // switched off
    EXPECT_EQ(l->Count(), 3);
}

TEST_F(PnFkeyLookup, OpeningWithASearchTextAppliesIt) {
    auto l = open(-1, "o'B");
    EXPECT_EQ(itemNos(*l), QStringList{"A001"});
    // A key positions instead of searching.
    auto k = open(3, "o'B");
    EXPECT_EQ(k->Count(), 3);
    EXPECT_EQ(k->DS.Value(1).toString(), QStringLiteral("C003"));
}

TEST_F(PnFkeyLookup, PinyinSearchMatchesThePyColumnsOnlyWhenOn) {
    auto off = open(-1, "zgc");
    EXPECT_EQ(off->DS.CommandText(), QString::fromLatin1(ItemSql));
    EXPECT_EQ(off->Count(), 0);

    auto on = open(-1, "zgc", true);
    EXPECT_EQ(on->DS.CommandText(),
              QStringLiteral("SELECT ID,ITEMNO,NAME,TAXABLE,PRICE0,PY(ITEMNO),PY(NAME),PY(TAXABLE),PY(PRICE0) FROM IC_ITEM"));
    EXPECT_EQ(itemNos(*on), QStringList{"B002"});
    ASSERT_EQ(on->DS.FieldCount(), 9);
    for (int i = 5; i < 9; ++i) EXPECT_FALSE(on->DS.Fields(i)->Visible()) << i;
    // The picked row carries the control's columns only, not the PY ones.
    EXPECT_EQ(on->SelectedRow().size(), 5);
}

TEST_F(PnFkeyLookup, ShownTextOfAKey) {
    EXPECT_EQ(ReadLookupText(t.db(), info, 1), QStringLiteral("A001"));
    EXPECT_EQ(ReadLookupText(t.db(), info, QVariant()), QString());
    t.exec("DELETE FROM IC_ITEM WHERE ID=3");
    EXPECT_EQ(ReadLookupText(t.db(), info, 3), QString());  // the row is gone
}

TEST_F(PnFkeyLookup, ChangedWidthsAreWrittenBackAndUsedByTheNextList) {
    t.exec("UPDATE SYS_OBJECT SET LOOKUPWIDTH=700 WHERE OBJECT='IC_ITEM' AND FIELD='ITEMNO'");
    auto l = open(-1, QString());
    ASSERT_EQ(info.Widths, QStringList({"40", "100", "250", "60", "80"}));
    l->SaveColumnWidth({-1, 100, 180, 60, 95});
    // Unchanged columns are not written: ITEMNO keeps its stored 700.
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='ITEMNO'").toInt(), 700);
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='NAME'").toInt(), 180);
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='PRICE0'").toInt(), 95);
    EXPECT_EQ(t.scalar("SELECT LOOKUPWIDTH FROM SYS_OBJECT WHERE OBJECT='IC_ITEM' AND FIELD='ID'").toInt(), 40);

    // Another control on the same table, with its own lists.
    TLookupSqlInfo other = ParseLookupSQL("SELECT ID,NAME FROM IC_ITEM");
    TPnFkeyLookup l2(t.db(), "SELECT ID,NAME FROM IC_ITEM", other.Table, &other.Fields, &other.Widths);
    l2.OpenLookupDS(-1, QString(), false);
    EXPECT_EQ(other.Widths, QStringList({"40", "180"}));
}

TEST_F(PnFkeyLookup, AStatementNamingAMissingColumnFailsWhenOpened) {
    TLookupSqlInfo bad = ParseLookupSQL("SELECT ID,NOSUCH FROM IC_ITEM");
    TPnFkeyLookup l(t.db(), "SELECT ID,NOSUCH FROM IC_ITEM", bad.Table, &bad.Fields, &bad.Widths);
    EXPECT_THROW(l.OpenLookupDS(-1, QString(), false), DbError);
}
