#pragma once
// A statement that waits for a row another workstation holds gives up after the connection's
// lock timeout instead of waiting for ever. The client library starts every transaction in wait
// mode and the Qt driver offers no way to ask for a timeout, so a watcher cancels a statement
// that runs past the timeout; the statement then fails and its transaction is rolled back.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Seconds a statement on this connection may run before it is cancelled; 0 (the default) waits
// for ever. Every connection the program opens gets the configured value (ConnectDatabase, the
// numbering connection, the mail workers' own).
void SetLockTimeout(const QSqlDatabase& db, int seconds);
int LockTimeout(const QSqlDatabase& db);
// False for a plain read: Firebird readers never wait for a row lock, so a long report query is
// never cancelled as if it waited for another workstation.
bool MayWaitForLock(const QString& sql);

// Watches one statement while it runs (construct before exec, destroy after it).
class TStatementWatch {
public:
    explicit TStatementWatch(const QSqlDatabase& db);
    explicit TStatementWatch(const QSqlDriver* driver);
    ~TStatementWatch();
    TStatementWatch(const TStatementWatch&) = delete;
    TStatementWatch& operator=(const TStatementWatch&) = delete;
    // True when the watcher cancelled the statement.
    bool Cancelled() const;

private:
    long long FId = 0;
    unsigned int FHandle = 0;
};

// Runs q's prepared statement watched by the connection's lock timeout (reads run unwatched).
bool ExecWatched(QSqlQuery& q);
// The same for a statement text run directly.
bool ExecWatched(QSqlQuery& q, const QString& sql);

// True for the engine's texts of a write that met another transaction's change: an update
// conflict, a lock conflict, or a statement cancelled by the watcher.
bool IsLockConflict(const QString& errorText);
// True only for an update conflict: the other transaction has ended, so the same writes in a new
// transaction see its result (a timeout or a lock held still is not this).
bool IsUpdateConflict(const QString& errorText);
// What the user reads then (windows and invoice-cli alike): nothing is saved, and trying again may work.
QString LockConflictText();
