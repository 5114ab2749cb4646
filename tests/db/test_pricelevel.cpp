/*
 * Checks which price column a customer's stored level selects, first in the SQL text from
 * IcItemLookupSql, then in the price GetIcItemLineDefaults reads back from a test database.
 */
#include "data/uClientDataSet.h"
#include "sales/uArTranRules.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

// A price level read from the database picks one of three fixed columns, never a column name
// built from the stored number.
TEST(PriceLevel, OnlyThreeColumnsCanBeNamed) {
    struct Case { int level; const char* column; };
    for (const Case& c : {Case{0, "PRICE0"}, Case{1, "PRICE1"}, Case{2, "PRICE2"}, Case{3, "PRICE0"},
                          Case{-1, "PRICE0"}, Case{12, "PRICE0"}}) {
        SCOPED_TRACE(c.level);
        const QString sql = IcItemLookupSql(c.level);
        EXPECT_TRUE(sql.contains(QLatin1String(c.column))) << sql.toStdString();
        // A name glued together from level 12 would read PRICE12, which also contains PRICE1, so
        // the absence of such names is checked separately from the column expected.
        for (const char* other : {"PRICE3", "PRICE-1", "PRICE12"}) EXPECT_FALSE(sql.contains(QLatin1String(other)));
    }
}

TEST(PriceLevel, CustomerWithAnOddLevelGetsTheStandardPrice) {
    TestDb t;
    t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME, PRICE0, PRICE1, PRICE2, SYS_CURRENCY_ID, TAXABLE) "
           "VALUES (5001, 'P1', 'Widget', 10, 20, 30, 0, 1)");
    // Level 7 has no column, so the item's 10 from PRICE0 is due; level 2 reads 30 from PRICE2.
    t.exec("INSERT INTO AR_ACCT (ID, NAME, PRICENO, DISCTRATE, SYS_CURRENCY_ID) VALUES (5001, 'Odd', 7, 0, 0)");
    t.exec("INSERT INTO AR_ACCT (ID, NAME, PRICENO, DISCTRATE, SYS_CURRENCY_ID) VALUES (5002, 'Level2', 2, 0, 0)");
    const auto odd = GetIcItemLineDefaults(*t.dm, 5001, 5001, QVariant(1.0));
    ASSERT_TRUE(odd.has_value());
    EXPECT_DOUBLE_EQ(odd->Price, 10.0);
    const auto two = GetIcItemLineDefaults(*t.dm, 5001, 5002, QVariant(1.0));
    ASSERT_TRUE(two.has_value());
    EXPECT_DOUBLE_EQ(two->Price, 30.0);
}
