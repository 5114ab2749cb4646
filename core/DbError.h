#pragma once
// Database, file and conversion failures travel as exceptions up to the caller's error box.
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Throws DbError with the driver's text when the last statement of q failed.
void ThrowIfFailed(const QSqlQuery& q, bool ok);
// Prepares and runs sql with the values bound in order; throws on failure.
QSqlQuery ExecSql(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
