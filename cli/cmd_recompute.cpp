// invoice-cli recompute [--invoice ID] [--dir DIR]: recomputes the stored totals of one or all
// invoices, a batch of them per transaction, each invoice on its own, and tells how many of them
// were wrong.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "sales/uArTranCalc.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

int CmdRecompute(const QStringList& args) {
    QList<qint64> ids;
    const QString one = CliOption(args, QStringLiteral("--invoice"));
    const bool single = args.contains(QStringLiteral("--invoice"));
    if (single) {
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
    QElapsedTimer timer;
    timer.start();
    bool lineOpen = false;  // a progress line waits for its end
    TRecomputeOptions o;
    if (!single)
        o.Progress = [&](qint64 done, qint64 total) {
            std::fprintf(stderr, "\rRecompute %lld of %lld invoices  (%.1f s)   ", static_cast<long long>(done),
                         static_cast<long long>(total), timer.elapsed() / 1000.0);
            std::fflush(stderr);
            lineOpen = true;
        };
    o.Failed = [&](qint64 id, const QString& error) {
        if (lineOpen) std::fprintf(stderr, "\n");
        lineOpen = false;
        std::fprintf(stderr, "Invoice ID %lld: %s\n", static_cast<long long>(id), error.toLocal8Bit().constData());
    };
    const TRecomputeResult r = RecomputeArTrans(dm, ids, o);
    if (lineOpen) std::fprintf(stderr, "\n");
    std::printf("%lld of %lld invoices changed\n", static_cast<long long>(r.Changed), static_cast<long long>(ids.size()));
    if (r.Failed)
        std::fprintf(stderr, "%lld of %lld invoices failed\n", static_cast<long long>(r.Failed),
                     static_cast<long long>(ids.size()));
    return r.Failed ? 1 : 0;
}
