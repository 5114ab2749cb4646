// The mail "Settings" page's rules: each value written back where it lives (the default sending
// account in the database, the rest in [Mail] of OM.txt with every other line kept), the key
// file moved with its key so the stored passwords stay readable, and the refusals.
#include "mail/uMailPassword.h"
#include "mail/uMailSettings.h"
#include "tests/common/TestSupport.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as an empty string, so it fails the text checks below instead
// of stopping the test.
QString Text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

TEST(MailSettingsForm, WritesEachValueWhereItLivesAndKeepsTheRestOfOmTxt) {
    TestDb t;
    t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, DEFACCT, LOADORDER) VALUES (801, 'a@x', 1, 0)");
    t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, DEFACCT, LOADORDER) VALUES (802, 'b@x', 0, 1)");
    const QString om = t.folder.file("OM.txt");
    {
        // Appended, so the [DB] lines the test folder wrote stay in front. The end of the block
        // closes the file, which flushes it before Load reads it.
        QFile f(om);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("; mail of the shop\n[Mail]\nSmtpPort=2525\nSettingsHelpUrl=mail.html\n[Other]\nX=1\n");
    }
    const TMailSettingsForm was = TMailSettingsForm::Load(t.db());
    EXPECT_EQ(was.DefaultAccountId, 801);
    EXPECT_EQ(was.SmtpPort, 2525);
    // OM.txt has no Pop3Port line here, so this is the default.
    EXPECT_EQ(was.Pop3Port, 110);
    QFile ca(t.folder.file("ca.pem"));
    // An empty file will do: Save accepts the path once something exists there.
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.close();

    TMailSettingsForm f = was;
    f.DefaultAccountId = 802;
    f.Pop3Port = 1110;
    f.SmtpPort = 25;  // the standard port: its line goes
    f.IdleTimeout = 5;
    f.CAFile = "./ca.pem";
    // Save takes the form as it was loaded beside the edited one and returns the list of problems.
    // An empty list means it was written.
    ASSERT_TRUE(f.Save(t.db(), was).isEmpty());
    // Exactly one default may remain: 801 has to lose its flag when 802 gets it.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILACCT WHERE DEFACCT=1"), 1);
    EXPECT_EQ(t.count("SELECT DEFACCT FROM SYS_MAILACCT WHERE ID=802"), 1);
    const QString text = Text(om);
    EXPECT_TRUE(text.contains("[DB]\nMain=.\\main.fdb")) << text.toStdString();
    // The new keys land at the end of [Mail], before [Other], while the comment and the key the
    // form does not edit stay where they were.
    EXPECT_TRUE(text.contains("; mail of the shop\n[Mail]\nSettingsHelpUrl=mail.html\nPop3Port=1110\nIdleTimeout=5\nCAFile=./ca.pem\n[Other]\nX=1\n"))
        << text.toStdString();
    const TMailSettings s = TMailSettings::Read();
    EXPECT_EQ(s.Pop3Port, 1110);
    EXPECT_EQ(s.SmtpPort, 25);
    // OM.txt keeps the relative "./ca.pem"; Read resolves it against the test folder.
    EXPECT_EQ(s.CAFile, t.folder.file("ca.pem"));
    EXPECT_EQ(ReadMailTimeouts().IdleSeconds, 5);
    // The connect timeout was not changed and has no line, so the default of 30 is read.
    EXPECT_EQ(ReadMailTimeouts().ConnectSeconds, 30);
    EXPECT_EQ(TMailSettingsForm::Load(t.db()), f);

    // Refused: nothing is written, neither the database nor the file.
    TMailSettingsForm bad = f;
    // A valid change among the bad ones: if Save wrote the account before checking the rest, 802
    // would lose its flag and the last check would fail.
    bad.DefaultAccountId = 801;
    bad.CAFile = "./missing.pem";
    bad.SmtpPort = 0;
    bad.ConnectTimeout = 0;
    const QStringList problems = bad.Save(t.db(), f);
    // The problems come back together, in this order, and the file is named by its resolved path.
    EXPECT_EQ(problems, QStringList({"The SMTP port must be between 1 and 65535.",
                                     "The connect timeout must be between 1 and 3600 seconds.",
                                     "The certificate file " + t.folder.file("missing.pem") + " does not exist."}));
    EXPECT_EQ(Text(om), text);
    EXPECT_EQ(t.count("SELECT DEFACCT FROM SYS_MAILACCT WHERE ID=802"), 1);
}

TEST(MailSettingsForm, AMovedKeyFileTakesTheKeySoStoredPasswordsStayReadable) {
    TestDb t;
    const TMailSettingsForm was = TMailSettingsForm::Load(t.db());
    EXPECT_TRUE(was.KeyFile.isEmpty());
    QString sealed, err;
    QByteArray plain;
    // Sealing a password creates the key at the default place, which gives the save below a key to
    // move.
    ASSERT_TRUE(ProtectMailPassword(TMailSettings::Read().KeyFile, "s3cret", sealed, err)) << err.toStdString();

    TMailSettingsForm moved = was;
    moved.KeyFile = "./keys/mail.key";
    ASSERT_TRUE(moved.Save(t.db(), was).isEmpty());
    const QString key = TMailSettings::Read().KeyFile;
    EXPECT_EQ(key, t.folder.file("keys/mail.key"));
    // After the move neither the group nor others may read the key.
    EXPECT_EQ(QFile::permissions(key) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The text was sealed under the old path, so it opens only if the same key arrived at the new
    // one.
    ASSERT_TRUE(OpenMailPassword(key, sealed, plain, err)) << err.toStdString();
    EXPECT_EQ(plain, "s3cret");

    // A place that already holds another key is refused: the passwords would be lost.
    QString other;
    // Sealing with a path that has no file yet makes a fresh key there, different from the one in
    // use.
    ASSERT_TRUE(ProtectMailPassword(t.folder.file("other.key"), "x", other, err));
    TMailSettingsForm clash = moved;
    clash.KeyFile = "./other.key";
    const QStringList problems = clash.Save(t.db(), moved);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith("The key file " + t.folder.file("other.key") + " holds another key")) << problems[0].toStdString();
    EXPECT_EQ(TMailSettings::Read().KeyFile, key);
}
