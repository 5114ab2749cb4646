#pragma once
// An SMTP server of the test's own: aiosmtpd run through Debian's /usr/bin/python3 on a free
// loopback port, with STARTTLS on a fresh self-signed certificate for 127.0.0.1 (or without
// STARTTLS at all), AUTH accepted only inside TLS against one login and password. It records
// every message (envelope, raw text, whether it came inside TLS) and every AUTH command as it
// arrived. Stopped by its own process id when the object goes. Start it before opening a
// database, as with the other server fixtures.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct SmtpReceived {
    QString MailFrom;
    QStringList RcptTos;
    QByteArray Data;  // the message as received
    bool Tls = false;
    bool Authenticated = false;
};

struct SmtpAuthAttempt {
    QString Command;  // the AUTH argument line as received (mechanism and any initial response)
    bool Tls = false;
};

class TestSmtp {
public:
    // starttls false: the server never offers STARTTLS. dropAfterData: every message is taken
    // (and recorded) whole, then the connection is dropped before the server's answer.
    TestSmtp(const QString& login, const QString& password, bool starttls = true, bool dropAfterData = false);
    ~TestSmtp();
    int port() const { return FPort; }
    QString caFile() const { return FRoot.path() + QStringLiteral("/cert.pem"); }
    QList<SmtpReceived> messages() const;
    QList<SmtpAuthAttempt> authAttempts() const;
    // Every byte the server was sent during AUTH exchanges, decoded where it was base64.
    QByteArray authBytes() const;
    // The "[Mail]" lines of OM.txt that point the program at this server.
    QString omMailSection() const;
    static bool Available(QString* why = nullptr);

private:
    QTemporaryDir FRoot;
    QProcess FServer;
    int FPort = 0;
};
