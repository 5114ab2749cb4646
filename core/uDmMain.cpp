/*
 * Opens the main and patch databases named in the configuration file and runs small queries on the
 * main one. ConnectDatabase does the work for both connections: it resolves the name, picks the
 * login, opens the database and sets the lock timeout. Connections live in Qt's registry under
 * names unique to the instance, and the query methods fetch the main one from there, so a connect
 * method must have succeeded first. Table and field names go into the SQL text after a check,
 * since SQL cannot bind them, while values are bound.
 */
#include "core/uDmMain.h"
#include "core/uDataPlace.h"
#include "core/Prompt.h"
#include "core/uDbPath.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "core/uLockWait.h"
#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace {
std::atomic<int> g_instance{0};

QString ConnectFailedText() {
    return QStringLiteral("Connect to database failed (possible causes: Firebird database engin not installed or not started, please check [Control Panel -> Administration Tools -> Services]): ");
}
}  // namespace

TdmMain::TdmMain(QObject* parent) : QObject(parent) {
    // The counter never goes down, so a name is not reused after its instance is gone: the first
    // gets SQLConn_Main, the second SQLConn_Main_1.
    const int n = g_instance.fetch_add(1);
    FMainName = n == 0 ? QStringLiteral("SQLConn_Main") : QStringLiteral("SQLConn_Main_%1").arg(n);
    FPatchName = n == 0 ? QStringLiteral("SQLConn_DbPatch") : QStringLiteral("SQLConn_DbPatch_%1").arg(n);
}

TdmMain::~TdmMain() {
    CloseConnections();
}

void TdmMain::CloseConnections() {
    for (const QString& name : {FMainName, FPatchName, FMainName + QStringLiteral("_No")}) {
        if (QSqlDatabase::contains(name)) {
            {
                // The inner block ends the life of db before removeDatabase, as Qt requires: a
                // handle still alive would keep the connection in use. false keeps the lookup from
                // opening it.
                QSqlDatabase db = QSqlDatabase::database(name, false);
                SetLockTimeout(db, 0);
                if (db.isOpen()) db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
}

bool TdmMain::ConnectMainLike(const QSqlDatabase& like, QString& errText) {
    errText.clear();
    QSqlDatabase db = QSqlDatabase::cloneDatabase(like, FMainName);
    if (!db.open()) {
        errText = db.lastError().text().trimmed();
        return false;
    }
    SetLockTimeout(db, LockTimeout(like));
    Curr_DbFile = QStringLiteral("Database: ") + like.databaseName();
    return true;
}

QSqlDatabase TdmMain::SQLConn_Main() const { return QSqlDatabase::database(FMainName, false); }
QSqlDatabase TdmMain::SQLConn_DbPatch() const { return QSqlDatabase::database(FPatchName, false); }

QString TdmMain::ConfigPath() { return ConfigFile(); }

bool TdmMain::ConnectDatabase(const QString& connName, const QString& key, QString& errText) {
    errText.clear();
    // A connection already open counts as success, so repeating ConnectAll after the patch
    // database failed keeps the main one.
    if (QSqlDatabase::contains(connName) && QSqlDatabase::database(connName, false).isOpen())
        return true;
    const QString ini = ConfigPath();
    if (!QFileInfo::exists(ini)) {
        errText = QStringLiteral("Cannot find system configuration(ini) file:\r\r%1\r").arg(ini);
        return false;
    }
    const QString dbPath = ExpandDatabaseName(ReadIniString(ini, QStringLiteral("DB"), key, QString()));
    // A database behind a server is not a file here: only the server can tell whether it exists.
    const bool remote = IsRemoteDatabaseName(dbPath);
    if (!remote && (dbPath.isEmpty() || !QFileInfo::exists(dbPath))) {
        errText = QStringLiteral("In system configuration(ini) file \r%1\r, cannot find database file:\r\r%2")
                      .arg(ini, dbPath);
        return false;
    }
    {
        // An earlier failed try leaves its connection registered; it is taken up again, because
        // addDatabase under the same name would replace it. Closing comes first, as new settings
        // take effect only at the next open.
        QSqlDatabase db = QSqlDatabase::contains(connName) ? QSqlDatabase::database(connName, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connName);
        db.close();
        db.setDatabaseName(dbPath);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        // The embedded engine needs a user name; ISC_USER / ISC_PASSWORD from the client
        // library's environment take precedence when set.
        if (qEnvironmentVariableIsEmpty("ISC_USER") && !remote)
            db.setUserName(QStringLiteral("SYSDBA"));
        // The failures in this chain only fill errText and leave the connection closed; the isOpen
        // at the end turns that into false. The exists test above also accepts a folder, which
        // isFile refuses here.
        if (remote && !SetServerLogin(db, dbPath, errText)) {
            errText = ConnectFailedText() + errText;
        } else if (!QFileInfo(dbPath).isFile() && !remote) {
            errText = ConnectFailedText() + QStringLiteral("not a database file: ") + dbPath;
        } else if (db.open()) {
            // Every connection of the program gives up on a row another workstation holds alike.
            SetLockTimeout(db, ConfiguredLockTimeout());
            // Only the main database names the database of the login.
            if (key == QLatin1String("Main")) Curr_DbFile = QStringLiteral("Database: ") + dbPath;
        } else {
            errText = ConnectFailedText() + db.lastError().text().trimmed();
            // A refused password is asked again on the next try, not offered once more.
            if (remote && qEnvironmentVariableIsEmpty("ISC_PASSWORD")) FServerPassword.clear();
            db.setPassword(QString());
        }
    }
    // Reached after a failed open too; a value other than "1" leaves the flag as it is.
    if (ReadIniString(ini, QStringLiteral("Pinyin"), QStringLiteral("Pinyin"), QString()) == QLatin1String("1"))
        SetPinyinFlag(1);
    return QSqlDatabase::database(connName, false).isOpen();
}

// User= in the configuration wins over ISC_USER; blanks alone count as not set.
QString TdmMain::ServerUser() const {
    const QString configured = ReadIniString(ConfigPath(), QStringLiteral("DB"), QStringLiteral("User"), QString()).trimmed();
    return configured.isEmpty() ? qEnvironmentVariable("ISC_USER").trimmed() : configured;
}

int TdmMain::ConfiguredLockTimeout() {
    bool ok = false;
    const int seconds = ReadIniString(ConfigPath(), QStringLiteral("DB"), QStringLiteral("LockTimeout"), QString()).trimmed().toInt(&ok);
    // A missing, non-numeric or negative entry gives 10, while zero is accepted: "-5" becomes 10,
    // "0" stays 0.
    return ok && seconds >= 0 ? seconds : 10;
}

// Takes the password from ISC_PASSWORD, then from the one typed earlier, then from the prompt. The
// typed one is kept in FServerPassword before it is tried, so the patch connection need not ask
// again; ConnectDatabase clears it when the open fails.
bool TdmMain::SetServerLogin(QSqlDatabase& db, const QString& dbPath, QString& errText) {
    const QString user = ServerUser();
    if (user.isEmpty()) {
        errText = QStringLiteral("no user name for the database server %1: set User= under [DB] in %2, or ISC_USER")
                      .arg(dbPath, ConfigPath());
        return false;
    }
    QString password = qEnvironmentVariable("ISC_PASSWORD");
    if (password.isEmpty()) password = FServerPassword;
    if (password.isEmpty()) {
        const auto typed = Prompt::current().input(QStringLiteral("Database server"),
                                                   QStringLiteral("Password of %1 for %2:").arg(user, dbPath), QString(), true);
        if (!typed || typed->isEmpty()) {
            errText = QStringLiteral("no password for %1 on the database server (ISC_PASSWORD, or type it when asked)").arg(user);
            return false;
        }
        FServerPassword = *typed;
        password = *typed;
    }
    db.setUserName(user);
    db.setPassword(password);
    return true;
}

// Stops at the main database when that fails, so errText still holds its message; ConnectPatch
// would clear it.
bool TdmMain::ConnectAll(QString& errText) { return ConnectMain(errText) && ConnectPatch(errText); }

bool TdmMain::ConnectMain(QString& errText) { return ConnectDatabase(FMainName, QStringLiteral("Main"), errText); }

bool TdmMain::ConnectPatch(QString& errText) { return ConnectDatabase(FPatchName, QStringLiteral("Patch"), errText); }

QString TdmMain::TerminateText(const QString& errText) {
    return errText + QStringLiteral("\r\rSystem is about to terminate, please fix the problem and restart this application again");
}

void TdmMain::ReadSysSettings() {
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT PROGNAME, MULTITAX FROM SYS WHERE ID=1"));
    if (q.next()) {
        Curr_ProgName = q.value(0).toString();
        Curr_MultiTax = IntToBool(q.value(1));
    }
}

namespace {
// "MIN(X)" / "COUNT(*)"-style expressions or plain names: letters, digits, _, (, ), *, quotes.
void checkFieldExpr(const QString& expr) {
    // Neither a comma, an apostrophe nor a semicolon passes, so "MAX(ID)" is accepted and
    // "ID,NAME" throws.
    for (QChar c : expr)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
              c == QLatin1Char('*') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char(' ')))
            throw DbError(QStringLiteral("Invalid field expression: ") + expr);
}
}  // namespace

// BuildWhereClauseBound fills binds for the clause it returns, so the two must be passed on
// together. A missing row and a NULL field both give a null result, so callers cannot tell them
// apart with isNull().
QVariant TdmMain::SelectFieldWhere(const QString& field, const QString& table, const QStringList& conditions) {
    const QString f = field.toUpper(), t = table.toUpper();
    checkFieldExpr(f);
    CheckSqlName(t);
    QVariantList binds;
    const QString where = BuildWhereClauseBound(conditions, binds);
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT ") + f + QStringLiteral(" AS Val FROM ") + t +
                                              QStringLiteral(" WHERE ") + where, binds);
    if (!q.next()) return QVariant();
    return q.value(0);
}

// arg() replaces both %1, so NAME becomes "SELECT NAME AS NAME_VAL". No row and NULL both give an
// empty string. Field comes before table here, the reverse of the two ByKeyId readers below.
QString TdmMain::SelectStringFieldById(const QString& field, const QString& table, qint64 id) {
    CheckSqlName(field);
    CheckSqlName(table);
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT %1 AS %1_VAL FROM %2 WHERE ID=?").arg(field, table), {id});
    return q.next() ? q.value(0).toString() : QString();
}

// def stands for a missing row only: with def 5, an unknown key gives 5, but a row whose field is
// NULL gives 0.
qint64 TdmMain::SelectIntegerFieldByKeyId(const QString& table, const QString& field, qint64 def, qint64 key) {
    CheckSqlName(field);
    CheckSqlName(table);
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT ID,%1 FROM %2 WHERE ID=?").arg(field, table), {key});
    if (!q.next()) return def;
    return q.value(1).isNull() ? 0 : q.value(1).toLongLong();
}

double TdmMain::SelectFloatFieldByKeyId(const QString& table, const QString& field, double def, qint64 key) {
    CheckSqlName(field);
    CheckSqlName(table);
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT ID,%1 FROM %2 WHERE ID=?").arg(field, table), {key});
    if (!q.next()) return def;
    return q.value(1).isNull() ? 0.0 : q.value(1).toDouble();
}

void TdmMain::UpdateFloatFieldByKeyId(const QString& table, const QString& field, double value, qint64 key) {
    CheckSqlName(field);
    CheckSqlName(table);
    ExecSql(SQLConn_Main(), QStringLiteral("UPDATE %1 SET %2=? WHERE ID=?").arg(table, field), {value, key});
}

// A rate without a value leaves the stored one alone. IS DISTINCT FROM also holds when the stored
// rate is NULL, where <> would yield NULL and a first rate would never be written.
void TdmMain::UpdateXRateByKeyId(qint64 key, const QVariant& rate) {
    if (!VarHasValue(rate)) return;
    bool ok = false;
    const double r = rate.toDouble(&ok);
    if (!ok) throw DbError(QStringLiteral("Not a valid exchange rate: ") + rate.toString());
    // Every invoice saved in a currency names its rate, mostly the one already there: writing it
    // again would lock the currency's row until the save commits, and every other workstation
    // saving in that currency would wait for it and then meet an update conflict.
    ExecSql(SQLConn_Main(), QStringLiteral("UPDATE SYS_CURRENCY SET XRATE=? WHERE ID=? AND XRATE IS DISTINCT FROM ?"),
            {r, key, r});
}

qint64 TdmMain::SelectMinOrMaxInteger(const QString& field, const QString& table, const QString& minMax) {
    const QString mm = minMax.toUpper();
    if (mm != QLatin1String("MIN") && mm != QLatin1String("MAX")) throw DbError(QStringLiteral("MIN or MAX expected"));
    const QString f = CheckSqlName(field.toUpper()), t = CheckSqlName(table.toUpper());
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT %1(%2) AS Val FROM %3").arg(mm, f, t));
    // MIN and MAX give one row even for an empty table, holding NULL: that becomes -1 here, but 0
    // in SelectMinOrMaxIntegerWhere.
    if (!q.next() || q.value(0).isNull()) return -1;
    return q.value(0).toLongLong();
}

qint64 TdmMain::SelectMinOrMaxIntegerWhere(const QString& field, const QString& table, const QString& minMax,
                                           const QStringList& conditions) {
    const QString mm = minMax.toUpper();
    if (mm != QLatin1String("MIN") && mm != QLatin1String("MAX")) throw DbError(QStringLiteral("MIN or MAX expected"));
    const QVariant v = SelectFieldWhere(mm + QLatin1Char('(') + CheckSqlName(field.toUpper()) + QLatin1Char(')'), table, conditions);
    return v.isNull() ? 0 : v.toLongLong();
}

void TdmMain::UpdateSysUser(qint64 userId) {
    // One reading serves both columns, so a login around midnight cannot pair one day's date with
    // the other day's time.
    const QDateTime now = QDateTime::currentDateTime();
    // COALESCE counts a NULL LOGINS as 0; NULL+1 would stay NULL, and the count would never start.
    ExecSql(SQLConn_Main(),
            QStringLiteral("UPDATE SYS_USER SET LASTDATE=?, LASTTIME=?, LOGINS=COALESCE(LOGINS,0)+1 WHERE ID=?"),
            {now.date(), now.time(), userId});
}

QString KeysExhaustedText(const QString& table, qint64 key) {
    return QStringLiteral("The keys of %1 have run out: the next key %2 does not fit its column (at most %3)")
        .arg(table)
        .arg(key)
        .arg(KeyColumnMax);
}

qint64 TdmMain::GetTableNextKey(const QString& table) {
    CheckSqlName(table);
    // GEN_ID is evaluated for a row of SYS, so an empty SYS yields no key. Generators stand
    // outside transactions: a key drawn by a save that is rolled back is lost and leaves a gap.
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT GEN_ID(%1_ID_GEN, 1) FROM SYS").arg(table));
    if (!q.next()) throw DbError(QStringLiteral("No settings row to draw a key for ") + table);
    // Generators are 64-bit, keys (domain ID) INTEGER: a key past 2147483647 is refused, never
    // wrapped onto the negative range where it could meet rows of long ago.
    const qint64 key = q.value(0).toLongLong();
    if (key > KeyColumnMax) throw DbError(KeysExhaustedText(table, key));
    return key;
}

// Types 4 and 5 run the same query in the same order, 4 giving the names and 5 the IDs, so that an
// index in one list fits the other. Type 6 joins both, as in "3.Sale". An unknown type gives an
// empty list without a query.
QStringList TdmMain::FillComboBoxWithData(int fillType) {
    QString sql;
    switch (fillType) {
    case 3: sql = QStringLiteral("SELECT CODE FROM SYS_USER ORDER BY ID"); break;
    case 4:
    case 5: sql = QStringLiteral("SELECT ID,NAME FROM SO_DOTEMPLATE WHERE DOCTYPE=6 ORDER BY ID"); break;
    case 6: sql = QStringLiteral("SELECT ID,TNAME FROM AR_TRANTYPE ORDER BY ID"); break;
    case 7: sql = QStringLiteral("SELECT ACCT FROM SYS_MAILACCT ORDER BY ACCT"); break;
    default: return {};
    }
    QStringList items;
    QSqlQuery q = ExecSql(SQLConn_Main(), sql);
    while (q.next()) {
        switch (fillType) {
        case 4: items << q.value(1).toString(); break;
        case 5: items << q.value(0).toString(); break;
        case 6: items << q.value(0).toString() + QLatin1Char('.') + q.value(1).toString(); break;
        default: items << q.value(0).toString(); break;
        }
    }
    return items;
}

bool TdmMain::validateLookupField(const QString& table, const QString& field) {
    if (field.isEmpty()) return false;
    QSqlQuery q = ExecSql(SQLConn_Main(), QStringLiteral("SELECT FIELD FROM SYS_OBJECT WHERE OBJECT =? AND FIELD=?"),
                          {table, field});
    // The exact comparison in Qt repeats the test because the database's collation may match more
    // loosely, for example on trailing blanks.
    return q.next() && q.value(0).toString() == field;
}

TMultiTaxNotifier& TMultiTaxNotifier::instance() {
    // Made on the first call and shared by later ones; C++ guarantees a single construction even
    // when threads race.
    static TMultiTaxNotifier notifier;
    return notifier;
}
