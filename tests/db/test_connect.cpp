/*
 * Opens the main and patch databases named in OM.txt and checks what the user is told when that
 * goes wrong. The cases spoil the configuration file or the database it names, then let a new
 * TdmMain run ConnectAll, which returns false and puts the message into the caller's string. The
 * checks run in a fixed order: the configuration file, the existence of a local database file, and
 * last the client library's own attempt, with the main database before the patch one. The final
 * test runs the command-line program as a separate process and expects the same messages on its
 * error output.
 */
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Only this opening part of the message is compared, because the text that follows comes from the
// database driver and can differ between installations. The spelling has to match the program's
// text exactly.
const QString kFail = QStringLiteral(
    "Connect to database failed (possible causes: Firebird database engin not installed or not started, "
    "please check [Control Panel -> Administration Tools -> Services]): ");
}

TEST(ConnectDatabase, OpensBothDatabasesBesideTheProgram) {
    TestFolder f;
    TdmMain dm;
    // Starts with old text to prove that a successful connect clears the string, so a caller can
    // rely on an empty message meaning success.
    QString err = QStringLiteral("stale");
    ASSERT_TRUE(dm.ConnectAll(err)) << err.toStdString();
    EXPECT_TRUE(err.isEmpty());
    EXPECT_TRUE(dm.SQLConn_Main().isOpen());
    EXPECT_TRUE(dm.SQLConn_DbPatch().isOpen());
    EXPECT_EQ(dm.Curr_DbFile, QStringLiteral("Database: ") + f.file("main.fdb"));
    // A second call on an open connection changes nothing and succeeds.
    EXPECT_TRUE(dm.ConnectDatabase(dm.mainConnectionName(), QStringLiteral("Main"), err));
    EXPECT_TRUE(err.isEmpty());
    QSqlQuery q(dm.SQLConn_Main());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM SYS")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST(ConnectDatabase, MissingConfigurationFile) {
    TestFolder f;
    QFile::remove(f.file("OM.txt"));
    TdmMain dm;
    QString err;
    EXPECT_FALSE(dm.ConnectAll(err));
    EXPECT_EQ(err, QStringLiteral("Cannot find system configuration(ini) file:\r\r") + f.file("OM.txt") + "\r");
    // TerminateText only appends the closing sentence; the connection message in front of it stays
    // as it was.
    EXPECT_EQ(TdmMain::TerminateText(err),
              err + QStringLiteral("\r\rSystem is about to terminate, please fix the problem and restart this application again"));
}

TEST(ConnectDatabase, MissingOrBadDatabasePaths) {
    // missingText tells the two failures apart: true where the file check finds no file, false
    // where the path exists but the client library cannot open it as a database.
    struct Case { QString main; QString expectPath; bool missingText; };
    TestFolder f;
    QDir(f.path()).mkdir(QStringLiteral("adir"));
    QFile junk(f.file("junk.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a firebird database");
    junk.close();
    const Case cases[] = {
        {QStringLiteral(""), QString(), true},                                // empty key
        {QStringLiteral(".\\nothere.fdb"), f.file("nothere.fdb"), true},
        {QStringLiteral("..\\main.fdb"), QStringLiteral(".") + f.path() + "main.fdb", true},
        {QStringLiteral(".\\adir"), f.file("adir"), false},                    // a directory
        {QStringLiteral(".\\junk.fdb"), f.file("junk.fdb"), false},            // not a database
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main.toStdString());
        // Patch names a good file throughout, so a failure can come only from the Main entry.
        f.writeOm(QStringLiteral("[DB]\nMain=%1\nPatch=.\\patch.fdb\n").arg(c.main));
        TdmMain dm;
        QString err;
        EXPECT_FALSE(dm.ConnectAll(err));
        EXPECT_FALSE(dm.SQLConn_Main().isOpen());
        // The file name for display is set only after a successful connect, so a failed one leaves
        // it empty.
        EXPECT_TRUE(dm.Curr_DbFile.isEmpty());
        if (c.missingText)
            EXPECT_EQ(err, QStringLiteral("In system configuration(ini) file \r%1\r, cannot find database file:\r\r%2")
                               .arg(f.file("OM.txt"), c.expectPath));
        else
            EXPECT_TRUE(err.startsWith(kFail)) << err.toStdString();
    }
}

// A server's database is not looked for on this machine: the client library is asked, and its
// refusal is the connection-failure text. Port 1 on this machine refuses at once.
TEST(ConnectDatabase, ServerNamesSkipTheFileCheck) {
    TestFolder f;
    // Two ways of writing a server: host with port before a colon, and a URL. Neither path exists
    // locally, so a file check would give the missing-file text instead of the expected one.
    for (const QString& name : {QStringLiteral("localhost/1:/nowhere/main.fdb"), QStringLiteral("inet://127.0.0.1:1/nowhere/main.fdb")}) {
        SCOPED_TRACE(name.toStdString());
        f.writeOm(QStringLiteral("[DB]\nMain=%1\nPatch=.\\patch.fdb\n").arg(name));
        TdmMain dm;
        QString err;
        EXPECT_FALSE(dm.ConnectAll(err));
        EXPECT_TRUE(err.startsWith(kFail)) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("cannot find database file")));
        EXPECT_TRUE(dm.Curr_DbFile.isEmpty());
    }
}

TEST(ConnectDatabase, MissingMainNeverTriesPatch) {
    TestFolder f;
    // Both files are missing, but the message may name only the main one: the patch database is
    // not tried once the main one has failed.
    f.writeOm(QStringLiteral("[DB]\nMain=.\\gone.fdb\nPatch=.\\alsogone.fdb\n"));
    TdmMain dm;
    QString err;
    EXPECT_FALSE(dm.ConnectAll(err));
    EXPECT_TRUE(err.contains(f.file("gone.fdb")));
    EXPECT_FALSE(err.contains(QStringLiteral("alsogone")));
    // The name is looked up first, so the patch connection is not asked for when it was never
    // registered.
    EXPECT_FALSE(QSqlDatabase::contains(dm.patchConnectionName()) && dm.SQLConn_DbPatch().isOpen());
}

TEST(ConnectDatabase, PinyinSwitchOnlyForExactlyOne) {
    TestFolder f;
    QFile junk(f.file("junk.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    struct Case { const char* value; int flag; };
    // The value is compared as text: 01 would count as 1 if it were read as a number, yet it
    // leaves the switch off.
    for (const Case& c : {Case{"true", 0}, Case{"01", 0}, Case{"1", 1}}) {
        SCOPED_TRACE(c.value);
        // The switch belongs to the whole process, so it is reset before each value and again
        // after the loop; otherwise a 1 could carry over into the next case or the next test.
        SetPinyinFlag(0);
        // Set even when opening the database fails.
        f.writeOm(QStringLiteral("[DB]\nMain=.\\junk.fdb\n[Pinyin]\nPinyin=%1\n").arg(QLatin1String(c.value)));
        TdmMain dm;
        QString err;
        EXPECT_FALSE(dm.ConnectAll(err));
        EXPECT_EQ(PinyinFlag(), c.flag);
    }
    SetPinyinFlag(0);
}

TEST(InvoiceCli, CheckReportsPathAndVersionOrTheFailureText) {
    TestFolder f;
    // The path of the program is a macro supplied by the build.
    const QString cli = QStringLiteral(INVOICE_CLI);
    ASSERT_FALSE(cli.isEmpty());
    QProcess p;
    p.start(cli, {QStringLiteral("check"), QStringLiteral("--dir"), f.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(f.file("main.fdb") + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("VERSION 20"))) << out.toStdString();

    QFile::remove(f.file("OM.txt"));
    p.start(cli, {QStringLiteral("check"), QStringLiteral("--dir"), f.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    // On the console the carriage returns of the message become line feeds, and one more line feed
    // ends the output: the single \r after the file name comes out as \n\n.
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
              QStringLiteral("Cannot find system configuration(ini) file:\n\n") + f.file("OM.txt") + "\n\n");
}
