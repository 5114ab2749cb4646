/*
 * Gives each test a fresh server and database and drives real mail jobs against them. The server's
 * settings reach a job through OM.txt, the accounts through SYS_MAILACCT, and the fetched messages
 * are counted back out of SYS_MAIL. SetUp must have finished before an account is added, because
 * sealing a password reads the key file named in the settings. The free functions build messages
 * and dates that do not depend on the fixture.
 */
#pragma once
// A database copy, a Dovecot of its own and OM.txt pointing at it, with helpers to make accounts,
// write messages and run mail jobs through the worker.
#include "core/DbError.h"
#include "mail/uMailPassword.h"
#include "mail/uMailSettings.h"
#include "mail/uMailThread.h"
#include "tests/common/TestDovecot.h"
#include "tests/common/TestSupport.h"
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>
#include <QSqlQuery>
#include <gtest/gtest.h>

// What a finished job left behind, copied out so that it outlives the thread object.
struct MailRun {
    QStringList log;
    bool failed = false;
    int finishedSignals = 0;
    QList<QVariant> finishedArgs;
};

class MailFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // A skip returns from SetUp here with both pointers still null; the test body and the
        // helpers are then not run.
        if (!TestDovecot::Available(&why)) GTEST_SKIP() << why.toStdString();
        // The server first: a child started later would inherit the database file and its lock.
        dove = std::make_unique<TestDovecot>();
        t = std::make_unique<TestDb>();
        QFile om(t->folder.file(QStringLiteral("OM.txt")));
        // Append keeps what the file already holds. The file closes at the end of this scope, so
        // the section is on disk before a test body starts.
        ASSERT_TRUE(om.open(QIODevice::Append));
        om.write(dove->omMailSection().toUtf8());
    }

    // An account on the fixture's server (the password stored sealed).
    int addAccount(const QString& user, const QString& password, bool ssl, int loadOrder = 1, bool makeUser = true,
                   const QString& storedPassword = QString()) {
        // With makeUser false the server is not told of the login. A given storedPassword goes
        // into the row as it stands, unsealed.
        if (makeUser) dove->addUser(user, password);
        QString stored = storedPassword, err;
        if (stored.isEmpty() && !ProtectMailPassword(TMailSettings::Read().KeyFile, password, stored, err))
            throw std::runtime_error(err.toStdString());
        // The first account gets id 101, the next 102; the counter starts again with each test's
        // own fixture object.
        const int id = 100 + ++FAccounts;
        t->exec(QStringLiteral("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER) "
                               "VALUES (?,?,?,?,?,?,0,?,0,?)"),
                {id, user + QStringLiteral("@test"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), user, stored,
                 ssl ? 1 : 0, loadOrder});
        return id;
    }

    MailRun run(int jobId = MailJob::Download, int accountId = 0) {
        MailRun r;
        TMailThread job(t->db(), jobId, accountId);
        // The spy is connected before the start so that a quick job's signal is not missed. It
        // records directly in the emitting thread, so no event loop has to run here.
        QSignalSpy spy(&job, &TMailThread::finished);
        job.start();
        job.wait();
        r.log = job.ResultLog();
        r.failed = job.Failed();
        r.finishedSignals = int(spy.count());
        // Taking the first entry of an empty spy would be invalid. If the signal came twice, the
        // count shows it but only the first arguments are kept.
        if (!spy.isEmpty()) r.finishedArgs = spy.first();
        return r;
    }

    // The condition is pasted into the SQL as text, so values belong in binds; without a condition
    // the whole table is counted.
    int mails(const QString& where = QString(), const QVariantList& binds = {}) const {
        return t->count(QStringLiteral("SELECT COUNT(*) FROM SYS_MAIL") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where), binds);
    }

    std::unique_ptr<TestDb> t;
    std::unique_ptr<TestDovecot> dove;
    int FAccounts = 0;
};

// A message in wire form (CRLF line ends).
inline QByteArray MailText(const QString& from, const QString& to, const QString& subject, const QString& date,
                           const QByteArray& bodyPart, const QByteArray& extraHeaders = QByteArray()) {
    // The Message-ID is a hash of subject and date, so two messages sharing both also share their
    // ID. Extra headers must bring their own CRLF ends.
    QByteArray m = "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8() +
                   "\r\nDate: " + date.toUtf8() + "\r\nMessage-ID: <" + QByteArray::number(qHash(subject + date)) + "@test>\r\n" +
                   extraHeaders;
    // A part that starts with MIME headers continues the header block and brings its own blank
    // line. Plain text such as "Hello" needs the blank line added here, or it would be read as a
    // header.
    if (!bodyPart.startsWith("MIME-Version") && !bodyPart.startsWith("Content-Type")) m += "\r\n";
    m += bodyPart;
    return m;
}

// "Tue, 01 Dec 2026 10:mm:00 +0000"
inline QString MailDate(int minute, int second = 0) {
    // Padding to two digits turns minute 5 into 10:05:00.
    return QStringLiteral("Tue, 01 Dec 2026 10:%1:%2 +0000").arg(minute, 2, 10, QLatin1Char('0')).arg(second, 2, 10, QLatin1Char('0'));
}
// The same instant as MailDate gives, turned into the local time of the machine, so comparisons
// hold in any time zone.
inline QDateTime MailDateLocal(int minute, int second = 0) {
    return QDateTime(QDate(2026, 12, 1), QTime(10, minute, second), Qt::UTC).toLocalTime();
}
