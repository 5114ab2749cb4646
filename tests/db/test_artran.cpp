/*
 * Recomputes invoice totals against a real test database and checks both what the calls return and
 * what ends up in AR_TRAN. Small builders insert a header with recognisable old totals and then
 * its lines; a test runs the recompute and reads the six totals back as text, so a rounding error
 * in the driver cannot hide. Each test opens its own TestDb. Whether the second tax counts depends
 * on Curr_MultiTax in that database's data module, so a test sets it before it recomputes. The
 * later tests cover that switch, the check of the two tax categories and the recompute in batches.
 */
#include "core/DbError.h"
#include "core/uTransaction.h"
#include "data/uClientDataSet.h"
#include "sales/uArTranCalc.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// The text must be a valid amount, because the parse result is dereferenced unchecked.
Money M(const char* text) { return *Money::parse(QString::fromLatin1(text)); }

// Values go in as decimal text cast by the engine, so the set-up never depends on the driver's
// own NUMERIC conversion (which the tests below check).
const QString Num = QStringLiteral("CAST(CAST(? AS VARCHAR(30)) AS NUMERIC(18,4))");

// Callers fill this by position, as in {0, 7, 5, "5", "2"}, so the order of the fields matters.
// The two amounts are text because they go in through Num; the rates are bound as plain doubles.
struct HeaderRow {
    int inclusive = 0;
    double rate = 0, rate1 = 0;
    const char* add = "0";
    const char* deduct = "0";
};

// Writes oldTotals into all six total columns, so a test can tell a recomputed row from an
// untouched one. The categories are fixed at 1 and 2; a test that needs others updates the row
// afterwards.
qint64 newInvoice(TestDb& t, const HeaderRow& h, const char* oldTotals = "0") {
    const qint64 id = t.scalar("SELECT GEN_ID(AR_TRAN_ID_GEN, 1) FROM RDB$DATABASE").toLongLong();
    // arg(Num) replaces every %1, so the one call wraps the added and deducted amounts and the six
    // totals in the cast. The bound values must keep the order of the question marks.
    t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, SYS_TAX_ID, SYS_TAX_ID_1, TAXINCLUSIVE, TAXRATE, "
                          "TAXRATE1, AMTADD1, AMTDEDUCT1, AMTGROSS, AMTDISCT, AMTGOODS, AMTTAX, AMTTAX1, AMTTOTAL) "
                          "VALUES (?, ?, 1, 2, ?, ?, ?, %1, %1, %1, %1, %1, %1, %1, %1)").arg(Num),
           {id, QStringLiteral("T%1").arg(id), h.inclusive, h.rate, h.rate1, h.add, h.deduct, oldTotals, oldTotals,
            oldTotals, oldTotals, oldTotals, oldTotals});
    return id;
}

// The values are variants so that QVariant() can store NULL. The invoice id is not looked up here,
// and one test passes an id that newInvoice did not hand out.
void addLine(TestDb& t, qint64 invoice, const QVariant& qty, const QVariant& price, const QVariant& disct,
             const QVariant& amount, const QVariant& taxable) {
    t.exec(QStringLiteral("INSERT INTO AR_TRANITEM (AR_TRAN_ID, QTY, PRICE, DISCTRATE, AMOUNT, TAXABLE) "
                          "VALUES (?, ?, ?, ?, %1, ?)").arg(Num),
           {invoice, qty, price, disct, amount, taxable});
}

// The six stored totals, read as exact text.
TArTranTotals stored(const QSqlDatabase& db, qint64 id) {
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare("SELECT CAST(AMTGROSS AS VARCHAR(30)), CAST(AMTDISCT AS VARCHAR(30)), CAST(AMTGOODS AS VARCHAR(30)), "
              "CAST(AMTTAX AS VARCHAR(30)), CAST(AMTTAX1 AS VARCHAR(30)), CAST(AMTTOTAL AS VARCHAR(30)) "
              "FROM AR_TRAN WHERE ID=?");
    q.addBindValue(id);
    if (!q.exec() || !q.next()) throw DbError("no invoice");
    // A text that does not parse becomes the raw value -1 and not 0, so it cannot match an
    // expected zero total.
    const auto m = [&](int i) { return Money::parse(q.value(i).toString()).value_or(Money::fromRaw(-1)); };
    return {m(0), m(1), m(2), m(3), m(4), m(5)};
}

// Same order as the columns read in stored(): gross, discount, goods, tax, second tax, total.
TArTranTotals T(const char* gross, const char* disct, const char* goods, const char* tax, const char* tax1,
                const char* total) {
    return {M(gross), M(disct), M(goods), M(tax), M(tax1), M(total)};
}

// The invoice of the worked example: 3 x 10.00 less 10 %, taxable; 2 x 5.55, not taxable.
qint64 exampleInvoice(TestDb& t, int inclusive) {
    // The old totals of 99 match none of the expected results, so a total left unwritten shows up.
    const qint64 id = newInvoice(t, {inclusive, 7, 5, "5", "2"}, "99");
    addLine(t, id, 3.0, 10.0, 10.0, "27.00", 1);
    addLine(t, id, 2.0, 5.55, 0.0, "11.10", 0);
    return id;
}
}  // namespace

// gtest prints TArTranTotals through this.
void PrintTo(const TArTranTotals& t, std::ostream* os) {
    *os << "{" << t.AmtGross.toString().toStdString() << ", " << t.AmtDisct.toString().toStdString() << ", "
        << t.AmtGoods.toString().toStdString() << ", " << t.AmtTax.toString().toStdString() << ", "
        << t.AmtTax1.toString().toStdString() << ", " << t.AmtTotal.toString().toStdString() << "}";
}

TEST(ArTranDb, UpdateArTranStoresEveryTotalExactly) {
    TestDb t;
    t.dm->Curr_MultiTax = true;
    const qint64 excl = exampleInvoice(t, 0);
    const qint64 incl = exampleInvoice(t, 1);
    // A line of an unrelated invoice must not count.
    addLine(t, excl + 1000, 1.0, 1.0, 0.0, "1", 1);

    const auto h = [&](qint64 id) { return *LoadArTranHeader(t.db(), id); };
    // Gross is 30.00 + 11.10 = 41.10, and less the 3.00 discount goods are 38.10. Tax is taken on
    // the taxable 27.00 + 5 - 2 = 30.00, so 7 % gives 2.10 and 5 % gives 1.50. The total is 38.10
    // + 3.00 + 2.10 + 1.50 = 44.70.
    EXPECT_EQ(UpdateArTran(*t.dm, excl, 1, 2, false, M("7"), M("5"), M("5"), M("2")),
              T("41.10", "3.00", "38.10", "2.10", "1.50", "44.70"));
    EXPECT_EQ(stored(t.db(), excl), T("41.10", "3.00", "38.10", "2.10", "1.50", "44.70"));
    // With inclusive prices the tax is taken out of the 30.00: 30 x 7 / 107 = 1.96. Goods drop to
    // 38.10 - 1.96 = 36.14 and the total is 36.14 + 1.96 + 3.00 = 41.10. The second tax is 0
    // although the switch is passed as true.
    EXPECT_EQ(UpdateArTran(t.db(), true, incl, h(incl)), T("41.10", "3.00", "36.14", "1.96", "0", "41.10"));
    EXPECT_EQ(stored(t.db(), incl), T("41.10", "3.00", "36.14", "1.96", "0", "41.10"));

    Money g, d, goods, tax, tax1, total;
    CalcArTranTax(*t.dm, excl, 1, 2, false, M("7"), M("5"), M("5"), M("2"), g, d, goods, tax, tax1, total);
    EXPECT_EQ((TArTranTotals{g, d, goods, tax, tax1, total}), T("41.10", "3.00", "38.10", "2.10", "1.50", "44.70"));
}

TEST(ArTranDb, LinesWithoutAmountNegativeAndEmptyValues) {
    TestDb t;
    const qint64 id = newInvoice(t, {0, 10, 0, "10", "0"}, "5");
    addLine(t, id, 3.0, 10.0, 10.0, QVariant(), 1);          // no amount: in no sum
    addLine(t, id, -1.0, 0.25, QVariant(), "-0.25", 1);      // credit line, empty discount
    addLine(t, id, QVariant(), 4.0, 0.0, "4", QVariant());   // empty QTY and TAXABLE
    // Goods are -0.25 + 4 = 3.75. Only the credit line is taxable, so the tax base is -0.25 + 10 =
    // 9.75 and 10 % of it, 0.975, rounds up to 0.98. The total is 3.75 + 10 + 0.98 = 14.73. The
    // line with an empty QTY adds nothing to gross but its amount still counts.
    EXPECT_EQ(UpdateArTran(*t.dm, id), T("-0.25", "0", "3.75", "0.98", "0", "14.73"));
    EXPECT_EQ(stored(t.db(), id), T("-0.25", "0", "3.75", "0.98", "0", "14.73"));

    const qint64 empty = newInvoice(t, {0, 10, 0, "10", "0"}, "5");
    // Without lines the added amount alone is still taxed: 10 % of 10 is 1.00, total 11.00.
    EXPECT_EQ(UpdateArTran(*t.dm, empty), T("0", "0", "0", "1.00", "0", "11.00"));
    EXPECT_EQ(stored(t.db(), empty), T("0", "0", "0", "1.00", "0", "11.00"));
}

TEST(ArTranDb, LargeAmountsRoundTripThroughTheDriver) {
    TestDb t;
    const qint64 id = newInvoice(t, {0, 0, 0, "0.0001", "0"});
    // At this size neighbouring doubles lie about 0.00012 apart, wider than the 0.0001 step of the
    // column, so an amount that passes through a double may lose its last decimal.
    addLine(t, id, 1.0, 900000000000.125, 0.0, "900000000000.1233", 0);
    const TArTranTotals want = T("900000000000.125", "0", "900000000000.1233", "0", "0", "900000000000.1234");
    EXPECT_EQ(UpdateArTran(*t.dm, id), want);
    EXPECT_EQ(stored(t.db(), id), want);
    // Negative and tiny values too.
    const qint64 neg = newInvoice(t, {0, 0, 0, "0", "0.0001"});
    addLine(t, neg, -1.0, 876543210987.6543, 0.0, "-876543210987.6543", 0);
    // Still the old total, which shows that the values below come from the recompute.
    EXPECT_EQ(stored(t.db(), neg).AmtTotal, M("0"));
    UpdateArTran(*t.dm, neg);
    EXPECT_EQ(stored(t.db(), neg).AmtTotal, M("-876543210987.6544"));
    EXPECT_EQ(stored(t.db(), neg).AmtGoods, M("-876543210987.6543"));
}

TEST(ArTranDb, RunsInsideTheCallersTransactionAndRollsBackWithIt) {
    TestDb t;
    const qint64 id = exampleInvoice(t, 0);
    QSqlDatabase db = t.db();
    ASSERT_TRUE(db.transaction());
    addLine(t, id, 1.0, 100.0, 0.0, "100", 1);
    // This overload takes the header values as arguments and works in the transaction that is
    // already open.
    UpdateArTran(*t.dm, id, 1, 2, false, M("7"), M("5"), M("5"), M("2"));
    // Goods are 138.10 and the tax base is 127 + 3 = 130, so tax is 9.10 and the total 138.10 + 3
    // + 9.10 = 150.20. The second rate of 5 adds nothing because Curr_MultiTax is off here.
    EXPECT_EQ(stored(db, id).AmtTotal, M("150.20"));  // seen inside the transaction
    // A recompute that needs its own transaction refuses to nest in the caller's.
    EXPECT_THROW(UpdateArTran(*t.dm, id), DbError);
    ASSERT_TRUE(db.rollback());
    // The header was inserted before the transaction began, so the rollback returns to its 99s and
    // to the two original lines.
    EXPECT_EQ(stored(db, id), T("99", "99", "99", "99", "99", "99"));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=?", {id}).toInt(), 2);
}

TEST(ArTranDb, FailuresLeaveTheOldTotals) {
    TestDb t;
    // A sum beyond NUMERIC(18,4) is refused before anything is written.
    const qint64 id = newInvoice(t, {0, 0, 0, "0", "0"}, "7");
    // NUMERIC(18,4) is a 64-bit integer with four decimals and ends near 922,337,203,685,477. Nine
    // of these lines sum to 899,999,999,999,991 and still fit; the tenth takes the sum past the
    // end.
    for (int i = 0; i < 10; ++i) addLine(t, id, 0.0, 0.0, 0.0, "99999999999999", 0);
    EXPECT_THROW(UpdateArTran(*t.dm, id), DbError);
    EXPECT_EQ(stored(t.db(), id), T("7", "7", "7", "7", "7", "7"));
    // An invoice that is not there is an error, not a silent success.
    EXPECT_THROW(UpdateArTran(*t.dm, 987654, 0, 0, false, M("0"), M("0"), M("0"), M("0")), DbError);
    EXPECT_THROW(UpdateArTran(*t.dm, 987654), DbError);
}

TEST(ArTranDb, SetMultiTaxSwitchesEverySecondTaxColumn) {
    TestDb t;
    // Gives a single value only when every row of the field agrees; a mixture would come back as a
    // list. LIST skips NULL, so NULL is turned into -1 to be seen.
    const auto visible = [&](const char* field) {
        return t.scalar("SELECT LIST(DISTINCT COALESCE(VISIBLE, -1)) FROM SYS_OBJECT WHERE FIELD=?", {field}).toString();
    };
    // Counts the visible rows of the other fields, to show later that the switch leaves them
    // alone.
    const int otherBefore = t.scalar("SELECT COUNT(*) FROM SYS_OBJECT WHERE VISIBLE=1").toInt() -
                            t.scalar("SELECT COUNT(*) FROM SYS_OBJECT WHERE VISIBLE=1 AND FIELD IN "
                                     "('SYS_TAX_ID_1','AMTTAX1')").toInt();
    // With fewer than two rows the test could not tell updating every row from updating one.
    ASSERT_GE(t.scalar("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD='SYS_TAX_ID_1'").toInt(), 2);
    QSignalSpy spy(&TMultiTaxNotifier::instance(), &TMultiTaxNotifier::Changed);

    SetMultiTax(*t.dm, 1);
    EXPECT_TRUE(t.dm->Curr_MultiTax);
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 1);
    EXPECT_EQ(visible("SYS_TAX_ID_1"), "1");
    EXPECT_EQ(visible("AMTTAX1"), "1");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM SYS_OBJECT WHERE VISIBLE=1 AND FIELD NOT IN "
                       "('SYS_TAX_ID_1','AMTTAX1')").toInt(), otherBefore);
    // One call sends one signal, and its argument is the new state.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);

    SetMultiTax(*t.dm, 0);
    EXPECT_FALSE(t.dm->Curr_MultiTax);
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 0);
    EXPECT_EQ(visible("SYS_TAX_ID_1"), "0");
    EXPECT_EQ(visible("AMTTAX1"), "0");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);

    // Second tax follows the switch in the stored totals.
    const qint64 id = exampleInvoice(t, 0);
    // The stored second rate is 5 all along; only the switch decides whether it is used.
    EXPECT_EQ(UpdateArTran(*t.dm, id).AmtTax1, M("0"));
    SetMultiTax(*t.dm, 1);
    EXPECT_EQ(UpdateArTran(*t.dm, id).AmtTax1, M("1.50"));

    // Inside a caller's transaction the switch goes back with it.
    {
        TTransaction tr(t.db());
        SetMultiTax(*t.dm, 0);
        tr.rollback();
    }
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 1);
    EXPECT_EQ(visible("AMTTAX1"), "1");
}

TEST(ArTranDb, SysTaxIdsValidatedTexts) {
    TestDb t;
    const QString identical = QStringLiteral("Tax category selected is identical with the other category.");
    const QString inclusive =
        QStringLiteral("Multiple tax calculation does not support \"Tax Inclusive Price\" category.");
    struct Case { bool multi; qint64 id, id1; QString err; };
    const Case cases[] = {
        {false, 1, 1, {}},          // check off: anything goes
        {false, 4, 4, {}},
        {true, 1, 2, {}},
        {true, 0, 0, {}},           // the same "no tax" twice is no conflict
        {true, 1, 99, {}},          // a missing category counts as exclusive
        {true, 1, 1, identical},
        {true, 4, 4, identical},    // identity is checked first
        {true, 4, 1, inclusive},    // category 4 has tax-inclusive prices
        {true, 1, 4, inclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multi << " " << c.id << " " << c.id1);
        t.dm->Curr_MultiTax = c.multi;
        QString err;
        // The result and the message must agree: the text is empty exactly when the pair is
        // accepted.
        EXPECT_EQ(SysTaxIdsValidated(*t.dm, c.id, c.id1, err), c.err.isEmpty());
        EXPECT_EQ(err, c.err);
    }

    // From the current record of a record window's dataset.
    t.dm->Curr_MultiTax = true;
    TClientDataSet cds;
    cds.SetConnection(t.db());
    cds.SetCommandText("SELECT ID, SYS_TAX_ID, SYS_TAX_ID_1 FROM AR_TRAN WHERE ID=?");
    const qint64 id = newInvoice(t, {});
    t.exec("UPDATE AR_TRAN SET SYS_TAX_ID=3, SYS_TAX_ID_1=3 WHERE ID=?", {id});
    cds.SetParams({id});
    cds.Open();
    QString err;
    EXPECT_FALSE(SysTaxIdsValidated(*t.dm, cds, err));
    EXPECT_EQ(err, identical);
    cds.Edit();
    // The edit is not posted and the table still holds 3 and 3, so the check has to read the value
    // being edited.
    cds.SetValue("SYS_TAX_ID_1", QVariant());  // empty: no second category
    err.clear();
    EXPECT_TRUE(SysTaxIdsValidated(*t.dm, cds, err));
    EXPECT_EQ(err, QString());
}

// The batch recompute: batches of 3 over 7 invoices. A failing invoice in the middle of a batch
// keeps its old totals, the rest of its batch and the next batches are stored; progress comes
// per batch; large line amounts are read exactly.
TEST(ArTranDb, RecomputeInBatchesKeepsEachInvoiceOnItsOwn) {
    TestDb t;
    t.exec("DELETE FROM AR_TRANITEM");
    t.exec("DELETE FROM AR_TRAN");
    t.dm->Curr_MultiTax = true;
    QList<qint64> ids;
    for (int i = 0; i < 7; ++i) ids << exampleInvoice(t, 0);
    const qint64 broken = ids[1];
    for (int i = 0; i < 10; ++i) addLine(t, broken, 0.0, 0.0, 0.0, "99999999999999", 0);
    const qint64 large = newInvoice(t, {0, 0, 0, "0", "0"});
    addLine(t, large, 1.0, 1.0, 0.0, "99999999999964.77", 0);
    // Moves the later ids up by one, so ids[5] below is an ordinary example invoice. With the
    // missing id added at the end there are nine, in batches 0-2, 3-5 and 6-8: the failing one
    // sits in the middle of the first, the large one in the middle of the second, the missing one
    // ends the third.
    ids.insert(4, large);
    UpdateArTran(*t.dm, ids[5]);  // already right: not counted as changed, nor written again
    // Firebird changes this value when another transaction rewrites the row, so an equal value
    // afterwards means the row was not written.
    const qint64 rightVersion = t.scalar("SELECT RDB$RECORD_VERSION FROM AR_TRAN WHERE ID=?", {ids[5]}).toLongLong();
    ids << 987654;                // not there

    TRecomputeOptions o;
    o.BatchSize = 3;
    std::vector<std::pair<qint64, qint64>> progress;
    std::vector<std::pair<qint64, QString>> failed;
    o.Progress = [&](qint64 done, qint64 total) { progress.emplace_back(done, total); };
    o.Failed = [&](qint64 id, const QString& e) { failed.emplace_back(id, e); };
    const TRecomputeResult r = RecomputeArTrans(*t.dm, ids, o);

    EXPECT_EQ(r.Failed, 2);
    EXPECT_EQ(r.Changed, 6);  // 8 invoices there, one failed, one was right already
    EXPECT_EQ(t.scalar("SELECT RDB$RECORD_VERSION FROM AR_TRAN WHERE ID=?", {ids[5]}).toLongLong(), rightVersion);
    EXPECT_NE(t.scalar("SELECT RDB$RECORD_VERSION FROM AR_TRAN WHERE ID=?", {ids[0]}).toLongLong(), rightVersion);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], std::make_pair(broken, QStringLiteral("Amount is out of range")));
    EXPECT_EQ(failed[1], std::make_pair(qint64(987654), QStringLiteral("Cannot find invoice ID:987654")));
    // Progress counts failed and unchanged invoices too, so it reaches 9 of 9.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{3, 9}, {6, 9}, {9, 9}}));
    for (qint64 id : ids) {
        if (id == broken || id == large || id == 987654) continue;
        EXPECT_EQ(stored(t.db(), id), T("41.10", "3.00", "38.10", "2.10", "1.50", "44.70")) << id;
    }
    EXPECT_EQ(stored(t.db(), broken), T("99", "99", "99", "99", "99", "99"));
    // Doubles near this size are 1/64 apart, so .77 would turn into .765625; the match shows that
    // the amount was never rounded that way.
    EXPECT_EQ(stored(t.db(), large).AmtGoods, M("99999999999964.77"));
    EXPECT_EQ(stored(t.db(), large).AmtTotal, M("99999999999964.77"));
    EXPECT_TRUE(t.db().transaction());  // no transaction was left open
    t.db().rollback();
}
