#include "sales/uArTranCalc.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "data/uClientDataSet.h"
#include "sales/uLibRounding.h"
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlError>
#include <algorithm>
#include <unordered_map>
#include <cmath>

namespace {
// NUMERIC(18,4) holds up to 922337203685477.5807.
constexpr double MoneyLimit = 922337203685477.0;

Money sumToMoney(double sum) {
    if (!std::isfinite(sum) || std::fabs(sum) >= MoneyLimit)
        throw DbError(QStringLiteral("Amount is out of range"));
    return Money::fromDouble(sum);
}

// Sums past the column range must not wrap around.
Money add(Money a, Money b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a.raw(), b.raw(), &r)) throw DbError(QStringLiteral("Amount is out of range"));
    return Money::fromRaw(r);
}
Money sub(Money a, Money b) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a.raw(), b.raw(), &r)) throw DbError(QStringLiteral("Amount is out of range"));
    return Money::fromRaw(r);
}

// QIBASE passes a NUMERIC parameter through a double, which loses the last decimal from about
// 9e11 on; a text parameter is converted by the engine, exactly.
const QString MoneyParamSql = QStringLiteral("CAST(? AS VARCHAR(24))");
QVariant moneyParam(Money m) { return m.toString(4); }

double toDouble(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

// AMOUNT as the engine's text: the driver's double misses the last digit of large amounts.
// ID+0: sorting the invoice's few lines; ORDER BY ID alone walks the key index of every line of
// every invoice, which grows with the books.
const QString LinesSql = QStringLiteral(
    "SELECT QTY,PRICE,DISCTRATE,CAST(AMOUNT AS VARCHAR(32)),TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0");
const QString UpdateTotalsSql =
    QStringLiteral("UPDATE AR_TRAN SET AMTGROSS=%1,AMTDISCT=%1,AMTGOODS=%1,AMTTAX=%1,AMTTAX1=%1,AMTTOTAL=%1 WHERE ID=?")
        .arg(MoneyParamSql);

Money exactMoney(const QVariant& v) { return v.isNull() ? Money() : Money::fromVariant(v); }

// One line from the columns QTY, PRICE, DISCTRATE, AMOUNT (as exact text), TAXABLE.
TArTranLine lineOf(const QSqlQuery& q) {
    TArTranLine l;
    l.Qty = toDouble(q.value(0));
    l.Price = toDouble(q.value(1));
    l.DisctRate = toDouble(q.value(2));
    if (!q.value(3).isNull()) l.Amount = Money::fromVariant(q.value(3));
    l.Taxable = q.value(4).isNull() ? 0 : q.value(4).toInt();
    return l;
}

void readLines(QSqlQuery& q, std::vector<TArTranLine>& lines) {
    lines.clear();
    while (q.next()) lines.push_back(lineOf(q));
}

void bindTotals(QSqlQuery& q, const TArTranTotals& t, qint64 id) {
    const Money m[] = {t.AmtGross, t.AmtDisct, t.AmtGoods, t.AmtTax, t.AmtTax1, t.AmtTotal};
    for (int i = 0; i < 6; ++i) q.bindValue(i, moneyParam(m[i]));
    q.bindValue(6, id);
}

QSqlQuery execHighPrecision(const QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);  // NUMERIC as exact text
    ThrowIfFailed(q, q.prepare(sql));
    for (const QVariant& v : binds) q.addBindValue(v);
    ThrowIfFailed(q, q.exec());
    return q;
}
}  // namespace

TArTranTotals CalcArTranTotals(const std::vector<TArTranLine>& lines, const TArTranHeader& header,
                               bool multiTax) {
    Money nonTax, goods;
    // Gross and discount are sums of binary products, as the database would sum them.
    double gross = 0, disct = 0;
    for (const TArTranLine& line : lines) {
        if (!line.Amount) continue;
        goods = add(goods, *line.Amount);
        if (line.Taxable == 0) nonTax = add(nonTax, *line.Amount);
        gross += line.Qty * line.Price;
        disct += line.Qty * line.Price * line.DisctRate / 100;
    }
    TArTranTotals t;
    t.AmtGross = sumToMoney(gross);
    t.AmtDisct = sumToMoney(disct);
    goods = sub(add(goods, header.AmtAdd1), header.AmtDeduct1);
    t.AmtTotal = goods;
    const auto taxableRaw = static_cast<long double>(sub(goods, nonTax).raw());
    if (header.TaxInclusive) {
        // Only the first tax: a second one is never computed on tax-inclusive prices.
        const long double divisor = static_cast<long double>(header.TaxRate.raw()) * 0.01L + 10000.0L;
        if (divisor == 0.0L)
            throw DbError(QStringLiteral("A tax rate of -100 % cannot be used with tax inclusive prices."));
        const Money base = MoneyRoundedToCents(taxableRaw / divisor);
        goods = add(base, nonTax);
        t.AmtTax = sub(t.AmtTotal, goods);
    } else {
        const auto tax = [&](Money rate) {
            const long double v = taxableRaw * (static_cast<long double>(rate.raw()) * 0.01L) / 100000000.0L;
            return MoneyRoundedToCents(v);
        };
        t.AmtTax = tax(header.TaxRate);
        if (multiTax) t.AmtTax1 = tax(header.TaxRate1);
        t.AmtTotal = add(add(goods, t.AmtTax), t.AmtTax1);
    }
    // The stored goods value leaves the further amounts out again.
    t.AmtGoods = add(sub(goods, header.AmtAdd1), header.AmtDeduct1);
    return t;
}

std::vector<TArTranLine> LoadArTranLines(const QSqlDatabase& db, qint64 arTranId) {
    QSqlQuery q = execHighPrecision(db, LinesSql, {arTranId});
    std::vector<TArTranLine> lines;
    readLines(q, lines);
    return lines;
}

namespace {
// The header's inputs, then the six stored totals, all money as exact text.
const QString HeaderAndTotalsSql = QStringLiteral(
    "SELECT TAXINCLUSIVE,TAXRATE,TAXRATE1,CAST(AMTADD1 AS VARCHAR(32)),CAST(AMTDEDUCT1 AS VARCHAR(32)),"
    "CAST(AMTGROSS AS VARCHAR(32)),CAST(AMTDISCT AS VARCHAR(32)),CAST(AMTGOODS AS VARCHAR(32)),"
    "CAST(AMTTAX AS VARCHAR(32)),CAST(AMTTAX1 AS VARCHAR(32)),CAST(AMTTOTAL AS VARCHAR(32)) FROM AR_TRAN WHERE ID=?");

TArTranHeader headerOf(const QSqlQuery& q) {
    TArTranHeader h;
    h.TaxInclusive = IntToBool(q.value(0));
    h.TaxRate = Money::fromDouble(toDouble(q.value(1)));
    h.TaxRate1 = Money::fromDouble(toDouble(q.value(2)));
    h.AmtAdd1 = exactMoney(q.value(3));
    h.AmtDeduct1 = exactMoney(q.value(4));
    return h;
}

// The stored totals; nullopt when any of them is empty.
std::optional<TArTranTotals> storedTotalsOf(const QSqlQuery& q) {
    for (int i = 5; i < 11; ++i)
        if (q.value(i).isNull()) return std::nullopt;
    const auto m = [&](int i) { return Money::fromVariant(q.value(i)); };
    return TArTranTotals{m(5), m(6), m(7), m(8), m(9), m(10)};
}
}  // namespace

std::optional<TArTranHeader> LoadArTranHeader(const QSqlDatabase& db, qint64 arTranId) {
    QSqlQuery q = execHighPrecision(db, HeaderAndTotalsSql, {arTranId});
    if (!q.next()) return std::nullopt;
    return headerOf(q);
}

void CalcArTranTax(TdmMain& dm, qint64 ArTranId, qint64 /*TaxId*/, qint64 /*TaxId1*/, bool taxInclusivePrice,
                   Money taxRate, Money taxRate1, Money AmtAdd1, Money AmtDeduct1, Money& AmtGross,
                   Money& AmtDisct, Money& AmtGoods, Money& AmtTax, Money& AmtTax1, Money& AmtTotal) {
    const TArTranHeader h{taxInclusivePrice, taxRate, taxRate1, AmtAdd1, AmtDeduct1};
    const TArTranTotals t = CalcArTranTotals(LoadArTranLines(dm.SQLConn_Main(), ArTranId), h, dm.Curr_MultiTax);
    AmtGross = t.AmtGross;
    AmtDisct = t.AmtDisct;
    AmtGoods = t.AmtGoods;
    AmtTax = t.AmtTax;
    AmtTax1 = t.AmtTax1;
    AmtTotal = t.AmtTotal;
}

TArTranTotals UpdateArTran(const QSqlDatabase& db, bool multiTax, qint64 TranId, const TArTranHeader& header) {
    const TArTranTotals t = CalcArTranTotals(LoadArTranLines(db, TranId), header, multiTax);
    QSqlQuery q = ExecSql(db, UpdateTotalsSql,
                          {moneyParam(t.AmtGross), moneyParam(t.AmtDisct), moneyParam(t.AmtGoods),
                           moneyParam(t.AmtTax), moneyParam(t.AmtTax1), moneyParam(t.AmtTotal), TranId});
    // Totals "stored" for an invoice that is not there would be a success that never happened.
    if (q.numRowsAffected() != 1) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(TranId));
    return t;
}

TArTranTotals UpdateArTran(TdmMain& dm, qint64 TranId, qint64 /*TaxId*/, qint64 /*TaxId1*/, bool inclusive,
                           Money taxrate, Money taxrate1, Money amtAdd1, Money amtDeduct1) {
    return UpdateArTran(dm.SQLConn_Main(), dm.Curr_MultiTax, TranId,
                        TArTranHeader{inclusive, taxrate, taxrate1, amtAdd1, amtDeduct1});
}

TArTranTotals UpdateArTran(TdmMain& dm, qint64 TranId) {
    QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tr(db);
    const std::optional<TArTranHeader> h = LoadArTranHeader(db, TranId);
    if (!h) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(TranId));
    const TArTranTotals t = UpdateArTran(db, dm.Curr_MultiTax, TranId, *h);
    tr.commit();
    return t;
}

namespace {
// The three statements of a recompute, prepared once per transaction (a statement prepared in
// one transaction is not used in the next).
struct TRecomputeStatements {
    QSqlQuery head, lines, update;
    explicit TRecomputeStatements(const QSqlDatabase& db) : head(db), lines(db), update(db) {
        for (QSqlQuery* q : {&head, &lines, &update}) {
            q->setForwardOnly(true);
            q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        }
        ThrowIfFailed(head, head.prepare(HeaderAndTotalsSql));
        ThrowIfFailed(lines, lines.prepare(LinesSql));
        ThrowIfFailed(update, update.prepare(UpdateTotalsSql));
    }

    // True when the stored totals changed. The only write is one UPDATE, which the engine undoes
    // as a whole when it fails: the invoice is all or nothing without a savepoint.
    bool Recompute(qint64 id, bool multiTax, std::vector<TArTranLine>& buf) {
        head.bindValue(0, id);
        ThrowIfFailed(head, head.exec());
        if (!head.next()) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(id));
        const TArTranHeader h = headerOf(head);
        const std::optional<TArTranTotals> before = storedTotalsOf(head);
        head.finish();
        lines.bindValue(0, id);
        ThrowIfFailed(lines, lines.exec());
        readLines(lines, buf);
        lines.finish();
        return Store(id, before, CalcArTranTotals(buf, h, multiTax));
    }

    bool Store(qint64 id, const std::optional<TArTranTotals>& before, const TArTranTotals& after) {
        // Totals already right are not written again: a rewrite leaves a row version behind for
        // the engine to clean up and holds the row against other workstations for nothing.
        if (before && *before == after) return false;
        bindTotals(update, after, id);
        ThrowIfFailed(update, ExecWatched(update));
        if (update.numRowsAffected() != 1) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(id));
        return !before || *before != after;
    }
};

// A batch of invoices with keys close together is read with two range queries instead of two
// statements per invoice; the writes stay one UPDATE per invoice.
struct TRecomputeBatchReader {
    QSqlQuery head, lines;
    explicit TRecomputeBatchReader(const QSqlDatabase& db) : head(db), lines(db) {
        for (QSqlQuery* q : {&head, &lines}) {
            q->setForwardOnly(true);
            q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        }
        // The key last, so the columns before it read as in the one-invoice statements.
        ThrowIfFailed(head, head.prepare(QString(HeaderAndTotalsSql).replace(
                                QStringLiteral(" FROM AR_TRAN WHERE ID=?"),
                                QStringLiteral(",ID FROM AR_TRAN WHERE ID BETWEEN ? AND ?"))));
        ThrowIfFailed(lines, lines.prepare(QStringLiteral(
                                 "SELECT QTY,PRICE,DISCTRATE,CAST(AMOUNT AS VARCHAR(32)),TAXABLE,AR_TRAN_ID FROM "
                                 "AR_TRANITEM WHERE AR_TRAN_ID BETWEEN ? AND ? ORDER BY AR_TRAN_ID,ID")));
    }
    struct TInvoice {
        TArTranHeader Header;
        std::optional<TArTranTotals> Before;
        std::vector<TArTranLine> Lines;
    };
    std::unordered_map<qint64, TInvoice> Read(qint64 lo, qint64 hi) {
        std::unordered_map<qint64, TInvoice> out;
        head.bindValue(0, lo);
        head.bindValue(1, hi);
        ThrowIfFailed(head, head.exec());
        while (head.next()) out[head.value(11).toLongLong()] = {headerOf(head), storedTotalsOf(head), {}};
        head.finish();
        lines.bindValue(0, lo);
        lines.bindValue(1, hi);
        ThrowIfFailed(lines, lines.exec());
        while (lines.next()) {
            auto it = out.find(lines.value(5).toLongLong());
            if (it == out.end()) continue;
            it->second.Lines.push_back(lineOf(lines));
        }
        lines.finish();
        return out;
    }
};
}  // namespace

TRecomputeResult RecomputeArTrans(TdmMain& dm, const QList<qint64>& ids, const TRecomputeOptions& options) {
    QSqlDatabase db = dm.SQLConn_Main();
    // Joined to a caller's unit the batches could not commit one by one.
    if (TTransaction::Active(db))
        throw DbError(QStringLiteral("Cannot start a transaction: the invoices are committed batch by batch"));
    const bool multiTax = dm.Curr_MultiTax;
    const qsizetype batch = std::max(1, options.BatchSize);
    TRecomputeResult res;
    std::vector<TArTranLine> buf;
    const auto fail = [&](qint64 id, const QString& error) {
        ++res.Failed;
        if (options.Failed) options.Failed(id, error);
    };
    // One invoice in a transaction of its own.
    const auto alone = [&](qint64 id) {
        try {
            TTransaction tr(db);
            const bool changed = TRecomputeStatements(db).Recompute(id, multiTax, buf);
            tr.commit();
            if (changed) ++res.Changed;
        } catch (const std::exception& e) {
            fail(id, QString::fromUtf8(e.what()));
        }
    };
    for (qsizetype from = 0; from < ids.size(); from += batch) {
        const qsizetype to = std::min(ids.size(), from + batch);
        qint64 changed = 0;
        std::vector<qint64> retry;
        bool committed = false;
        try {
            TTransaction tr(db);
            {
                TRecomputeStatements st(db);
                const auto [lo, hi] = std::minmax_element(ids.begin() + from, ids.begin() + to);
                // Keys far apart would read every invoice between them.
                if (*hi - *lo < 4 * batch) {
                    TRecomputeBatchReader reader(db);
                    auto invoices = reader.Read(*lo, *hi);
                    for (qsizetype i = from; i < to; ++i) {
                        try {
                            const auto it = invoices.find(ids[i]);
                            if (it == invoices.end()) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(ids[i]));
                            if (st.Store(ids[i], it->second.Before,
                                         CalcArTranTotals(it->second.Lines, it->second.Header, multiTax)))
                                ++changed;
                        } catch (const DbError&) {
                            retry.push_back(ids[i]);
                        }
                    }
                } else {
                    for (qsizetype i = from; i < to; ++i) {
                        try {
                            if (st.Recompute(ids[i], multiTax, buf)) ++changed;
                        } catch (const DbError&) {
                            retry.push_back(ids[i]);
                        }
                    }
                }
            }
            tr.commit();
            committed = true;
        } catch (...) {
            // Told below, invoice by invoice.
        }
        if (committed) {
            res.Changed += changed;
            for (qint64 id : retry) alone(id);  // its own error, if it fails again, is the one told
        } else {
            // The batch as a whole did not go through: every invoice of it on its own.
            for (qsizetype i = from; i < to; ++i) alone(ids[i]);
        }
        if (options.Progress) options.Progress(to, ids.size());
    }
    return res;
}


void SetMultiTax(TdmMain& dm, int MultiTax) {
    QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tr(db);
    ExecSql(db, QStringLiteral("UPDATE SYS SET MULTITAX=? WHERE ID=1"), {MultiTax});
    for (const char* field : {"SYS_TAX_ID_1", "AMTTAX1"})
        ExecSql(db, QStringLiteral("UPDATE SYS_OBJECT SET VISIBLE=? WHERE FIELD=?"), {MultiTax, QString::fromLatin1(field)});
    tr.commit();
    dm.Curr_MultiTax = MultiTax == 1;
    emit TMultiTaxNotifier::instance().Changed(dm.Curr_MultiTax);
}

bool SysTaxIdsValidated(TdmMain& dm, qint64 taxId, qint64 taxId1, QString& Err) {
    if (!dm.Curr_MultiTax) return true;
    if (taxId == taxId1 && taxId > 0) {
        Err = QStringLiteral("Tax category selected is identical with the other category.");
        return false;
    }
    const auto inclusive = [&](qint64 id) {
        return dm.SelectIntegerFieldByKeyId(QStringLiteral("SYS_TAX"), QStringLiteral("INCLUSIVE"), 0, id) == 1;
    };
    if (inclusive(taxId) || inclusive(taxId1)) {
        Err = QStringLiteral("Multiple tax calculation does not support \"Tax Inclusive Price\" category.");
        return false;
    }
    return true;
}

bool SysTaxIdsValidated(TdmMain& dm, const TClientDataSet& aCDS, QString& Err) {
    return SysTaxIdsValidated(dm, aCDS.FieldByName(QStringLiteral("SYS_TAX_ID"))->AsLargeInt(),
                              aCDS.FieldByName(QStringLiteral("SYS_TAX_ID_1"))->AsLargeInt(), Err);
}

QDate DueDateFor(QDate invoiceDate, QString term) {
    if (!invoiceDate.isValid()) return {};
    static const QRegularExpression afterNet(QStringLiteral("\\bnet\\D{0,3}(\\d{1,4})\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyNumber(QStringLiteral("\\d{1,4}"));
    QRegularExpressionMatch m = afterNet.match(term);
    if (!m.hasMatch()) m = anyNumber.match(term);
    return m.hasMatch() ? invoiceDate.addDays(m.captured(m.lastCapturedIndex()).toInt()) : invoiceDate;
}
