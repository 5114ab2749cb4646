// invoice-cli recompute [--invoice ID] [--dir DIR]: recomputes the stored totals of one or all
// invoices, each in a transaction of its own, and tells how many of them were wrong.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "sales/uArTranCalc.h"
#include <QSqlDriver>
#include <QSqlQuery>
#include <cstdio>
#include <exception>

namespace {
// The stored totals; nullopt when the invoice is missing or any of them is empty.
std::optional<TArTranTotals> storedTotals(const QSqlDatabase& db, qint64 id) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ThrowIfFailed(q, q.prepare(QStringLiteral(
                         "SELECT AMTGROSS,AMTDISCT,AMTGOODS,AMTTAX,AMTTAX1,AMTTOTAL FROM AR_TRAN WHERE ID=?")));
    q.addBindValue(id);
    ThrowIfFailed(q, q.exec());
    if (!q.next()) return std::nullopt;
    for (int i = 0; i < 6; ++i)
        if (q.value(i).isNull()) return std::nullopt;
    const auto m = [&](int i) { return Money::fromVariant(q.value(i)); };
    return TArTranTotals{m(0), m(1), m(2), m(3), m(4), m(5)};
}

// True when the stored totals changed.
bool recomputeOne(TdmMain& dm, qint64 id) {
    QSqlDatabase db = dm.SQLConn_Main();
    if (!db.transaction())
        throw DbError(QStringLiteral("Cannot start a transaction: ") + db.driver()->lastError().text());
    try {
        const std::optional<TArTranHeader> header = LoadArTranHeader(db, id);
        if (!header) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(id));
        const std::optional<TArTranTotals> before = storedTotals(db, id);
        const TArTranTotals after = UpdateArTran(db, dm.Curr_MultiTax, id, *header);
        if (!db.commit()) throw DbError(QStringLiteral("Commit failed: ") + db.driver()->lastError().text());
        return !before || *before != after;
    } catch (...) {
        db.rollback();
        throw;
    }
}
}  // namespace

int CmdRecompute(const QStringList& args) {
    QList<qint64> ids;
    const QString one = CliOption(args, QStringLiteral("--invoice"));
    if (args.contains(QStringLiteral("--invoice"))) {
        bool ok = false;
        const qint64 id = one.toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "Invalid invoice ID: %s\n", one.toLocal8Bit().constData());
            return 2;
        }
        ids << id;
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    dm.ReadSysSettings();  // the second tax follows the database's switch
    if (ids.isEmpty()) {
        QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID FROM AR_TRAN ORDER BY ID"));
        while (q.next()) ids << q.value(0).toLongLong();
    }
    int changed = 0, failed = 0;
    for (const qint64 id : ids) {
        try {
            if (recomputeOne(dm, id)) ++changed;
        } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "Invoice ID %lld: %s\n", static_cast<long long>(id), e.what());
        }
    }
    std::printf("%d of %lld invoices changed\n", changed, static_cast<long long>(ids.size()));
    if (failed) std::fprintf(stderr, "%d of %lld invoices failed\n", failed, static_cast<long long>(ids.size()));
    return failed ? 1 : 0;
}
