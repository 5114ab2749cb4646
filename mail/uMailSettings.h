#pragma once
// What the mail jobs read from the installation: [Mail] of OM.txt and the attachment folder.
// The creator of a worker reads it once and hands the copy over.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

// Seconds a mail connection may take to connect, and may wait for a silent server.
struct TMailTimeouts {
    int ConnectSeconds = 30;
    int IdleSeconds = 30;
};
// ConnectTimeout= and IdleTimeout= under [Mail] of OM.txt beside the program (whole seconds,
// 1 to 3600); a missing or unusable value reads as its default.
TMailTimeouts ReadMailTimeouts();

struct TMailSettings {
    QString AttachPath;   // attachment folder, with trailing separator
    QString KeyFile;      // key of the stored account passwords
    int Pop3Port = 110;
    int Pop3sPort = 995;
    int SmtpPort = 25;
    QString CAFile;       // certificates of trusted servers; empty: the system store
    TMailTimeouts Timeouts;

    // [Mail] Pop3Port, Pop3sPort, SmtpPort, CAFile, KeyFile and the timeouts of OM.txt beside the
    // program.
    static TMailSettings Read();
};

// The mail settings a user edits on the "Settings" page, each where it lives: the default
// sending account in SYS_MAILACCT (DEFACCT), the rest in [Mail] of OM.txt as written there.
struct TMailSettingsForm {
    qint64 DefaultAccountId = 0;  // 0: none
    int Pop3Port = 110, Pop3sPort = 995, SmtpPort = 25;
    int ConnectTimeout = TMailTimeouts().ConnectSeconds, IdleTimeout = TMailTimeouts().IdleSeconds;  // seconds
    QString CAFile;   // as in OM.txt; empty: the system's certificates
    QString KeyFile;  // as in OM.txt; empty: UserData/mail.key

    struct TAccount {
        qint64 Id;
        QString Email;
    };
    static std::vector<TAccount> Accounts(const QSqlDatabase& db);
    static TMailSettingsForm Load(const QSqlDatabase& db);
    // What keeps the form from being saved, one line per fault.
    QStringList Problems() const;
    // Writes what changed since was: the default account in one transaction, then OM.txt. A key
    // file moved to a place without a key takes the current key along (so the stored passwords
    // stay readable); a place holding another key is refused. Returns the problems (nothing
    // written); throws DbError when the database write failed.
    QStringList Save(const QSqlDatabase& db, const TMailSettingsForm& was) const;
    bool operator==(const TMailSettingsForm&) const = default;
};
