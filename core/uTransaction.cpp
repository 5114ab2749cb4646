#include "core/uTransaction.h"
#include "core/DbError.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QHash>
#include <QSqlQuery>
#include <atomic>
#include <mutex>

namespace {
// QSqlDatabase cannot tell whether a transaction is open, so the guards keep count per
// connection name. Worker threads have connections of their own, hence the lock.
struct TOpen {
    int Depth = 0;
    bool Failed = false;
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
    std::lock_guard lock(RegistryLock);
    auto it = Registry().find(FDb.connectionName());
    if (it == Registry().end()) return;
    if (FOutermost) Registry().erase(it);
    else {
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

namespace {
std::atomic<quint64> SavepointNo{0};
}  // namespace

TSavepoint::TSavepoint(const QSqlDatabase& db) : FDb(db), FName(QStringLiteral("SP_%1").arg(++SavepointNo)) {
    {
        std::lock_guard lock(RegistryLock);
        auto it = Registry().constFind(FDb.connectionName());
        if (it == Registry().constEnd()) throw DbError(QStringLiteral("A savepoint needs an open transaction"));
        FFailedBefore = it->Failed;
    }
    QSqlQuery q(FDb);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + FName))
        throw DbError(QStringLiteral("Cannot set a savepoint: ") + q.lastError().text());
}

TSavepoint::~TSavepoint() {
    if (!FDone) rollback();
}

void TSavepoint::release() {
    if (FDone) return;
    FDone = true;
    QSqlQuery q(FDb);
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + FName + QStringLiteral(" ONLY")))
        throw DbError(QStringLiteral("Cannot release a savepoint: ") + q.lastError().text());
}

void TSavepoint::rollback() noexcept {
    if (FDone) return;
    FDone = true;
    QSqlQuery q(FDb);
    // Only a part that was really undone stops counting as a failure of the unit.
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + FName)) return;
    std::lock_guard lock(RegistryLock);
    auto it = Registry().find(FDb.connectionName());
    if (it != Registry().end()) it->Failed = FFailedBefore;
}
