#pragma once
// The upgrade batches of the patch database and the run that applies them to the main database.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TdmMain;

struct TPatchStep {
    qint64 BatchID = 0;
    qint64 ItemID = 0;
    QDate Version;
    QString Description;
    QString Command;
};
// Commands of the patch batches newer than the main database's version, by batch version, batch
// and item, so a batch's commands run in the order they were written. Empty when the version is
// null or nothing is newer.
QList<TPatchStep> PendingPatchSteps(TdmMain& dm);

struct TPatchBatchRef {
    QDate Version;
    QString Description;
};

struct TPatchRunResult {
    int Succeeded = 0;
    int Failed = 0;
    QDate VersionSet;              // null when no batch ran without a failure
    QList<TPatchBatchRef> Pending; // the failed batch and every later one, in order
};

// Runs the batches in order, each command on its own. A failing command is logged and the
// rest of its batch still runs, but the batch is the last one run: later batches may build on
// it. SYS.VERSION moves to the last batch that ran without a failure, so a failed batch is
// offered again at the next login. Every line goes to log.
TPatchRunResult RunPatchSteps(TdmMain& dm, const QList<TPatchStep>& steps,
                              const std::function<void(const QString&)>& log);

// Upgrade batches change the schema for everybody: at login only the administrator runs them.
bool MayRunPatch(qint64 userId);
inline const QString UpgradeWaitsForAdminText = QStringLiteral(
    "An upgrade of the database is waiting for the system administrator: only the administrator can run it. "
    "Please ask the administrator to log in.");

// The log lines of one command.
QString PatchSucceededText(const QString& command);
QString PatchFailedText(const QString& command, const QString& error);
QString PatchEmptyCommandText(const TPatchStep& step);
// The closing lines of a run with a failure: which batches stay pending.
QStringList PatchPendingTexts(const TPatchRunResult& r);
