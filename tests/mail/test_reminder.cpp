// Payment reminders: the reminder job of the mail worker puts one mail per customer into the
// Outbox, the send job takes them to an SMTP server of the test's own, and the invoices keep the
// level they were reminded at. Customers' data, invoices and faults are the test's own rows.
#include <gmime/gmime.h>
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "mail/uMailPassword.h"
#include "mail/uMailStore.h"
#include "mail/uMailThread.h"
#include "mail/uReminder.h"
#include "core/uLibProc.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSmtp.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Serves both as the account's address and as the login the test server expects, so the account
// row and the server must use the same pair.
const QString Login = QStringLiteral("clerk@shop.test");
const QString Password = QStringLiteral("s3cret-Pa55");

// Result of a finished job, copied out because the thread object ends with the helper that ran it.
struct JobRun {
    QStringList log;
    bool failed = false;
};

// The fixture joins a test SMTP server, a database and a mail account that points to that server.
// Tests add customers and invoices, run a worker job to its end with job(), or TReminderRun
// directly, and then compare invoice levels, mail rows, received messages and statement files. Due
// dates are counted back from today, so the level an invoice reaches is the same on whatever day
// the tests run.
class ReminderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // The skip leaves SetUp before the members exist, and the test body is then not run.
        if (!TestSmtp::Available(&why)) GTEST_SKIP() << why.toStdString();
        // The server first: a child started later would inherit the database file and its lock.
        smtp = std::make_unique<TestSmtp>(Login, Password);
        t = std::make_unique<TestDb>();
        // The mail section is appended, so settings already in the file stay. This must follow the
        // creation of TestDb, which owns the folder.
        QFile om(t->folder.file(QStringLiteral("OM.txt")));
        ASSERT_TRUE(om.open(QIODevice::Append));
        om.write(smtp->omMailSection().toUtf8());
        // Closed here so that the text is on disk before the settings are read two lines below.
        om.close();
        QString stored, err;
        // The account row takes the protected form of the password, made with the key file named
        // in the settings, while the test server was given the plain one. A successful send
        // therefore also proves that the worker can recover it.
        ASSERT_TRUE(ProtectMailPassword(TMailSettings::Read().KeyFile, Password, stored, err)) << err.toStdString();
        t->exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER) "
                "VALUES (301, ?, '127.0.0.1', '127.0.0.1', ?, ?, 1, 0, 1, 1)",
                {Login, Login, stored});
    }

    // An empty address is stored as NULL. These customers stay in the run and are reported as
    // having no address, unlike those with noReminders set.
    void customer(int id, const QString& name, const QString& email, bool noReminders = false) {
        t->exec("INSERT INTO AR_ACCT (ID, NAME, EMAIL, NOREMINDERS, SYS_CURRENCY_ID) VALUES (?, ?, ?, ?, 0)",
                {id, name, email.isEmpty() ? QVariant() : QVariant(email), noReminders ? 1 : 0});
    }
    // An invoice of the customer that fell due `dueDaysAgo` days ago.
    void invoice(int id, int customerId, int dueDaysAgo, const QString& total, const QString& paid = QStringLiteral("0"),
                 int type = 1) {
        // With 10 days overdue the due date is ten days back and the invoice date another 30,
        // which fits the term. Amounts are passed as text, so 99.996 reaches the database without
        // a detour through a double. Type 2 gets the factor -1.
        const QDate due = QDate::currentDate().addDays(-dueDaysAgo);
        t->exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_TRANTYPE_FACTOR, AR_ACCT_ID, "
                "SYS_CURRENCY_ID, XRATE, TERM, AMTTOTAL, AMTPAID) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 'Net 30', ?, ?)",
                {id, QStringLiteral("INV-%1").arg(id), due.addDays(-30), due, type, type == 2 ? -1 : 1, customerId, total, paid});
    }
    // Returned as a variant because NULL, not yet reminded, has to be told apart from a number.
    QVariant level(int invoiceId) const { return t->scalar("SELECT REMINDLEVEL FROM AR_TRAN WHERE ID=?", {invoiceId}); }
    // An empty receiver counts the whole Outbox, folder 45. Sent mails leave that folder and drop
    // out of this count.
    int outbox(const QString& receiver = QString()) const {
        return receiver.isEmpty() ? t->count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45")
                                  : t->count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45 AND RECEIVER=?", {receiver});
    }
    // Counts mails in each folder, so sending does not change it and a new mail does.
    int mails() const { return t->rows(QStringLiteral("SYS_MAIL")); }
    JobRun job(int jobId) {
        TMailThread j(t->db(), jobId);
        j.SetUser(0, QStringLiteral("Administrator"));
        j.start();
        // Waiting for the thread makes the job synchronous; its log and result are read only after
        // it has ended.
        j.wait();
        return {j.ResultLog(), j.Failed()};
    }
    // Returns the first message that names the recipient, so after several sends it is the oldest
    // one. No match gives an empty string.
    QString messageTo(const QString& rcpt) const {
        for (const SmtpReceived& m : smtp->messages())
            if (m.RcptTos.contains(rcpt)) return QString::fromUtf8(m.Data);
        return {};
    }
    // The decoded text parts of a received message, read by GMime.
    static QString decoded(const QString& raw) {
        g_mime_init();
        const QByteArray bytes = raw.toUtf8();
        GMimeStream* mem = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
        GMimeParser* parser = g_mime_parser_new_with_stream(mem);
        GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
        // Parser and stream can be released here because GLib objects are reference counted and
        // the message holds what it still needs.
        g_object_unref(parser);
        g_object_unref(mem);
        if (!msg) return {};
        QString out;
        GMimePartIter* it = g_mime_part_iter_new(GMIME_OBJECT(msg));
        do {
            GMimeObject* o = g_mime_part_iter_get_current(it);
            // In a do-while loop continue jumps to the condition, which moves the iterator on, so
            // a skipped part cannot stall the loop.
            if (!o || !GMIME_IS_TEXT_PART(o)) continue;
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(o));
            out += QString::fromUtf8(text ? text : "");
            // GMime returns a newly allocated string here, so it has to be freed after the copy
            // into out.
            g_free(text);
        } while (g_mime_part_iter_next(it));
        g_mime_part_iter_free(it);
        g_object_unref(msg);
        return out;
    }

    // The attachments of a received message: file name and decoded bytes.
    static QList<QPair<QString, QByteArray>> attachments(const QString& raw) {
        g_mime_init();
        const QByteArray bytes = raw.toUtf8();
        GMimeStream* mem = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
        GMimeParser* parser = g_mime_parser_new_with_stream(mem);
        GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        g_object_unref(mem);
        QList<QPair<QString, QByteArray>> out;
        if (!msg) return out;
        GMimePartIter* it = g_mime_part_iter_new(GMIME_OBJECT(msg));
        do {
            GMimeObject* o = g_mime_part_iter_get_current(it);
            // Containers and text parts are passed over. An attachment with a text type would
            // therefore not be listed; the PDF statements are.
            if (!o || !GMIME_IS_PART(o) || GMIME_IS_TEXT_PART(o)) continue;
            const char* name = g_mime_part_get_filename(GMIME_PART(o));
            GMimeStream* s = g_mime_stream_mem_new();
            // Writing the content wrapper to a stream undoes the transfer encoding, so the bytes
            // are those of the file itself.
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(o)), s);
            GByteArray* ba = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(s));
            // The byte array belongs to the stream. QByteArray takes a copy, which must happen
            // before the stream is released.
            out.append({QString::fromUtf8(name ? name : ""), QByteArray(reinterpret_cast<const char*>(ba->data), int(ba->len))});
            g_object_unref(s);
        } while (g_mime_part_iter_next(it));
        g_mime_part_iter_free(it);
        g_object_unref(msg);
        return out;
    }
    // The statement files left in the attachment folder.
    QStringList statementFiles() const {
        return QDir(GetEmailAttachPath()).entryList({QStringLiteral("Statement_*")}, QDir::Files);
    }

    std::unique_ptr<TestSmtp> smtp;
    std::unique_ptr<TestDb> t;
};

QString joined(const QStringList& l) { return l.join('\n'); }

// The level follows the days overdue: 10 days give 1, 25 give 2 and 50 give 3. An invoice is taken
// up when that level is above its stored REMINDLEVEL, where NULL counts as none, so running the
// job again the same day adds nothing.
TEST_F(ReminderTest, TheTimerJobRemindsEachCustomerOncePerLevelAndTheMailsGoOut) {
    customer(501, "Acme Ltd", "a@acme.test");
    invoice(5011, 501, 10, "100");           // friendly (7 days)
    invoice(5012, 501, 50, "250.5", "50");   // final (45 days)
    invoice(5013, 501, 3, "80");             // not yet
    invoice(5014, 501, 60, "100", "99.996");  // settled: less than half a cent open
    invoice(5015, 501, 60, "40", "0", 2);    // a credit note is owed by nobody
    customer(502, "Bolt GmbH", "b@bolt.test");
    invoice(5021, 502, 25, "70");            // second level reached, already sent
    t->exec("UPDATE AR_TRAN SET REMINDLEVEL=2 WHERE ID=5021");
    invoice(5022, 502, 8, "30");             // friendly
    customer(503, "No Mail Co", "");
    invoice(5031, 503, 20, "10");
    customer(504, "Never Remind", "n@never.test", true);
    invoice(5041, 504, 90, "999");

    JobRun r = job(MailJob::Reminders);
    EXPECT_FALSE(r.failed) << joined(r.log).toStdString();
    const QString log = joined(r.log);
    EXPECT_TRUE(log.contains(ReminderNoEmailText(503, "No Mail Co"))) << log.toStdString();
    // The counts are customers mailed, customers without an address and failures: Acme and Bolt,
    // then No Mail Co, then none.
    EXPECT_TRUE(log.contains(ReminderSummaryText(2, 1, 0))) << log.toStdString();
    EXPECT_FALSE(log.contains("Never Remind")) << log.toStdString();

    EXPECT_EQ(level(5011), 1);
    EXPECT_EQ(level(5012), 3);
    // Invoice 5031 is overdue but could not be mailed. Its level must stay NULL, or the customer
    // would miss this reminder once an address is entered.
    for (int untouched : {5013, 5014, 5015, 5031, 5041}) EXPECT_TRUE(level(untouched).isNull()) << untouched;
    EXPECT_EQ(level(5021), 2);
    EXPECT_EQ(level(5022), 1);
    EXPECT_EQ(t->scalar("SELECT REMINDDATE FROM AR_TRAN WHERE ID=5012").toDate(), QDate::currentDate());
    EXPECT_EQ(outbox(), 2);
    // The mail follows the highest level reached: final for Acme, friendly for Bolt.
    EXPECT_TRUE(t->scalar("SELECT SUBJECT FROM SYS_MAIL WHERE RECEIVER='a@acme.test'").toString().startsWith("Final reminder"));
    EXPECT_TRUE(t->scalar("SELECT SUBJECT FROM SYS_MAIL WHERE RECEIVER='b@bolt.test'").toString().startsWith("A friendly reminder"));
    const QString body = t->scalar("SELECT BODY FROM SYS_MAIL WHERE RECEIVER='a@acme.test'").toString();
    EXPECT_TRUE(body.startsWith("Dear Acme Ltd,")) << body.toStdString();
    // Both positions are compared below; indexOf gives -1 for missing text, so each is first
    // checked to be at least 0.
    const qsizetype finalLine = body.indexOf("INV-5012 of "), friendlyLine = body.indexOf("INV-5011 of ");
    EXPECT_GE(friendlyLine, 0) << body.toStdString();
    EXPECT_GE(finalLine, 0);
    EXPECT_LT(finalLine, friendlyLine);  // the most overdue first
    // 250.5 less the 50 paid leaves 200.50.
    EXPECT_TRUE(body.contains("(50 days overdue): $200.50 open")) << body.toStdString();
    // 200.50 and the 100 of invoice 5011. The invoice only three days late, the settled one and
    // the credit note do not count.
    EXPECT_TRUE(body.contains("Open in total: $300.50")) << body.toStdString();
    EXPECT_FALSE(body.contains("INV-5013"));
    // A caption left in the text would mean that a reminder field was not filled.
    EXPECT_FALSE(body.contains("[Reminder."));

    JobRun sent = job(MailJob::Send);
    EXPECT_FALSE(sent.failed) << joined(sent.log).toStdString();
    ASSERT_EQ(smtp->messages().size(), 2);
    // The raw message may carry its text in a transfer encoding, so the search runs on the decoded
    // parts.
    EXPECT_TRUE(decoded(messageTo("a@acme.test")).contains("INV-5012")) << messageTo("a@acme.test").toStdString();
    EXPECT_TRUE(decoded(messageTo("b@bolt.test")).contains("INV-5022"));
    EXPECT_EQ(outbox(), 0);
    // Each mail carries the customer's statement of account: read back, it lists their open invoices.
    const auto parts = attachments(messageTo("a@acme.test"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(parts[0].first.startsWith("Statement_501_")) << parts[0].first.toStdString();
    QTemporaryDir dir;
    QFile pdf(dir.filePath("statement.pdf"));
    // The PDF reader takes a path, so the received bytes go to a temporary file, which is closed
    // before it is read.
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(parts[0].second);
    pdf.close();
    const QString statement = pdf_read::Text(pdf.fileName());
    // Invoice 5013 is on the statement although no reminder mentions it: the statement shows what
    // is open, the reminder what has reached a new level.
    for (const char* no : {"INV-5011", "INV-5012", "INV-5013"}) EXPECT_TRUE(statement.contains(no)) << no << statement.toStdString();
    EXPECT_FALSE(statement.contains("INV-5021")) << statement.toStdString();  // another customer's
    EXPECT_EQ(attachments(messageTo("b@bolt.test")).size(), 1);

    // A second run has nothing new to say.
    const int before = mails();
    r = job(MailJob::Reminders);
    EXPECT_FALSE(r.failed);
    // The customer without an address is counted again on each run, as nothing was stored for it.
    EXPECT_TRUE(joined(r.log).contains(ReminderSummaryText(0, 1, 0))) << joined(r.log).toStdString();
    EXPECT_EQ(mails(), before);

    // Time passes: the friendly one reaches the second level and only it is reminded again.
    t->exec("UPDATE AR_TRAN SET DUEDATE=? WHERE ID=5011", {QDate::currentDate().addDays(-22)});
    r = job(MailJob::Reminders);
    // The first mail to this address has already left the Outbox, so this one is new. Invoice 5012
    // is still open but stays at level 3, its highest, and is not repeated.
    EXPECT_EQ(outbox("a@acme.test"), 1);
    EXPECT_EQ(level(5011), 2);
    const QString second = t->scalar("SELECT BODY FROM SYS_MAIL WHERE RECEIVER='a@acme.test' AND SYS_TREEVIEW_ID=45").toString();
    EXPECT_TRUE(second.contains("INV-5011")) << second.toStdString();
    EXPECT_FALSE(second.contains("INV-5012"));
    EXPECT_TRUE(t->scalar("SELECT SUBJECT FROM SYS_MAIL WHERE RECEIVER='a@acme.test' AND SYS_TREEVIEW_ID=45")
                    .toString().startsWith("Second reminder"));
}

TEST_F(ReminderTest, ACustomerWhoseMailFailsKeepsItsInvoicesAndTheOthersGoOn) {
    customer(601, "Fails Inc", "f@fails.test");
    invoice(6011, 601, 10, "10");
    invoice(6012, 601, 50, "20");
    customer(602, "Fine Ltd", "g@fine.test");
    invoice(6021, 602, 10, "30");
    // The mail is written after the invoices are claimed: its refusal must take the claims back.
    t->exec("CREATE EXCEPTION E_NO_MAIL 'no mail for this customer'");
    // The trigger refuses mails to one receiver only, so the other customer shows that the run
    // goes on.
    t->exec("CREATE TRIGGER T_NO_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN "
            "IF (NEW.RECEIVER = 'f@fails.test') THEN EXCEPTION E_NO_MAIL; END");
    // A new connection after the schema change, so the job runs on one that was opened with the
    // trigger in place.
    t->reconnect();

    const JobRun r = job(MailJob::Reminders);
    // One failed customer marks the whole job as failed, even though the other mail was queued.
    EXPECT_TRUE(r.failed);
    const QString log = joined(r.log);
    EXPECT_TRUE(log.contains("Reminder for Fails Inc (customer 601) failed, nothing saved: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("no mail for this customer")) << log.toStdString();
    EXPECT_TRUE(log.contains(ReminderSummaryText(1, 0, 1))) << log.toStdString();
    // Both invoices had been claimed before the mail was refused. NULL shows that the claim and
    // the mail share one unit of work.
    EXPECT_TRUE(level(6011).isNull());
    EXPECT_TRUE(level(6012).isNull());
    EXPECT_EQ(outbox("f@fails.test"), 0);
    EXPECT_EQ(level(6021), 1);
    EXPECT_EQ(outbox("g@fine.test"), 1);
    // Only the mail that went to the Outbox keeps its statement file.
    const QStringList files = statementFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith("Statement_602_"));
    EXPECT_EQ(t->scalar("SELECT ATTACHMENT FROM SYS_MAIL WHERE RECEIVER='g@fine.test'").toString(),
              GetEmailAttachPath() + files[0]);

    // Once the fault is gone the customer is reminded by the next run.
    t->exec("DROP TRIGGER T_NO_MAIL");
    t->reconnect();
    EXPECT_FALSE(job(MailJob::Reminders).failed);
    // 50 days overdue leads straight to level 3; the missed run does not make the customer start
    // at the first level.
    EXPECT_EQ(level(6012), 3);
    EXPECT_EQ(outbox("f@fails.test"), 1);
    // Still the one mail from the first run: the repeat must not remind the customer who was
    // already served.
    EXPECT_EQ(outbox("g@fine.test"), 1);
}

TEST_F(ReminderTest, ADryRunListsTheMailsAndWritesNothing) {
    customer(701, "Dry Goods", "d@dry.test");
    invoice(7011, 701, 30, "12.5");
    customer(702, "Silent", "");
    invoice(7021, 702, 30, "1");
    const int before = mails();
    QStringList log;
    TReminderRun run(*t->dm, [&](const QString& l) { log << l; });
    // The argument true asks for the dry run, which reports through the log callback and returns
    // success.
    EXPECT_TRUE(run.Run(true));
    EXPECT_EQ(mails(), before);
    EXPECT_TRUE(level(7011).isNull());
    const QString text = joined(log);
    // 30 days overdue is past the second level and short of the final one.
    EXPECT_TRUE(text.contains("Would send Second reminder to Dry Goods (customer 701): d@dry.test (INV-7011)")) << text.toStdString();
    EXPECT_TRUE(text.contains("INV-7011 of ")) << text.toStdString();
    EXPECT_TRUE(text.contains(ReminderNoEmailText(702, "Silent")));
    // One mail that would go out and one customer without an address.
    EXPECT_TRUE(text.contains(ReminderDrySummaryText(1, 1))) << text.toStdString();
}

TEST_F(ReminderTest, TwoWorkstationsAtOnceNeverRemindACustomerTwice) {
    customer(801, "Shared", "s@shared.test");
    invoice(8011, 801, 10, "10");
    // The other workstation: its own data module and connection, giving up on a held row at once.
    TdmMain other;
    QString err;
    ASSERT_TRUE(other.ConnectMainLike(t->db(), err)) << err.toStdString();
    // The other run works inside the callback below, while the first cannot release its rows until
    // that callback returns. Without a limit on the lock wait the two would block each other for
    // good.
    SetLockTimeout(other.SQLConn_Main(), 1);
    QStringList otherLog;
    bool otherOk = true;
    TReminderRun mine(*t->dm, {});
    // This workstation holds the customer's invoices claimed while the other one runs.
    mine.OnClaimed = [&](qint64) {
        TReminderRun theirs(other, [&](const QString& l) { otherLog << l; });
        otherOk = theirs.Run(false);
    };
    EXPECT_TRUE(mine.Run(false));
    EXPECT_EQ(mine.Queued(), 1);
    // The held row counts as a failure for the other run, so it reports the customer and queues
    // nothing.
    EXPECT_FALSE(otherOk) << joined(otherLog).toStdString();
    EXPECT_TRUE(joined(otherLog).contains("Reminder for Shared (customer 801) failed, nothing saved")) << joined(otherLog).toStdString();
    EXPECT_EQ(outbox("s@shared.test"), 1);
    // Afterwards the other workstation finds nothing left to send.
    otherLog.clear();
    // The first run has committed by now, so this one reads level 1 and finds no higher level to
    // send.
    TReminderRun again(other, [&](const QString& l) { otherLog << l; });
    EXPECT_TRUE(again.Run(false));
    EXPECT_EQ(again.Queued(), 0);
    EXPECT_EQ(outbox("s@shared.test"), 1);
    EXPECT_EQ(level(8011), 1);
}

TEST_F(ReminderTest, TheCommandLineRunsListsAndFailsHonestly) {
    customer(901, "Cli Co", "c@cli.test");
    invoice(9011, 901, 10, "10");
    auto cli = [&](const QStringList& extra) {
        // The test's own data module is closed before the program starts, so the child process can
        // open the database file; reconnect() brings it back for the checks that follow.
        t->dm.reset();
        QProcess p;
        p.start(INVOICE_CLI, QStringList{"remind"} + extra + QStringList{"--dir", t->folder.path()});
        // Allows two minutes, given in milliseconds.
        p.waitForFinished(120000);
        t->reconnect();
        // Both output streams are joined, so a check finds its text whether it was printed as a
        // result or as an error.
        return std::pair{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    auto [rc, out] = cli({"--dry-run"});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Would send Friendly reminder to Cli Co (customer 901): c@cli.test (INV-9011)")) << out.toStdString();
    EXPECT_TRUE(level(9011).isNull());
    EXPECT_EQ(outbox(), 0);

    // Assigns to the names declared by the structured binding above, which cannot be declared a
    // second time.
    std::tie(rc, out) = cli({});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(ReminderSummaryText(1, 0, 0))) << out.toStdString();
    EXPECT_EQ(outbox("c@cli.test"), 1);
    EXPECT_EQ(level(9011), 1);

    // A customer that fails makes the exit status say so.
    customer(902, "Broken", "x@broken.test");
    invoice(9021, 902, 10, "10");
    t->exec("CREATE EXCEPTION E_NO_MAIL 'refused'");
    // This trigger refuses each mail. Cli Co already stands at level 1 and is not tried again, so
    // the summary counts the new customer as the single failure.
    t->exec("CREATE TRIGGER T_NO_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN EXCEPTION E_NO_MAIL; END");
    std::tie(rc, out) = cli({});
    // The exit status separates the outcomes: 0 for a clean run, 1 when a customer failed, and 2
    // for an unknown option, as checked last.
    EXPECT_EQ(rc, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(ReminderSummaryText(0, 0, 1))) << out.toStdString();
    EXPECT_TRUE(level(9021).isNull());

    std::tie(rc, out) = cli({"--bogus"});
    EXPECT_EQ(rc, 2);
}
}  // namespace
