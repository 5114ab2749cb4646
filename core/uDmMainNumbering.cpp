// Document numbers of the data module.
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLockWait.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QSqlError>
#include <QSqlQuery>

// Reuses the connection under its derived name, or clones the main one's settings the first time.
// Passing false to database() keeps Qt from opening it by itself, so a failed open is thrown here
// with the driver's own text.
QSqlDatabase TdmMain::NumberingConnection() {
    const QString name = FMainName + QStringLiteral("_No");
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) return db;
        if (db.open()) return db;
        throw DbError(db.lastError().text());
    }
    QSqlDatabase db = QSqlDatabase::cloneDatabase(SQLConn_Main(), name);
    if (!db.open()) throw DbError(db.lastError().text());
    // The wait for a locked row is taken over from the main connection, so numbering waits as long
    // as writes there do.
    SetLockTimeout(db, LockTimeout(SQLConn_Main()));
    return db;
}

QString TdmMain::GetNextTableNo(const QString& table, int prefixNo, const QDate& today) {
    // A column name cannot be a bound value, so it is built into the text: prefixNo 2 reads
    // PREFIX2 and PREFIX2DATE.
    const QString p = QStringLiteral("PREFIX%1").arg(prefixNo);
    QString prefix, digits;
    bool found = false, withDate = false;
    {
        QSqlQuery q = ExecSql(SQLConn_Main(),
                              QStringLiteral("SELECT TABLENAME, DIGIT, %1, %1DATE FROM SYS_TABLENO WHERE TABLENAME=?").arg(p),
                              {table});
        if (q.next() && q.value(0).toString() == table) {
            found = true;
            digits = q.value(1).toString().trimmed();
            prefix = q.value(2).toString();
            withDate = IntToBool(q.value(3));
        }
    }
    if (!found) {
        Prompt::current().error(QStringLiteral("Failed getting table next no, table name: ") + table +
                                QStringLiteral(" not found in SYS_TABLENO table"));
        return QString();
    }
    // The date becomes part of the key in SYS_NO, so each day has its own count: INV on 5 March
    // 2024 counts under INV20240305.
    if (withDate) prefix += today.toString(QStringLiteral("yyyyMMdd"));
    const qint64 number = GetNextSysNo(table, prefix);
    bool ok = false;
    const int width = digits.toInt(&ok);
    // An empty or non-numeric digit count means no padding.
    const QString n = QString::number(number);
    // With DIGIT 4, number 7 becomes 0007 while 12345 stays whole: a number is never cut to the
    // width.
    return prefix + (ok && width > n.size() ? n.rightJustified(width, QLatin1Char('0')) : n);
}

// Raises the stored number in one statement and inserts the row when there is none. A returned
// number is already committed, so it stays used even if the caller rolls back its own work, which
// can leave gaps.
qint64 TdmMain::GetNextSysNo(const QString& table, const QString& prefix) {
    QSqlDatabase db = NumberingConnection();
    QString lastError;
    for (int attempt = 0; attempt < 20; ++attempt) {
        TTransaction tr(db);  // failing to begin is no conflict: not tried again
        try {
            {
                QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_NO SET RUNNO=COALESCE(RUNNO,0)+1 "
                                                         "WHERE TABLENAME=? AND PREFIX=? RETURNING RUNNO"),
                                      {table, prefix});
                if (q.next() && !q.value(0).isNull()) {
                    const qint64 n = q.value(0).toLongLong();
                    // Closed before the commit, since some drivers refuse to commit while a query
                    // is still active.
                    q.finish();
                    tr.commit();
                    return n;
                }
            }
            ExecSql(db, QStringLiteral("INSERT INTO SYS_NO (TABLENAME,PREFIX,RUNNO) VALUES (?,?,1)"), {table, prefix});
            tr.commit();
            return 1;
        } catch (const DbError& e) {
            // A concurrent first number or update conflict: the other workstation won; try again.
            lastError = e.message();
            tr.rollback();
        }
    }
    // The loop retries on every DbError, conflict or not, so the last text is what tells the
    // cause.
    throw DbError(QStringLiteral("Could not take the next number for ") + table + QStringLiteral(": ") + lastError);
}
