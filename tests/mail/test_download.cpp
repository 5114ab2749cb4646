// The download job through the worker, against a Dovecot of the test's own (plain and TLS).
#include "MailTestSupport.h"
#include "mail/uMailDownload.h"
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

namespace {
// Replaces the stored mail filters with the given ones, each with one condition and its second
// condition set to IGNORE. LOADORDER counts up from 1 in list order, and that order decides: a
// sender holding "@ebay." also matches a later "@" rule but lands in the folder of the earlier
// one. Put catch-all rules last.
void onlyFilters(TestDb& t, const QList<std::tuple<QString, QString, QString, int>>& rules) {
    t.exec(QStringLiteral("DELETE FROM SYS_FILTER WHERE TABLENAME='SYS_MAILFILTER'"));
    int order = 0;
    for (const auto& [field, sign, value, box] : rules)
        t.exec(QStringLiteral("INSERT INTO SYS_FILTER (TABLENAME, NAME, ENABLED, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, "
                              "FIELD2, SIGN2, VALUE2_VARCHAR, SYS_TREEVIEW_ID) VALUES ('SYS_MAILFILTER','f',1,?,?,?,?,'IGNORE','IGNORE','','',?)"),
               {++order, field, sign, value, box});
}

// The piece of a log line between its time and its message. The leading space belongs to it, so a
// time can be put straight in front.
QString prefix(const QString& user) { return QStringLiteral(" Download [") + user + QStringLiteral("@test] : "); }

// Gives an invalid QDateTime when the account row is missing or its LASTDATE is null, so a test
// can tell "no date saved" from a real date with isValid().
QDateTime lastDate(const TestDb& t, int account) {
    QSqlQuery q = ExecSql(t.db(), QStringLiteral("SELECT LASTDATE, LASTTIME FROM SYS_MAILACCT WHERE ID=?"), {account});
    if (!q.next() || q.value(0).isNull()) return QDateTime();
    return QDateTime(q.value(0).toDate(), q.value(1).toTime());
}

// Reads the run counter of one job, 1 for the download and 4 for order generation. Tests take it
// before and after a run and compare the difference, so the starting value does not matter.
int timerRuns(const TestDb& t, int job) { return t.count(QStringLiteral("SELECT RUNNO FROM SYS_TIMER WHERE ID=?"), {job}); }

// The result starts with header lines, so it has to follow other headers directly, without a blank
// line between. Each part brings its own headers, blank line and content. The boundary is fixed,
// so a multipart nested inside needs another one, as the ALT part further down has. The preamble
// is text that a MIME reader has to skip.
QByteArray multipart(const QList<QByteArray>& parts) {
    QByteArray m = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BOUND\"\r\n\r\npreamble\r\n";
    for (const QByteArray& p : parts) m += "--BOUND\r\n" + p + "\r\n";
    return m + "--BOUND--\r\n";
}

// nameParam goes into the header as it is, so a caller can pass a quoted name, an encoded one, the
// filename* form or a path.
QByteArray attachmentPart(const QByteArray& nameParam, const QByteArray& content) {
    QByteArray b64 = content.toBase64();
    QByteArray lines;
    // MIME allows at most 76 characters of base64 on a line. Four bytes such as "data" become 8
    // characters on one line; 58 bytes become 80 characters, cut into 76 and 4.
    for (qsizetype i = 0; i < b64.size(); i += 76) lines += b64.mid(i, 76) + "\r\n";
    return "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; " + nameParam +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines;
}

// ATTACHMENT holds one full path per line, joined by CRLF. Empty pieces are dropped, so a closing
// CRLF adds no entry and an empty column gives an empty list.
QStringList lines(const QString& attachment) { return attachment.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// The bool parameter says whether the account connects over TLS. Each TEST_P below therefore runs
// twice, against the same expectations.
class MailDownload : public MailFixture, public ::testing::WithParamInterface<bool> {};

// Follows one mailbox through several runs, since what a run fetches depends on the date and the
// server ids that earlier runs saved. The steps build on each other and cannot be reordered.
TEST_P(MailDownload, FiltersRouteMailsAndARerunFetchesOnlyNewerOnes) {
    const bool ssl = GetParam();
    const int acct = addAccount(QStringLiteral("u1"), QStringLiteral("pw-one"), ssl);
    // Three of the four mails that get stored also match the final "@" rule, so the folders
    // checked below prove that the earlier rule wins. "Other" is the one left for the catch-all.
    onlyFilters(*t, {{"SUBJECT", "LIKE", "Invoice", 47}, {"SENDER", "LIKE", "@ebay.", 84}, {"BODY", "LIKE", "needle", 46},
                     {"SENDER", "LIKE", "@", 44}});
    dove->deliver("u1", MailText("Shop <s@shop.com>", "u1@test", "Invoice 1", MailDate(1), "plain body\r\n"));
    dove->deliver("u1", MailText("eBay <n@ebay.com>", "u1@test", "Sold", MailDate(2), "item sold\r\n"));
    dove->deliver("u1", MailText("x@y.com", "u1@test", "Hay", MailDate(3), "a needle here\r\n"));
    // Dated one minute after the message delivered behind it. The saved account date must
    // therefore be the latest date of the run, not the date of the last message handled.
    dove->deliver("u1", MailText("z@y.com", "u1@test, other@test", "Other", MailDate(5), "<p>hi</p>\r\n"));
    // The sender has no "@", so even the catch-all rule misses it.
    dove->deliver("u1", MailText("nobody", "u1@test", "Unrouted", MailDate(4), "no filter\r\n"));
    const int runsBefore = timerRuns(*t, 1);

    MailRun r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(r.finishedSignals, 1);
    EXPECT_EQ(r.finishedArgs.value(0).toInt(), 1);
    // Five lines for four stored rows: the message that matched no filter is logged as well.
    ASSERT_EQ(r.log.size(), 5) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].endsWith(prefix("u1") + "[" + MailLogTime(MailDateLocal(1)) + " Invoice 1] Ok")) << r.log[0].toStdString();
    EXPECT_TRUE(r.log[0].startsWith(MailLogTime().left(MailLogTime().size() - 3).left(6)));
    EXPECT_EQ(mails(), 4);  // "Unrouted" matches no filter and is not stored
    EXPECT_EQ(mails("SUBJECT='Invoice 1' AND SYS_TREEVIEW_ID=47 AND SENDER='Shop <s@shop.com>' AND ISNOTIFICATION=0"), 1);
    EXPECT_EQ(mails("SUBJECT='Sold' AND SYS_TREEVIEW_ID=84 AND ISNOTIFICATION=1 AND SITEORDERNO='343'"), 1);
    EXPECT_EQ(mails("SUBJECT='Hay' AND SYS_TREEVIEW_ID=46"), 1);
    EXPECT_EQ(mails("SUBJECT='Other' AND SYS_TREEVIEW_ID=44 AND RECEIVER='u1@test, other@test' AND ISHTML=1"), 1);
    EXPECT_EQ(mails("SYS_TREEVIEW_ID_SENT=82 AND READFLAG=0 AND RESPONSEFLAG=0 AND BODYTRUNCATED=0"), 4);
    const QDateTime d1 = MailDateLocal(1);
    // The header's date is stored as local time, split over a date and a time column.
    EXPECT_EQ(mails("SUBJECT='Invoice 1' AND RECEIVEDATE=? AND RECEIVETIME=?", {d1.date(), d1.time()}), 1);
    // This is the date of "Other", which arrived before the last message.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(5));
    EXPECT_EQ(timerRuns(*t, 1), runsBefore + 1);

    // With nothing new on the server a run adds neither log lines nor rows. The unrouted message
    // is not tried again either.
    r = run();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), 4);
    EXPECT_EQ(dove->count("u1"), 5);  // nothing deleted on the server

    // Mail that arrives later is new by the server's id, whatever its date: one dated at the
    // last date and one delayed on its way (dated before it) come too.
    dove->deliver("u1", MailText("a@b.c", "u1@test", "Same second", MailDate(5), "x\r\n"));
    dove->deliver("u1", MailText("a@b.c", "u1@test", "Older", MailDate(0), "x\r\n"));
    dove->deliver("u1", MailText("a@b.c", "u1@test", "Next second", MailDate(5, 1), "x\r\n"));
    r = run();
    ASSERT_EQ(r.log.size(), 3) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), 7);
    // The date moves on to the newest of the three; the older one that came with them does not
    // pull it back.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(5, 1));
    r = run();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();

    // A new account downloads only what is dated after its date: at the date exactly, not; a
    // second later, yes; older ones, never, also not on the next run.
    const int fresh = addAccount("u2", "pw", ssl, 2);
    // Sets the date by hand before the first run, so the account has a starting date but no server
    // ids yet. That is the one situation here in which the date alone decides what is fetched.
    t->exec("UPDATE SYS_MAILACCT SET LASTDATE=?, LASTTIME=? WHERE ID=?", {MailDateLocal(5).date(), MailDateLocal(5).time(), fresh});
    dove->deliver("u2", MailText("a@b.c", "u2@test", "At the date", MailDate(5), "x\r\n"));
    dove->deliver("u2", MailText("a@b.c", "u2@test", "Before", MailDate(0), "x\r\n"));
    dove->deliver("u2", MailText("a@b.c", "u2@test", "After", MailDate(5, 1), "x\r\n"));
    r = run(MailJob::Download, fresh);
    ASSERT_EQ(r.log.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].contains("After] Ok"));
    r = run(MailJob::Download, fresh);
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
    // Checked after the second run, because messages skipped for their date must stay skipped once
    // their ids could be known.
    EXPECT_EQ(mails("SUBJECT IN ('At the date', 'Before')"), 0);
}

// The failing account comes first, so the mail stored for the second one proves that the run went
// on after the failure.
TEST_P(MailDownload, ABadAccountIsLoggedAndTheNextOneStillRuns) {
    const bool ssl = GetParam();
    dove->addUser("good", "right");
    const int bad = addAccount("bad", "wrong-pass-xyz", ssl, 1, false);  // no such login on the server
    const int good = addAccount("good", "right", ssl, 2, false);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    dove->deliver("good", MailText("a@b.c", "good@test", "Hello", MailDate(1), "body\r\n"));
    const MailRun r = run();
    // One failed account marks the whole run as failed, even though the other one was fetched in
    // full.
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.finishedSignals, 1);
    ASSERT_EQ(r.log.size(), 2) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].contains(prefix("bad") + "Connect to mail server [127.0.0.1] Failed (not connected or incorrect account/password), Error: "))
        << r.log[0].toStdString();
    // The log is shown to users, so the password must not appear in the error text.
    EXPECT_FALSE(r.log.join('\n').contains("wrong-pass-xyz"));
    EXPECT_TRUE(r.log[1].contains(prefix("good") + "[")) << r.log[1].toStdString();
    // No date is saved for an account that could not be reached, so its next run starts from the
    // same point as this one.
    EXPECT_FALSE(lastDate(*t, bad).isValid());
    EXPECT_EQ(lastDate(*t, good), MailDateLocal(1));
    EXPECT_EQ(mails("SUBJECT='Hello'"), 1);
}

TEST_P(MailDownload, AMidRunFailureIsFetchedAgainOnceWithoutDuplicates) {
    const bool ssl = GetParam();
    const int acct = addAccount("u1", "pw", ssl);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    t->exec("CREATE EXCEPTION E_TEST_MAIL 'store refused'");
    // Makes the database itself refuse one row by its subject. The message is downloaded and read
    // as usual, and the failure comes at the insert, after which the others must still be stored.
    t->exec("CREATE TRIGGER T_TEST_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN IF (NEW.SUBJECT = 'boom') THEN EXCEPTION E_TEST_MAIL; END");
    dove->deliver("u1", MailText("a@b.c", "u1@test", "first", MailDate(1), "1\r\n"));
    // Carries an attachment so that the test can see whether its file is removed again when the
    // row is refused.
    dove->deliver("u1", MailText("a@b.c", "u1@test", "boom", MailDate(2),
                                 multipart({"Content-Type: text/html\r\n\r\n<b>x</b>", attachmentPart("filename=\"kept.bin\"", "data")})));
    dove->deliver("u1", MailText("a@b.c", "u1@test", "third", MailDate(3), "3\r\n"));

    MailRun r = run();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.finishedSignals, 1);
    const QStringList failedLines = r.log.filter(prefix("u1") + "failed [boom] Error inserting new [Mails] record:");
    ASSERT_EQ(failedLines.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_TRUE(failedLines[0].contains("store refused"));
    // "third" comes after the refused message and is stored all the same.
    EXPECT_EQ(mails(), 2);
    // The files of the failed message are gone again; the saved date stays below it.
    EXPECT_FALSE(QFile::exists(TMailSettings::Read().AttachPath + "kept.bin"));
    // "boom" is dated minute 2, so the saved date is minute 1, second 59, although "third" at
    // minute 3 was stored. Saving minute 3 would put the refused message behind the account's
    // date.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(2).addSecs(-1));

    t->exec("DROP TRIGGER T_TEST_MAIL");
    r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    // "third" is later than the saved date too, yet there is one log line: its server id is
    // already known, and that keeps it from being stored twice.
    ASSERT_EQ(r.log.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].contains("boom] Ok"));
    for (const char* s : {"first", "boom", "third"}) EXPECT_EQ(mails("SUBJECT=?", {QString::fromLatin1(s)}), 1) << s;
    EXPECT_EQ(lines(t->scalar("SELECT ATTACHMENT FROM SYS_MAIL WHERE SUBJECT='boom'").toString()),
              QStringList{TMailSettings::Read().AttachPath + "kept.bin"});
    // With the refused message stored nothing holds the date back, and it moves to the newest
    // message.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(3));
    // Every message is known by the server's id; nothing is fetched again.
    EXPECT_EQ(t->rows("SYS_MAILUIDL"), 3);
    r = run();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), 3);
}

// Several batches of stored mails, each its own transaction with its own prepared statements,
// and a message refused in a later batch.
TEST_P(MailDownload, MessagesBeyondOneBatchAreAllStoredAndARefusedOneOnlyFailsItself) {
    const int acct = addAccount("u1", "pw", GetParam());
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    // Two full batches and a partial third. With a BatchSize of 100 this would be 220 messages, m0
    // to m219, with m110 refused.
    const int total = 2 * TMailDownload::BatchSize + 20;
    const int refused = TMailDownload::BatchSize + 10;  // inside the second batch
    t->exec("CREATE EXCEPTION E_TEST_MAIL 'store refused'");
    // The trigger compares the whole subject, so just one message is refused even where other
    // subjects start with the same digits.
    t->exec(QStringLiteral("CREATE TRIGGER T_TEST_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN IF (NEW.SUBJECT = 'm%1') "
                           "THEN EXCEPTION E_TEST_MAIL; END").arg(refused));
    // Gives every message its own second: number 75 is dated minute 1, second 15. With equal dates
    // the check on the saved date could not tell which message held it back.
    for (int i = 0; i < total; ++i)
        dove->deliver("u1", MailText("a@b.c", "u1@test", QStringLiteral("m%1").arg(i), MailDate(i / 60, i % 60), "x\r\n"));

    MailRun r = run();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.log.filter(QStringLiteral("failed [")).size(), 1) << r.log.filter(QStringLiteral("failed [")).join('\n').toStdString();
    EXPECT_EQ(r.log.filter(QStringLiteral("failed [m%1]").arg(refused)).size(), 1);
    // The refused message shares its batch's transaction with others, and those must survive. A
    // rollback of the whole batch would show here as many missing rows.
    EXPECT_EQ(mails(), total - 1);
    // One second before the refused message, though a whole batch after it was stored. Were number
    // 110 refused, at minute 1, second 50, the date would stop at second 49.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(refused / 60, refused % 60).addSecs(-1));

    t->exec("DROP TRIGGER T_TEST_MAIL");
    r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(r.log.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), total);
    // As many different subjects as rows: together with the count above this proves that no
    // message was stored twice while another was lost.
    EXPECT_EQ(t->count("SELECT COUNT(DISTINCT SUBJECT) FROM SYS_MAIL"), total);
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal((total - 1) / 60, (total - 1) % 60));
}

TEST_P(MailDownload, EncodedHeadersAndBodiesAreDecoded) {
    addAccount("u1", "pw", GetParam());
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    // "张三" in GB2312 is D5 C5 C8 FD; "发票" in UTF-8 is E5 8F 91 E7 A5 A8.
    const QByteArray gb = QByteArray::fromHex("d5c5c8fd");
    // Three encodings in one message: a GB2312 encoded word in the sender, a UTF-8 one followed by
    // plain text in the subject, and a body that is base64 over GB2312 bytes.
    dove->deliver("u1", "From: =?GB2312?B?" + gb.toBase64() + "?= <zs@x.com>\r\nTo: \"B\" <b@x.com>, c@x.com\r\nCc: d@x.com\r\n"
                        "Subject: =?UTF-8?B?5Y+R56Wo?= 2026\r\nDate: " + MailDate(1).toUtf8() +
                        "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                        (gb + " ok").toBase64() + "\r\n");
    // No charset anywhere: 8-bit header and body are read as GB2312.
    dove->deliver("u1", "From: w@x.com\r\nTo: u1@test\r\nSubject: " + gb + "\r\nDate: " + MailDate(2).toUtf8() +
                        "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + gb + "\r\n");
    // Alternative plain + HTML: the HTML is the body; an RFC 2231 file name is decoded.
    dove->deliver("u1", MailText("h@x.com", "u1@test", "html", MailDate(3),
                                 multipart({"Content-Type: multipart/alternative; boundary=ALT\r\n\r\n--ALT\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                                            "--ALT\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                            "<html><body>=E5=8F=91=E7=A5=A8</body></html>\r\n--ALT--",
                                            attachmentPart("filename*=UTF-8''%E5%8F%91%E7%A5%A8.pdf", "PDFDATA")})));
    // Multipart whose only text part is plain: an empty body.
    dove->deliver("u1", MailText("p@x.com", "u1@test", "plain only", MailDate(4),
                                 multipart({"Content-Type: text/plain\r\n\r\nnot kept"})));
    const MailRun r = run();
    ASSERT_EQ(r.log.size(), 4) << r.log.join('\n').toStdString();
    EXPECT_EQ(t->scalar("SELECT SENDER FROM SYS_MAIL WHERE SUBJECT=?", {QStringLiteral("发票 2026")}).toString(), QStringLiteral("张三 <zs@x.com>"));
    // Receivers are stored as bare addresses, so the name "B" is gone, while the sender above
    // keeps its display name.
    EXPECT_EQ(t->scalar("SELECT RECEIVER FROM SYS_MAIL WHERE SUBJECT=?", {QStringLiteral("发票 2026")}).toString(), QStringLiteral("b@x.com, c@x.com"));
    EXPECT_EQ(t->scalar("SELECT CCLIST FROM SYS_MAIL WHERE SUBJECT=?", {QStringLiteral("发票 2026")}).toString(), QStringLiteral("d@x.com"));
    EXPECT_EQ(t->scalar("SELECT BODY FROM SYS_MAIL WHERE SUBJECT=?", {QStringLiteral("发票 2026")}).toString(), QStringLiteral("张三 ok"));
    // Finding the row by this subject already proves that the raw 8-bit header was read as GB2312.
    // The body is trimmed because it was sent with a line break at its end.
    EXPECT_EQ(t->scalar("SELECT BODY FROM SYS_MAIL WHERE SUBJECT=?", {QStringLiteral("张三")}).toString().trimmed(), QStringLiteral("张三"));
    EXPECT_EQ(t->scalar("SELECT BODY FROM SYS_MAIL WHERE SUBJECT='html'").toString().trimmed(), QStringLiteral("<html><body>发票</body></html>"));
    EXPECT_EQ(t->count("SELECT ISHTML FROM SYS_MAIL WHERE SUBJECT='html'"), 1);
    const QString pdf = TMailSettings::Read().AttachPath + QStringLiteral("发票.pdf");
    // The decoded name is used both for the file on disk and for the path in the row, so the two
    // have to agree.
    EXPECT_EQ(lines(t->scalar("SELECT ATTACHMENT FROM SYS_MAIL WHERE SUBJECT='html'").toString()), QStringList{pdf});
    EXPECT_EQ(fileBytes(pdf), QByteArray("PDFDATA"));
    // Qt treats a null and an empty string as equal, so either in the column passes. The four log
    // lines asserted above show that the message itself was handled.
    EXPECT_EQ(t->scalar("SELECT BODY FROM SYS_MAIL WHERE SUBJECT='plain only'").toString(), QString());
    EXPECT_EQ(t->count("SELECT ISHTML FROM SYS_MAIL WHERE SUBJECT='plain only'"), 0);
}

// Attachment names come from the sender and may hold paths, or match files already in the folder.
// Each name is cut to its last part, and a taken name gets a number, so that nothing is
// overwritten.
TEST_P(MailDownload, HostileAndRepeatedAttachmentNamesStayInsideTheFolder) {
    addAccount("u1", "pw", GetParam());
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    const QString folder = TMailSettings::Read().AttachPath;
    QDir().mkpath(folder);
    {
        // A file that was there before the run. It takes the plain name, so the attachments called
        // report.pdf have to move to other names.
        QFile f(folder + "report.pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    // Five parts but four paths below: ".." leaves no usable name and becomes "attachment", the
    // encoded name comes out as "cron", and the last part, which has no file name at all, is not
    // listed.
    dove->deliver("u1", MailText("a@b.c", "u1@test", "one", MailDate(1),
                                 multipart({attachmentPart("filename=\"../../evil.txt\"", "E"), attachmentPart("filename=\"..\"", "D"),
                                            attachmentPart("filename=\"report.pdf\"", "R1"),
                                            attachmentPart("filename=\"=?UTF-8?B?L2V0Yy9jcm9u?=\"", "C"),
                                            "Content-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\nnameless"})));
    dove->deliver("u1", MailText("a@b.c", "u1@test", "two", MailDate(2), multipart({attachmentPart("filename=\"report.pdf\"", "R2")})));
    const MailRun r = run();
    ASSERT_FALSE(r.failed) << r.log.join('\n').toStdString();
    EXPECT_EQ(lines(t->scalar("SELECT ATTACHMENT FROM SYS_MAIL WHERE SUBJECT='one'").toString()),
              (QStringList{folder + "evil.txt", folder + "attachment", folder + "report (1).pdf", folder + "cron"}));
    // report.pdf and report (1).pdf are both taken by now, so the number goes up to 2. Names are
    // checked against the folder, not just within one message.
    EXPECT_EQ(lines(t->scalar("SELECT ATTACHMENT FROM SYS_MAIL WHERE SUBJECT='two'").toString()), QStringList{folder + "report (2).pdf"});
    EXPECT_EQ(fileBytes(folder + "report.pdf"), QByteArray("earlier"));
    EXPECT_EQ(fileBytes(folder + "report (1).pdf"), QByteArray("R1"));
    EXPECT_EQ(fileBytes(folder + "report (2).pdf"), QByteArray("R2"));
    EXPECT_EQ(fileBytes(folder + "evil.txt"), QByteArray("E"));
    // Nothing above the folder was written.
    EXPECT_FALSE(QFile::exists(folder + "../evil.txt"));
    EXPECT_FALSE(QFile::exists(folder + "../../evil.txt"));
    // The file from before the run plus five saved ones. A seventh would mean that the nameless
    // part had been written after all.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);
}

// The words the filters look for lie behind the point where the stored text is cut. If the texts
// were cut before filtering, both mails would fall through to the "@" rule or match nothing.
TEST_P(MailDownload, LongTextsAreCutForStorageWhileFiltersSeeThemWhole) {
    addAccount("u1", "pw", GetParam());
    onlyFilters(*t, {{"SUBJECT", "LIKE", "tail-of-subject", 47}, {"BODY", "LIKE", "needle", 46}, {"SENDER", "LIKE", "@", 44}});
    // 350 letters plus 15 make 365 characters. The stored subject ends at 300, so the filter word
    // is not in the row.
    const QString longSubject = QString(350, 's') + "tail-of-subject";
    QByteArray body;
    // 300 lines of 70 letters and a CRLF are 21600 characters, so "needle" comes well after the
    // 16000 that are stored.
    for (int i = 0; i < 300; ++i) body += QByteArray(70, 'b') + "\r\n";
    dove->deliver("u1", MailText("a@b.c", "u1@test", "body one", MailDate(1), body + "needle\r\n"));
    dove->deliver("u1", MailText(QString(600, 'n') + " <a@b.c>", "u1@test", longSubject, MailDate(2), "short\r\n"));
    const MailRun r = run();
    ASSERT_FALSE(r.failed) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails("SYS_TREEVIEW_ID=46 AND BODYTRUNCATED=1 AND CHAR_LENGTH(BODY)=16000"), 1);
    // The sender is 608 characters long and cut to 500. BODYTRUNCATED in the check above tells
    // about the body alone.
    EXPECT_EQ(mails("SYS_TREEVIEW_ID=47 AND CHAR_LENGTH(SUBJECT)=300 AND CHAR_LENGTH(SENDER)=500"), 1);
}

TEST_P(MailDownload, ALargeMessageIsStoredWithItsAttachmentWhole) {
    addAccount("u1", "pw", GetParam());
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    // 20 MiB of content become nearly 28 million characters of base64, to be read and decoded as
    // one message.
    QByteArray big(20 * 1024 * 1024, '\0');
    // A pattern in place of equal bytes, so that a lost or swapped piece changes the hash. Byte 1
    // is 7919 / 8 = 989, of which the low eight bits, 221, are kept.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
    dove->deliver("u1", MailText("a@b.c", "u1@test", "big", MailDate(1),
                                 multipart({"Content-Type: text/html\r\n\r\n<p>see attachment</p>", attachmentPart("filename=\"big.bin\"", big)})));
    const MailRun r = run();
    ASSERT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(mails("SUBJECT='big'"), 1) << r.log.join('\n').toStdString();
    const QString path = TMailSettings::Read().AttachPath + "big.bin";
    // Hashes are compared rather than the contents, so a failure prints a few bytes and not 20
    // MiB.
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256), QCryptographicHash::hash(big, QCryptographicHash::Sha256));
    EXPECT_EQ(t->scalar("SELECT BODY FROM SYS_MAIL WHERE SUBJECT='big'").toString().trimmed(), "<p>see attachment</p>");
}

// The second argument names the runs, so test names end in "/Plain" or "/Tls" instead of "/0" or
// "/1".
INSTANTIATE_TEST_SUITE_P(PlainAndTls, MailDownload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Tls") : std::string("Plain"); });

// Cases that run once. They use plain connections, apart from the one about the certificate, which
// asks for TLS itself.
class MailDownloadPlain : public MailFixture {};

TEST_F(MailDownloadPlain, NoAccountsIsOneLineAndACountedRun) {
    const int runs = timerRuns(*t, 1);
    const MailRun r = run();
    // Compares the whole list, so the line stands alone, without a time or an account in front.
    // The run is still counted, as a timer run with nothing to do is a run.
    EXPECT_EQ(r.log, QStringList{"Mail account not setup, please set it at [System]->[Options]->[Mail Accounts]->[Accounts]"});
    EXPECT_EQ(r.finishedSignals, 1);
    EXPECT_EQ(timerRuns(*t, 1), runs + 1);
}

// A message dated far in the future and one without a date come before a normal one. All three
// are stored, the undated one with the time it was downloaded and a line saying so; the
// account's date moves only as far as the normal one, so later mail still comes; the server's
// ids keep every message from coming twice.
TEST_F(MailDownloadPlain, AFarFutureOrMissingDateNeverHidesLaterMail) {
    const int acct = addAccount("u1", "pw", false);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    // Put together by hand to leave out the Date header. The multipart text begins with its own
    // headers and so follows the Subject line directly.
    const QByteArray undated = "From: a@b.c\r\nTo: u1@test\r\nSubject: undated\r\n" +
                               multipart({"Content-Type: text/html\r\n\r\n<b>x</b>", attachmentPart("filename=\"undated.bin\"", "data")});
    dove->deliver("u1", MailText("a@b.c", "u1@test", "future", "Thu, 01 Jan 2099 10:00:00 +0000", "x\r\n"));
    dove->deliver("u1", undated);
    dove->deliver("u1", MailText("a@b.c", "u1@test", "dated", MailDate(1), "x\r\n"));
    // The two times enclose the run with a second to spare on each side, as the stored time may
    // have lost its fraction of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    MailRun r = run();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), 3);
    EXPECT_EQ(r.log.filter("No date in the mail [undated]: stored with the time it was downloaded, ").size(), 1)
        << r.log.join('\n').toStdString();
    QSqlQuery q = ExecSql(t->db(), "SELECT RECEIVEDATE, RECEIVETIME, ATTACHMENT FROM SYS_MAIL WHERE SUBJECT='undated'");
    ASSERT_TRUE(q.next());
    const QDateTime stored(q.value(0).toDate(), q.value(1).toTime());
    EXPECT_TRUE(stored >= before.addSecs(-1) && stored <= after) << stored.toString().toStdString();
    EXPECT_EQ(lines(q.value(2).toString()), QStringList{TMailSettings::Read().AttachPath + "undated.bin"});
    EXPECT_EQ(mails("SUBJECT='future' AND RECEIVEDATE=?", {QDate(2099, 1, 1)}), 1);
    // The message dated 2099 was stored but must not become the account's date, and neither must
    // the download time given to the undated one.
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(1));

    // A later normal mail, and a second undated one (a new message, with an id of its own).
    dove->deliver("u1", MailText("a@b.c", "u1@test", "later", MailDate(2), "x\r\n"));
    dove->deliver("u1", undated);
    r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    // Counts the lines of stored messages alone, because the undated one adds a second line about
    // its missing date.
    EXPECT_EQ(r.log.filter("] Ok").size(), 2) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails("SUBJECT='later'"), 1);
    EXPECT_EQ(mails("SUBJECT='undated'"), 2);
    EXPECT_EQ(mails(), 5);
    EXPECT_EQ(lastDate(*t, acct), MailDateLocal(2));
    r = run();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
    EXPECT_EQ(mails(), 5);
}

// Line breaks inside decoded headers never reach a stored row nor the log.
TEST_F(MailDownloadPlain, LineBreaksInHeadersAreStrippedBeforeStoringAndLogging) {
    addAccount("u1", "pw", false);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    // The line break sits inside the base64, so the header is valid as sent and the break appears
    // when it is decoded. Cleaning the raw header would miss it.
    const QByteArray subject = QByteArray("Hi\r\nBcc: evil@x.test").toBase64();
    const QByteArray name = QByteArray("Eve\r\nX: y").toBase64();
    dove->deliver("u1", "From: =?UTF-8?B?" + name + "?= <e@x.test>\r\nTo: u1@test\r\nSubject: =?UTF-8?B?" + subject +
                            "?=\r\nDate: " + MailDate(1).toUtf8() + "\r\n\r\nbody\r\n");
    const MailRun r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(mails(), 1);
    // CR and LF each become a space, hence the two spaces after "Hi". What followed the break
    // stays as plain text in the subject.
    EXPECT_EQ(t->scalar("SELECT SUBJECT FROM SYS_MAIL").toString(), "Hi  Bcc: evil@x.test");
    const QString sender = t->scalar("SELECT SENDER FROM SYS_MAIL").toString();
    EXPECT_FALSE(sender.contains('\r') || sender.contains('\n')) << sender.toStdString();
    // Taking out the break must not cost the address that follows the name.
    EXPECT_TRUE(sender.contains("e@x.test")) << sender.toStdString();
    for (const QString& l : r.log) EXPECT_FALSE(l.contains('\r') || l.contains('\n')) << l.toStdString();
}

TEST_F(MailDownloadPlain, TlsWithoutTrustInTheCertificateIsRefused) {
    const int acct = addAccount("u1", "pw", true);
    dove->deliver("u1", MailText("a@b.c", "u1@test", "Hello", MailDate(1), "x\r\n"));
    // The system store does not know the test's self-signed certificate.
    QFile om(t->folder.file("OM.txt"));
    ASSERT_TRUE(om.open(QIODevice::ReadOnly));
    // Takes the server's certificate file out of the settings, which leaves the system store to
    // judge it. The account and the server stay as in the TLS tests that succeed.
    const QString text = QString::fromUtf8(om.readAll()).replace("CAFile=" + dove->caFile(), "CAFile=");
    om.close();
    t->folder.writeOm(text);
    const MailRun r = run();
    ASSERT_EQ(r.log.size(), 1) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log[0].contains("Connect to mail server [127.0.0.1] Failed")) << r.log[0].toStdString();
    EXPECT_EQ(mails(), 0);
    // The refusal comes while connecting, so no mail is read and no date is saved. Once the
    // certificate is known, the message can still be fetched.
    EXPECT_FALSE(lastDate(*t, acct).isValid());
}





TEST_F(MailDownloadPlain, AWizardRunTakesOneAccountAndLeavesTheTimerAlone) {
    dove->addUser("a1", "p");
    const int a1 = addAccount("a1", "p", false, 1, false);
    addAccount("a2", "p", false, 2);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    dove->deliver("a1", MailText("a@b.c", "a1@test", "for a1", MailDate(1), "x\r\n"));
    dove->deliver("a2", MailText("a@b.c", "a2@test", "for a2", MailDate(1), "x\r\n"));
    const int runs = timerRuns(*t, 1);
    // Passing an account id limits the run to that account. Such a run is started by hand, so the
    // timer's counter must stay as it was.
    const MailRun r = run(MailJob::Download, a1);
    EXPECT_EQ(r.finishedSignals, 1);
    EXPECT_EQ(mails("SUBJECT='for a1'"), 1);
    EXPECT_EQ(mails("SUBJECT='for a2'"), 0);
    EXPECT_EQ(timerRuns(*t, 1), runs);
}

TEST_F(MailDownloadPlain, AStopRequestSkipsTheRemainingAccountsAndStillEndsWithTheNotice) {
    // This account cannot log in, which gives a log line, and so the moment to ask for the stop,
    // before the second account's turn.
    addAccount("bad", "x", false, 1, false);
    addAccount("a2", "p", false, 2);
    dove->deliver("a2", MailText("a@b.c", "a2@test", "for a2", MailDate(1), "x\r\n"));
    TMailThread job(t->db(), MailJob::Download);
    // The direct connection runs the lambda in the worker thread, right at the log line. A queued
    // one would wait for this thread's event loop, which does not run while wait() blocks, and the
    // second account would be fetched.
    QObject::connect(&job, &TMailThread::LogLine, &job, [&job](int, int, const QString&) { job.requestInterruption(); },
                     Qt::DirectConnection);
    QSignalSpy spy(&job, &TMailThread::finished);
    job.start();
    job.wait();
    EXPECT_EQ(job.ResultLog().size(), 1);
    // The finished signal comes once even after a stop, so whoever waits for it is not left
    // waiting.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(mails("SUBJECT='for a2'"), 0);
}

TEST_F(MailDownloadPlain, CommandLineFetchPrintsTheLogAndFailsOnAFailedAccount) {
    addAccount("u1", "pw", false);
    onlyFilters(*t, {{"SENDER", "LIKE", "@", 44}});
    dove->deliver("u1", MailText("a@b.c", "u1@test", "cli mail", MailDate(1), "x\r\n"));
    const int runs = timerRuns(*t, 1);
    // The command opens the database itself: this process lets go of it meanwhile.
    auto cli = [&](const QStringList& extra) {
        t->dm.reset();
        QProcess p;
        p.start(INVOICE_CLI, QStringList{"mail", "fetch", "--dir", t->folder.path()} + extra);
        p.waitForFinished(120000);
        // Opened again before returning, so the checks after each call read what the command has
        // written.
        t->dm = std::make_unique<TdmMain>();
        QString err;
        // Throws because the ASSERT macros return without a value, which a lambda that returns a
        // pair cannot do.
        if (!t->dm->ConnectAll(err)) throw std::runtime_error(err.toStdString());
        return std::pair{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput())};
    };
    auto [rc, out] = cli({"--account", "u1@test"});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("cli mail] Ok")) << out.toStdString();
    EXPECT_EQ(mails("SUBJECT='cli mail'"), 1);
    EXPECT_EQ(timerRuns(*t, 1), runs);  // one account: not a timer run
    // Has no login on the server, so the next call, which takes all accounts, finds one that works
    // and one that fails.
    addAccount("nobody", "x", false, 0, false);
    std::tie(rc, out) = cli({});
    // A single failed account is enough for exit code 1, although the other account raised no
    // error.
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(out.contains("Failed (not connected or incorrect account/password)")) << out.toStdString();
    // Without --account the command counts as a timer run, and the failure does not keep it from
    // being counted.
    EXPECT_EQ(timerRuns(*t, 1), runs + 1);
}

TEST(MailThread, ADatabaseThatCannotBeOpenedEndsTheRunWithTheTimerLine) {
    TestDb t;
    // A second connection under its own name, pointing to a file that does not exist. Adding it
    // does not open it, so the failure comes later, inside the worker.
    QSqlDatabase bogus = QSqlDatabase::addDatabase("QIBASE", "bogus_mail");
    bogus.setDatabaseName(t.folder.file("missing.fdb"));
    bogus.setUserName("SYSDBA");
    const int runs = t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=1");
    {
        // The inner block ends the job before the connection is removed below, as Qt wants no user
        // of a connection left at that point.
        TMailThread job(bogus, MailJob::Download);
        QSignalSpy spy(&job, &TMailThread::finished);
        job.start();
        job.wait();
        ASSERT_EQ(job.ResultLog().size(), 1);
        EXPECT_TRUE(job.ResultLog()[0].endsWith(" 定时器进程没有执行")) << job.ResultLog()[0].toStdString();
        EXPECT_TRUE(job.ConnectionFailed());
        EXPECT_EQ(spy.count(), 1);
    }
    // Assigning an empty object lets go of this function's own handle. With it still held,
    // removeDatabase would warn that the connection is in use.
    bogus = QSqlDatabase();
    QSqlDatabase::removeDatabase("bogus_mail");
    // The run ended before it could reach any timer row, so the counter has not moved.
    EXPECT_EQ(t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=1"), runs);
}

TEST(MailThread, OrderGenerationHasNothingToDoAndCountsItsRun) {
    TestDb t;
    // Order generation has nothing to do and counts its run.
    const int runs = t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=4");
    TMailThread w(t.db(), MailJob::Orders);
    w.start();
    // The thread must have ended before w leaves the scope, since destroying a running QThread
    // aborts the program. It also makes the log and the counter final for the checks below.
    w.wait();
    EXPECT_TRUE(w.ResultLog().isEmpty());
    EXPECT_EQ(t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=4"), runs + 1);
}
