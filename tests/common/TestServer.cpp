/*
 * Runs a private Firebird server from a temporary folder that acts as its root: links to the
 * installed engine files beside configuration, security database and data files of its own. The
 * constructor prepares all this, creates SYSDBA through isql while no server runs there yet, then
 * starts the server and waits for its port. Afterwards isql(), clientEnvironment() and
 * workstation() build on the port and password the object holds. The two port helpers serve the
 * other server fixtures as well.
 */
#include "tests/common/TestServer.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void fail(const QString& what) { throw std::runtime_error(("test server: " + what).toStdString()); }

// The installed server's root (plugins, messages, character sets).
QString serverRoot() {
    // The folder name depends on the processor architecture, for example x86_64-linux-gnu, so each
    // candidate is tried until one holds the engine plugin.
    for (const QString& lib : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        const QString root = QStringLiteral("/usr/lib/") + lib + QStringLiteral("/firebird/3.0");
        if (QFile::exists(root + QStringLiteral("/plugins/libEngine12.so"))) return root;
    }
    fail(QStringLiteral("no Firebird 3 server files under /usr/lib/*/firebird/3.0"));
    return {};
}

void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("cannot write " + path);
    f.write(text.toUtf8());
}

QString runIsql(const QProcessEnvironment& env, const QStringList& args, const QString& script) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), args);
    if (!p.waitForStarted(10000)) fail(QStringLiteral("isql-fb does not start"));
    p.write(script.toUtf8());
    // End of input is what makes isql leave after the script.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        fail(QStringLiteral("isql-fb does not finish"));
    }
    const QString out = QString::fromUtf8(p.readAll());
    // isql can go on after a failed statement and still exit with 0, so its output is searched as
    // well; the merged channels bring the error text into it.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.contains(QLatin1String("Statement failed")))
        fail("isql-fb: " + out);
    return out;
}

}  // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// is closed before returning, so the number is not reserved and should be used soon.
int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("no free loopback port");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

bool LoopbackAccepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) ::close(s);
    return ok;
}


TestServer::TestServer() {
    if (!FRoot.isValid()) fail(QStringLiteral("no temporary folder"));
    const QString root = FRoot.path();
    const QString sys = serverRoot();
    for (const char* item : {"plugins", "intl", "lib", "UDF", "firebird.msg"})
        QFile::link(sys + QLatin1Char('/') + QLatin1String(item), root + QLatin1Char('/') + QLatin1String(item));
    QDir(root).mkpath(QStringLiteral("lock"));
    QDir(root).mkpath(QStringLiteral("db"));
    FPort = FreeLoopbackPort();
    const quint64 r1 = QRandomGenerator::system()->generate64(), r2 = QRandomGenerator::system()->generate64();
    // Base 36 yields only digits and lower-case letters, at most 8 + 4 = 12 of them here, so the
    // password needs no escaping in the SQL below.
    FPassword = QString::number(r1, 36).left(8) + QString::number(r2, 36).left(4);
    const QString security = root + QStringLiteral("/security.fdb");
    writeFile(root + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2\n"
                             "UserManager = Srp\nAuthServer = Srp\nWireCrypt = Enabled\nServerMode = Super\n")
                  .arg(FPort)
                  .arg(security));
    writeFile(root + QStringLiteral("/databases.conf"),
              QStringLiteral("security.db = %1\n{\n  RemoteAccess = false\n}\ninvoice_main = %2\n")
                  .arg(security, root + QStringLiteral("/db/main.fdb")));
    writeFile(root + QStringLiteral("/plugins.conf"), QString());
    // The security database and its SYSDBA, made by the embedded engine under this root.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // isql and the server get this same environment, so both take the temporary folder as the
    // Firebird root. Inherited ISC_ credentials are dropped so that they cannot mix in.
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root + QStringLiteral("/lock"));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    runIsql(env, {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q")},
            QStringLiteral("CREATE DATABASE '%1';\nCREATE USER SYSDBA PASSWORD '%2';\nCOMMIT;\n").arg(security, FPassword));
    CopyShippedFiles(root + QStringLiteral("/db"));
    FServer.setProcessEnvironment(env);
    FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer.start(QStringLiteral("/usr/sbin/firebird"), {});
    if (!FServer.waitForStarted(10000)) fail(QStringLiteral("/usr/sbin/firebird does not start"));
    for (int i = 0; i < 200 && !LoopbackAccepts(FPort); ++i) {
        if (FServer.state() != QProcess::Running) fail(QStringLiteral("the server ended at start"));
        QThread::msleep(50);
    }
    if (!LoopbackAccepts(FPort)) fail(QStringLiteral("the server does not listen on %1").arg(FPort));
}

// FServer is declared after FRoot and so destroyed before it: the folder goes only after the
// process has been dealt with.
TestServer::~TestServer() {
    if (FServer.state() == QProcess::NotRunning) return;
    FServer.terminate();
    if (!FServer.waitForFinished(10000)) {
        FServer.kill();
        FServer.waitForFinished(5000);
    }
}

QString TestServer::file(const QString& name) const { return FRoot.path() + QStringLiteral("/db/") + name; }

QString TestServer::databaseName(const QString& name) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(file(name));
}

QString TestServer::isql(const QString& name, const QString& script) const {
    QProcessEnvironment env = clientEnvironment();
    return runIsql(env, {QStringLiteral("-q"), databaseName(name)}, script);
}

// Works on a copy, so the test process keeps its own variables.
QProcessEnvironment TestServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), user());
    env.insert(QStringLiteral("ISC_PASSWORD"), FPassword);
    return env;
}

QString TestServer::workstation(QTemporaryDir& dir, const QString& userLine) const {
    const QString folder = dir.path() + QLatin1Char('/');
    // The three-value arg() fills all markers in one pass, so a percent sign in a path is not
    // taken for a marker. An empty userLine leaves a blank line.
    writeFile(folder + QStringLiteral("OM.txt"),
              QStringLiteral("[DB]\nMain=%1\nPatch=%2\n%3\n").arg(databaseName("main.fdb"), databaseName("patch.fdb"), userLine));
    // The earlier program folder is not put back here, and dir must outlive the use of this one,
    // because OM.txt is deleted with it.
    SetExePath(dir.path());
    return folder;
}
