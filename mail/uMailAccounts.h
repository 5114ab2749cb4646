#pragma once
// SYS_MAILACCT as the options page and the wizard edit it. Every write names the row by its id
// and binds its values; an update writes only the columns the user changed, so a download that
// moved LASTDATE meanwhile (or another workstation) keeps its values.
#include "mail/uMailParams.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <optional>

// What the user changed of a row. Passwd: the typed plain password (trimmed); empty: keep.
struct TMailAcctEdit {
    std::optional<QString> Email, Pop3, Smtp, Acct, Passwd;
    std::optional<bool> SmtpAuth, SSL, DefAcct;
    std::optional<QDate> LastDate;
    std::optional<QTime> LastTime;
};

// What differs between the row as shown and as typed (texts trimmed); typedPassword non-empty
// sets a new password. withDefault: the form has a default-account box.
TMailAcctEdit MailAcctChanges(const TMailAccount& shown, const TMailAccount& typed, const QString& typedPassword,
                              bool withDefault);

// The accounts in LOADORDER (the options page's list, the download's order); accountId > 0:
// only that one.
QList<TMailAccount> LoadMailAccounts(const QSqlDatabase& db, int accountId = 0);
// The account of that id, if it is still there.
std::optional<TMailAccount> ReadMailAcct(const QSqlDatabase& db, int id);
// The account of that address (exact match), if any.
std::optional<int> FindMailAcct(const QSqlDatabase& db, const QString& email);

// INSERT of a new account (the key from the database); the plain password is stored
// protected with the key file. Returns the new id. Throws DbError, also when the key file
// cannot be read or made.
int InsertMailAcct(const QSqlDatabase& db, const QString& keyFile, const QString& email, const QString& pop3,
                   const QString& smtp, const QString& acct, const QString& plainPasswd, int loadOrder, bool defAcct,
                   bool smtpAuth, const QDate& lastDate, const QTime& lastTime, bool ssl);
// Writes the changed columns of row id; a legacy plain password still in the row is stored
// protected as well. Returns false when nothing had to be written. Throws DbError.
bool UpdateMailAcct(const QSqlDatabase& db, const QString& keyFile, int id, const TMailAcctEdit& edit);
// LOADORDER := position in ids, DEFACCT := 1 only for defaultId; one transaction. Rows whose
// values are already right are not written.
void SetOrderAndDefAcct(const QSqlDatabase& db, const QList<int>& ids, int defaultId);
// Deletes the account; when it was the default, the first remaining account (in ids, its own
// entry left out) becomes the default. One transaction. Returns the new default (0: none).
int DeleteMailAcct(const QSqlDatabase& db, int id, const QList<int>& ids, int defaultId);

// The wizard's new account: LOADORDER 1 + the highest, SMTPAUTH 1, today and now, not default.
int AddMailAcct(const QSqlDatabase& db, int newId, const QString& email);
// The wizard's save: the changes of the account and, when it becomes the default, every other
// account loses that mark, in one transaction.
void SaveMailAcct(const QSqlDatabase& db, const QString& keyFile, int id, const TMailAcctEdit& edit);
