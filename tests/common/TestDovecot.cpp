/*
 * Runs a private Dovecot for mail tests and plays the part of its mail delivery. The constructor
 * prepares folders, certificate, ports and configuration, starts the server and returns once both
 * ports accept connections. Users and messages are then written as files into the folders the
 * configuration names, while the server runs. Setup problems are thrown as runtime_error.
 */
#include "tests/common/TestDovecot.h"
#include "tests/common/TestServer.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {
void fail(const QString& what) { throw std::runtime_error(("dovecot fixture: " + what).toStdString()); }

// Replaces an existing file; a short write counts as a failure too.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) fail("cannot write " + path);
}

// The tests run as root, so whatever they create belongs to root until this hands it over. Hidden
// entries are included.
void chownTree(const QString& path, uid_t uid, gid_t gid) {
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0) fail("cannot chown " + path);
    if (!QFileInfo(path).isDir()) return;
    for (const QFileInfo& fi : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        chownTree(fi.absoluteFilePath(), uid, gid);
}

struct Ids {
    uid_t uid;
    gid_t gid;
};
// The group is looked up by its own name, not taken from the user's entry. The numbers are copied
// out because the C library reuses the records it returns.
Ids dovecotIds() {
    const passwd* pw = ::getpwnam("dovecot");
    const group* gr = ::getgrnam("dovecot");
    if (!pw || !gr) fail("no dovecot user or group");
    return {pw->pw_uid, gr->gr_gid};
}
}  // namespace

// Changes nothing on the machine, so a test can call it first and skip with the reason; why may be
// null.
bool TestDovecot::Available(QString* why) {
    auto no = [why](const QString& w) {
        if (why) *why = w;
        return false;
    };
    if (::geteuid() != 0) return no(QStringLiteral("Dovecot needs root"));
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/dovecot"))) return no(QStringLiteral("dovecot-pop3d is not installed"));
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/openssl"))) return no(QStringLiteral("openssl is not installed"));
    if (!::getpwnam("dovenull") || !::getpwnam("dovecot")) return no(QStringLiteral("no dovecot users"));
    return true;
}

// A throw from here skips the destructor, but the members are still destroyed: FServer, declared
// after FRoot, goes first and kills its process, then the folder is removed.
TestDovecot::TestDovecot() {
    QString why;
    if (!Available(&why)) fail(why);
    if (!FRoot.isValid()) fail("no temporary folder");
    const QString root = FRoot.path();
    // The unprivileged Dovecot processes reach their sockets and the maildirs through it.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // These names must match base_dir, state_dir and mail_location in the configuration below.
    for (const char* d : {"run", "state", "mail"}) QDir(root).mkpath(QString::fromLatin1(d));
    const Ids ids = dovecotIds();
    chownTree(root + QStringLiteral("/mail"), ids.uid, ids.gid);

    QProcess ssl;
    // The key has no passphrase, so the server can start unattended. The subjectAltName is needed
    // because clients check an IP address against it.
    ssl.start(QStringLiteral("/usr/bin/openssl"),
              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
               QStringLiteral("-nodes"), QStringLiteral("-keyout"), root + QStringLiteral("/key.pem"), QStringLiteral("-out"),
               caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
               QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!ssl.waitForFinished(60000) || ssl.exitCode() != 0) fail("openssl could not make the certificate: " + QString::fromLocal8Bit(ssl.readAllStandardError()));
    // One password file per user: Dovecot reads a new user's file at its first login, whereas
    // a shared file changed within the second of its last look would still be read as before.
    QDir(root).mkpath(QStringLiteral("users"));

    FPop3Port = FreeLoopbackPort();
    // The first port is not bound yet, so the same number may be handed out again; asking goes on
    // until the two differ.
    do FPop3sPort = FreeLoopbackPort(); while (FPop3sPort == FPop3Port);
    // Here %1 is the folder, %2 the process ID, %3 and %4 the ports; %u is left alone by arg() and
    // filled in by Dovecot with the user name. A leading < makes Dovecot read the value from that
    // file. first_valid_uid is lowered because the mail belongs to a system account, whose low ID
    // the default limit would refuse.
    const QString conf = QStringLiteral(
        "base_dir = %1/run\n"
        "state_dir = %1/state\n"
        "instance_name = invoice-test-%2\n"
        "protocols = pop3\n"
        "listen = 127.0.0.1\n"
        "log_path = %1/dovecot.log\n"
        "ssl = yes\n"
        "ssl_cert = <%1/cert.pem\n"
        "ssl_key = <%1/key.pem\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain login\n"
        "auth_failure_delay = 0\n"
        "default_login_user = dovenull\n"
        "default_internal_user = dovecot\n"
        "default_internal_group = dovecot\n"
        "first_valid_uid = 1\n"
        "mail_location = maildir:%1/mail/%u\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN %1/users/%u\n}\n"
        "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=%1/mail/%u\n}\n"
        "service pop3-login {\n"
        "  inet_listener pop3 {\n    address = 127.0.0.1\n    port = %3\n  }\n"
        "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = %4\n    ssl = yes\n  }\n"
        "}\n"
        "service anvil {\n  chroot =\n}\n"
        "service stats {\n  chroot =\n}\n")
                             .arg(root).arg(::getpid()).arg(FPop3Port).arg(FPop3sPort);
    writeFile(root + QStringLiteral("/dovecot.conf"), conf.toUtf8());
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    // With -F the master stays in the foreground as our child, so FServer's state and terminate()
    // act on the server itself.
    FServer.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"), root + QStringLiteral("/dovecot.conf")});
    if (!FServer.waitForStarted(10000)) fail("dovecot did not start");
    // Up to 200 pauses of 50 ms, about ten seconds, cut short when the process has ended.
    for (int i = 0; i < 200 && !(LoopbackAccepts(FPop3Port) && LoopbackAccepts(FPop3sPort)); ++i) {
        if (FServer.state() == QProcess::NotRunning) break;
        QThread::msleep(50);
    }
    // The loop may have ended by success, time or a dead process, so the ports are asked once
    // more. The message joins console output and log, as early errors may appear in just one of
    // them.
    if (!LoopbackAccepts(FPop3Port) || !LoopbackAccepts(FPop3sPort)) {
        QFile log(root + QStringLiteral("/dovecot.log"));
        log.open(QIODevice::ReadOnly);
        fail("dovecot does not listen: " + QString::fromLocal8Bit(FServer.readAll() + log.readAll()));
    }
}

// Allows ten seconds for an orderly stop before killing. The server must be gone before FRoot
// removes the folder it works in.
TestDovecot::~TestDovecot() {
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();  // SIGTERM to the master: it stops its own children
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
}

// Must give the same path as mail_location in the configuration.
QString TestDovecot::maildir(const QString& user) const { return FRoot.path() + QStringLiteral("/mail/") + user; }

// Writes one passwd-file line, such as "anna:{PLAIN}pw::::::". The remaining fields stay empty
// because the static userdb supplies IDs and home. A colon ends a field, so neither name nor
// password may contain one. A second call for the same user replaces the password and leaves
// existing messages in place.
void TestDovecot::addUser(const QString& user, const QString& password) {
    writeFile(FRoot.path() + QStringLiteral("/users/") + user,
              (user + QLatin1Char(':') + QStringLiteral("{PLAIN}") + password + QStringLiteral("::::::\n")).toUtf8());
    const QString dir = maildir(user);
    for (const char* sub : {"cur", "new", "tmp"}) QDir(dir).mkpath(QString::fromLatin1(sub));
    const Ids ids = dovecotIds();
    // The server moves and deletes messages as the dovecot user, so it must own these folders.
    chownTree(dir, ids.uid, ids.gid);
}

// Follows the maildir custom: written under tmp, then renamed into new, so the server does not see
// a half-written message. The user must have been added before, or the write fails for want of a
// folder.
void TestDovecot::deliver(const QString& user, const QByteArray& message) {
    // Dovecot numbers new messages in the order of their names.
    ++FDelivered;
    // The counter goes into the leading number, so the names sort by delivery: the first begins
    // 1700000001.M1, the second 1700000002.M2.
    const QString name = QStringLiteral("%1.M%2P%3.invoice").arg(1700000000 + FDelivered).arg(FDelivered).arg(::getpid());
    const QString tmp = maildir(user) + QStringLiteral("/tmp/") + name;
    QByteArray data = message;
    writeFile(tmp, data);
    const Ids ids = dovecotIds();
    // Ownership is set before the rename, while the server does not yet look at the file.
    chownTree(tmp, ids.uid, ids.gid);
    if (!QFile::rename(tmp, maildir(user) + QStringLiteral("/new/") + name)) fail("cannot deliver " + name);
}

// Counts new and cur together, because a message moves from one to the other once the server has
// seen it. An unknown user counts 0.
int TestDovecot::count(const QString& user) const {
    return int(QDir(maildir(user) + QStringLiteral("/new")).entryList(QDir::Files).size() +
               QDir(maildir(user) + QStringLiteral("/cur")).entryList(QDir::Files).size());
}

// The leading line break lets the section be appended to text whose last line is not ended.
QString TestDovecot::omMailSection() const {
    return QStringLiteral("\n[Mail]\nPop3Port=%1\nPop3sPort=%2\nCAFile=%3\n").arg(FPop3Port).arg(FPop3sPort).arg(caFile());
}
