#pragma once
// The one way to run a unit of work in a transaction. The first guard on a connection begins
// the transaction; a guard made while one is open on that connection joins it, so a routine
// that needs a transaction runs on its own or as part of its caller's unit alike.
#include <QSqlDatabase>
#include <QString>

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
