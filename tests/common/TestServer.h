#pragma once
// A Firebird server of the test's own: the server binary started as a child process on a free
// loopback port, with its own configuration, lock folder and security database (a SYSDBA with a
// fresh password), never the machine's service. The shipped databases are copied where it reads
// them. Stopped by its own process id when the object goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A loopback port nobody listens on right now, and whether a server accepts on one.
int FreeLoopbackPort();
bool LoopbackAccepts(int port);

class TestServer {
public:
    TestServer();
    ~TestServer();
    int port() const { return FPort; }
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return FPassword; }
    // The server's copy of a shipped file ("main.fdb", "patch.fdb") as a path on the server.
    QString file(const QString& name) const;
    // "127.0.0.1/port:path": the form a workstation's OM.txt names. The server also knows main.fdb
    // by the alias "invoice_main".
    QString databaseName(const QString& name) const;
    // Runs isql against the server's copy of a database (a SQL script on stdin); throws on failure.
    QString isql(const QString& name, const QString& script) const;
    // Environment for a child program reaching this server (ISC_USER / ISC_PASSWORD).
    QProcessEnvironment clientEnvironment() const;
    // Makes a workstation folder: OM.txt naming the server's databases (with userLine under [DB]
    // when given), and the program folder pointed at it; returns the folder.
    QString workstation(QTemporaryDir& dir, const QString& userLine = QString()) const;

private:
    QTemporaryDir FRoot;
    QString FPassword;
    int FPort = 0;
    QProcess FServer;
};
