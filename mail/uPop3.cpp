/*
 * Talks to one POP3 mailbox through a libcurl easy handle and turns each command's result into a
 * bool and an error text. Setup must come first: it puts the server, login, certificate checks and
 * time limits on the handle. List, Top and Retr then go through perform, which sets URL and
 * command and lets FTransfer run them, while Write hands the arriving bytes to FBuffer or to the
 * caller's sink.
 */
#include "mail/uPop3.h"
#include "mail/uMailPassword.h"
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

namespace {
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
// libcurl wants its global start done before the first handle; the function-local static does it
// once, also when several threads get here together.
void ensureGlobal() { static CurlGlobal g; }
}  // namespace

TPop3Client::TPop3Client() {
    ensureGlobal();
    FCurl = curl_easy_init();
}

TPop3Client::~TPop3Client() {
    FTransfer.Close();
    if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

void TPop3Client::Setup(const QString& host, int port, bool tls, const QByteArray& user, const QByteArray& password,
                        const QString& caFile, const TMailTimeouts& timeouts) {
    Disconnect();
    CURL* c = static_cast<CURL*>(FCurl);
    if (!c) return;
    curl_easy_reset(c);
    // Only a host name or address: nothing from the account row may change the URL's meaning.
    const QByteArray ace = QUrl::toAce(host.trimmed());
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._\\-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    // A name that fails the pattern leaves FBase empty, and perform then reports it before
    // anything is sent. Clearing first keeps the previous account's server from being used.
    FBase.clear();
    if (!ace.isEmpty() && hostName.match(QString::fromLatin1(ace)).hasMatch())
        FBase = (tls ? QByteArrayLiteral("pop3s://") : QByteArrayLiteral("pop3://")) + ace + ':' + QByteArray::number(port) + '/';
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());  // libcurl keeps its own copy
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    ApplyMailTimeouts(c, timeouts);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FErr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TPop3Client::Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
}

// Returning anything but n makes libcurl end the transfer with a write error: that is how a sink
// stops a message and how a reply larger than FBufferCap is cut off.
size_t TPop3Client::Write(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<TPop3Client*>(self);
    const size_t n = size * count;
    if (me->FSink) return (*me->FSink)(data, n) ? n : 0;
    if (me->FBuffer.size() + qsizetype(n) > me->FBufferCap) return 0;
    me->FBuffer.append(data, qsizetype(n));
    return n;
}

bool TPop3Client::perform(const QByteArray& url, const char* custom, bool noBody, QString& errText) {
    CURL* c = static_cast<CURL*>(FCurl);
    if (!c) {
        errText = QStringLiteral("Cannot start the mail client");
        return false;
    }
    if (FBase.isEmpty()) {
        errText = QStringLiteral("Invalid mail server name");
        return false;
    }
    FErr[0] = 0;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Options stay on the handle between commands, so each is set anew. A null custom command
    // brings back libcurl's own: LIST for the bare base URL, RETR when a message number follows.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, custom);
    curl_easy_setopt(c, CURLOPT_NOBODY, noBody ? 1L : 0L);
    const CURLcode rc = CURLcode(FTransfer.Perform(c, FStopFn));
    FLastCode = int(rc);
    if (rc == CURLE_OK) return true;
    if (rc == CURLE_ABORTED_BY_CALLBACK && FStopFn && FStopFn()) {
        errText = MailStoppedText();
        return false;
    }
    errText = QString::fromUtf8(curl_easy_strerror(rc));
    const QString detail = QString::fromUtf8(FErr).trimmed();
    if (!detail.isEmpty() && detail != errText) errText += QStringLiteral(" (") + detail + QLatin1Char(')');
    return false;
}

bool TPop3Client::List(QList<TPop3Message>& messages, QString& errText) {
    messages.clear();
    FBuffer.clear();
    FBufferCap = 64 * 1024 * 1024;
    bool uidl = perform(FBase, "UIDL", false, errText);
    if (!uidl) {
        // A refused login or an unreachable server ends here; a server without UIDL gets LIST.
        if (FLastCode != CURLE_WEIRD_SERVER_REPLY && FLastCode != CURLE_RECV_ERROR) return false;
        FBuffer.clear();
        QString listErr;
        if (!perform(FBase, nullptr, false, listErr)) {
            if (errText.isEmpty()) errText = listErr;
            return false;
        }
    }
    for (const QByteArray& raw : FBuffer.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype sp = line.indexOf(' ');
        bool ok = false;
        const int n = (sp < 0 ? line : line.left(sp)).toInt(&ok);
        if (!ok || n <= 0) continue;
        // After UIDL the line "3 abc" gives number 3 with the id "abc"; after LIST "3 1200"
        // carries a size in second place, so the id stays empty.
        messages.append({n, uidl && sp > 0 ? line.mid(sp + 1).trimmed() : QByteArray()});
    }
    FBuffer.clear();
    errText.clear();
    return true;
}

bool TPop3Client::Top(int n, QByteArray& headers, QString& errText) {
    FBuffer.clear();
    FBufferCap = 4 * 1024 * 1024;
    const QByteArray cmd = "TOP " + QByteArray::number(n) + " 0";
    const bool ok = perform(FBase, cmd.constData(), false, errText);
    headers = FBuffer;
    FBuffer.clear();
    return ok;
}

bool TPop3Client::Retr(int n, const std::function<bool(const char*, size_t)>& sink, QString& errText) {
    // Write prefers FSink to the buffer, so it must be null again before the next List or Top. It
    // points to the caller's function, which is good for this call only.
    FSink = &sink;
    const bool ok = perform(FBase + QByteArray::number(n), nullptr, false, errText);
    FSink = nullptr;
    return ok;
}

void TPop3Client::Disconnect() {
    // Closing the kept connection sends QUIT; a new handle starts the next session.
    FTransfer.Close();
    if (!FCurl) return;
    curl_easy_cleanup(static_cast<CURL*>(FCurl));
    // The new handle has none of Setup's options: call Setup again before the next command.
    FCurl = curl_easy_init();
}
