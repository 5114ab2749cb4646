#pragma once
// The rights a database server's user needs to work with the books: every table and view,
// every generator (keys and numbers), procedure, function and exception, and the column
// changes of user-defined fields. Run by the owner of the objects (SYSDBA).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// True for a plain server user name (letters, digits, "_" and "$", starting with a letter).
bool IsServerUserName(const QString& user);
// The GRANT statements for user on db, read from its metadata; alterTables adds the right to
// change any table's columns.
QStringList ServerGrantStatements(const QSqlDatabase& db, const QString& user, bool alterTables);
// Runs them in one transaction; returns how many were given. Throws DbError on a failure (and
// gives none then).
int GrantServerUser(const QSqlDatabase& db, const QString& user, bool alterTables);
