/*
 * Builds and runs the GRANT statements that let one server user work with a database. Object names
 * are read from the RDB$ system tables at call time, so the list follows the schema as it stands
 * then. ServerGrantStatements only reads and returns text; GrantServerUser executes that text
 * under one TTransaction.
 */
#include "core/uServerGrant.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace {
// Doubles each quote inside the name before wrapping it: my"tab becomes "my""tab". The quotes also
// keep mixed-case names intact.
QString Quoted(const QString& name) {
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Firebird pads metadata names with blanks; untrimmed, they would end up inside the quotes.
QStringList Names(const QSqlDatabase& db, const QString& sql) {
    QStringList out;
    QSqlQuery q = ExecSql(db, sql);
    while (q.next()) out << q.value(0).toString().trimmed();
    return out;
}
}  // namespace

bool IsServerUserName(const QString& user) {
    // One letter plus up to 62 further characters, so 1 to 63 in all.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re.match(user).hasMatch();
}

QStringList ServerGrantStatements(const QSqlDatabase& db, const QString& user, bool alterTables) {
    // The name goes into the SQL unquoted and not as a parameter, so this check must come before
    // any text is built.
    if (!IsServerUserName(user)) throw DbError(QStringLiteral("Not a server user name: %1").arg(user));
    const QString to = QStringLiteral(" TO USER ") + user.toUpper();
    QStringList out;
    for (const QString& t : Names(db, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("GRANT ALL ON ") + Quoted(t) + to;
    for (const QString& g : Names(db, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("GRANT USAGE ON GENERATOR ") + Quoted(g) + to;
    // Packaged routines are left out because Firebird grants those on the package, not on the
    // single routine.
    for (const QString& p : Names(db, QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL ORDER BY 1")))
        out << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") + Quoted(p) + to;
    // Functions written in SQL; old external functions take no rights.
    for (const QString& f : Names(db, QStringLiteral("SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL "
                                                     "AND COALESCE(RDB$LEGACY_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION ") + Quoted(f) + to;
    for (const QString& e : Names(db, QStringLiteral("SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("GRANT USAGE ON EXCEPTION ") + Quoted(e) + to;
    // User-defined fields add and drop columns.
    if (alterTables) out << QStringLiteral("GRANT ALTER ANY TABLE") + to;
    return out;
}

int GrantServerUser(const QSqlDatabase& db, const QString& user, bool alterTables) {
    const QStringList statements = ServerGrantStatements(db, user, alterTables);
    // If the caller already holds a transaction on db, this guard joins it and the grants wait for
    // the caller's commit. An ExecSql that throws leaves the guard uncommitted, which undoes or
    // fails the unit.
    TTransaction tr(db);
    for (const QString& s : statements) ExecSql(db, s);
    tr.commit();
    return int(statements.size());
}
