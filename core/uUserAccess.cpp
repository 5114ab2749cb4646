/*
 * Keeps what a user may not do: a SYS_USER_ACCESS row withholds a right, so a user without rows
 * has them all. Level 0 rows name headings, level 1 commands and level 2 deletions, matched by
 * their text. Choices become rows in AccessRowsFromChoices, SaveUserAccess stores them, and
 * LoadUserAccess reads them back for the TUserAccess queries. User ID 0 is the administrator,
 * exempt from withheld rights and alone in editing them. The remaining functions decide who may
 * change accounts and store passwords.
 */
#include "core/uUserAccess.h"
#include "core/DbError.h"
#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uTransaction.h"
#include <QSqlQuery>

// DeleteWithheld uses the TDeleteRight value as the index here, so the order must match that enum.
// The texts are also what the ACTION column holds: rewording one would leave stored rows matching
// nothing.
const QStringList& DeleteRightTexts() {
    static const QStringList texts = {QStringLiteral("删除商品"), QStringLiteral("删除客户资料"),
                                      QStringLiteral("删除供应商"), QStringLiteral("删除订单")};
    return texts;
}

// Makes "&File" and "FILE" compare equal.
QString PlainCaption(const QString& caption) { return QString(caption).remove(QLatin1Char('&')).toUpper(); }

// The fixed order matters to SaveUserAccess, which compares this list with the new one position by
// position.
QList<TAccessRow> ReadUserAccess(const QSqlDatabase& db, qint64 userId) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT \"LEVEL\", \"ACTION\" FROM SYS_USER_ACCESS WHERE SYS_USER_ID=? ORDER BY ID"),
                          {userId});
    QList<TAccessRow> rows;
    while (q.next()) rows.append({q.value(0).toInt(), q.value(1).toString()});
    return rows;
}

bool TUserAccess::HeadingWithheld(const QString& caption) const {
    const QString plain = PlainCaption(caption);
    for (const TAccessRow& r : Rows)
        if (r.Level == 0 && PlainCaption(r.Action) == plain) return true;
    return false;
}

// Unlike a heading, a command must match exactly: a row "&Print" does not withhold "Print".
bool TUserAccess::CommandWithheld(const QString& caption) const {
    // Captions are the keys: two commands with one caption share one right.
    for (const TAccessRow& r : Rows)
        if (r.Level == 1 && r.Action == caption) return true;
    return false;
}

bool TUserAccess::DeleteWithheld(TDeleteRight right) const {
    const QString& text = DeleteRightTexts().at(static_cast<int>(right));
    for (const TAccessRow& r : Rows)
        if (r.Level == 2 && r.Action == text) return true;
    return false;
}

TUserAccess LoadUserAccess(const QSqlDatabase& db, qint64 userId) {
    TUserAccess a;
    // The administrator has no rights to withhold, whatever rows a hand-made script left.
    if (userId != 0) a.Rows = ReadUserAccess(db, userId);
    return a;
}

// Turns choices into rows for what is refused. With entry A granted and B refused, a granted
// heading yields only {1, B}; a refused one yields {1, A}, {1, B} and then {0, heading}, since it
// takes its entries along.
QList<TAccessRow> AccessRowsFromChoices(const QList<TAccessChoice>& headings, const QList<bool>& deleteGranted) {
    QList<TAccessRow> rows;
    for (const TAccessChoice& h : headings) {
        for (const auto& e : h.Entries)
            if (!e.second || !h.Granted) rows.append({1, e.first});
        if (!h.Granted) rows.append({0, h.Caption});
    }
    // Stops at the shorter list; a deletion without a flag gets no row and so stays granted.
    for (int i = 0; i < deleteGranted.size() && i < DeleteRightTexts().size(); ++i)
        if (!deleteGranted[i]) rows.append({2, DeleteRightTexts()[i]});
    return rows;
}

// Goes through AccessRowsFromChoices with everything refused, so the rows come out in the same
// order as those from a user's choices.
QList<TAccessRow> NoAccessRows(const QList<TAccessHeading>& headings) {
    QList<TAccessChoice> choices;
    for (const TAccessHeading& h : headings) {
        TAccessChoice c{h.Caption, false, {}};
        for (const QString& e : h.Entries) c.Entries.append({e, false});
        choices.append(c);
    }
    return AccessRowsFromChoices(choices, QList<bool>(DeleteRightTexts().size(), false));
}

bool SaveUserAccess(TdmMain& dm, qint64 userId, const QList<TAccessRow>& rows) {
    if (dm.Curr_User_ID != 0) throw DbError(OnlyAdminEditsRightsText);
    QSqlDatabase db = dm.SQLConn_Main();
    // Returns false when nothing would change, sparing the rewrite and new keys. The same rows in
    // another order count as a change.
    if (ReadUserAccess(db, userId) == rows) return false;
    // Deleting and adding are one unit: a failure between keeps the rows as they were, never
    // leaving the user with full rights.
    TTransaction tr(db);
    ExecSql(db, QStringLiteral("DELETE FROM SYS_USER_ACCESS WHERE SYS_USER_ID=?"), {userId});
    for (const TAccessRow& r : rows)
        ExecSql(db,
                QStringLiteral("INSERT INTO SYS_USER_ACCESS (ID, SYS_USER_ID, \"LEVEL\", \"ACTION\", VISIBLE) "
                               "VALUES (?, ?, ?, ?, 0)"),
                {dm.GetTableNextKey(QStringLiteral("SYS_USER_ACCESS")), userId, r.Level, r.Action});
    tr.commit();
    return true;
}

// Either sign is enough. Blanks around the code are ignored, but case counts.
bool IsAdminRow(qint64 id, const QString& code) { return id == 0 || code.trimmed() == QLatin1String("ADMIN"); }

bool MaySetPassword(qint64 currUserId, qint64 rowId) { return currUserId == 0 || currUserId == rowId; }

bool MaySetDisabled(qint64 currUserId) { return currUserId == 0; }

bool MayCreateUser(qint64 currUserId) { return currUserId == 0; }

// Only the administrator is asked to confirm; anybody else is refused with a message.
bool AllowEmptyPassword(qint64 currUserId, const QString& code) {
    if (currUserId != 0) {
        Prompt::current().information(EmptyPasswordRefusedText);
        return false;
    }
    return Prompt::current().confirm(EmptyPasswordConfirmText.arg(code.trimmed()));
}

void StoreUserPassword(const QSqlDatabase& db, qint64 userId, const QString& password) {
    const QVariant stored = password.isEmpty() ? QVariant(QString()) : QVariant(HashPassword(password));
    QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_USER SET PASSWD=? WHERE ID=?"), {stored, userId});
    // An UPDATE that matches no row is not an SQL error, so the row count is what reveals an
    // unknown ID.
    if (q.numRowsAffected() != 1)
        throw DbError(QStringLiteral("The user with ID %1 was not found.").arg(userId));
}

bool SetPasswordByCode(const QSqlDatabase& db, const QString& code, const QString& password) {
    TTransaction tr(db);
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID FROM SYS_USER WHERE CODE=?"), {code});
    // Leaving here drops the guard uncommitted. Inside a caller's transaction that marks the whole
    // unit as failed, so an unknown code makes the caller's commit throw unless a savepoint is
    // rolled back around it.
    if (!q.next()) return false;
    const qint64 id = q.value(0).toLongLong();
    // Closes the SELECT's cursor before the row is updated and the transaction ends.
    q.finish();
    StoreUserPassword(db, id, password);
    tr.commit();
    return true;
}
