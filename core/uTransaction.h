#pragma once
// The one way to run a unit of work in a transaction. The first guard on a connection begins
// the transaction; a guard made while one is open on that connection joins it, so a routine
// that needs a transaction runs on its own or as part of its caller's unit alike.
#include <QSqlDatabase>
#include <QString>
#include <memory>

struct TSavepointStatements;

class TTransaction {
public:
    // Begins a transaction on db, or joins the one a guard already holds open there.
    // Throws DbError when the transaction cannot be started.
    explicit TTransaction(const QSqlDatabase& db);
    // Rolls back unless committed (the outermost guard only). A joined guard that ends without
    // a commit marks the whole unit as failed, so the outer commit refuses to keep half of it.
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // The outermost guard commits; a joined one only records that its part is done.
    // Throws DbError when the commit fails or a joined part failed; the work is rolled back then.
    void commit();
    // Undoes the unit now (outermost), or marks it as failed (joined). Never throws.
    void rollback();

    bool Outermost() const { return FOutermost; }
    const QSqlDatabase& Database() const { return FDb; }
    // True while a guard holds a transaction open on db.
    static bool Active(const QSqlDatabase& db);

private:
    void finish(bool failed);
    QSqlDatabase FDb;
    bool FOutermost = false;
    bool FDone = false;
};

// A part of the unit open on a connection that can be undone on its own: rolled back to its
// savepoint, a failure inside it (a joined guard's included) no longer fails the whole unit, so
// a batch of independent rows goes on after one of them was refused.
class TSavepoint {
public:
    // Throws DbError when no guard holds a transaction open on db, or the savepoint cannot be set.
    explicit TSavepoint(const QSqlDatabase& db);
    // Undoes the part unless it was released.
    ~TSavepoint();
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;
    // Keeps the part's work in the unit.
    void release();
    // Undoes the part's work; the unit is as it was when the savepoint was set. Never throws.
    void rollback() noexcept;

private:
    void leave() noexcept;
    QSqlDatabase FDb;
    int FLevel = 0;
    std::shared_ptr<TSavepointStatements> FStatements;
    bool FFailedBefore = false;
    bool FDone = false;
};
