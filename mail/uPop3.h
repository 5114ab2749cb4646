#pragma once
// A POP3 session over libcurl: one connection per account, kept open across the commands of a
// run, certificates checked, nothing on the server deleted. The password reaches libcurl only.
#include "mail/uMailNet.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct TPop3Message {
    int Number = 0;
    QByteArray Uidl;  // empty when the server does not tell
};

class TPop3Client {
public:
    TPop3Client();
    ~TPop3Client();
    TPop3Client(const TPop3Client&) = delete;
    TPop3Client& operator=(const TPop3Client&) = delete;

    // tls: implicit TLS (pop3s); caFile empty: the system's certificate store.
    void Setup(const QString& host, int port, bool tls, const QByteArray& user, const QByteArray& password,
               const QString& caFile, const TMailTimeouts& timeouts);
    // Looked at while a command waits for the server: true ends it at once (any thread).
    void SetStop(std::function<bool()> stop) { FStopFn = std::move(stop); }
    // Connects and logs in when not connected yet, then lists the messages (UIDL, else LIST).
    bool List(QList<TPop3Message>& messages, QString& errText);
    // The headers of message n ("TOP n 0").
    bool Top(int n, QByteArray& headers, QString& errText);
    // Message n ("RETR n"), handed to sink piece by piece; sink returns false to stop.
    bool Retr(int n, const std::function<bool(const char*, size_t)>& sink, QString& errText);
    // Logs out and closes the connection.
    void Disconnect();

private:
    bool perform(const QByteArray& url, const char* custom, bool noBody, QString& errText);
    void* FCurl = nullptr;
    TMailTransfer FTransfer;  // holds the session's connection between commands
    std::function<bool()> FStopFn;
    QByteArray FBase;  // pop3[s]://host:port/
    QByteArray FBuffer;
    qsizetype FBufferCap = 0;
    const std::function<bool(const char*, size_t)>* FSink = nullptr;
    char FErr[256] = {};
    int FLastCode = 0;
    static size_t Write(char* data, size_t size, size_t count, void* self);
};
