// The mail store's writers, the password routine, the filters and attachment names.
#include "core/DbError.h"
#include "core/uTransaction.h"
#include "mail/uMailAccounts.h"
#include "mail/uMailDownload.h"
#include "mail/uMailFilter.h"
#include "mail/uMailParse.h"
#include "mail/uMailPassword.h"
#include "mail/uMailSettings.h"
#include "mail/uMailStore.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units

// The flags start at -1, which is neither 0 nor 1, so a row that was not found fails the flag
// checks instead of passing for a stored 0.
struct StoredMail {
    QString sender, receiver, cc, subject, body, attachment;
    int truncated = -1, box = 0, sent = 0, read = -1, response = -1, html = -1, notification = -1;
    QString site;
    QDate date;
    QTime time;
};

// Values are read by position, so the numbers below must follow the order of the SELECT list; a
// column put in the middle shifts those after it. An id without a row returns the defaults of
// StoredMail. A NULL column reads as 0 or as empty text.
StoredMail readMail(const TestDb& t, qint64 id) {
    QSqlQuery q = ExecSql(t.db(), QStringLiteral("SELECT SENDER, RECEIVER, CCLIST, SUBJECT, BODY, ATTACHMENT, BODYTRUNCATED, "
                                                 "SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, READFLAG, RESPONSEFLAG, ISHTML, "
                                                 "ISNOTIFICATION, SITEORDERNO, RECEIVEDATE, RECEIVETIME FROM SYS_MAIL WHERE ID=?"),
                          {id});
    StoredMail m;
    if (!q.next()) return m;
    m.sender = q.value(0).toString();
    m.receiver = q.value(1).toString();
    m.cc = q.value(2).toString();
    m.subject = q.value(3).toString();
    m.body = q.value(4).toString();
    m.attachment = q.value(5).toString();
    m.truncated = q.value(6).toInt();
    m.box = q.value(7).toInt();
    m.sent = q.value(8).toInt();
    m.read = q.value(9).toInt();
    m.response = q.value(10).toInt();
    m.html = q.value(11).toInt();
    m.notification = q.value(12).toInt();
    m.site = q.value(13).toString();
    m.date = q.value(14).toDate();
    m.time = q.value(15).toTime();
    return m;
}

// Counts code points, so a surrogate pair is one character, where QString::size() would give two.
int chars(const QString& s) { return int(s.toUcs4().size()); }
}  // namespace

TEST(MailCut, CountsCharactersAndNeverSplitsAPair) {
    // max is in characters, and cut tells whether anything was dropped. With a limit of 2, three
    // emoji keep their first four units. "a" plus an emoji at a limit of 1 must give "a" alone,
    // not "a" with half a pair. Empty text at a limit of 0 loses nothing, so it is not a cut.
    struct Case {
        QString text;
        int max;
        QString expected;
        bool cut;
    } cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc"), false},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc"), true},
        {Emoji + Emoji + Emoji, 3, Emoji + Emoji + Emoji, false},  // six units, three characters
        {Emoji + Emoji + Emoji, 2, Emoji + Emoji, true},
        {QStringLiteral("a") + Emoji, 1, QStringLiteral("a"), true},
        {QString(), 0, QString(), false},
    };
    for (const Case& c : cases) {
        bool cut = false;
        EXPECT_EQ(CutChars(c.text, c.max, &cut), c.expected) << c.text.toStdString();
        EXPECT_EQ(cut, c.cut) << c.text.toStdString();
    }
}

TEST(MailStore, InsertMailStoresEveryColumnAndCutsBodies) {
    TestDb t;
    // The limit is 16000 characters, neither units nor bytes. 15999 letters and an emoji are 16001
    // units but 16000 characters, so they fit; a count of units would cut them. The last body has
    // 2 + 16000 = 16002 characters and loses two, although the 16000 kept ones still take 48000
    // bytes in UTF-8.
    struct Case {
        QString body;
        int storedChars;
        int truncated;
    } cases[] = {
        {QString(16000, QLatin1Char('x')), 16000, 0},
        {QString(16001, QLatin1Char('x')), 16000, 1},
        // The 16000th character is a pair: it stays whole, the 16001st goes.
        {QString(15999, QLatin1Char('x')) + Emoji + QStringLiteral("y"), 16000, 1},
        {QString(15999, QLatin1Char('x')) + Emoji, 16000, 0},
        {QString::fromUtf8("中文") + QString(16000, QChar(0x4E2D)), 16000, 1},
    };
    for (const Case& c : cases) {
        qint64 id = 0;
        QString err;
        // Read anew for each case, as the rows of earlier cases stay in the same database and have
        // moved the generator on.
        const qint64 before = t.generator(QStringLiteral("SYS_MAIL"));
        // The order of the arguments matters, since neighbours share a type: 44 and 82 go to
        // SYS_TREEVIEW_ID and SYS_TREEVIEW_ID_SENT, false and true to READFLAG and RESPONSEFLAG,
        // the later pair of true to ISHTML and ISNOTIFICATION. The two date-times differ in both
        // parts, so a swap would show in the last checks.
        ASSERT_TRUE(InsertMail(t.db(), QStringLiteral("A <a@x.com>"), QStringLiteral("b@x.com"), QStringLiteral("c@x.com"),
                               QStringLiteral("Subject"), c.body, QStringLiteral("/a/b.pdf\r\n"), 44, 82, false, true,
                               QDateTime(QDate(2026, 3, 4), QTime(1, 2, 3)), QDateTime(QDate(2020, 1, 1), QTime(5, 6, 7)),
                               true, true, QStringLiteral("343"), id, err))
            << err.toStdString();
        EXPECT_EQ(id, before + 1);
        const StoredMail m = readMail(t, id);
        EXPECT_EQ(chars(m.body), c.storedChars);
        // Being a prefix of the input, together with the character count above, fixes the stored
        // text exactly.
        EXPECT_TRUE(c.body.startsWith(m.body));
        // A high surrogate at the end would be the first half of a split pair. The case that ends
        // in a whole emoji ends in a low surrogate and passes.
        EXPECT_FALSE(m.body.back().isHighSurrogate());
        EXPECT_EQ(m.truncated, c.truncated);
        EXPECT_EQ(m.sender, QStringLiteral("A <a@x.com>"));
        EXPECT_EQ(m.receiver, QStringLiteral("b@x.com"));
        EXPECT_EQ(m.cc, QStringLiteral("c@x.com"));
        EXPECT_EQ(m.attachment, QStringLiteral("/a/b.pdf\r\n"));
        EXPECT_EQ(m.box, 44);
        EXPECT_EQ(m.sent, 82);
        EXPECT_EQ(m.read, 0);
        EXPECT_EQ(m.response, 1);
        EXPECT_EQ(m.html, 1);
        EXPECT_EQ(m.notification, 1);
        EXPECT_EQ(m.site, QStringLiteral("343"));
        // The date part of the receive date, the time part of the receive time.
        EXPECT_EQ(m.date, QDate(2026, 3, 4));
        EXPECT_EQ(m.time, QTime(5, 6, 7));
    }
}

TEST(MailStore, DisplayTextsLongerThanTheirColumnsAreCutNotRefused) {
    TestDb t;
    QString attachments;
    // Each entry is 49 characters with its line end, so 200 of them make 9800.
    for (int i = 0; i < 200; ++i) attachments += QStringLiteral("/very/long/attachment/folder/name/file-%1.pdf\r\n").arg(i, 4, 10, QLatin1Char('0'));
    // Guards the test itself: if the limit grew beyond this text, nothing would be cut and the
    // checks below would prove nothing.
    ASSERT_GT(attachments.size(), MailAttachmentMax);
    qint64 id = 0;
    QString err;
    // Sender, receiver and copy list exceed their 500 characters, the last by only one. The
    // subject has 401 characters in 402 units against a limit of 300. The call must still succeed.
    ASSERT_TRUE(InsertMail(t.db(), QString(600, QChar(0x4E2D)), QString(900, QLatin1Char('r')), QString(501, QLatin1Char('c')),
                           Emoji + QString(400, QLatin1Char('s')), QStringLiteral("body"), attachments, 44, 82, false, false,
                           QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, false, QString(), id, err))
        << err.toStdString();
    const StoredMail m = readMail(t, id);
    EXPECT_EQ(chars(m.sender), 500);
    EXPECT_EQ(chars(m.receiver), 500);
    EXPECT_EQ(chars(m.cc), 500);
    EXPECT_EQ(chars(m.subject), 300);
    EXPECT_TRUE(m.subject.startsWith(Emoji));
    // Whole paths only.
    EXPECT_LE(m.attachment.size(), MailAttachmentMax);
    // The prefix check rules out reordered or rewritten paths, and the ending below shows that the
    // cut falls after a complete entry. Half a path would name a different file.
    EXPECT_TRUE(attachments.startsWith(m.attachment));
    EXPECT_TRUE(m.attachment.endsWith(QStringLiteral(".pdf\r\n")));
}

TEST(MailStore, AFailedInsertHandsBackItsGeneratorValueAndTheText) {
    TestDb t;
    t.exec(QStringLiteral("CREATE EXCEPTION E_TEST_MAIL 'refused by test'"));
    // The trigger refuses this one subject only, so the failure comes from the database itself,
    // during the insert and after the id was drawn.
    t.exec(QStringLiteral("CREATE TRIGGER T_TEST_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN "
                          "IF (NEW.SUBJECT = 'boom') THEN EXCEPTION E_TEST_MAIL; END"));
    const qint64 before = t.generator(QStringLiteral("SYS_MAIL"));
    const int rows = t.rows(QStringLiteral("SYS_MAIL"));
    qint64 id = 0;
    QString err;
    EXPECT_FALSE(InsertMail(t.db(), {}, {}, {}, QStringLiteral("boom"), QStringLiteral("b"), {}, 44, 82, false, false,
                            QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, false, {}, id, err));
    // The id is set even though the insert failed. Firebird generators stand outside transactions,
    // so the number stays used up and the next mail gets before + 2.
    EXPECT_EQ(id, before + 1);
    EXPECT_EQ(t.generator(QStringLiteral("SYS_MAIL")), before + 1);
    // The message is built from two parts: a fixed opening that tells which step failed, then the
    // text of the database.
    EXPECT_TRUE(err.startsWith(QStringLiteral("Error inserting new [Mails] record:"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("refused by test"))) << err.toStdString();
    EXPECT_EQ(t.rows(QStringLiteral("SYS_MAIL")), rows);
}

TEST(MailStore, InsertJoinsTheCallersTransaction) {
    TestDb t;
    const int rows = t.rows(QStringLiteral("SYS_MAIL"));
    qint64 id = 0;
    QString err;
    {
        // InsertMail must not commit by itself while the caller has a transaction open. If it did,
        // the row would outlive the rollback and the count below would be one higher.
        TTransaction tx(t.db());
        ASSERT_TRUE(InsertMail(t.db(), {}, {}, {}, QStringLiteral("s"), QStringLiteral("b"), {}, 46, 47, true, false,
                               QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, false, {}, id, err));
        tx.rollback();
    }
    EXPECT_EQ(t.rows(QStringLiteral("SYS_MAIL")), rows);
}

TEST(MailStore, ARefusedInsertUndoneToItsSavepointLeavesTheBatchCommittable) {
    TestDb t;
    t.exec(QStringLiteral("CREATE EXCEPTION E_TEST_MAIL 'refused by test'"));
    t.exec(QStringLiteral("CREATE TRIGGER T_TEST_MAIL FOR SYS_MAIL BEFORE INSERT AS BEGIN "
                          "IF (NEW.SUBJECT = 'boom') THEN EXCEPTION E_TEST_MAIL; END"));
    const int rows = t.rows(QStringLiteral("SYS_MAIL"));
    // The id and the error text are dropped, as only success or refusal matters here. The lambda
    // opens no transaction, so its inserts belong to whichever unit is open around the call.
    auto insert = [&](const QString& subject) {
        qint64 id = 0;
        QString err;
        return InsertMail(t.db(), {}, {}, {}, subject, QStringLiteral("b"), {}, 44, 82, false, false,
                          QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, false, {}, id, err);
    };
    {
        TTransaction batch(t.db());
        ASSERT_TRUE(insert(QStringLiteral("a")));
        {
            // The savepoint covers "b" and the refused mail as one part of the batch; "a" came
            // before it and is not touched by its rollback.
            TSavepoint sp(t.db());
            ASSERT_TRUE(insert(QStringLiteral("b")));
            EXPECT_FALSE(insert(QStringLiteral("boom")));
            sp.rollback();  // takes "b" back as well
        }
        {
            // A second savepoint in the same batch shows that the unit is usable again after the
            // refusal. Releasing it keeps "c" in the batch, but "c" is stored for good only by the
            // commit.
            TSavepoint sp(t.db());
            ASSERT_TRUE(insert(QStringLiteral("c")));
            sp.release();
        }
        // The commit goes through although an insert failed inside the batch, because the failure
        // was undone with the savepoint.
        EXPECT_NO_THROW(batch.commit());
    }
    // Two new rows, "a" and "c"; "b" and "boom" are gone.
    EXPECT_EQ(t.rows(QStringLiteral("SYS_MAIL")), rows + 2);
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SYS_MAIL WHERE SUBJECT IN ('a','c')")), 2);
    // Without the savepoint the refused part fails the whole unit.
    {
        TTransaction batch(t.db());
        ASSERT_TRUE(insert(QStringLiteral("d")));
        // InsertMail reports the refusal by its result and does not throw, so a caller that
        // ignores the result gets as far as the commit.
        EXPECT_FALSE(insert(QStringLiteral("boom")));
        // The transaction remembers the failed statement and refuses to commit, so "d" is lost
        // too, even though its own insert succeeded.
        EXPECT_THROW(batch.commit(), DbError);
    }
    EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM SYS_MAIL WHERE SUBJECT='d'")), 0);
    EXPECT_THROW(TSavepoint{t.db()}, DbError);  // no unit open
}

TEST(MailStore, UpdateMailRewritesTheMailAndStampsItNow) {
    TestDb t;
    qint64 id = 0;
    QString err;
    // Dated 2001, so that finding today's date afterwards proves the update stamped the mail.
    ASSERT_TRUE(InsertMail(t.db(), {}, QStringLiteral("old@x"), {}, QStringLiteral("old"), QStringLiteral("old"), {}, 46, 47,
                           true, false, QDateTime(QDate(2001, 1, 1), QTime(1, 1)), QDateTime(QDate(2001, 1, 1), QTime(1, 1)),
                           false, false, {}, id, err));
    // One character over the body limit, so the update has to cut and set the truncated flag just
    // as the insert does. 45 is the new box; the mail was stored in 46.
    ASSERT_TRUE(UpdateMail(t.db(), QStringLiteral("me"), QStringLiteral("new@x"), QStringLiteral("cc@x"), QStringLiteral("new"),
                           QString(16001, QLatin1Char('b')), QStringLiteral("/f\r\n"), id, 45, true, err))
        << err.toStdString();
    const StoredMail m = readMail(t, id);
    EXPECT_EQ(m.box, 45);
    EXPECT_EQ(m.sender, QStringLiteral("me"));
    EXPECT_EQ(m.receiver, QStringLiteral("new@x"));
    EXPECT_EQ(m.cc, QStringLiteral("cc@x"));
    EXPECT_EQ(m.subject, QStringLiteral("new"));
    EXPECT_EQ(m.body.size(), 16000);
    EXPECT_EQ(m.truncated, 1);
    EXPECT_EQ(m.attachment, QStringLiteral("/f\r\n"));
    EXPECT_EQ(m.html, 1);
    EXPECT_EQ(m.date, QDate::currentDate());

    t.exec(QStringLiteral("CREATE EXCEPTION E_TEST_UPD 'no updates'"));
    // Created only now, because it refuses any update of the table, the good one above included.
    t.exec(QStringLiteral("CREATE TRIGGER T_TEST_UPD FOR SYS_MAIL BEFORE UPDATE AS BEGIN EXCEPTION E_TEST_UPD; END"));
    EXPECT_FALSE(UpdateMail(t.db(), {}, {}, {}, QStringLiteral("x"), QStringLiteral("x"), {}, id, 46, false, err));
    // err was last used by the successful update, so this text must come from the failed call.
    EXPECT_TRUE(err.startsWith(QStringLiteral("Error updating record(Mail)"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("no updates")));
}

TEST(MailAccounts, TheLastDateOnlyMovesForward) {
    TestDb t;
    t.exec(QStringLiteral("INSERT INTO SYS_MAILACCT (ID, EMAIL, LOADORDER) VALUES (7, 'a@x', 1)"));
    const QDateTime d(QDate(2026, 12, 2), QTime(10, 0, 5));
    // The steps build on each other: each starts from the date the step before left. The third
    // offers 1 December 11:00:05 against 2 December 10:00:05 and is kept out by its day. The last
    // offers 3 December 08:00:05, an earlier time on a later day, and moves. Date and time must
    // therefore be compared as one value, not each for itself.
    struct Step {
        QDateTime save;
        QDateTime expected;
    } steps[] = {
        {d, d},                                  // from nothing
        {d.addSecs(-1), d},                      // same day, earlier time: kept
        {d.addDays(-1).addSecs(3600), d},        // earlier day, later time: kept
        {d.addSecs(1), d.addSecs(1)},            // later: moves
        {d.addDays(1).addSecs(-7200), d.addDays(1).addSecs(-7200)},
    };
    for (const Step& s : steps) {
        SaveAccountLastDate(t.db(), 7, s.save);
        // Loading with the id of the account narrows the list to that one row.
        const QList<TMailAccount> a = LoadMailAccounts(t.db(), 7);
        ASSERT_EQ(a.size(), 1);
        EXPECT_EQ(a[0].LastDate, s.expected) << s.save.toString().toStdString();
    }
}

TEST(MailPassword, SealedWithAKeyFileOfTheOwnerOnly) {
    TestFolder folder;
    const TMailSettings s = TMailSettings::Read();
    // With no KeyFile line the key has this default place. folder.path() ends with a slash, so
    // names are appended to it directly.
    EXPECT_EQ(s.KeyFile, folder.path() + QStringLiteral("UserData/mail.key"));
    // The key must not exist yet: the call below is what creates it.
    ASSERT_FALSE(QFile::exists(s.KeyFile));
    QString stored, err;
    ASSERT_TRUE(ProtectMailPassword(s.KeyFile, QStringLiteral("s3cret-密码"), stored, err)) << err.toStdString();
    EXPECT_TRUE(stored.startsWith(MailPasswordMarker));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    // The mode is read with stat to compare the exact permission bits; the mask 0777 leaves out
    // the file type. 0600 lets the owner read and write and gives nobody else access. The size
    // check shows a key of 32 bytes.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(s.KeyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    QString again;
    ASSERT_TRUE(ProtectMailPassword(s.KeyFile, QStringLiteral("s3cret-密码"), again, err));
    EXPECT_NE(again, stored);  // a fresh nonce every time

    QByteArray plain;
    ASSERT_TRUE(OpenMailPassword(s.KeyFile, stored, plain, err)) << err.toStdString();
    // The password comes back as UTF-8 bytes and has to be decoded before it is compared; the
    // Chinese part would show a loss on the way.
    EXPECT_EQ(QString::fromUtf8(plain), QStringLiteral("s3cret-密码"));
    // A value without the marker is a legacy password in the clear.
    ASSERT_TRUE(OpenMailPassword(s.KeyFile, QStringLiteral("plain-old"), plain, err));
    EXPECT_EQ(plain, QByteArray("plain-old"));

    // Another key, or a damaged value, opens nothing.
    const QString otherKey = folder.path() + QStringLiteral("other.key");
    // No key was ever written to this path, so the sealed value cannot be opened with it.
    EXPECT_FALSE(OpenMailPassword(otherKey, stored, plain, err));
    // plain still held "plain-old" from the call before, so the failing call has to clear it.
    // Otherwise a caller that overlooked the result would go on with a stale password.
    EXPECT_TRUE(plain.isEmpty());
    EXPECT_FALSE(err.contains(QStringLiteral("s3cret")));
    QString damaged = stored;
    // Replaces one character near the end by another: an A becomes B, anything else becomes A, so
    // the value is sure to differ from the stored one.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(OpenMailPassword(s.KeyFile, damaged, plain, err));
    // The marker says the value is sealed, so content that cannot be decoded is an error and must
    // not be taken for a password in the clear.
    EXPECT_FALSE(OpenMailPassword(s.KeyFile, MailPasswordMarker + QStringLiteral("@@@"), plain, err));
}

TEST(MailPassword, KeyFileOfTheConfigurationMovesTheKey) {
    TestFolder folder;
    QFile om(folder.file(QStringLiteral("OM.txt")));
    ASSERT_TRUE(om.open(QIODevice::Append));
    // The leading line break puts [Mail] on a line of its own even if the existing text does not
    // end with one.
    om.write("\n[Mail]\nKeyFile=./keys/m.key\nPop3Port=2110\nPop3sPort=2995\nCAFile=./ca.pem\n");
    // Closed before Read, as QFile buffers what is written and the new lines might not be in the
    // file yet.
    om.close();
    const TMailSettings s = TMailSettings::Read();
    // The leading "./" is dropped and the rest is resolved against the test folder, as for the
    // certificate file below.
    EXPECT_EQ(s.KeyFile, folder.path() + QStringLiteral("keys/m.key"));
    EXPECT_EQ(s.Pop3Port, 2110);
    EXPECT_EQ(s.Pop3sPort, 2995);
    EXPECT_EQ(s.CAFile, folder.path() + QStringLiteral("ca.pem"));
    QString stored, err;
    ASSERT_TRUE(ProtectMailPassword(s.KeyFile, QStringLiteral("pw"), stored, err)) << err.toStdString();
    EXPECT_TRUE(QFile::exists(s.KeyFile));
    // The key is created at the configured place only; a second one at the default place would
    // leave two keys in use.
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("UserData/mail.key")));
}

TEST(MailFilters, FirstMatchingRuleWins) {
    // The arguments follow the field order of TMailFilterRule. Seven of the eight are strings, so
    // a changed order there would still compile and quietly mix up fields, signs and values.
    auto rule = [](QString f1, QString s1, QString v1, QString andOr, QString f2, QString s2, QString v2, int box) {
        return TMailFilterRule{f1, s1, v1, andOr, f2, s2, v2, box};
    };
    // An empty value is found nowhere, unlike with QString::contains, so LIKE fails and NOT LIKE
    // holds. An unknown field reads as empty text. In "IGNORE with a false first" the second
    // condition would hold under OR, but its field IGNORE takes it out and the false first one
    // decides. An ANDOR such as XOR counts as OR. In "order" both rules fit and the first gives
    // box 1. The last needle lies behind 20000 characters, past the 16000 that are stored, so the
    // filter must see the full body.
    struct Case {
        const char* name;
        std::vector<TMailFilterRule> rules;
        QString sender, receiver, subject, body;
        bool match;
        int box;
    } cases[] = {
        {"like sender", {rule("SENDER", "LIKE", "@ebay.", "IGNORE", "IGNORE", "", "", 84)}, "x@ebay.com", "", "", "", true, 84},
        {"case-sensitive", {rule("SENDER", "LIKE", "@EBAY.", "IGNORE", "IGNORE", "", "", 84)}, "x@ebay.com", "", "", "", false, 0},
        {"not like", {rule("SUBJECT", "NOT LIKE", "spam", "IGNORE", "IGNORE", "", "", 45)}, "", "", "hello", "", true, 45},
        {"empty value occurs nowhere", {rule("BODY", "LIKE", "", "IGNORE", "IGNORE", "", "", 44)}, "", "", "", "x", false, 0},
        {"empty value: NOT LIKE holds", {rule("BODY", "NOT LIKE", "", "IGNORE", "IGNORE", "", "", 44)}, "", "", "", "x", true, 44},
        {"unknown field is empty", {rule("FROM", "NOT LIKE", "a", "IGNORE", "IGNORE", "", "", 46)}, "a", "", "", "", true, 46},
        {"unknown sign never holds", {rule("SENDER", "=", "a", "IGNORE", "IGNORE", "", "", 46)}, "a", "", "", "", false, 0},
        {"IGNORE with a false first", {rule("SENDER", "LIKE", "zzz", "OR", "IGNORE", "NOT LIKE", "q", 46)}, "a", "", "", "", false, 0},
        {"AND both", {rule("SUBJECT", "LIKE", "New order", "AND", "RECEIVER", "LIKE", "shop@", 87)}, "", "shop@x", "New order 1", "", true, 87},
        {"AND one", {rule("SUBJECT", "LIKE", "New order", "AND", "RECEIVER", "LIKE", "shop@", 87)}, "", "info@x", "New order 1", "", false, 0},
        {"OR one", {rule("SUBJECT", "LIKE", "New order", "OR", "RECEIVER", "LIKE", "shop@", 87)}, "", "info@x", "New order 1", "", true, 87},
        {"other ANDOR is OR", {rule("SUBJECT", "LIKE", "zz", "XOR", "RECEIVER", "LIKE", "shop@", 87)}, "", "shop@x", "", "", true, 87},
        {"order", {rule("SENDER", "LIKE", "@", "IGNORE", "IGNORE", "", "", 1), rule("SENDER", "LIKE", "a@", "IGNORE", "IGNORE", "", "", 2)}, "a@x", "", "", "", true, 1},
        {"body beyond the cut", {rule("BODY", "LIKE", "needle", "IGNORE", "IGNORE", "", "", 5)}, "", "", "", QString(20000, 'x') + "needle", true, 5},
    };
    for (const Case& c : cases) {
        TMailFilters f;
        f.Rules = c.rules;
        // Stays 0 when no rule fits, which the cases without a match expect.
        int box = 0;
        EXPECT_EQ(f.Match(c.sender, c.receiver, c.subject, c.body, box), c.match) << c.name;
        EXPECT_EQ(box, c.box) << c.name;
    }
}

TEST(MailFilters, ReadsOnlyEnabledMailFiltersInLoadOrder) {
    TestDb t;
    // Clears any mail filters already in the database, since one of them could match before the
    // rows added here.
    t.exec(QStringLiteral("DELETE FROM SYS_FILTER WHERE TABLENAME='SYS_MAILFILTER'"));
    // The rows differ in table, enabled flag, order, value and box; the condition is one LIKE on
    // the sender throughout.
    auto add = [&](const QString& table, int enabled, int order, const QString& value, int box) {
        t.exec(QStringLiteral("INSERT INTO SYS_FILTER (TABLENAME, NAME, ENABLED, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, "
                              "FIELD2, SIGN2, VALUE2_VARCHAR, SYS_TREEVIEW_ID) VALUES (?,?,?,?,'SENDER','LIKE',?,'IGNORE','IGNORE','','',?)"),
               {table, QStringLiteral("f"), enabled, order, value, box});
    };
    add(QStringLiteral("SYS_MAILFILTER"), 1, 5, QStringLiteral("@"), 44);
    // This row and the next come first in load order and match any sender with an @, so box 45 or
    // 46 would show up if disabled filters or those of other tables were read.
    add(QStringLiteral("SYS_MAILFILTER"), 0, 1, QStringLiteral("@"), 45);
    add(QStringLiteral("AR_ACCT"), 1, 1, QStringLiteral("@"), 46);
    // Added last but with order 2, so it is tried before the general "@" of order 5: boss@x goes
    // to 47, not 44.
    add(QStringLiteral("SYS_MAILFILTER"), 1, 2, QStringLiteral("boss@"), 47);
    int box = 0;
    EXPECT_TRUE(MatchMailFilters(t.db(), QStringLiteral("boss@x"), {}, {}, {}, box));
    EXPECT_EQ(box, 47);
    // The filter for boss@ does not fit, so the search goes on to the next one.
    EXPECT_TRUE(MatchMailFilters(t.db(), QStringLiteral("a@x"), {}, {}, {}, box));
    EXPECT_EQ(box, 44);
    EXPECT_FALSE(MatchMailFilters(t.db(), QStringLiteral("nobody"), {}, {}, {}, box));
}

TEST(MailAttachmentNames, BaseNameOnlyWithoutSeparatorsOrControls) {
    // Both kinds of slash end the folder part, whatever the platform. What is left as dots or
    // blanks only becomes "attachment". A leading dot goes, so no hidden file is made. The colon
    // is removed but does not separate: "c:evil.txt" keeps its c.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\Windows\\win.ini"), QStringLiteral("win.ini")},
        {QStringLiteral("/abs/path/x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral(".."), QStringLiteral("attachment")},
        {QStringLiteral("."), QStringLiteral("attachment")},
        {QStringLiteral("dir/.."), QStringLiteral("attachment")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("a\nb\tc\x01.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("c:evil.txt"), QStringLiteral("cevil.txt")},
        {QStringLiteral("   "), QStringLiteral("attachment")},
        {QString::fromUtf8("发票.pdf"), QString::fromUtf8("发票.pdf")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeAttachmentName(in), out) << in.toStdString();
    const QString longName = QString(300, QChar(0x4E2D)) + QStringLiteral(".pdf");
    const QString safe = SafeAttachmentName(longName);
    // The limit is in bytes, as file name limits on Linux are. 300 Chinese characters take 900
    // bytes, so with ".pdf" kept at most 196 bytes remain for the stem, 65 whole characters.
    EXPECT_LE(safe.toUtf8().size(), 200);
    EXPECT_TRUE(safe.endsWith(QStringLiteral(".pdf")));
}

TEST(MailAttachmentNames, CreatedExclusivelyAndUniqueInsideTheFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/attach");
    QDir().mkpath(folder);
    // An existing file and a planted link keep their contents; the new files get other names.
    {
        QFile f(folder + QStringLiteral("/a.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Lies beside the attachment folder, not in it, so only a write through the link could change
    // it.
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Opening b.txt for writing in the ordinary way would follow this link and overwrite the file
    // outside. The name has to count as taken.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/b.txt")));
    QString path, err;
    // The order matters, because each file made stays on disk: the second "a.txt" finds "a
    // (1).txt" taken as well and gets (2). The number goes before the extension, or at the end if
    // there is none. "../b.txt" is first reduced to "b.txt" and then meets the link.
    for (const auto& [name, expected] : {std::pair{QStringLiteral("a.txt"), QStringLiteral("a (1).txt")},
                                         std::pair{QStringLiteral("a.txt"), QStringLiteral("a (2).txt")},
                                         std::pair{QStringLiteral("../b.txt"), QStringLiteral("b (1).txt")},
                                         std::pair{QStringLiteral("noext"), QStringLiteral("noext")},
                                         std::pair{QStringLiteral("noext"), QStringLiteral("noext (1)")}}) {
        // Returns an open descriptor that the caller has to close, or a negative number with err
        // set. path receives the name really used, which may differ from the one asked for.
        const int fd = CreateAttachmentFile(folder, name, path, err);
        ASSERT_GE(fd, 0) << err.toStdString();
        ::close(fd);
        EXPECT_EQ(path, folder + QLatin1Char('/') + expected);
    }
    QFile a(folder + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("old"));
    QFile o(outside);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), QByteArray("precious"));
}

// Only what the user changed is written: texts compared trimmed, an empty password keeps the
// stored one, the default box counts only on a form that has it.
TEST(MailAccounts, ChangesAreWhatDiffersFromTheRowAsShown) {
    TMailAccount shown;
    shown.Email = "a@b.c";
    shown.Pop3 = "pop.b.c";
    shown.Acct = "a";
    shown.SSL = true;
    shown.LastDate = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TMailAccount typed = shown;
    // Differs from the row by blanks alone, so it must not count as a change.
    typed.Email = "  a@b.c ";
    // The password of blanks trims to nothing and so means "keep the stored one". The last
    // argument says whether the form has the default box.
    TMailAcctEdit e = MailAcctChanges(shown, typed, "   ", true);
    // The fields are optionals, so this asks whether each is set, not what it holds: an SSL
    // switched to false would count here too.
    EXPECT_FALSE(e.Email || e.Pop3 || e.Smtp || e.Acct || e.Passwd || e.SmtpAuth || e.SSL || e.DefAcct || e.LastDate || e.LastTime);

    typed.Pop3 = " pop2.b.c";
    typed.SSL = false;
    typed.DefAcct = true;
    // Only the time moves, by one second. Date and time are separate changes, so LastTime is set
    // below and LastDate is not.
    typed.LastDate.setTime(QTime(3, 4, 6));
    e = MailAcctChanges(shown, typed, " secret ", false);
    EXPECT_EQ(e.Pop3, std::optional<QString>("pop2.b.c"));
    // Set and holding false: switching SSL off has to be written, which is different from leaving
    // it alone.
    EXPECT_EQ(e.SSL, std::optional<bool>(false));
    EXPECT_EQ(e.Passwd, std::optional<QString>("secret"));
    EXPECT_EQ(e.LastTime, std::optional<QTime>(QTime(3, 4, 6)));
    EXPECT_FALSE(e.DefAcct);  // no such box on this form
    EXPECT_FALSE(e.Email || e.LastDate || e.SmtpAuth);
    // The same input on a form that has the box reports the change, so it was the last argument
    // alone that held it back above.
    EXPECT_EQ(MailAcctChanges(shown, typed, QString(), true).DefAcct, std::optional<bool>(true));
}
