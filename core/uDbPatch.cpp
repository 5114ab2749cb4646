/*
 * Upgrades the main database with the commands kept in the patch database. PendingPatchSteps reads
 * the version in SYS and lists the newer commands as flat steps sorted by batch; RunPatchSteps
 * walks that list batch by batch and stores the version reached. The run relies on that order:
 * steps of one batch must be adjacent and versions must not fall. The text functions build the
 * lines for the log.
 */
#include "core/uDbPatch.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include <QSqlQuery>

QList<TPatchStep> PendingPatchSteps(TdmMain& dm) {
    QList<TPatchStep> out;
    QDate version;
    {
        QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,VERSION FROM SYS WHERE ID=1"));
        // Without a SYS row or a version there is no starting point, so no step is offered rather
        // than all of them.
        if (!q.next() || q.value(1).isNull()) return out;
        version = q.value(1).toDate();
    }
    QSqlQuery p = ExecSql(dm.SQLConn_DbPatch(),
                          QStringLiteral("SELECT B.ID,I.ID,B.VERSION,B.DESCRIPTION,I.COMMAND FROM BATCH B,BATCH_ITEM I "
                                         "WHERE B.ID=I.BATCH_ID AND B.VERSION>? ORDER BY B.VERSION,B.ID,I.ID"),
                          {version});
    while (p.next())
        out.append({p.value(0).toLongLong(), p.value(1).toLongLong(), p.value(2).toDate(), p.value(3).toString(),
                    p.value(4).toString()});
    return out;
}

bool MayRunPatch(qint64 userId) { return userId == 0; }

QString PatchSucceededText(const QString& command) {
    return QStringLiteral("Execution succeeded: %1 ").arg(command);
}

QString PatchFailedText(const QString& command, const QString& error) {
    return QStringLiteral("Execution failed: %1, error: %2").arg(command, error);
}

QString PatchEmptyCommandText(const TPatchStep& step) {
    return QStringLiteral("Execution failed: the command of item %1 of batch %2 (%3) is empty.")
        .arg(step.ItemID)
        .arg(step.BatchID)
        .arg(step.Version.toString(Qt::ISODate));
}

QStringList PatchPendingTexts(const TPatchRunResult& r) {
    if (r.Pending.isEmpty()) return {};
    QStringList names;
    for (const TPatchBatchRef& b : r.Pending)
        names << QStringLiteral("%1 %2").arg(b.Version.toString(Qt::ISODate), b.Description).trimmed();
    return {QStringLiteral("The upgrade stopped after the batch %1: a command failed.")
                .arg(r.Pending.first().Version.toString(Qt::ISODate)),
            QStringLiteral("Batches still pending: ") + names.join(QStringLiteral("; "))};
}

TPatchRunResult RunPatchSteps(TdmMain& dm, const QList<TPatchStep>& steps,
                              const std::function<void(const QString&)>& log) {
    TPatchRunResult r;
    QSqlDatabase db = dm.SQLConn_Main();
    qsizetype i = 0;
    QList<QDate> goodVersions;
    while (i < steps.size()) {
        // The inner loop moves i on to the next batch, while head keeps the version and
        // description of the one just run.
        const TPatchStep& head = steps[i];
        bool batchFailed = false;
        // Each command commits on its own: schema changes must be committed before later
        // commands can use them.
        for (; i < steps.size() && steps[i].BatchID == head.BatchID; ++i) {
            const QString& cmd = steps[i].Command;
            if (cmd.trimmed().isEmpty()) {
                // Nothing to run is a failure of the batch, not a success.
                ++r.Failed;
                batchFailed = true;
                if (log) log(PatchEmptyCommandText(steps[i]));
                continue;
            }
            QSqlQuery q(db);
            if (q.exec(cmd)) {
                ++r.Succeeded;
                if (log) log(PatchSucceededText(cmd));
            } else {
                ++r.Failed;
                batchFailed = true;
                if (log) log(PatchFailedText(cmd, q.lastError().text()));
            }
        }
        if (batchFailed) {
            // A good batch of the failed one's own version cannot be recorded without hiding it.
            while (!goodVersions.isEmpty() && goodVersions.last() >= head.Version) goodVersions.removeLast();
            // Example: batches dated 1 March, 1 April and 1 April, the last one failing. April is
            // dropped from the good versions, VersionSet goes back to 1 March, and VERSION>? finds
            // the failed batch again.
            r.VersionSet = goodVersions.isEmpty() ? QDate() : goodVersions.last();
            r.Pending.append({head.Version, head.Description});
            // i stands on the first step after the failed batch, so steps[i - 1] exists, and
            // comparing BatchID adds one entry per batch, not one per command.
            for (; i < steps.size(); ++i)
                if (steps[i].BatchID != steps[i - 1].BatchID) r.Pending.append({steps[i].Version, steps[i].Description});
            break;
        }
        r.VersionSet = head.Version;
        goodVersions.append(head.Version);
    }
    // An invalid date means that no version can be recorded: there were no steps, or no good batch
    // is older than the failed one. SYS then keeps its version.
    if (r.VersionSet.isValid())
        ExecSql(db, QStringLiteral("UPDATE SYS SET VERSION=? WHERE ID=1"), {r.VersionSet});
    if (log)
        for (const QString& line : PatchPendingTexts(r)) log(line);
    return r;
}
