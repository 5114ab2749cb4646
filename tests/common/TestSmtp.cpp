/*
 * Runs a throwaway SMTP server in a child Python process and reads back what it saw. The
 * constructor makes a certificate, writes the embedded script into a temporary folder, starts it
 * and waits until the port accepts. From then on the two processes share only that folder: the
 * script appends one JSON object per event to records.jsonl, and the reading methods parse the
 * file afresh on each call, so they see what has arrived so far. The destructor ends the server by
 * closing its stdin, which the script blocks on.
 */
#include "tests/common/TestSmtp.h"
#include "tests/common/TestServer.h"
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <stdexcept>

namespace {
// Throws rather than returning, so a constructor that cannot finish its setup leaves no
// half-started TestSmtp behind.
void fail(const QString& what) { throw std::runtime_error(("smtp fixture: " + what).toStdString()); }

// The server: records go to one JSON line each in records.jsonl, flushed at once.
const char* const ServerScript = R"PY(
import asyncio, base64, json, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

port, root, login, password, starttls = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "1"
drop = sys.argv[6] == "1"
out = open(root + "/records.jsonl", "a", buffering=1)

def record(**kw):
    out.write(json.dumps(kw) + "\n")
    out.flush()

class RecordingSMTP(SMTP):
    async def smtp_AUTH(self, arg):
        record(kind="auth", command=arg or "", tls=self.session.ssl is not None)
        return await super().smtp_AUTH(arg)

    async def challenge_auth(self, *args, **kwargs):
        response = await super().challenge_auth(*args, **kwargs)
        data = response if isinstance(response, bytes) else b""
        record(kind="authdata", data=base64.b64encode(data).decode(), tls=self.session.ssl is not None)
        return response

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == login and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        record(kind="message", mail_from=envelope.mail_from, rcpt_tos=list(envelope.rcpt_tos),
               data=base64.b64encode(envelope.original_content or b"").decode(),
               tls=session.ssl is not None, authenticated=bool(session.authenticated))
        if drop:
            # Took the whole mail, and the line goes down before the client hears so.
            server.transport.abort()
        return "250 OK"

class RecordingController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

kwargs = dict(authenticator=authenticator, auth_require_tls=True)
if starttls:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(root + "/cert.pem", root + "/key.pem")
    kwargs["tls_context"] = ctx
c = RecordingController(Handler(), hostname="127.0.0.1", port=port, **kwargs)
c.start()
print("ready", flush=True)
try:
    sys.stdin.read()
finally:
    c.stop()
)PY";

// A file that cannot be opened gives an empty list. Every record ends in a newline, so the split
// leaves an empty last piece, which the trim test drops. A line that does not parse becomes an
// empty object; its kind is then empty and the callers pass over it.
QList<QJsonObject> records(const QString& path) {
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}
}  // namespace

bool TestSmtp::Available(QString* why) {
    // The caller may pass no string for the reason, hence the null test before writing.
    auto no = [why](const QString& w) {
        if (why) *why = w;
        return false;
    };
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) return no(QStringLiteral("python3 is not installed"));
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/openssl"))) return no(QStringLiteral("openssl is not installed"));
    // Looks for the module's folder instead of starting Python; the path is the one used by
    // Debian's own packages, matching the interpreter started below.
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/aiosmtpd")))
        return no(QStringLiteral("python3-aiosmtpd is not installed"));
    return true;
}

// If a step throws once the server runs, ~TestSmtp is not called, but QProcess's own destructor
// kills the child.
TestSmtp::TestSmtp(const QString& login, const QString& password, bool starttls, bool dropAfterData) {
    QString why;
    if (!Available(&why)) fail(why);
    if (!FRoot.isValid()) fail("no temporary folder");
    const QString root = FRoot.path();
    // The certificate signs itself, so caFile() is both what the server presents and what a client
    // has to trust. -nodes leaves the key without a passphrase, which nobody could type in for the
    // server. Clients that connect by address compare it with the subjectAltName, hence the IP
    // entry there.
    QProcess ssl;
    ssl.start(QStringLiteral("/usr/bin/openssl"),
              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
               QStringLiteral("-nodes"), QStringLiteral("-keyout"), root + QStringLiteral("/key.pem"), QStringLiteral("-out"),
               caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
               QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished() is also false when openssl could not be started at all.
    if (!ssl.waitForFinished(60000) || ssl.exitCode() != 0)
        fail("openssl could not make the certificate: " + QString::fromLocal8Bit(ssl.readAllStandardError()));
    QFile script(root + QStringLiteral("/server.py"));
    if (!script.open(QIODevice::WriteOnly) || script.write(ServerScript) < 0) fail("cannot write the server script");
    // Closing flushes the buffered text to disk; Python must not open the script before that.
    script.close();
    FPort = FreeLoopbackPort();
    // With stderr merged into stdout, the one readAll() in the failure message below covers both.
    // The script takes its arguments by position: port, folder, login, password, then the STARTTLS
    // and drop flags as "1" or "0".
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter: a python3 earlier on PATH may not see the Debian modules.
    FServer.start(QStringLiteral("/usr/bin/python3"),
                  {script.fileName(), QString::number(FPort), root, login, password,
                   starttls ? QStringLiteral("1") : QStringLiteral("0"), dropAfterData ? QStringLiteral("1") : QStringLiteral("0")});
    if (!FServer.waitForStarted(10000)) fail("python3 did not start");
    // A started interpreter is not yet a listening server, so the port is probed up to 400 times
    // with 50 ms between, about 20 seconds of waiting.
    for (int i = 0; i < 400 && !LoopbackAccepts(FPort); ++i) {
        if (FServer.state() == QProcess::NotRunning) break;
        QThread::msleep(50);
    }
    if (!LoopbackAccepts(FPort)) fail("aiosmtpd does not listen: " + QString::fromLocal8Bit(FServer.readAll()));
}

// The waits matter: FRoot is destroyed after this body, and the server should have ended before
// its folder is removed. It gets five seconds to stop by itself before it is killed.
TestSmtp::~TestSmtp() {
    if (FServer.state() != QProcess::NotRunning) {
        FServer.closeWriteChannel();  // end of stdin: the server stops itself
        if (!FServer.waitForFinished(5000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
}

// Messages come in the order in which the server recorded them. One sent with dropAfterData is
// among them, since the script records before it cuts the connection.
QList<SmtpReceived> TestSmtp::messages() const {
    QList<SmtpReceived> out;
    for (const QJsonObject& o : records(FRoot.path() + QStringLiteral("/records.jsonl"))) {
        if (o.value(QStringLiteral("kind")).toString() != QLatin1String("message")) continue;
        SmtpReceived m;
        m.MailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("rcpt_tos")).toArray()) m.RcptTos << v.toString();
        // The raw mail travels as base64 because a JSON string holds text, while a message may
        // hold arbitrary bytes.
        m.Data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
        m.Tls = o.value(QStringLiteral("tls")).toBool();
        m.Authenticated = o.value(QStringLiteral("authenticated")).toBool();
        out << m;
    }
    return out;
}

// Only the AUTH commands themselves; replies to the server's challenges are recorded as "authdata"
// and appear in authBytes() alone.
QList<SmtpAuthAttempt> TestSmtp::authAttempts() const {
    QList<SmtpAuthAttempt> out;
    for (const QJsonObject& o : records(FRoot.path() + QStringLiteral("/records.jsonl")))
        if (o.value(QStringLiteral("kind")).toString() == QLatin1String("auth"))
            out << SmtpAuthAttempt{o.value(QStringLiteral("command")).toString(), o.value(QStringLiteral("tls")).toBool()};
    return out;
}

// Meant for searching: each piece ends in a newline, and an AUTH command appears both as it came
// and decoded. "PLAIN AGEAYg==" gives that line, then the four bytes NUL, a, NUL, b.
QByteArray TestSmtp::authBytes() const {
    QByteArray out;
    for (const QJsonObject& o : records(FRoot.path() + QStringLiteral("/records.jsonl"))) {
        const QString kind = o.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("auth")) {
            const QString cmd = o.value(QStringLiteral("command")).toString();
            out += cmd.toUtf8() + '\n';
            const QStringList parts = cmd.split(QLatin1Char(' '));
            // A command that names only the mechanism, such as "LOGIN", has one part and nothing
            // to decode.
            if (parts.size() > 1) out += QByteArray::fromBase64(parts[1].toLatin1()) + '\n';
        } else if (kind == QLatin1String("authdata")) {
            // This base64 is the script's own wrapping for JSON; undoing it gives the bytes
            // challenge_auth returned. A reply that was not bytes was recorded as empty and adds
            // just a newline.
            out += QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1()) + '\n';
        }
    }
    return out;
}

QString TestSmtp::omMailSection() const {
    // The leading newline puts the section header on a line of its own even when the text before
    // it lacks a final line end.
    return QStringLiteral("\n[Mail]\nSmtpPort=%1\nCAFile=%2\n").arg(FPort).arg(caFile());
}
