#include "mail/uAttachJournal.h"
#include "core/DbError.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString JournalPrefix = QStringLiteral(".incoming-");
const QString JournalSuffix = QStringLiteral(".journal");

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}
}  // namespace

TAttachmentJournal::TAttachmentJournal(const QString& dir, qint64 mailIdBefore) {
    QDir().mkpath(dir);  // the first attachment would make it anyway
    FPath = QDir(dir).filePath(JournalPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + JournalSuffix);
    FFd = ::open(QFile::encodeName(FPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FFd < 0) {
        FErr = QStringLiteral("Cannot create %1: %2").arg(FPath, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    // Held for the run: a journal that can be locked belongs to a run that has ended.
    // The first line: the mail key before the run and when the run began, so that a noted name
    // that was already taken by an older file never leads to deleting that file. The start is
    // the journal's own change time: file times come from the kernel's coarse clock, which may
    // lag the fine one by a tick, and the run's files then never look older than the run.
    struct stat st {};
    const qint64 began = ::fstat(FFd, &st) == 0 ? qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000
                                                : QDateTime::currentMSecsSinceEpoch() - 1000;
    const QByteArray head = QByteArray::number(mailIdBefore) + ' ' + QByteArray::number(began);
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0 || !writeAll(FFd, head + '\n')) {
        FErr = QStringLiteral("Cannot write %1: %2").arg(FPath, QString::fromLocal8Bit(strerror(errno)));
        ::close(FFd);
        FFd = -1;
        QFile::remove(FPath);
    }
}

TAttachmentJournal::~TAttachmentJournal() {
    if (FFd < 0) return;
    if (FFinished) QFile::remove(FPath);  // before the lock goes: nobody takes it for a killed run's
    ::close(FFd);
}

void TAttachmentJournal::Finished() { FFinished = true; }

void TAttachmentJournal::Add(const QString& path) {
    std::lock_guard lock(FLock);
    // The page cache keeps it when the process is killed; a power cut loses the unsynced
    // attachment files of the batch anyway.
    if (FFd >= 0) writeAll(FFd, QFile::encodeName(path) + '\n');
}

int RemoveOrphanAttachments(const QSqlDatabase& db, const QString& dir) {
    const QDir folder(dir);
    const QStringList journals =
        folder.entryList({JournalPrefix + QLatin1Char('*') + JournalSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : journals) {
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // its run is still going
            ::close(fd);
            continue;
        }
        QFile f;
        QByteArray text;
        if (f.open(fd, QIODevice::ReadOnly)) text = f.readAll();
        f.close();
        QList<QByteArray> lines = text.split('\n');
        bool ok = false;
        const QList<QByteArray> head = lines.isEmpty() ? QList<QByteArray>() : lines.takeFirst().trimmed().split(' ');
        const qint64 idBefore = head.isEmpty() ? 0 : head[0].toLongLong(&ok);
        // A journal of an earlier build has no start time: its names were all made by its run.
        bool timeOk = true;
        const qint64 began = head.size() > 1 ? head[1].toLongLong(&timeOk) : 0;
        ok = ok && timeOk;
        if (ok) {
            QSet<QString> named;
            QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ATTACHMENT FROM SYS_MAIL WHERE ID > ? AND ATTACHMENT IS NOT NULL"),
                                  {idBefore});
            static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
            while (q.next())
                for (const QString& line : q.value(0).toString().split(breaks, Qt::SkipEmptyParts)) named.insert(line.trimmed());
            const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
            for (const QByteArray& raw : std::as_const(lines)) {
                const QString file = QFile::decodeName(raw);
                if (file.isEmpty() || named.contains(file)) continue;
                // Only a plain file directly inside the attachment folder is ever deleted.
                const QFileInfo fi(file);
                if (fi.isSymLink() || !fi.isFile() || QFileInfo(fi.absolutePath()).canonicalFilePath() != canonicalDir) continue;
                // A name noted but found taken: the file is another's, older than the run.
                if (fi.metadataChangeTime().toMSecsSinceEpoch() < began) continue;
                if (QFile::remove(file)) ++removed;
            }
            QFile::remove(path);
        } else if (text.trimmed().isEmpty()) {
            QFile::remove(path);  // killed before its first line: nothing written under it
        }
        ::close(fd);
    }
    return removed;
}
