#pragma once
// The data module: the two connections, the values of the current login and the small data
// services every other subsystem calls instead of writing the same SQL again.
#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>


// Keys are INTEGER columns (the domain ID); generators are 64-bit.
constexpr qint64 KeyColumnMax = 2147483647;
// The refusal when a generator has gone past what a key column holds.
QString KeysExhaustedText(const QString& table, qint64 key);

// The windows that show second-tax controls follow this notice: sent when the switch changes and
// when a login reads the stored switch.
class TMultiTaxNotifier : public QObject {
    Q_OBJECT
public:
    static TMultiTaxNotifier& instance();
signals:
    void Changed(bool multiTax);
};

class TdmMain : public QObject {
    Q_OBJECT
public:
    explicit TdmMain(QObject* parent = nullptr);
    ~TdmMain() override;

signals:
    // A login finished: windows that show the user's own rows reopen them.
    void LoggedIn(qint64 userId);

public:

    // Connections (Qt connection names, unique per data module).
    QSqlDatabase SQLConn_Main() const;
    QSqlDatabase SQLConn_DbPatch() const;
    QString mainConnectionName() const { return FMainName; }
    QString patchConnectionName() const { return FPatchName; }

    // Values of the current login.
    int Curr_User_ID = -1;
    QString Curr_User_Name;
    QString Curr_DbFile;
    QString Curr_ProgName;
    bool Curr_MultiTax = false;

    // Opens the connection named connName from key "key" of section "DB" of OM.txt.
    // Returns whether it is open; errText receives the failure text (empty on success).
    bool ConnectDatabase(const QString& connName, const QString& key, QString& errText);
    // Main connection, then (only when that worked) the patch connection.
    bool ConnectAll(QString& errText);
    // Start-up opens the main database before the login dialog and the patch database after it.
    bool ConnectMain(QString& errText);
    bool ConnectPatch(QString& errText);
    // The main connection as a new one to the database of `like` with its login and lock timeout,
    // opened in the calling thread (a mail worker's data module).
    bool ConnectMainLike(const QSqlDatabase& like, QString& errText);
    // The database server's login of this program (remote databases only): the user from
    // User= under [DB] of OM.txt, else ISC_USER; the password from ISC_PASSWORD, else asked once
    // (masked) and kept in memory only for the connections of this data module.
    QString ServerUser() const;
    // Seconds a write waits for a row another workstation holds, on every connection the program
    // opens (desktop, invoice-cli, mail workers): LockTimeout= under [DB] of OM.txt, 10 when not
    // set (0 there: wait for ever).
    static int ConfiguredLockTimeout();
    // Closes and forgets both connections (safe to call twice); the destructor calls it too.
    void CloseConnections();
    // The text shown before the program ends on a failed connection.
    static QString TerminateText(const QString& errText);
    static QString ConfigPath();

    // Reads PROGNAME and MULTITAX of the settings row into the Curr_ values.
    void ReadSysSettings();

    // Data services (all on the main connection; database errors throw DbError).
    QVariant SelectFieldWhere(const QString& field, const QString& table, const QStringList& conditions);
    QString SelectStringFieldById(const QString& field, const QString& table, qint64 id);
    qint64 SelectIntegerFieldByKeyId(const QString& table, const QString& field, qint64 def, qint64 key);
    double SelectFloatFieldByKeyId(const QString& table, const QString& field, double def, qint64 key);
    void UpdateFloatFieldByKeyId(const QString& table, const QString& field, double value, qint64 key);
    void UpdateXRateByKeyId(qint64 key, const QVariant& rate);
    qint64 SelectMinOrMaxInteger(const QString& field, const QString& table, const QString& minMax);
    qint64 SelectMinOrMaxIntegerWhere(const QString& field, const QString& table, const QString& minMax,
                                      const QStringList& conditions);
    void UpdateSysUser(qint64 userId);
    qint64 GetTableNextKey(const QString& table);
    // Items of the fixed combo-box lists (types 3 to 7).
    QStringList FillComboBoxWithData(int fillType);
    bool validateLookupField(const QString& table, const QString& field);

    // Document numbering: prefix (+ yyyymmdd) + running number padded to DIGIT digits.
    // Empty when the table has no SYS_TABLENO row (after an error box).
    QString GetNextTableNo(const QString& table, int prefixNo = 0, const QDate& today = QDate::currentDate());
    // The next running number of (table, prefix), taken atomically in a transaction of its own,
    // so two workstations never receive the same number.
    qint64 GetNextSysNo(const QString& table, const QString& prefix);

private:
    // A connection of its own for the numbering, so a number is committed at once even when the
    // caller holds a transaction open on the main connection.
    QSqlDatabase NumberingConnection();
    QString FMainName;
    QString FPatchName;
    QString FServerPassword;  // as typed at the prompt; never written anywhere
    bool SetServerLogin(QSqlDatabase& db, const QString& dbPath, QString& errText);
};

