#pragma once
// The download job: every account's new messages from its POP3 server into SYS_MAIL, each in
// the box of the first mail filter it matches. Runs on the caller's connection (a worker's own,
// or the data module's for the wizard) and reports through log lines only.
#include "mail/uMailAccounts.h"
#include "mail/uMailFilter.h"
#include "mail/uMailParams.h"
#include "mail/uMailSettings.h"
#include "mail/uMailStore.h"
#include "core/uTransaction.h"
#include <QElapsedTimer>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TPop3Client;
struct TFetchedMail;

// "date time" in the system's short date and long time format, as every job line begins.
QString MailLogTime(const QDateTime& at = QDateTime::currentDateTime());

// Moves the account's LASTDATE/LASTTIME to at, never backwards (another run may have gone further).
void SaveAccountLastDate(const QSqlDatabase& db, int accountId, const QDateTime& at);
// "date time Download [email] : ", the beginning of every download line.
QString DownloadLinePrefix(const TMailAccount& a);
// Counts one run of a timer job.
void UpdateTimerRun(const QSqlDatabase& db, int jobId);

class TMailDownload {
public:
    using TLog = std::function<void(const QString&)>;
    TMailDownload(const QSqlDatabase& db, const TMailSettings& settings, TLog log, std::function<bool()> stopRequested = {});
    ~TMailDownload();

    // All accounts in order; false when an account or a message failed.
    bool DownloadMails(const QList<TMailAccount>& accounts);
    // One account; saves and returns the newest message date it accepted (the account's last
    // date at least, and below the date of any message that failed). failed: something of the
    // account went wrong.
    QDateTime DownloadAccountMails(const TMailAccount& account, bool& failed);

    int StoredCount() const { return FStored; }
    // A BODY filter sees the whole body up to this many characters.
    static constexpr qsizetype BodyFilterCap = 4 * 1024 * 1024;
    // Stored mails are committed after this many, or this long after the batch began.
    static constexpr int BatchSize = 200;
    static constexpr qint64 BatchMilliseconds = 2000;
    // Messages up to this size are fetched into memory, larger ones into a temporary file; a
    // few are fetched ahead of the one being stored.
    static constexpr qsizetype MemoryMessageMax = 1024 * 1024;

private:
    enum class TOutcome { Skipped, Accepted, Failed };
    // One transaction of stored mails and the statements prepared in it (they end with it).
    struct TBatch {
        explicit TBatch(const QSqlDatabase& db);
        TTransaction Tx;
        TMailWriter Writer;
        QSqlQuery Uidl;
        bool UidlPrepared = false;
        int Count = 0;
        int Files = 0;  // attachment files written in the batch
        QElapsedTimer Age;
    };
    TOutcome handleMessage(const TMailAccount& a, const TFetchedMail& fetched, const QByteArray& uidl, bool recordSkipped,
                           TBatch& batch, QDateTime& date, QString& subject);
    void recordId(const TMailAccount& a, const QByteArray& uidl, const QDateTime& date, TBatch& batch);
    QSqlDatabase FDb;
    TMailSettings FSettings;
    TLog FLog;
    std::function<bool()> FStop;
    TPop3Client* FClient;
    // The filters and the boxes they name, read once per run.
    std::unique_ptr<TMailRouter> FRouter;
    int FStored = 0;
};
