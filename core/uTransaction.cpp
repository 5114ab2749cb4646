#include "core/uTransaction.h"
#include "core/DbError.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QHash>
#include <QSqlQuery>
#include <atomic>
#include <memory>
#include <vector>
#include <mutex>

// A savepoint's three statements, prepared once per level of nesting and transaction: a batch
// that sets one per row does not prepare them again for every row.
struct TSavepointStatements {
    explicit TSavepointStatements(const QSqlDatabase& db) : Set(db), Release(db), Rollback(db) {}
    QSqlQuery Set, Release, Rollback;
    bool Prepared = false;
};
namespace {
// QSqlDatabase cannot tell whether a transaction is open, so the guards keep count per
// connection name. Worker threads have connections of their own, hence the lock.
struct TOpen {
    int Depth = 0;
    bool Failed = false;
    std::vector<bool> Savepoints{};  // per level: still set
    std::vector<std::shared_ptr<TSavepointStatements>> Statements{};
};
std::mutex RegistryLock;
QHash<QString, TOpen>& Registry() {
    static QHash<QString, TOpen> r;
    return r;
}

QString DriverText(const QSqlDatabase& db, const QString& otherwise) {
    QString t = db.driver() ? db.driver()->lastError().text() : QString();
    if (t.trimmed().isEmpty()) t = db.lastError().text();
    return t.trimmed().isEmpty() ? otherwise : t;
}
}  // namespace

TTransaction::TTransaction(const QSqlDatabase& db) : FDb(db) {
    const QString name = FDb.connectionName();
    {
        std::lock_guard lock(RegistryLock);
        auto it = Registry().find(name);
        if (it != Registry().end()) {
            ++it->Depth;
            return;
        }
    }
    if (!FDb.isOpen()) throw DbError(QStringLiteral("Cannot start a transaction: the connection is not open"));
    // The driver gives no reason when a transaction opened without a guard is still running.
    if (!FDb.transaction())
        throw DbError(QStringLiteral("Cannot start a transaction: ") +
                      DriverText(FDb, QStringLiteral("one is already open on this connection")));
    std::lock_guard lock(RegistryLock);
    Registry().insert(name, TOpen{1, false});
    FOutermost = true;
}

TTransaction::~TTransaction() {
    if (!FDone) rollback();
}

bool TTransaction::Active(const QSqlDatabase& db) {
    std::lock_guard lock(RegistryLock);
    return Registry().contains(db.connectionName());
}

// Leaves the unit: a joined guard passes its outcome on, the outermost closes the entry.
void TTransaction::finish(bool failed) {
    FDone = true;
    std::vector<std::shared_ptr<TSavepointStatements>> statements;  // freed outside the lock, before the end
    std::lock_guard lock(RegistryLock);
    auto it = Registry().find(FDb.connectionName());
    if (it == Registry().end()) return;
    if (FOutermost) {
        statements.swap(it->Statements);
        Registry().erase(it);
    } else {
        --it->Depth;
        if (failed) it->Failed = true;
    }
}

void TTransaction::commit() {
    if (FDone) throw DbError(QStringLiteral("Commit failed: the transaction has already ended"));
    if (!FOutermost) {
        finish(false);
        return;
    }
    bool partFailed = false;
    {
        std::lock_guard lock(RegistryLock);
        auto it = Registry().constFind(FDb.connectionName());
        partFailed = it != Registry().constEnd() && it->Failed;
    }
    if (partFailed) {
        rollback();
        throw DbError(QStringLiteral("Commit failed: a part of the work did not complete"));
    }
    finish(false);
    if (!FDb.commit()) {
        const QString text = DriverText(FDb, QStringLiteral("the driver gave no reason"));
        FDb.rollback();
        throw DbError(QStringLiteral("Commit failed: ") + text);
    }
}

void TTransaction::rollback() {
    if (FDone) return;
    finish(true);
    if (FOutermost) FDb.rollback();
}

TSavepoint::TSavepoint(const QSqlDatabase& db) : FDb(db) {
    std::shared_ptr<TSavepointStatements> st;
    {
        std::lock_guard lock(RegistryLock);
        auto it = Registry().find(FDb.connectionName());
        if (it == Registry().end()) throw DbError(QStringLiteral("A savepoint needs an open transaction"));
        FFailedBefore = it->Failed;
        // The lowest level above every savepoint still set: its name is free.
        FLevel = int(it->Savepoints.size());
        it->Savepoints.push_back(true);
        if (int(it->Statements.size()) <= FLevel) it->Statements.resize(FLevel + 1);
        if (!it->Statements[FLevel]) it->Statements[FLevel] = std::make_shared<TSavepointStatements>(FDb);
        st = it->Statements[FLevel];
    }
    FStatements = st;
    QString why;
    if (!st->Prepared) {
        const QString name = QStringLiteral("SP_%1").arg(FLevel + 1);
        if (!st->Set.prepare(QStringLiteral("SAVEPOINT ") + name) ||
            !st->Release.prepare(QStringLiteral("RELEASE SAVEPOINT ") + name + QStringLiteral(" ONLY")) ||
            !st->Rollback.prepare(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name)) {
            why = st->Set.lastError().text() + st->Release.lastError().text() + st->Rollback.lastError().text();
        } else {
            st->Prepared = true;
        }
    }
    if (why.isEmpty() && !st->Set.exec()) why = st->Set.lastError().text();
    if (!why.isEmpty()) {
        FDone = true;
        leave();
        throw DbError(QStringLiteral("Cannot set a savepoint: ") + why);
    }
}

TSavepoint::~TSavepoint() {
    if (!FDone) rollback();
}

// The level is free again; levels above that ended out of order go with it.
void TSavepoint::leave() noexcept {
    FStatements.reset();
    std::lock_guard lock(RegistryLock);
    auto it = Registry().find(FDb.connectionName());
    if (it == Registry().end() || FLevel >= int(it->Savepoints.size())) return;
    it->Savepoints[FLevel] = false;
    while (!it->Savepoints.empty() && !it->Savepoints.back()) it->Savepoints.pop_back();
}

void TSavepoint::release() {
    if (FDone) return;
    FDone = true;
    const bool ok = FStatements->Release.exec();
    const QString why = ok ? QString() : FStatements->Release.lastError().text();
    leave();
    if (!ok) throw DbError(QStringLiteral("Cannot release a savepoint: ") + why);
}

void TSavepoint::rollback() noexcept {
    if (FDone) return;
    FDone = true;
    // Only a part that was really undone stops counting as a failure of the unit.
    const bool ok = FStatements->Rollback.exec();
    leave();
    if (!ok) return;
    std::lock_guard lock(RegistryLock);
    auto it = Registry().find(FDb.connectionName());
    if (it != Registry().end()) it->Failed = FFailedBefore;
}
