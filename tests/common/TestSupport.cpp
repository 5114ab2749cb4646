/*
 * Gives each test its own program folder, database connection and user answers, and runs the
 * command-line program as a child process. TestFolder copies the shipped files and points the
 * global program path at the copy; TestDb holds such a folder and connects a TdmMain to it, so the
 * folder must exist before the connection and outlast it. ScriptedPrompt logs each question before
 * answering from its queues. The command-line helpers wait for the child up to a time limit and
 * report failure through the exit code instead of throwing.
 */
#include "tests/common/TestSupport.h"
#include <QElapsedTimer>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "core/DbError.h"
#include "core/uLibProc.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <stdexcept>

// The question is logged even when no answer is queued, so a test can check for a box it did not
// prepare. Each queued answer serves once, in order.
bool ScriptedPrompt::confirm(const QString& t) {
    records.push_back({"confirm", t});
    if (confirmAnswers.empty()) return false;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

Prompt::Answer ScriptedPrompt::confirmCancel(const QString& t) {
    records.push_back({"confirmCancel", t});
    if (cancelAnswers.empty()) return Answer::Cancel;
    const Answer a = cancelAnswers.front();
    cancelAnswers.pop_front();
    return a;
}

// The record's text is "caption|label"; the preset text goes to inputDefaults instead. The masked
// flag plays no part.
std::optional<QString> ScriptedPrompt::input(const QString& caption, const QString& label, const QString& def, bool) {
    records.push_back({"input", caption + QLatin1String("|") + label});
    inputDefaults.push_back(def);
    if (inputAnswers.empty()) return std::nullopt;
    // The text and whether there is one apart: gcc takes a copied optional<QString> for unset.
    const bool answered = inputAnswers.front().has_value();
    // The text is copied out before pop_front() destroys the queue's element. A queued nullopt
    // stands for a cancelled box and is used up like any other answer.
    const QString text = answered ? *inputAnswers.front() : QString();
    inputAnswers.pop_front();
    if (!answered) return std::nullopt;
    return text;
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const auto& r : records) out << r.text;
    return out;
}

void CopyShippedFiles(const QString& dir) {
    for (const char* f : {"main.fdb", "patch.fdb", "OM.txt"}) {
        const QString src = QStringLiteral(INVOICE_SHIPPED_DIR "/") + QLatin1String(f);
        const QString dst = dir + QLatin1Char('/') + QLatin1String(f);
        // QFile::copy() does not overwrite, so dir must not already hold one of these files.
        if (!QFile::copy(src, dst)) throw std::runtime_error(("cannot copy " + src).toStdString());
        // The copy takes over the source's permissions; a read-only source would give a database
        // that cannot be written.
        QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The templates' background pictures, where the build puts them beside the program.
    const QString images = dir + QStringLiteral("/UserData/Images/InvoiceTemplates/");
    QDir().mkpath(images);
    for (const QFileInfo& f : QDir(QStringLiteral(INVOICE_IMAGES_DIR)).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), images + f.fileName());
}

// The old path is saved before SetExePath() replaces it. A failed copy throws earlier still, so
// the global path is then left as it was.
TestFolder::TestFolder() : FPreviousExePath(GetExePath()) {
    if (!FDir.isValid()) throw std::runtime_error("no temporary folder");
    CopyShippedFiles(FDir.path());
    SetExePath(FDir.path());
}

TestFolder::~TestFolder() {
    // Never fall back on the build's program folder while an outer test folder is still in use.
    const QString programFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    // True when the saved path is the program's own folder, that is, when no other test folder was
    // in use; SetExePath() then gets an empty string. Otherwise the enclosing folder's path comes
    // back, so nested folders must go in reverse order of creation.
    const bool outer = FPreviousExePath == programFolder;
    SetExePath(outer ? QString() : FPreviousExePath);
}

QString TestFolder::path() const { return FDir.path() + QLatin1Char('/'); }

void TestFolder::writeOm(const QString& text) const {
    QFile f(file(QStringLiteral("OM.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write OM.txt");
    f.write(text.toUtf8());
}

// folder is declared before dm, so the program path already leads to the copy when this connects.
TestDb::TestDb() { reconnect(); }

// The assignment destroys the former module before ConnectAll() runs. Pointers and references to
// the old dm are invalid afterwards.
void TestDb::reconnect() {
    dm = std::make_unique<TdmMain>();
    QString err;
    if (!dm->ConnectAll(err)) throw std::runtime_error(err.toStdString());
    dm->Curr_User_ID = 0;
    dm->Curr_User_Name = QStringLiteral("Administrator");
    dm->ReadSysSettings();
}

void TestDb::asyncWritesIfAsked() {
    if (qEnvironmentVariableIntValue("INVOICE_BENCH_ASYNC") != 1) return;
    // The module's connections are closed while gfix changes the database file, and reconnect()
    // then builds a new one. If gfix fails or cannot be started, the exception leaves the module
    // disconnected.
    dm->CloseConnections();
    if (QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-write"),
                                                   QStringLiteral("async"), folder.file(QStringLiteral("main.fdb"))}) != 0)
        throw std::runtime_error("gfix could not switch off forced writes");
    reconnect();
}

CliRun RunInvoiceCli(const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(QStringLiteral(INVOICE_CLI), args);
    // Also taken when the program could not be started. On a real timeout, p's destructor kills
    // the child.
    if (!p.waitForFinished(timeoutMs)) return {-1, {}, QStringLiteral("timeout")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

CliRun RunInvoiceCliOnTerminal(const QStringList& args, const QStringList& answers, const QProcessEnvironment& env,
                               int timeoutMs) {
    // argv8 owns the bytes and argv only points into them, so argv8 is filled completely first and
    // kept unchanged until the exec. execv() needs the closing null pointer.
    std::vector<QByteArray> argv8{QByteArrayLiteral(INVOICE_CLI)};
    for (const QString& a : args) argv8.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    // The child gets the new terminal as stdin, stdout and stderr; the parent talks to it through
    // master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {-1, {}, QStringLiteral("forkpty failed")};
    if (pid == 0) {
        // Runs in the child only, so the test's own environment stays unchanged; a variable
        // already set is overwritten. If the exec fails, the child ends with code 127, as a shell
        // reports it.
        for (const QString& k : env.keys()) ::setenv(k.toLocal8Bit().constData(), env.value(k).toLocal8Bit().constData(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray out;
    // Length of out when the last answer was typed. After "Login: " it becomes 7, and only output
    // from there on can count as the next prompt. Otherwise a round without new output would find
    // the old ": " again and type the next answer too early.
    qsizetype since = 0;
    int next = 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (timer.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(master);
            return {-1, QString::fromLocal8Bit(out), QStringLiteral("timeout")};
        }
        // Waits at most 100 ms, so the time limit above is checked even while the child is silent.
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;  // the child closed the terminal
            out.append(buf, n);
        }
        if (next < answers.size() && out.mid(since).endsWith(": ")) {
            const QByteArray line = answers[next++].toLocal8Bit() + '\n';
            if (::write(master, line.constData(), size_t(line.size())) != line.size()) break;
            since = out.size();
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // A child ended by a signal has no exit code and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromLocal8Bit(out), QString()};
}

// The module goes first, then the extra connections, recognised by the prefix secondConnection()
// gives them. The folder member is destroyed after this body, when the database files are no
// longer needed.
TestDb::~TestDb() {
    dm.reset();
    for (const QString& n : QSqlDatabase::connectionNames())
        if (n.startsWith(QLatin1String("test_second_"))) QSqlDatabase::removeDatabase(n);
}

void TestDb::exec(const QString& sql, const QVariantList& binds) const { ExecSql(db(), sql, binds); }

void ClearShippedBatches(const TestDb& t) {
    // Items go before the batches they belong to.
    ExecSql(t.dm->SQLConn_DbPatch(), QStringLiteral("DELETE FROM BATCH_ITEM"));
    ExecSql(t.dm->SQLConn_DbPatch(), QStringLiteral("DELETE FROM BATCH"));
}

// Without a row the result is an invalid QVariant, which count() turns into 0.
QVariant TestDb::scalar(const QString& sql, const QVariantList& binds) const {
    QSqlQuery q = ExecSql(db(), sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// GEN_ID with a step of 0 reads without advancing; "AR_TRAN" reads AR_TRAN_ID_GEN. The select
// needs a row in SYS, or the result is 0.
qint64 TestDb::generator(const QString& table) const {
    return scalar(QStringLiteral("SELECT GEN_ID(") + table + QStringLiteral("_ID_GEN, 0) FROM SYS")).toLongLong();
}

QSqlDatabase TestDb::secondConnection(const QString& name) const {
    // The prefix lets ~TestDb find the connection. Asking again for the same name replaces the
    // earlier connection.
    const QString n = QStringLiteral("test_second_") + name;
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), n);
    d.setDatabaseName(folder.file(QStringLiteral("main.fdb")));
    d.setUserName(QStringLiteral("SYSDBA"));
    d.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!d.open()) throw std::runtime_error("second connection failed");
    return d;
}
