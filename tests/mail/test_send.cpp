// Sending the Outbox to an SMTP server of the test's own, read back from what the server got:
// envelope, headers, parts, TLS and every AUTH attempt.
#include <gmime/gmime.h>
#include "core/DbError.h"
#include "mail/uMailPassword.h"
#include "mail/uMailSend.h"
#include "mail/uMailStore.h"
#include "mail/uMailThread.h"
#include "tests/common/TestSmtp.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {
// Serves as the account's EMAIL and its ACCT, and as the login the test server accepts. That is
// why MailFrom is compared with it, and why a queued mail's Message-ID is expected to end in
// @shop.test.
const QString Login = QStringLiteral("clerk@shop.test");
const QString Password = QStringLiteral("s3cret-Pa55");

struct Part {
    QString Type, Charset, ContentId, FileName;
    QByteArray Content;  // decoded
};
// RawHeaders is filled even when GMime can make no message of the bytes; the other fields then
// stay empty. Parts is filled only from a multipart top object, so a mail whose top is a plain
// part gives no Parts.
struct Parsed {
    QString From, To, Cc, Subject, ContentType;
    QByteArray RawHeaders;
    QList<Part> Parts;
};

// Reads a received mail back through GMime, one level deep. Header values come out decoded, while
// RawHeaders keeps the bytes as sent, so a test can check both the meaning and the wire form.
Parsed parse(const QByteArray& raw) {
    g_mime_init();
    Parsed out;
    out.RawHeaders = raw.left(raw.indexOf("\r\n\r\n"));
    GMimeStream* mem = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(mem);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(mem);
    if (!msg) return out;
    // Passing FALSE asks for readable names instead of encoded words. The returned string belongs
    // to the caller, hence g_free, and a null result becomes an empty string.
    auto list = [&](GMimeAddressType t) {
        char* s = internet_address_list_to_string(g_mime_message_get_addresses(msg, t), nullptr, FALSE);
        QString r = QString::fromUtf8(s ? s : "");
        g_free(s);
        return r;
    };
    out.From = list(GMIME_ADDRESS_TYPE_FROM);
    out.To = list(GMIME_ADDRESS_TYPE_TO);
    out.Cc = list(GMIME_ADDRESS_TYPE_CC);
    out.Subject = QString::fromUtf8(g_mime_message_get_subject(msg));
    // Borrowed from msg, like each part taken from it below: neither is unreferenced here, and msg
    // must stay alive until the loop has ended.
    GMimeObject* top = g_mime_message_get_mime_part(msg);
    char* ct = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(top));
    out.ContentType = QString::fromUtf8(ct);
    g_free(ct);
    // Joins the type parameter to the MIME type so that one comparison covers both, as in
    // "multipart/related;type=text/html". Without the parameter only the bare type remains.
    if (const char* type = g_mime_object_get_content_type_parameter(top, "type")) out.ContentType += QStringLiteral(";type=") + type;
    if (GMIME_IS_MULTIPART(top)) {
        const int n = g_mime_multipart_get_count(GMIME_MULTIPART(top));
        for (int i = 0; i < n; ++i) {
            GMimeObject* o = g_mime_multipart_get_part(GMIME_MULTIPART(top), i);
            // A nested multipart or an attached message is passed over, so an index into Parts
            // counts leaf parts only and can differ from i.
            if (!GMIME_IS_PART(o)) continue;
            Part p;
            char* t = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(o));
            p.Type = QString::fromUtf8(t);
            g_free(t);
            if (const char* cs = g_mime_object_get_content_type_parameter(o, "charset")) p.Charset = QString::fromUtf8(cs);
            if (const char* id = g_mime_object_get_content_id(o)) p.ContentId = QString::fromUtf8(id);
            if (const char* fn = g_mime_part_get_filename(GMIME_PART(o))) p.FileName = QString::fromUtf8(fn);
            GMimeStream* s = g_mime_stream_mem_new();
            // Writing the content out undoes the transfer encoding, such as base64, but leaves the
            // charset alone. Text in GB2312 therefore still needs fromGb2312 before it can be
            // compared.
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(o)), s);
            GByteArray* ba = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(s));
            // The byte array belongs to the stream, so its bytes are copied before the stream is
            // released on the next line.
            p.Content = QByteArray(reinterpret_cast<const char*>(ba->data), int(ba->len));
            g_object_unref(s);
            out.Parts << p;
        }
    }
    g_object_unref(msg);
    return out;
}

// Converts with iconv rather than with Qt, so the body is checked by a decoder of its own. iconv
// stops at bytes it cannot convert; the result is then only the text before them, and the
// comparison fails.
QByteArray fromGb2312(const QByteArray& b) {
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    // A two-byte GB2312 character takes at most three bytes in UTF-8 and an ASCII byte stays one,
    // so three times the input is always room enough. The input is copied because iconv wants a
    // pointer it may write through.
    QByteArray in = b, out(b.size() * 3 + 8, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t sl = size_t(in.size()), dl = size_t(out.size());
    iconv(cd, &src, &sl, &dst, &dl);
    iconv_close(cd);
    // iconv counts dl down to the room left over. Two Chinese characters are 4 bytes in, the
    // buffer is 20, 6 get written, dl ends at 14, and the result is cut to 6.
    out.truncate(out.size() - qsizetype(dl));
    return out;
}

struct SendRun {
    QStringList log;
    bool failed = false;
};

// Each test calls start() first, since the other helpers use the database it creates. Then
// account() and outbox() fill the tables, send() runs the job, and the test compares the log, the
// mail's box and what the server received.
class SendTest : public ::testing::Test {
protected:
    // With starttls false the server does not offer encryption, which is how the tests tell a
    // refused password from a mail that needs none.
    void start(bool starttls = true) {
        QString why;
        if (!TestSmtp::Available(&why)) GTEST_SKIP() << why.toStdString();
        smtp = std::make_unique<TestSmtp>(Login, Password, starttls);
        t = std::make_unique<TestDb>();
        // Appending keeps the settings the file already holds and adds those that lead to this
        // server. The file closes when start() returns, so the text is on disk before anything
        // reads the mail settings.
        QFile om(t->folder.file(QStringLiteral("OM.txt")));
        ASSERT_TRUE(om.open(QIODevice::Append));
        om.write(smtp->omMailSection().toUtf8());
    }
    // An empty password is stored as it is, with no protection step, and stands for an account
    // that does not log in. Otherwise the key file named in the settings is used, so start() must
    // have written them already.
    void account(const QString& password, bool isDefault = true) {
        QString stored, err;
        if (!password.isEmpty()) {
            ASSERT_TRUE(ProtectMailPassword(TMailSettings::Read().KeyFile, password, stored, err)) << err.toStdString();
        }
        t->exec(QStringLiteral("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER) "
                               "VALUES (301, ?, '127.0.0.1', '127.0.0.1', ?, ?, 1, 0, ?, 1)"),
                {Login, Login, stored, isDefault ? 1 : 0});
    }
    // Queues a mail and returns its ID, or 0 if the insert set none. The attachment argument is a
    // list of full paths separated by CRLF, and sentBox is the box the mail should move to once
    // sent.
    qint64 outbox(const QString& sender, const QString& receiver, const QString& cc, const QString& subject,
                  const QString& body, const QString& attachment = QString(), int sentBox = MailBox::SentItems) {
        qint64 id = 0;
        QString err;
        const QDateTime now = QDateTime::currentDateTime();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning an ID cannot do. The same holds for file() below.
        EXPECT_TRUE(InsertMail(t->db(), sender, receiver, cc, subject, body, attachment, MailBox::Outbox, sentBox, true, true,
                               now, now, false, false, QString(), id, err)) << err.toStdString();
        return id;
    }
    int box(qint64 id) { return t->scalar(QStringLiteral("SELECT SYS_TREEVIEW_ID FROM SYS_MAIL WHERE ID = ?"), {id}).toInt(); }
    QString file(const QString& name, const QByteArray& data) {
        const QString path = t->folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // Runs the same thread class as the program, but waits for it. The log and the failed flag are
    // read only after wait() has returned, so they are complete and no longer being written.
    SendRun send() {
        TMailThread job(t->db(), MailJob::Send);
        job.start();
        job.wait();
        return {job.ResultLog(), job.Failed()};
    }

    // Declared before t and therefore destroyed after it: the server outlives the database of the
    // test.
    std::unique_ptr<TestSmtp> smtp;
    std::unique_ptr<TestDb> t;
};

QString line(const QString& verb, const QString& receiver, const QString& subject, const QString& tail = QString()) {
    return QLatin1Char(' ') + verb + QStringLiteral(" [") + receiver + QStringLiteral("] Subject:  [") + subject +
           QLatin1Char(']') + tail;
}
}  // namespace

TEST_F(SendTest, MailGoesOutInsideTlsWithItsPartsAndMovesToItsSentBox) {
    start();
    account(Password);
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // It counts 14 printable characters, the three escaped bytes and the literal's own closing
    // zero: 18. The non-ASCII name checks the file name's encoding too.
    const QString a1 = file(QStringLiteral("报价单.pdf"), QByteArray("%PDF-1.4 first\x00\x01\xff", 18));
    const QString a2 = file(QStringLiteral("list.txt"), QByteArray("second attachment\r\n"));
    const QString subject = QStringLiteral("发票 INV-7 from My Shop");
    // Mixes a CRLF with a lone CR at the end, and the body is later compared exactly, so a change
    // to either line ending would show. Every character exists in GB2312, which is why that
    // charset is expected below.
    const QString body = QStringLiteral("您好,\r\nInvoice attached.\r");
    const qint64 id = outbox(QStringLiteral("My Shop 商店"), QStringLiteral("Buyer <buyer@acme.test>, boss@acme.test"),
                             QStringLiteral("copy@acme.test"), subject, body, a1 + QStringLiteral("\r\n") + a2, 46);
    const SendRun r = send();
    ASSERT_EQ(r.log.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].endsWith(line(QStringLiteral("Sent ok"), QStringLiteral("Buyer <buyer@acme.test>, boss@acme.test"), subject)))
        << r.log[0].toStdString();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(box(id), 46);  // the mail's own sent box

    const QList<SmtpReceived> got = smtp->messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].Tls);
    EXPECT_TRUE(got[0].Authenticated);
    EXPECT_EQ(got[0].MailFrom, Login);
    // The envelope takes the bare addresses, without display names, from the receiver list first
    // and then from the copy list.
    EXPECT_EQ(got[0].RcptTos, (QStringList{"buyer@acme.test", "boss@acme.test", "copy@acme.test"}));
    const Parsed m = parse(got[0].Data);
    // The queued sender was only a display name; the address in the header comes from the account.
    EXPECT_EQ(m.From, QStringLiteral("My Shop 商店 <clerk@shop.test>"));
    EXPECT_EQ(m.Subject, subject);
    // Looked up in the raw headers because m.Subject is already decoded and would read the same if
    // the characters had been sent unencoded.
    EXPECT_TRUE(m.RawHeaders.contains("Subject: =?")) << "encoded word expected: " << m.RawHeaders.toStdString();
    EXPECT_EQ(m.Cc, QStringLiteral("copy@acme.test"));
    EXPECT_EQ(m.ContentType, QStringLiteral("multipart/related;type=text/html"));
    ASSERT_EQ(m.Parts.size(), 3);
    EXPECT_EQ(m.Parts[0].Type, QStringLiteral("text/plain"));
    EXPECT_EQ(m.Parts[0].Charset.toUpper(), QStringLiteral("GB2312"));
    EXPECT_EQ(QString::fromUtf8(fromGb2312(m.Parts[0].Content)), body);
    // Parts[0] is the body, so the attachments start at index 1. Their Content-ID is the line
    // number in the attachment list, counted from 1.
    EXPECT_EQ(m.Parts[1].ContentId, QStringLiteral("1"));
    EXPECT_EQ(m.Parts[1].FileName, QStringLiteral("报价单.pdf"));
    EXPECT_EQ(m.Parts[1].Content, QByteArray("%PDF-1.4 first\x00\x01\xff", 18));
    EXPECT_EQ(m.Parts[2].ContentId, QStringLiteral("2"));
    EXPECT_EQ(m.Parts[2].Content, QByteArray("second attachment\r\n"));
}

TEST_F(SendTest, MailsThatCannotGoStayInTheOutboxWithTheirReason) {
    start();
    account(Password);
    // This file exists but comes second in the list, after the missing one. One missing file must
    // hold back the whole mail, not just drop that attachment.
    const QString present = file(QStringLiteral("b.txt"), "b");
    const QString missing = t->folder.file(QStringLiteral("gone.pdf"));
    const qint64 noFile = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("with gap"), QStringLiteral("b"),
                                 missing + QStringLiteral("\r\n") + present);
    // Has a copy address but no receiver: the copy list alone is not enough for a mail to go out.
    const qint64 noReceiver = outbox(QString(), QString(), QStringLiteral("cc@acme.test"), QStringLiteral("nobody"), QStringLiteral("b"));
    const qint64 good = outbox(QString(), QStringLiteral("y@acme.test"), QString(), QStringLiteral("fine"), QStringLiteral("b"));

    // The second round shows that failed mails are tried again and the sent one is not. The log
    // has 3 lines in round 0 and 2 in round 1, with the failures first because they were queued
    // first.
    for (int round = 0; round < 2; ++round) {
        const SendRun r = send();
        ASSERT_EQ(r.log.size(), 3 - round) << r.log.join('\n').toStdString();
        EXPECT_TRUE(r.log[0].endsWith(line(QStringLiteral("Sending failed"), QStringLiteral("x@acme.test"), QStringLiteral("with gap"),
                                           QStringLiteral(" Cannot find attachment file ") + missing)))
            << r.log[0].toStdString();
        EXPECT_TRUE(r.log[1].endsWith(line(QStringLiteral("Sending failed"), QString(), QStringLiteral("nobody"),
                                           QStringLiteral("Receiver list is empty"))))
            << r.log[1].toStdString();
        if (round == 0) {
            EXPECT_TRUE(r.log[2].endsWith(line(QStringLiteral("Sent ok"), QStringLiteral("y@acme.test"), QStringLiteral("fine"))));
        }
        // Holds in round 0 as well, where one mail did go out: a single failure marks the whole
        // run as failed.
        EXPECT_TRUE(r.failed);
    }
    EXPECT_EQ(box(noFile), MailBox::Outbox);
    EXPECT_EQ(box(noReceiver), MailBox::Outbox);
    EXPECT_EQ(box(good), MailBox::SentItems);
    // Only the good one reached the server, once: the one with a missing file never went out.
    ASSERT_EQ(smtp->messages().size(), 1);
    EXPECT_EQ(smtp->messages()[0].RcptTos, QStringList{"y@acme.test"});
}

TEST_F(SendTest, WrongPasswordFailsEveryMailAndKeepsThem) {
    start();
    account(QStringLiteral("not-the-password"));
    const qint64 id = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("s"), QStringLiteral("b"));
    const SendRun r = send();
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].contains(line(QStringLiteral("Sending failed"), QStringLiteral("x@acme.test"), QStringLiteral("s"),
                                       SmtpConnectFailedText)))
        << r.log[0].toStdString();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(box(id), MailBox::Outbox);
    EXPECT_TRUE(smtp->messages().isEmpty());
    // It tried, inside TLS.
    ASSERT_FALSE(smtp->authAttempts().isEmpty());
    // The loop would pass on an empty list, so the assertion before it is what makes this check
    // count.
    for (const SmtpAuthAttempt& a : smtp->authAttempts()) EXPECT_TRUE(a.Tls);
}

TEST_F(SendTest, WithoutADefaultAccountNothingIsSent) {
    start();
    // The account is complete and its password right; only the default flag is off, so the missing
    // default is the one reason left for not sending.
    account(Password, false);
    const qint64 id = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("s"), QStringLiteral("b"));
    const SendRun r = send();
    EXPECT_EQ(r.log, QStringList{NoSendAccountText});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(box(id), MailBox::Outbox);
    EXPECT_TRUE(smtp->messages().isEmpty());
    // The run counts as a timer run all the same.
    EXPECT_EQ(t->count(QStringLiteral("SELECT RUNNO FROM SYS_TIMER WHERE ID = 3")), 1);
}

TEST_F(SendTest, PasswordNeverReachesAServerWithoutStartTls) {
    // The account has a password but the server offers no STARTTLS. The connection must be given
    // up before AUTH, and the mail must stay queued.
    start(false);
    account(Password);
    const qint64 id = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("s"), QStringLiteral("b"));
    const SendRun r = send();
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].contains(SmtpConnectFailedText)) << r.log[0].toStdString();
    EXPECT_EQ(box(id), MailBox::Outbox);
    EXPECT_TRUE(smtp->messages().isEmpty());
    EXPECT_TRUE(smtp->authAttempts().isEmpty());
    // Checks the bytes themselves as well, so the password in clear would be noticed even if it
    // did not count as an AUTH attempt.
    EXPECT_FALSE(smtp->authBytes().contains(Password.toUtf8()));
}

TEST_F(SendTest, WithoutAPasswordMailGoesUnauthenticated) {
    // The same kind of server as in the test above, but with no password to protect: here the mail
    // may go out in clear, without logging in.
    start(false);
    account(QString());
    const qint64 id = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("s"), QStringLiteral("b"));
    // Without a recorded sent box the mail lands in Sent Items rather than in no box at all.
    t->exec(QStringLiteral("UPDATE SYS_MAIL SET SYS_TREEVIEW_ID_SENT = NULL WHERE ID = ?"), {id});
    const SendRun r = send();
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].contains(QStringLiteral(" Sent ok "))) << r.log[0].toStdString();
    EXPECT_EQ(box(id), MailBox::SentItems);
    ASSERT_EQ(smtp->messages().size(), 1);
    EXPECT_FALSE(smtp->messages()[0].Tls);
    EXPECT_FALSE(smtp->messages()[0].Authenticated);
    EXPECT_TRUE(smtp->authAttempts().isEmpty());
}

TEST_F(SendTest, BodiesAndHeadersKeepEveryCharacterAndNoForgedHeader) {
    start();
    account(Password);
    // One character outside GB2312 is enough to move the whole body to UTF-8; the first test shows
    // the other choice.
    const QString body = QStringLiteral("한국어 and 中文 😀");  // Hangul and emoji are not in GB2312
    // Both the sender and the subject carry a line break followed by something that looks like a
    // header. Neither may become a header line, and the Bcc address may not become a recipient
    // either.
    outbox(QStringLiteral("Shop\r\nBcc: victim@evil.test"), QStringLiteral("x@acme.test"), QString(),
           QStringLiteral("Hello\r\nX-Injected: yes"), body);
    const SendRun r = send();
    ASSERT_EQ(r.log.size(), 1);
    ASSERT_EQ(smtp->messages().size(), 1);
    const SmtpReceived got = smtp->messages()[0];
    EXPECT_EQ(got.RcptTos, QStringList{"x@acme.test"});
    const Parsed m = parse(got.Data);
    EXPECT_FALSE(m.RawHeaders.contains("\r\nX-Injected")) << m.RawHeaders.toStdString();
    EXPECT_FALSE(m.RawHeaders.contains("\r\nBcc")) << m.RawHeaders.toStdString();
    // The text is kept and only the line break gives way, to a single space.
    EXPECT_EQ(m.Subject, QStringLiteral("Hello X-Injected: yes"));
    // parse() fills Parts only for a multipart, so this also shows that a mail without attachments
    // is still sent as one, with the body as its single part.
    ASSERT_EQ(m.Parts.size(), 1);
    EXPECT_EQ(m.Parts[0].Charset.toUpper(), QStringLiteral("UTF-8"));
    EXPECT_EQ(QString::fromUtf8(m.Parts[0].Content), body);
}

TEST_F(SendTest, CommandLineSendPrintsTheLogAndFailsWithoutAccountOrOnAFailedMail) {
    start();
    // Queued before any account exists, so the first run of the command finds a mail but nothing
    // to send it with. The same mail goes out in the second run.
    const qint64 id = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("cli"), QStringLiteral("b"));
    // The command opens the database itself: this process lets go of it meanwhile.
    auto cli = [&] {
        // From here until ConnectAll succeeds the test has no database connection, so the helpers
        // that use it may only be called between runs of cli().
        t->dm.reset();
        QProcess p;
        p.start(INVOICE_CLI, QStringList{"mail", "send", "--dir", t->folder.path()});
        p.waitForFinished(120000);
        t->dm = std::make_unique<TdmMain>();
        QString err;
        // The lambda returns a value, so ASSERT cannot be used in it. GoogleTest reports the
        // exception as a failure and ends this test.
        if (!t->dm->ConnectAll(err)) throw std::runtime_error(err.toStdString());
        return std::pair{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput())};
    };
    auto [rc, out] = cli();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, NoSendAccountText + QLatin1Char('\n'));

    account(Password);
    std::tie(rc, out) = cli();
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(line(QStringLiteral("Sent ok"), QStringLiteral("x@acme.test"), QStringLiteral("cli")))) << out.toStdString();
    EXPECT_EQ(box(id), MailBox::SentItems);

    outbox(QString(), QStringLiteral("y@acme.test"), QString(), QStringLiteral("gap"), QStringLiteral("b"),
           t->folder.file(QStringLiteral("missing.pdf")));
    std::tie(rc, out) = cli();
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Cannot find attachment file"))) << out.toStdString();
    // The server lives through all three runs, so the one message is that of the second run and
    // the failed mail added none.
    EXPECT_EQ(smtp->messages().size(), 1);
}

TEST_F(SendTest, StopIsHeededBetweenMailsAndContentIdsKeepTheirLineNumbers) {
    start();
    account(Password);
    const QString a = file(QStringLiteral("a.txt"), "A"), b = file(QStringLiteral("b.txt"), "B");
    const qint64 first = outbox(QString(), QStringLiteral("x@acme.test"), QString(), QStringLiteral("one"), QStringLiteral("b"),
                                a + QStringLiteral("\r\n\r\n") + b + QStringLiteral("\r\n"));
    const qint64 second = outbox(QString(), QStringLiteral("y@acme.test"), QString(), QStringLiteral("two"), QStringLiteral("b"));
    QStringList log;
    // Read by the stop callback and set by the progress callback. TMailSend is used directly here
    // because send() offers no way to hand in either of them.
    bool stop = false;
    QList<QPair<int, int>> steps;
    // The stop request comes once the first mail has gone: it has moved, the next waits.
    TMailSend s(t->db(), TMailSettings::Read(), LoadDefaultSendAccount(t->db()), [&](const QString& l) { log << l; },
                [&] { return stop; });
    // Progress is reported as (0, 2) before the first mail and (1, 2) after it. The second report
    // sets stop, so the next mail is never begun. Being stopped is not a failure: the call still
    // returns true.
    EXPECT_TRUE(s.SendOutboxMails([&](int done, int count) {
        steps.append({done, count});
        stop = done == 1;
    }));
    EXPECT_EQ(s.SentCount(), 1);
    EXPECT_EQ(box(first), MailBox::SentItems);
    EXPECT_EQ(box(second), MailBox::Outbox);
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(steps, (QList<QPair<int, int>>{{0, 2}, {1, 2}}));
    ASSERT_EQ(smtp->messages().size(), 1);
    const Parsed m = parse(smtp->messages()[0].Data);
    ASSERT_EQ(m.Parts.size(), 3);
    EXPECT_EQ(m.Parts[1].ContentId, QStringLiteral("1"));
    EXPECT_EQ(m.Parts[2].ContentId, QStringLiteral("3"));  // the blank line keeps its number
    EXPECT_EQ(m.Parts[2].Content, QByteArray("B"));
}

// A server that takes the whole mail and drops the line before its answer: the mail stays in the
// Outbox, logged as possibly sent. The next run names the earlier attempt and sends it with the
// Message-ID it got when it was queued, so the receiver can tell the two copies are one mail.
TEST_F(SendTest, AMailTakenBeforeTheLineBrokeIsPossiblySentAndGoesAgainWithItsMessageId) {
    start();
    account(Password);
    const qint64 id = outbox("Shop", "buyer@x.test", "", "Order 7", "body");
    const QString msgId = t->scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID = ?", {id}).toString();
    // 36 characters of hex digits and dashes are the length of a UUID in text form; the part after
    // the @ is the domain of the account's address.
    EXPECT_TRUE(QRegularExpression("^<[0-9a-f-]{36}@shop\\.test>$").match(msgId).hasMatch()) << msgId.toStdString();
    // Only a queued mail gets one; a draft gets it when it moves to the Outbox.
    qint64 draft = 0;
    QString err;
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(InsertMail(t->db(), "", "b@x.test", "", "draft", "d", "", MailBox::Draft, MailBox::SentItems, true, false, now, now,
                           false, false, "", draft, err));
    EXPECT_TRUE(t->scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID = ?", {draft}).isNull());
    ASSERT_TRUE(UpdateMail(t->db(), "", "b@x.test", "", "draft", "d", "", draft, MailBox::Outbox, false, err));
    EXPECT_FALSE(t->scalar("SELECT MESSAGEID FROM SYS_MAIL WHERE ID = ?", {draft}).isNull());
    // Back to Draft, or the runs below would send this mail too and the counts of log lines and
    // messages would no longer fit.
    t->exec("UPDATE SYS_MAIL SET SYS_TREEVIEW_ID = ? WHERE ID = ?", {MailBox::Draft, draft});

    // Finds the header whatever its case and at the start of any line. Without a match it returns
    // an empty string, which cannot equal msgId, so a missing header fails the comparison.
    const auto idOf = [](const QByteArray& raw) {
        const QRegularExpressionMatch m = QRegularExpression("(?im)^Message-Id:\\s*(<[^>]+>)").match(QString::fromLatin1(raw));
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // A second server beside the one from start(); the last argument makes it drop the line after
    // taking the mail.
    TestSmtp dropping(Login, Password, true, true);
    TMailSettings settings = TMailSettings::Read();
    // Only this copy of the settings points to the dropping server. OM.txt still names the one
    // from start(), so the later send() reaches a server that answers.
    settings.SmtpPort = dropping.port();
    settings.CAFile = dropping.caFile();
    QStringList log;
    TMailSend first(t->db(), settings, LoadDefaultSendAccount(t->db()), [&log](const QString& l) { log << l; });
    EXPECT_FALSE(first.SendOutboxMails());
    ASSERT_EQ(dropping.messages().size(), 1) << "the server took the mail whole";
    EXPECT_EQ(idOf(dropping.messages()[0].Data), msgId);
    EXPECT_EQ(box(id), MailBox::Outbox);
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(line("Sending failed", "buyer@x.test", "Order 7"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(PossiblySentText(msgId))) << log[0].toStdString();

    // Two log lines for one mail: first the notice about the earlier attempt, then the success.
    // The notice does not count as a failure.
    const SendRun r = send();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(r.log.size(), 2) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].contains(line("Possibly sent", "buyer@x.test", "Order 7")) && r.log[0].contains(msgId))
        << r.log[0].toStdString();
    EXPECT_TRUE(r.log[1].endsWith(line("Sent ok", "buyer@x.test", "Order 7"))) << r.log[1].toStdString();
    // The first copy went to the other server, so this one holds only the resend.
    ASSERT_EQ(smtp->messages().size(), 1);
    EXPECT_EQ(idOf(smtp->messages()[0].Data), msgId) << "the resend is recognisable as the same mail";
    EXPECT_EQ(box(id), MailBox::SentItems);
    // The mark of a begun attempt is gone after a confirmed send; left in place, it would make a
    // finished mail look possibly sent.
    EXPECT_TRUE(t->scalar("SELECT SENDSTARTED FROM SYS_MAIL WHERE ID = ?", {id}).isNull());
}
