#pragma once
// Users and their access rights, without widgets. Rights are negative: each SYS_USER_ACCESS row
// withholds a main-menu heading (level 0), a command by caption (level 1) or a delete button
// (level 2). The administrator (ID 0) has no rows and may do everything.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TdmMain;

struct TAccessRow {
    int Level = 0;
    QString Action;
    bool operator==(const TAccessRow& o) const { return Level == o.Level && Action == o.Action; }
};

// The delete rights in the order of the product, customer, supplier and invoice windows.
const QStringList& DeleteRightTexts();
enum class TDeleteRight { Product = 0, Cust = 1, Supplier = 2, ArTran = 3 };

// A main-menu heading as the editor offers it: its caption and the captions of its entries
// (marked entries, separators and captionless entries already left out).
struct TAccessHeading {
    QString Caption;
    QStringList Entries;
};

// Headings compare without case and accelerator marks.
QString PlainCaption(const QString& caption);

// The user's rows in stored order.
QList<TAccessRow> ReadUserAccess(const QSqlDatabase& db, qint64 userId);

// What one user may not do, read once at login.
struct TUserAccess {
    QList<TAccessRow> Rows;
    bool HeadingWithheld(const QString& caption) const;
    bool CommandWithheld(const QString& caption) const;
    bool DeleteWithheld(TDeleteRight right) const;
};
TUserAccess LoadUserAccess(const QSqlDatabase& db, qint64 userId);

// The editor's ticks: a heading and its entries, each ticked when granted.
struct TAccessChoice {
    QString Caption;
    bool Granted = true;
    QList<QPair<QString, bool>> Entries;
};
// The rows the ticks stand for: per heading its withheld entries then the heading itself, then
// the withheld delete rights.
QList<TAccessRow> AccessRowsFromChoices(const QList<TAccessChoice>& headings, const QList<bool>& deleteGranted);
// Replaces the user's rows in one transaction (nothing is written when they are the same);
// true when something was written. Only the administrator changes rights: anybody else gets
// OnlyAdminEditsRightsText thrown.
bool SaveUserAccess(TdmMain& dm, qint64 userId, const QList<TAccessRow>& rows);
// The rows of a user who may do nothing yet: every heading with its entries, every delete right.
QList<TAccessRow> NoAccessRows(const QList<TAccessHeading>& headings);

// --- The user window's rules ---
inline const QString CannotDeleteAdminText = QStringLiteral("Cannot delete system administrator account");
inline const QString AdminFullAccessText = QStringLiteral(
    "System administrator has full access rights, no need to setup for this account, please select other user account.");
inline const QString OnlyAdminSetsPasswordText =
    QStringLiteral("Only the system administrator can set the password of another user.");
inline const QString OnlyAdminDisablesText = QStringLiteral("Only the system administrator can disable or enable users.");
inline const QString CannotDisableAdminText = QStringLiteral("Cannot disable system administrator account");
inline const QString OnlyAdminCreatesUsersText = QStringLiteral("Only the system administrator can create users.");
inline const QString OnlyAdminEditsRightsText = QStringLiteral("Only the system administrator can change access rights.");
inline const QString EmptyPasswordRefusedText =
    QStringLiteral("A user needs a password. Please type one; only the system administrator can allow an empty password.");
// %1: the user's code.
inline const QString EmptyPasswordConfirmText =
    QStringLiteral("User \"%1\" would have no password: anybody could log in as this user. Allow the empty password?");

bool IsAdminRow(qint64 id, const QString& code);
// The password of a row may be set by the administrator, or by a user for his own row.
bool MaySetPassword(qint64 currUserId, qint64 rowId);
bool MaySetDisabled(qint64 currUserId);
bool MayCreateUser(qint64 currUserId);
// A user row may be saved without a password only when the administrator says so when asked;
// anybody else is told that a password is needed. True when the row may be saved.
bool AllowEmptyPassword(qint64 currUserId, const QString& code);
// Stores the hash of password (empty: no password) for the user, bound, joining an open
// transaction on db.
void StoreUserPassword(const QSqlDatabase& db, qint64 userId, const QString& password);
// For the command line: the user with that code gets the password; false when there is none.
bool SetPasswordByCode(const QSqlDatabase& db, const QString& code, const QString& password);
