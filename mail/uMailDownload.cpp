#include "mail/uMailDownload.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uTransaction.h"
#include "mail/uAttachJournal.h"
#include "mail/uMailParse.h"
#include "mail/uMailPassword.h"
#include "mail/uMailStore.h"
#include "mail/uPop3.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <optional>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

QString MailLogTime(const QDateTime& at) {
    const QLocale l = QLocale::system();
    // The long time with its seconds, without a time-zone name.
    QString timeFormat = l.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return l.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') + l.toString(at.time(), timeFormat.trimmed());
}

void SaveAccountLastDate(const QSqlDatabase& db, int accountId, const QDateTime& at) {
    // Only forward: a wizard run and a timer run of the same account may end in any order.
    const QTime t(at.time().hour(), at.time().minute(), at.time().second());
    ExecSql(db,
            QStringLiteral("UPDATE SYS_MAILACCT SET LASTDATE=?, LASTTIME=? WHERE ID=? AND (LASTDATE IS NULL OR LASTDATE < ? "
                           "OR (LASTDATE = ? AND (LASTTIME IS NULL OR LASTTIME < ?)))"),
            {at.date(), t, accountId, at.date(), at.date(), t});
}

void UpdateTimerRun(const QSqlDatabase& db, int jobId) {
    const QDateTime now = QDateTime::currentDateTime();
    ExecSql(db, QStringLiteral("UPDATE SYS_TIMER SET RUNNO=COALESCE(RUNNO,0)+1,LASTDATE=?,LASTTIME=? WHERE ID=?"),
            {now.date(), now.time(), jobId});
}

// Every line of the download begins with the moment it is written and the account.
QString DownloadLinePrefix(const TMailAccount& a) {
    return MailLogTime() + QLatin1Char(' ') + QStringLiteral("Download") + QStringLiteral(" [") + a.Email + QStringLiteral("] : ");
}

// An account's download runs as a pipeline: one thread talks to the server, one parses the
// messages and writes their attachments, and the caller stores them. Waiting for the server,
// parsing and storing overlap; messages still come out in their order. Only the first stage
// uses the POP3 session while the pipeline runs.
struct TFetchedMail {
    enum TState { Fetched, Skipped, Failed };
    TState State = Fetched;
    bool HasId = false;    // the server gave the message an id (UIDL)
    bool Undated = false;  // no readable Date: Date is the moment it was downloaded
    QString Err;
    QString Subject;  // from the headers read first (TOP), when they were
    QDateTime Date;
    QByteArray Bytes;  // a small message whole, until it is parsed
    QString File;      // a larger one: its temporary file, removed with the item
    TParsedMail Mail;
    bool Taken = false;  // the storing side answers for the attachment files now
    ~TFetchedMail() {
        if (!File.isEmpty()) QFile::remove(File);
        if (!Taken)
            for (const QString& f : std::as_const(Mail.Attachments)) QFile::remove(f);
    }
    qsizetype Size() const { return Bytes.size() + Mail.Body.size() * 2 + 1024; }
};
using TFetchedPtr = std::unique_ptr<TFetchedMail>;

namespace {
// Items in order between two stages; at most a few, and at most so many bytes, wait.
class TFetchQueue {
public:
    // False when the pipeline stopped (the item is dropped).
    bool Push(TFetchedPtr m) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return FItems.empty() || (FItems.size() < ItemsMax && FBytes < BytesMax) || FStop; });
        if (FStop) return false;
        FBytes += m->Size();
        FItems.push_back(std::move(m));
        FChanged.notify_all();
        return true;
    }
    // The next item; nullptr once the producer closed the queue and all were taken, or stopped.
    TFetchedPtr Pop() {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return !FItems.empty() || FClosed || FStop; });
        if (FStop || FItems.empty()) return nullptr;
        TFetchedPtr m = std::move(FItems.front());
        FItems.pop_front();
        FBytes -= m->Size();
        FChanged.notify_all();
        return m;
    }
    void Close() { set(FClosed); }
    void Stop() { set(FStop); }
    bool Stopped() {
        std::lock_guard lock(FLock);
        return FStop;
    }

private:
    static constexpr size_t ItemsMax = 8;
    static constexpr qsizetype BytesMax = 16 * 1024 * 1024;
    void set(bool& flag) {
        std::lock_guard lock(FLock);
        flag = true;
        FChanged.notify_all();
    }
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TFetchedPtr> FItems;
    qsizetype FBytes = 0;
    bool FClosed = false, FStop = false;
};
}  // namespace

class TMailFetcher {
public:
    // pastFloor: numbers of messages that are new whatever their date (listed after the mark).
    TMailFetcher(TPop3Client& client, QList<TPop3Message> messages, QSet<int> pastFloor, const QDateTime& lastDate,
                 qsizetype memoryMax, const QString& attachDir, qsizetype bodyCap, std::function<bool()> userStop,
                 TAttachmentCreated created)
        : FClient(client), FMessages(std::move(messages)), FPastFloor(std::move(pastFloor)), FLastDate(lastDate),
          FMemoryMax(memoryMax), FAttachDir(attachDir), FBodyCap(bodyCap), FUserStop(std::move(userStop)),
          FCreated(std::move(created)) {
        // A transfer in progress ends at once when the run stops or the pipeline is taken down.
        FClient.SetStop([this] { return FFetched.Stopped() || (FUserStop && FUserStop()); });
        FNetwork = std::thread([this] { fetchAll(); });
        FParser = std::thread([this] { parseAll(); });
    }
    ~TMailFetcher() { stop(); }
    TMailFetcher(const TMailFetcher&) = delete;
    TMailFetcher& operator=(const TMailFetcher&) = delete;

    // The next message in order; nullptr once all were handed out.
    TFetchedPtr Next() { return FParsed.Pop(); }
    // Waits for the message in transfer, if any, and ends both threads.
    void stop() {
        FFetched.Stop();
        FParsed.Stop();
        if (FNetwork.joinable()) FNetwork.join();
        if (FParser.joinable()) FParser.join();
        FClient.SetStop(FUserStop);
    }

private:
    void fetchAll() {
        for (const TPop3Message& pm : std::as_const(FMessages)) {
            if (FFetched.Stopped()) break;
            auto m = std::make_unique<TFetchedMail>();
            m->HasId = !pm.Uidl.isEmpty();
            try {
                fetch(pm.Number, *m);
            } catch (const std::exception& e) {
                m->State = TFetchedMail::Failed;
                m->Err = QString::fromUtf8(e.what());
            }
            if (!FFetched.Push(std::move(m))) break;
        }
        FFetched.Close();
    }

    void parseAll() {
        while (TFetchedPtr m = FFetched.Pop()) {
            try {
                if (m->State == TFetchedMail::Fetched) parse(*m);
            } catch (const std::exception& e) {
                m->State = TFetchedMail::Failed;
                m->Err = QString::fromUtf8(e.what());
            }
            if (!FParsed.Push(std::move(m))) break;
        }
        FParsed.Close();
    }

    void fetch(int number, TFetchedMail& m) {
        auto fail = [&m](const QString& text) {
            m.State = TFetchedMail::Failed;
            m.Err = text;
        };
        QString err;
        // Without a saved date nothing can be too old: the headers come with the message.
        if (FLastDate.isValid() && !FPastFloor.contains(number)) {
            QByteArray raw;
            if (!FClient.Top(number, raw, err)) return fail(err);
            TMailHeaders h;
            if (!ParseMailHeaders(raw, h)) return fail(QStringLiteral("The message headers cannot be read"));
            m.Subject = h.Subject;
            m.Date = h.Date;
            // Undated mail is fetched when its id tells it apart next time; without one it
            // would come again on every run.
            if (m.Date.isValid() ? m.Date <= FLastDate : !m.HasId) {
                m.State = TFetchedMail::Skipped;
                return;
            }
        }
        // A small message is kept in memory; a larger one goes on to a file, so memory stays
        // flat whatever the size.
        QFile file;
        QString fileErr;
        const std::function<bool(const char*, size_t)> sink = [&](const char* p, size_t n) {
            if (m.File.isEmpty()) {
                if (m.Bytes.size() + qsizetype(n) <= FMemoryMax) {
                    m.Bytes.append(p, qsizetype(n));
                    return true;
                }
                QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/invoice-mail-XXXXXX.eml"));
                tmp.setAutoRemove(false);
                if (!tmp.open()) {
                    fileErr = QStringLiteral("Cannot create a temporary file: ") + tmp.errorString();
                    return false;
                }
                m.File = tmp.fileName();
                tmp.close();
                file.setFileName(m.File);
                if (!file.open(QIODevice::WriteOnly) || file.write(m.Bytes) != m.Bytes.size()) {
                    fileErr = file.errorString();
                    return false;
                }
                m.Bytes = QByteArray();
            }
            if (file.write(p, qint64(n)) == qint64(n)) return true;
            fileErr = file.errorString();
            return false;
        };
        if (!FClient.Retr(number, sink, err)) return fail(fileErr.isEmpty() ? err : fileErr);
        if (file.isOpen() && !file.flush()) return fail(file.errorString());
    }

    void parse(TFetchedMail& m) {
        QString err;
        const bool parsed = m.File.isEmpty() ? ParseMailBytes(m.Bytes, FAttachDir, FBodyCap, m.Mail, err, FCreated)
                                             : ParseMailFile(m.File, FAttachDir, FBodyCap, m.Mail, err, FCreated);
        m.Bytes = QByteArray();
        if (!m.File.isEmpty()) {
            QFile::remove(m.File);
            m.File.clear();
        }
        if (!parsed) {
            m.State = TFetchedMail::Failed;
            m.Err = err;
            return;
        }
        m.Subject = m.Mail.Headers.Subject;
        if (m.Mail.Headers.Date.isValid()) m.Date = m.Mail.Headers.Date;
        if (!m.Date.isValid()) {
            if (!m.HasId) {
                m.State = TFetchedMail::Skipped;  // its files go again
                return;
            }
            const QDateTime now = QDateTime::currentDateTime();
            m.Date = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
            m.Undated = true;
        }
    }

    TPop3Client& FClient;
    const QList<TPop3Message> FMessages;
    const QSet<int> FPastFloor;
    const QDateTime FLastDate;
    const qsizetype FMemoryMax;
    const QString FAttachDir;
    const qsizetype FBodyCap;
    const std::function<bool()> FUserStop;
    const TAttachmentCreated FCreated;
    TFetchQueue FFetched, FParsed;
    std::thread FNetwork, FParser;
};

TMailDownload::TMailDownload(const QSqlDatabase& db, const TMailSettings& settings, TLog log, std::function<bool()> stop)
    : FDb(db), FSettings(settings), FLog(std::move(log)), FStop(std::move(stop)), FClient(new TPop3Client) {}

TMailDownload::~TMailDownload() { delete FClient; }

bool TMailDownload::DownloadMails(const QList<TMailAccount>& accounts) {
    if (accounts.isEmpty()) {
        FLog(QStringLiteral("Mail account not setup, please set it at [System]->[Options]->[Mail Accounts]->[Accounts]"));
        return true;
    }
    TMailFilters filters;
    filters.Load(FDb);
    FRouter = std::make_unique<TMailRouter>(FDb, std::move(filters));
    bool allOk = true;
    for (const TMailAccount& a : accounts) {
        if (FStop && FStop()) break;
        FClient->Disconnect();
        bool failed = false;
        QDateTime newest;
        try {
            newest = DownloadAccountMails(a, failed);
            FClient->Disconnect();
        } catch (const std::exception& e) {
            FClient->Disconnect();
            failed = true;
            const QString text = dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message() : QString::fromUtf8(e.what());
            FLog(DownloadLinePrefix(a) + QStringLiteral("failed") +
                 QStringLiteral(" [") + a.Pop3 + QStringLiteral("] ") + text);
        }
        allOk = allOk && !failed;
    }
    return allOk;
}

QDateTime TMailDownload::DownloadAccountMails(const TMailAccount& a, bool& failed) {
    failed = false;
    if (!FRouter) {
        TMailFilters filters;
        filters.Load(FDb);
        FRouter = std::make_unique<TMailRouter>(FDb, std::move(filters));
    }
    QDateTime newest = a.LastDate;
    auto connectFailed = [&](const QString& err) {
        FLog(DownloadLinePrefix(a) + QStringLiteral("Connect to mail server") + QStringLiteral(" [") + a.Pop3 + QStringLiteral("] ") +
             QStringLiteral("Failed (not connected or incorrect account/password), Error: ") + err);
        failed = true;
        return newest;
    };
    // Files of mails a killed run wrote but never committed go before new ones take names.
    if (const int orphans = RemoveOrphanAttachments(FDb, FSettings.AttachPath))
        FLog(DownloadLinePrefix(a) + QStringLiteral("Removed %1 attachment file(s) of mails an interrupted download had not stored")
                                         .arg(orphans));
    QByteArray password;
    QString err;
    if (!OpenMailPassword(FSettings.KeyFile, a.Passwd, password, err)) return connectFailed(err);
    QByteArray login = a.Acct.toUtf8();
    FClient->Setup(a.Pop3, a.SSL ? FSettings.Pop3sPort : FSettings.Pop3Port, a.SSL, login, password, FSettings.CAFile,
                   FSettings.Timeouts);
    FClient->SetStop(FStop);
    WipeBytes(password);
    QList<TPop3Message> messages;
    if (!FClient->List(messages, err)) return connectFailed(err);

    // The server's ids decide what is new: every message a run dealt with is known by its id,
    // whatever its date says. The account's date only keeps out mail dated at or before it.
    struct TKnown {
        qint64 Row;
        QDateTime Date;
    };
    QHash<QByteArray, TKnown> known;
    {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT UIDL, ID, MAILDATE FROM SYS_MAILUIDL WHERE SYS_MAILACCT_ID=?"), {a.Id});
        while (q.next()) known.insert(q.value(0).toString().toUtf8(), {q.value(1).toLongLong(), q.value(2).toDateTime()});
    }
    const QDateTime runStart = QDateTime::currentDateTime();
    const bool floorAhead = a.LastDate.isValid() && a.LastDate > runStart;
    if (floorAhead)
        FLog(DownloadLinePrefix(a) + QStringLiteral("The date after which mail is downloaded, ") + MailLogTime(a.LastDate) +
             QStringLiteral(", lies in the future: mail dated before it is not downloaded"));
    // The saved date must stay below every message that failed, so the next run fetches it again.
    QDateTime earliestFailure;
    bool failureUndated = false;
    // Stored mails are committed in batches: with forced writes every commit costs synchronous
    // page writes. Each mail is a savepoint of its batch, so a refused one undoes only itself; a
    // batch lost with the program is fetched again (its ids were not committed either).
    std::optional<TBatch> batch;
    auto commitBatch = [&] {
        if (batch) {
            // The rows name their attachment files: those are on disk before the rows are.
            QString syncErr;
            if (batch->Files && !SyncAttachmentFolder(FSettings.AttachPath, syncErr)) throw DbError(syncErr);
            batch->Tx.commit();
        }
        batch.reset();
    };
    // Mail the server lists after the last message of the last whole run arrived since: new by
    // its id whatever its date (a delayed mail dated before the account's date included).
    QString mark;
    {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT UIDLMARK FROM SYS_MAILACCT WHERE ID=?"), {a.Id});
        if (q.next()) mark = q.value(0).toString();
    }
    qsizetype markAt = -1;
    for (qsizetype i = 0; !mark.isEmpty() && i < messages.size(); ++i)
        if (QString::fromUtf8(messages[i].Uidl.left(80)) == mark) markAt = i;
    QSet<int> pastFloor;
    for (qsizetype i = markAt + 1; markAt >= 0 && i < messages.size(); ++i) pastFloor.insert(messages[i].Number);
    QList<TPop3Message> todo;
    QSet<QByteArray> onServer;
    bool allHaveIds = !messages.isEmpty();
    for (const TPop3Message& m : std::as_const(messages)) {
        if (m.Uidl.isEmpty()) allHaveIds = false;
        else onServer.insert(m.Uidl.left(80));
        const auto k = m.Uidl.isEmpty() ? known.cend() : known.constFind(m.Uidl.left(80));
        if (k == known.cend()) {
            todo << m;
        } else if (k->Date.isValid() && k->Date <= runStart && (!newest.isValid() || k->Date > newest)) {
            newest = k->Date;  // dealt with before (stored after a failure, or passed over): counts as accepted
        }
    }
    qint64 mailIdBefore = 0;
    {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT GEN_ID(SYS_MAIL_ID_GEN, 0) FROM RDB$DATABASE"));
        if (q.next()) mailIdBefore = q.value(0).toLongLong();
    }
    TAttachmentJournal journal(FSettings.AttachPath, mailIdBefore);
    TMailFetcher fetcher(*FClient, todo, pastFloor, a.LastDate, MemoryMessageMax, FSettings.AttachPath, BodyFilterCap, FStop,
                         [&journal](const QString& file) { journal.Add(file); });
    bool stopped = false;
    for (const TPop3Message& m : std::as_const(todo)) {
        // The messages not reached may be older than those stored: the date stays, the stored
        // ones are known by their ids next time.
        if (FStop && FStop()) {
            stopped = true;
            break;
        }
        std::unique_ptr<TFetchedMail> fetched = fetcher.Next();
        if (!fetched) {
            stopped = FStop && FStop();
            break;
        }
        QDateTime date;
        QString subject;
        if (!batch) batch.emplace(FDb);
        fetched->Taken = true;
        const TOutcome outcome = handleMessage(a, *fetched, m.Uidl, !floorAhead, *batch, date, subject);
        const bool undated = fetched->Undated;
        if (++batch->Count >= BatchSize || batch->Age.elapsed() >= BatchMilliseconds) commitBatch();
        if (outcome == TOutcome::Failed) {
            failed = true;
            // An undated one passes any date next time: only its id, not recorded, brings it back.
            if (undated) continue;
            if (!date.isValid()) failureUndated = true;
            else if (!earliestFailure.isValid() || date < earliestFailure) earliestFailure = date;
        } else if (outcome == TOutcome::Accepted && !undated && date.isValid() && date <= runStart &&
                   (!newest.isValid() || date > newest)) {
            // A date in the future, or the download time of an undated mail, never moves the
            // account's date: mail sent after now would be passed over.
            newest = date;
        }
    }
    fetcher.stop();
    if (failureUndated || stopped) newest = a.LastDate;
    if (earliestFailure.isValid()) {
        const QDateTime below = earliestFailure.addSecs(-1);
        if (newest.isValid() && newest > below) newest = below;
        if (a.LastDate.isValid() && newest < a.LastDate) newest = a.LastDate;
    }
    // The saved date goes with the last batch, in one commit; so do the ids of messages the
    // server no longer has (its list was complete).
    const bool moveDate = newest.isValid() && (!a.LastDate.isValid() || newest > a.LastDate);
    QList<qint64> gone;
    if (allHaveIds && !stopped)
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (!onServer.contains(it.key())) gone << it->Row;
    // Only a run through the whole list moves the mark: after a stop, the messages not reached
    // are still judged by their date.
    const QString newMark = allHaveIds && !stopped ? QString::fromUtf8(messages.last().Uidl.left(80)) : mark;
    if (moveDate || !gone.isEmpty() || newMark != mark) {
        if (!batch) batch.emplace(FDb);
        if (moveDate) SaveAccountLastDate(FDb, a.Id, newest);
        for (qint64 id : std::as_const(gone)) ExecSql(FDb, QStringLiteral("DELETE FROM SYS_MAILUIDL WHERE ID=?"), {id});
        if (newMark != mark) ExecSql(FDb, QStringLiteral("UPDATE SYS_MAILACCT SET UIDLMARK=? WHERE ID=?"), {newMark, a.Id});
    }
    commitBatch();
    journal.Finished();
    return newest;
}

TMailDownload::TBatch::TBatch(const QSqlDatabase& db) : Tx(db), Writer(db), Uidl(db) { Age.start(); }

// Notes the message's id in the batch: the next runs pass it over without asking the server.
void TMailDownload::recordId(const TMailAccount& a, const QByteArray& uidl, const QDateTime& date, TBatch& batch) {
    if (uidl.isEmpty()) return;
    if (!batch.UidlPrepared) {
        ThrowIfFailed(batch.Uidl, batch.Uidl.prepare(
            QStringLiteral("INSERT INTO SYS_MAILUIDL (SYS_MAILACCT_ID, UIDL, MAILDATE) VALUES (?,?,?)")));
        batch.UidlPrepared = true;
    }
    batch.Uidl.bindValue(0, a.Id);
    batch.Uidl.bindValue(1, QString::fromUtf8(uidl.left(80)));
    batch.Uidl.bindValue(2, date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDateTime)));
    ThrowIfFailed(batch.Uidl, ExecWatched(batch.Uidl));
}

TMailDownload::TOutcome TMailDownload::handleMessage(const TMailAccount& a, const TFetchedMail& fetched, const QByteArray& uidl,
                                                     bool recordSkipped, TBatch& batch, QDateTime& date, QString& subject) {
    QStringList written;  // attachment files of this message, removed again when it fails
    auto fail = [&](const QString& text) {
        for (const QString& f : std::as_const(written)) QFile::remove(f);
        FLog(DownloadLinePrefix(a) + QStringLiteral("failed") + QStringLiteral(" [") + subject + QStringLiteral("] ") + text);
        return TOutcome::Failed;
    };
    try {
        subject = fetched.Subject;
        date = fetched.Date;
        if (fetched.State == TFetchedMail::Skipped) {
            for (const QString& f : fetched.Mail.Attachments) QFile::remove(f);
            if (!fetched.Date.isValid() && uidl.isEmpty()) {
                FLog(DownloadLinePrefix(a) + QStringLiteral("No date in the mail [") + subject +
                     QStringLiteral("] and no message id from the server: left on the server"));
            } else if (recordSkipped) {
                TSavepoint sp(FDb);
                recordId(a, uidl, fetched.Date, batch);
                sp.release();
            }
            date = QDateTime();
            return TOutcome::Skipped;
        }
        if (fetched.State == TFetchedMail::Failed) return fail(fetched.Err);
        const TParsedMail& mail = fetched.Mail;
        written = mail.Attachments;
        batch.Files += int(written.size());
        QString err;
        FLog(DownloadLinePrefix(a) + QLatin1Char('[') + MailLogTime(date) + QLatin1Char(' ') + subject + QStringLiteral("] ") + QStringLiteral("Ok"));
        if (fetched.Undated)
            FLog(DownloadLinePrefix(a) + QStringLiteral("No date in the mail [") + subject +
                 QStringLiteral("]: stored with the time it was downloaded, ") + MailLogTime(date));

        bool stored = false;
        TSavepoint sp(FDb);
        const TMailRoute route = FRouter->Route(mail.Headers.From, mail.Headers.To, subject, mail.Body);
        const int boxId = route.BoxId;
        if (route.Matched) {
            const bool notification = route.Notification;
            const QString siteOrderNo = route.SiteOrderNo;
            if (!route.BoxExists)
                FLog(DownloadLinePrefix(a) + QStringLiteral("试图从邮件中提取订单号码失败,找不到邮件被设置所去的文件夹ID: ") + QString::number(boxId));
            QString attachments;
            for (const QString& f : std::as_const(mail.Attachments)) attachments += f + QStringLiteral("\r\n");
            qint64 newId = 0;
            if (!batch.Writer.Insert(mail.Headers.From, mail.Headers.To, mail.Headers.Cc, subject, mail.Body, attachments, boxId,
                            MailBox::Received, false, false, date, date, mail.IsHtml, notification, siteOrderNo, newId, err)) {
                sp.rollback();
                return fail(err);
            }
            stored = true;
        }
        recordId(a, uidl, fetched.Undated ? QDateTime() : date, batch);
        sp.release();
        if (stored) ++FStored;
        return TOutcome::Accepted;
    } catch (const DbError& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
