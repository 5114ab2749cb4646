/*
 * Turns rows of SYS_MAILACCT into TMailAccount values and writes edits back to the table. A form's
 * save takes two steps: MailAcctChanges compares the row as shown with the row as typed and fills
 * a TMailAcctEdit, then UpdateMailAcct builds one UPDATE from the fields that are set. Plain
 * passwords go through protect before they are bound. Every write runs in a TTransaction;
 * DeleteMailAcct and SaveMailAcct open one around functions that open their own, so that their
 * steps count as one unit.
 */
#include "mail/uMailAccounts.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include "mail/uMailPassword.h"
#include <QDateTime>

namespace {
// Reads by column name, so the SELECT behind q must deliver all twelve columns under these names.
// A flag is true only for 1; null reads as 0 and so as false. LASTDATE and LASTTIME become one
// moment in whole seconds: a missing time gives midnight, and without a valid date LastDate stays
// as constructed, whatever LASTTIME holds.
TMailAccount rowOf(const QSqlQuery& q) {
    TMailAccount r;
    r.Id = q.value(QStringLiteral("ID")).toInt();
    r.Email = q.value(QStringLiteral("EMAIL")).toString();
    r.Pop3 = q.value(QStringLiteral("POP3")).toString();
    r.Smtp = q.value(QStringLiteral("SMTP")).toString();
    r.Acct = q.value(QStringLiteral("ACCT")).toString();
    r.Passwd = q.value(QStringLiteral("PASSWD")).toString();
    r.SmtpAuth = q.value(QStringLiteral("SMTPAUTH")).toInt() == 1;
    r.SSL = q.value(QStringLiteral("SSL")).toInt() == 1;
    r.DefAcct = q.value(QStringLiteral("DEFACCT")).toInt() == 1;
    r.LoadOrder = q.value(QStringLiteral("LOADORDER")).toInt();
    const QDate d = q.value(QStringLiteral("LASTDATE")).toDate();
    if (d.isValid()) {
        const QTime t = q.value(QStringLiteral("LASTTIME")).toTime();
        r.LastDate = QDateTime(d, t.isValid() ? QTime(t.hour(), t.minute(), t.second()) : QTime(0, 0));
    }
    return r;
}

// An empty password stays empty and the key file is not touched. A failure is thrown as DbError,
// so no caller can go on and store the plain text instead.
QString protect(const QString& keyFile, const QString& plain) {
    if (plain.isEmpty()) return {};
    QString stored, err;
    if (!ProtectMailPassword(keyFile, plain, stored, err)) throw DbError(err);
    return stored;
}

// Cuts the milliseconds, 14:30:05.730 becoming 14:30:05, the same precision rowOf reads back. An
// invalid time passes through unchanged.
QTime toSecond(const QTime& t) { return t.isValid() ? QTime(t.hour(), t.minute(), t.second()) : t; }
}  // namespace

QList<TMailAccount> LoadMailAccounts(const QSqlDatabase& db, int accountId) {
    QString sql = QStringLiteral("SELECT ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER, LASTDATE, "
                                 "LASTTIME FROM SYS_MAILACCT ");
    QVariantList binds;
    if (accountId > 0) {
        sql += QStringLiteral("WHERE ID=? ");
        binds << accountId;
    }
    // ID breaks ties, so accounts sharing a LOADORDER keep a stable order between loads.
    QSqlQuery q = ExecSql(db, sql + QStringLiteral("ORDER BY LOADORDER, ID"), binds);
    QList<TMailAccount> out;
    while (q.next()) out << rowOf(q);
    return out;
}

std::optional<TMailAccount> ReadMailAcct(const QSqlDatabase& db, int id) {
    // LoadMailAccounts takes an id of 0 or less as "all accounts"; without this test such an id
    // would return the first account of the list.
    const QList<TMailAccount> rows = id > 0 ? LoadMailAccounts(db, id) : QList<TMailAccount>();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

std::optional<int> FindMailAcct(const QSqlDatabase& db, const QString& email) {
    // Addresses differ in letter case only as typed: "Shop@X.com" is the account "shop@x.com".
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,EMAIL FROM SYS_MAILACCT WHERE UPPER(TRIM(EMAIL))=UPPER(?) ORDER BY ID"),
                          {email.trimmed()});
    // Should several rows hold the address, the lowest ID wins.
    if (!q.next()) return std::nullopt;
    return q.value(0).toInt();
}

int InsertMailAcct(const QSqlDatabase& db, const QString& keyFile, const QString& email, const QString& pop3,
                   const QString& smtp, const QString& acct, const QString& plainPasswd, int loadOrder, bool defAcct,
                   bool smtpAuth, const QDate& lastDate, const QTime& lastTime, bool ssl) {
    // Done before the transaction opens, so a key file failure throws with nothing started in the
    // database.
    const QString stored = protect(keyFile, plainPasswd);
    TTransaction tr(db);
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("INSERT INTO SYS_MAILACCT (EMAIL,POP3,SMTP,ACCT,PASSWD,LOADORDER,DEFACCT,SMTPAUTH,LASTDATE,"
                                         "LASTTIME,SSL) VALUES (?,?,?,?,?,?,?,?,?,?,?) RETURNING ID"),
                          {email, pop3, smtp, acct, stored, loadOrder, defAcct ? 1 : 0, smtpAuth ? 1 : 0, lastDate,
                           toSecond(lastTime), ssl ? 1 : 0});
    // The RETURNING row is fetched before the commit, while its statement is still open. 0 means
    // the insert gave no row back.
    const int id = q.next() ? q.value(0).toInt() : 0;
    tr.commit();
    return id;
}

TMailAcctEdit MailAcctChanges(const TMailAccount& shown, const TMailAccount& typed, const QString& typedPassword,
                              bool withDefault) {
    TMailAcctEdit e;
    auto text = [](const QString& was, const QString& now, std::optional<QString>& out) {
        if (now.trimmed() != was) out = now.trimmed();
    };
    text(shown.Email, typed.Email, e.Email);
    text(shown.Pop3, typed.Pop3, e.Pop3);
    text(shown.Smtp, typed.Smtp, e.Smtp);
    text(shown.Acct, typed.Acct, e.Acct);
    if (!typedPassword.trimmed().isEmpty()) e.Passwd = typedPassword.trimmed();
    if (typed.SmtpAuth != shown.SmtpAuth) e.SmtpAuth = typed.SmtpAuth;
    if (typed.SSL != shown.SSL) e.SSL = typed.SSL;
    if (withDefault && typed.DefAcct != shown.DefAcct) e.DefAcct = typed.DefAcct;
    // Date and time are compared apart, as they are two columns: moving only the time leaves
    // LASTDATE out of the UPDATE.
    if (typed.LastDate.date() != shown.LastDate.date()) e.LastDate = typed.LastDate.date();
    if (typed.LastDate.time() != shown.LastDate.time()) e.LastTime = typed.LastDate.time();
    return e;
}

bool UpdateMailAcct(const QSqlDatabase& db, const QString& keyFile, int id, const TMailAcctEdit& e) {
    QStringList sets;
    QVariantList binds;
    // Adds the column and its value together, because the placeholders are positional. With Email
    // and SSL set, the text is "EMAIL=?,SSL=?" and the binds are the address and 1, followed by
    // the row's id for the WHERE.
    auto set = [&](const char* column, const QVariant& v) {
        sets << QString::fromLatin1(column) + QStringLiteral("=?");
        binds << v;
    };
    if (e.Email) set("EMAIL", *e.Email);
    if (e.Pop3) set("POP3", *e.Pop3);
    if (e.Smtp) set("SMTP", *e.Smtp);
    if (e.Acct) set("ACCT", *e.Acct);
    if (e.SmtpAuth) set("SMTPAUTH", *e.SmtpAuth ? 1 : 0);
    if (e.SSL) set("SSL", *e.SSL ? 1 : 0);
    if (e.DefAcct) set("DEFACCT", *e.DefAcct ? 1 : 0);
    if (e.LastDate) set("LASTDATE", *e.LastDate);
    if (e.LastTime) set("LASTTIME", toSecond(*e.LastTime));
    TTransaction tr(db);
    if (e.Passwd && !e.Passwd->isEmpty()) {
        set("PASSWD", protect(keyFile, *e.Passwd));
    } else {
        // A password saved in the clear by an older version is protected with this save.
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT PASSWD FROM SYS_MAILACCT WHERE ID=?"), {id});
        const QString old = q.next() ? q.value(0).toString() : QString();
        // The marker shows that a value is already protected; without this test it would be
        // protected a second time. Because of this step even an edit with no field set can write
        // the row and return true.
        if (!old.isEmpty() && !old.startsWith(MailPasswordMarker)) set("PASSWD", protect(keyFile, old));
    }
    if (sets.isEmpty()) {
        tr.commit();  // nothing to write: the caller's unit goes on
        return false;
    }
    binds << id;
    ExecSql(db, QStringLiteral("UPDATE SYS_MAILACCT SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ID=?"), binds);
    tr.commit();
    return true;
}

void SetOrderAndDefAcct(const QSqlDatabase& db, const QList<int>& ids, int defaultId) {
    TTransaction tr(db);
    // IS DISTINCT FROM treats null as an ordinary value, so a row with a null LOADORDER is still
    // written, where <> would skip it. With ids {7, 3} and default 3, account 7 gets 0 and 0,
    // account 3 gets 1 and 1. Accounts missing from ids keep their values.
    for (int i = 0; i < ids.size(); ++i)
        ExecSql(db,
                QStringLiteral("UPDATE SYS_MAILACCT SET LOADORDER=?, DEFACCT=? WHERE ID=? AND "
                               "(LOADORDER IS DISTINCT FROM ? OR DEFACCT IS DISTINCT FROM ?)"),
                {i, ids[i] == defaultId ? 1 : 0, ids[i], i, ids[i] == defaultId ? 1 : 0});
    tr.commit();
}

int DeleteMailAcct(const QSqlDatabase& db, int id, const QList<int>& ids, int defaultId) {
    QList<int> rest = ids;
    rest.removeAll(id);
    // With ids {4, 7, 9}, default 4 and account 4 deleted, 7 becomes the default and the order is
    // renumbered to 7 at 0 and 9 at 1. value(0, 0) gives 0 when no account remains.
    int newDefault = defaultId == id ? rest.value(0, 0) : defaultId;
    TTransaction tr(db);
    ExecSql(db, QStringLiteral("DELETE FROM SYS_MAILACCT WHERE ID=?"), {id});
    SetOrderAndDefAcct(db, rest, newDefault);
    tr.commit();
    return newDefault;
}

int AddMailAcct(const QSqlDatabase& db, int newId, const QString& email) {
    TTransaction tr(db);
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT MAX(LOADORDER) AS ORD FROM SYS_MAILACCT"));
    // MAX over an empty table still returns a row, holding null, hence the null test: the first
    // account gets 0, and after a highest value of 4 the next gets 5.
    const int order = q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 0;
    const QDateTime now = QDateTime::currentDateTime();
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_MAILACCT (ID,EMAIL,LOADORDER,SMTPAUTH,LASTDATE,LASTTIME,DEFACCT) "
                           "VALUES (?,?,?,?,?,?,?)"),
            {newId, email, order, 1, now.date(), toSecond(now.time()), 0});
    tr.commit();
    return newId;
}

void SaveMailAcct(const QSqlDatabase& db, const QString& keyFile, int id, const TMailAcctEdit& edit) {
    TTransaction tr(db);
    // Runs only when the edit turns the mark on; taking it off leaves the other accounts alone.
    // Both statements share the outer transaction, so a failing update, for instance over the key
    // file, does not leave the others cleared with no new default.
    if (edit.DefAcct && *edit.DefAcct) ExecSql(db, QStringLiteral("UPDATE SYS_MAILACCT SET DEFACCT=0 WHERE ID<>?"), {id});
    UpdateMailAcct(db, keyFile, id, edit);
    tr.commit();
}
