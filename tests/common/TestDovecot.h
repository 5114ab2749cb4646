#pragma once
// A Dovecot POP3/POP3S server of the test's own, on loopback high ports, with its configuration,
// state, users and maildirs in a temporary folder and a fresh self-signed certificate for
// 127.0.0.1. Runs as a child process in the foreground; stopped by its own process id.
// Needs root (Dovecot drops to its dovecot/dovenull users). Start it before opening a database:
// its processes would inherit the open database file and keep it locked.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestDovecot {
public:
    TestDovecot();
    ~TestDovecot();
    int pop3Port() const { return FPop3Port; }
    int pop3sPort() const { return FPop3sPort; }
    // The server certificate: the CAFile that makes the client trust it.
    QString caFile() const { return FRoot.path() + QStringLiteral("/cert.pem"); }
    // A mailbox user with a password (the maildir is made empty).
    void addUser(const QString& user, const QString& password);
    // Drops a message into the user's maildir; messages keep the order they were delivered in.
    void deliver(const QString& user, const QByteArray& message);
    // The user's messages on the server.
    int count(const QString& user) const;
    // The "[Mail]" lines of OM.txt that point the program at this server.
    QString omMailSection() const;
    // Whether a usable server can be started here (root, Dovecot and openssl installed).
    static bool Available(QString* why = nullptr);

private:
    QString maildir(const QString& user) const;
    QTemporaryDir FRoot;
    QProcess FServer;
    int FPop3Port = 0;
    int FPop3sPort = 0;
    int FDelivered = 0;
};
