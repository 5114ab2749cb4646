// The real program in a process of its own: a quit signal ends it cleanly with status 0, and a
// display that goes away ends it without a crash or a hang; either way the database is left
// closed and opens again at once.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

// A program folder of its own: the program, its databases and OM.txt.
struct ProgramFolder {
    TestFolder folder;
    QString exe;
    ProgramFolder() {
        exe = folder.file("invoice");
        if (!QFile::copy(QStringLiteral(INVOICE_BIN_DIR "/invoice"), exe)) throw std::runtime_error("cannot copy the program");
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

bool holdsFile(qint64 pid, const QString& name) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(name)) return true;
    return false;
}

// Waits until the program has the main database open and its login dialog had time to show.
bool waitUntilUp(QProcess& p, const QString& dbFile) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        if (p.state() != QProcess::Running) return false;
        if (holdsFile(p.processId(), dbFile)) {
            QThread::msleep(1500);
            return p.state() == QProcess::Running;
        }
        QThread::msleep(100);
    }
    return false;
}

// The database opens and answers after the program is gone.
void expectDatabaseClean(const QString& folder) {
    SetExePath(folder);
    TdmMain dm;
    QString err;
    ASSERT_TRUE(dm.ConnectAll(err)) << err.toStdString();
    QSqlQuery q(dm.SQLConn_Main());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM SYS_USER"));
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value(0).toInt(), 0);
}

}  // namespace

TEST(Shutdown, QuitSignalsEndTheRunningProgramWithStatusZero) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        ProgramFolder pf;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(pf.exe, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(waitUntilUp(p, "main.fdb")) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(20000)) << "the signal must end the program";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        expectDatabaseClean(pf.folder.path());
    }
}

TEST(Shutdown, ALostDisplayEndsTheProgramWithoutCrashOrHang) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    ProgramFolder pf;
    // Xvfb takes the first free display number itself and writes it to its output: tests
    // running at once never race for one number.
    QProcess x;
    x.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    ASSERT_TRUE(x.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 15000) {
        x.waitForReadyRead(500);
        out += x.readAllStandardOutput();
    }
    bool ok = false;
    const int display = out.trimmed().toInt(&ok);
    ASSERT_TRUE(ok) << "Xvfb gave no display number: " << x.readAllStandardError().toStdString();
    // The display is killed, so it leaves its lock and socket behind.
    struct ReleaseDisplay {
        int n;
        ~ReleaseDisplay() {
            QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(n));
            QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
        }
    } release{display};

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
    p.setProcessEnvironment(env);
    p.start(pf.exe, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(waitUntilUp(p, "main.fdb")) << p.readAllStandardError().toStdString();

    x.kill();
    x.waitForFinished(10000);
    ASSERT_TRUE(p.waitForFinished(20000)) << "the program must not hang when its display goes away";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no crash: " << p.readAllStandardError().toStdString();
    expectDatabaseClean(pf.folder.path());
}

// A program folder that lost its OM.txt and is no installed program: the start-up text names the
// file it looked for, on stderr as in the box, and the program ends with a failure status.
TEST(Shutdown, AFolderWithoutItsConfigurationSaysWhichFileIsMissingAndFails) {
    ProgramFolder pf;
    ASSERT_TRUE(QFile::remove(pf.folder.file("OM.txt")));
    ASSERT_FALSE(QFileInfo::exists(pf.folder.path() + "../share/invoice"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(pf.exe, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QString expected = QStringLiteral("Cannot find system configuration(ini) file:\n\n") + pf.folder.file("OM.txt") +
                             QStringLiteral("\n\n\nSystem is about to terminate, please fix the problem and restart "
                                            "this application again\n");
    QString err;
    QElapsedTimer t;
    t.start();
    while (!err.contains(expected) && p.state() == QProcess::Running && t.elapsed() < 30000) {
        p.waitForReadyRead(200);
        err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    // The box waits for its OK; a quit signal stands for it.
    if (p.state() == QProcess::Running) ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    err += QString::fromLocal8Bit(p.readAllStandardError());
    // Qt's own notes about the platform may come before or after it.
    EXPECT_TRUE(err.startsWith(expected) || err.contains(QLatin1Char('\n') + expected)) << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
}
