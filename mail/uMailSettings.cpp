/*
 * Turns the [Mail] section of OM.txt into ports, paths and time limits, and carries the same
 * values through an edit form. Reading never fails on a bad number: the default takes its place.
 * For editing, Load fills a form, Problems checks it, and Save compares it with the form as it was
 * loaded, so the caller keeps that earlier copy. The default account lives in the database and the
 * rest in the ini file, and no transaction spans the two, so Save does all its checks before the
 * first write.
 */
#include "mail/uMailSettings.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {
// A missing key, "abc", "0" and "70000" all give def; "587" gives 587. The range is the one
// Problems enforces, so a port saved from the form is read back as it was entered.
int port(const QString& ini, const QString& key, int def) {
    bool ok = false;
    const int v = ReadIniString(ini, QStringLiteral("Mail"), key, QString()).trimmed().toInt(&ok);
    return ok && v > 0 && v < 65536 ? v : def;
}

// Out-of-range values are not clamped: "3601" gives def, not 3600.
int seconds(const QString& ini, const QString& key, int def) {
    bool ok = false;
    const int v = ReadIniString(ini, QStringLiteral("Mail"), key, QString()).trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 3600 ? v : def;
}
}  // namespace

TMailTimeouts ReadMailTimeouts() {
    const QString ini = TdmMain::ConfigPath();
    TMailTimeouts t;
    // The struct's own initial value goes in as the default, so the standard time limits are
    // written down in TMailTimeouts alone.
    t.ConnectSeconds = seconds(ini, QStringLiteral("ConnectTimeout"), t.ConnectSeconds);
    t.IdleSeconds = seconds(ini, QStringLiteral("IdleTimeout"), t.IdleSeconds);
    return t;
}

TMailSettings TMailSettings::Read() {
    TMailSettings s;
    const QString ini = TdmMain::ConfigPath();
    s.AttachPath = GetEmailAttachPath();
    s.Pop3Port = port(ini, QStringLiteral("Pop3Port"), 110);
    s.Pop3sPort = port(ini, QStringLiteral("Pop3sPort"), 995);
    s.SmtpPort = port(ini, QStringLiteral("SmtpPort"), 25);
    s.CAFile = ExpandExePath(ReadIniString(ini, QStringLiteral("Mail"), QStringLiteral("CAFile"), QString()).trimmed());
    const QString key = ReadIniString(ini, QStringLiteral("Mail"), QStringLiteral("KeyFile"), QString()).trimmed();
    s.Timeouts = ReadMailTimeouts();
    // KeyFileOf applies the same rule for the form. The two must agree, or Save would copy the key
    // to a place from which the mail jobs do not read it.
    s.KeyFile = key.isEmpty() ? GetExePath() + QStringLiteral("UserData/mail.key") : ExpandExePath(key);
    return s;
}

namespace {
const QString Section = QStringLiteral("Mail");

QString KeyFileOf(const QString& written) {
    return written.trimmed().isEmpty() ? GetExePath() + QStringLiteral("UserData/mail.key") : ExpandExePath(written.trimmed());
}

// A file that cannot be opened gives the same empty result as an empty file, so beside a readable
// key with content it counts as different.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

std::vector<TMailSettingsForm::TAccount> TMailSettingsForm::Accounts(const QSqlDatabase& db) {
    std::vector<TAccount> out;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, EMAIL FROM SYS_MAILACCT ORDER BY LOADORDER, ID"));
    while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

TMailSettingsForm TMailSettingsForm::Load(const QSqlDatabase& db) {
    TMailSettingsForm f;
    // Should several accounts carry the flag, the lowest LOADORDER wins, then the lowest ID. With
    // none flagged, DefaultAccountId stays 0.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIRST 1 ID FROM SYS_MAILACCT WHERE DEFACCT=1 ORDER BY LOADORDER, ID"));
    if (q.next()) f.DefaultAccountId = q.value(0).toLongLong();
    const TMailSettings s = TMailSettings::Read();
    f.Pop3Port = s.Pop3Port;
    f.Pop3sPort = s.Pop3sPort;
    f.SmtpPort = s.SmtpPort;
    const TMailTimeouts t = ReadMailTimeouts();
    f.ConnectTimeout = t.ConnectSeconds;
    f.IdleTimeout = t.IdleSeconds;
    // The two paths are read again because those in s are already resolved. The form needs the
    // text as written: an empty KeyFile has to stay empty rather than turn into the full default
    // path.
    const QString ini = TdmMain::ConfigPath();
    f.CAFile = ReadIniString(ini, Section, QStringLiteral("CAFile"), QString()).trimmed();
    f.KeyFile = ReadIniString(ini, Section, QStringLiteral("KeyFile"), QString()).trimmed();
    return f;
}

// The certificate file must exist already, while a key file may be missing; only a folder in its
// place is refused. Paths are resolved before the test, as they are when the settings are read.
QStringList TMailSettingsForm::Problems() const {
    QStringList out;
    const std::pair<const char*, int> ports[] = {{"POP3 port", Pop3Port}, {"POP3 (TLS) port", Pop3sPort}, {"SMTP port", SmtpPort}};
    for (const auto& [name, port] : ports)
        if (port < 1 || port > 65535) out << QStringLiteral("The %1 must be between 1 and 65535.").arg(QLatin1String(name));
    const std::pair<const char*, int> timeouts[] = {{"connect timeout", ConnectTimeout}, {"idle timeout", IdleTimeout}};
    for (const auto& [name, seconds] : timeouts)
        if (seconds < 1 || seconds > 3600)
            out << QStringLiteral("The %1 must be between 1 and 3600 seconds.").arg(QLatin1String(name));
    if (!CAFile.trimmed().isEmpty() && !QFileInfo(ExpandExePath(CAFile.trimmed())).isFile())
        out << QStringLiteral("The certificate file %1 does not exist.").arg(ExpandExePath(CAFile.trimmed()));
    if (QFileInfo(KeyFileOf(KeyFile)).isDir()) out << QStringLiteral("The key file %1 is a folder.").arg(KeyFileOf(KeyFile));
    return out;
}

// The order matters: checks, default account, key file, then OM.txt. A failed key copy returns
// before the KeyFile line changes, so the mail jobs go on using the old key.
QStringList TMailSettingsForm::Save(const QSqlDatabase& db, const TMailSettingsForm& was) const {
    QStringList problems = Problems();
    const QString oldKey = KeyFileOf(was.KeyFile), newKey = KeyFileOf(KeyFile);
    // Two spellings of the same absolute path are no move, and without an old key there is nothing
    // to take along.
    const bool moveKey = QFileInfo(oldKey).absoluteFilePath() != QFileInfo(newKey).absoluteFilePath() && QFileInfo::exists(oldKey);
    // A new place that holds the same bytes passes here, and the copy below is then skipped.
    if (moveKey && QFileInfo::exists(newKey) && FileBytes(newKey) != FileBytes(oldKey))
        problems << QStringLiteral("The key file %1 holds another key: the stored mail passwords could not be read with it. "
                                   "Choose a new place or remove that file first.").arg(newKey);
    if (!problems.isEmpty()) return problems;
    // A form with 0 (none) skips this block and leaves the flags in the table as they are.
    if (DefaultAccountId != was.DefaultAccountId && DefaultAccountId > 0) {
        // Exactly one default sending account, as the accounts page keeps it.
        TTransaction tx(db);
        QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_MAILACCT SET DEFACCT=1 WHERE ID=?"), {DefaultAccountId});
        // The chosen row is set first and its count checked, so a vanished account is noticed
        // before the other accounts lose their flag.
        if (q.numRowsAffected() != 1) throw DbError(QStringLiteral("The mail account was deleted meanwhile (by another workstation)."));
        ExecSql(db, QStringLiteral("UPDATE SYS_MAILACCT SET DEFACCT=0 WHERE ID<>? AND DEFACCT<>0"), {DefaultAccountId});
        tx.commit();
    }
    // QFile::copy refuses to overwrite, so an identical key already in place must not reach it.
    if (moveKey && !QFileInfo::exists(newKey)) {
        QDir().mkpath(QFileInfo(newKey).absolutePath());
        // The copy is narrowed to its owner because it opens the stored passwords. If either step
        // fails the copy is removed again; the old key file is left where it is in every case.
        if (!QFile::copy(oldKey, newKey) || !QFile::setPermissions(newKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            QFile::remove(newKey);
            return {QStringLiteral("Cannot copy the key file to %1.").arg(newKey)};
        }
    }
    // Only what the user changed is written; a standard port leaves no line behind.
    const QString ini = TdmMain::ConfigPath();
    // Serves the time limits as well as the ports. Changing SmtpPort from 25 to 587 gives "587";
    // changing it back gives an empty text, and the reader then falls back to 25.
    auto port = [](int value, int standard) { return value == standard ? QString() : QString::number(value); };
    struct TLine {
        const char* Key;
        bool Changed;
        QString Value;
    } lines[] = {{"Pop3Port", Pop3Port != was.Pop3Port, port(Pop3Port, 110)},
                 {"Pop3sPort", Pop3sPort != was.Pop3sPort, port(Pop3sPort, 995)},
                 {"SmtpPort", SmtpPort != was.SmtpPort, port(SmtpPort, 25)},
                 {"ConnectTimeout", ConnectTimeout != was.ConnectTimeout, port(ConnectTimeout, TMailTimeouts().ConnectSeconds)},
                 {"IdleTimeout", IdleTimeout != was.IdleTimeout, port(IdleTimeout, TMailTimeouts().IdleSeconds)},
                 {"CAFile", CAFile.trimmed() != was.CAFile.trimmed(), CAFile.trimmed()},
                 {"KeyFile", KeyFile.trimmed() != was.KeyFile.trimmed(), KeyFile.trimmed()}};
    for (const TLine& l : lines)
        if (l.Changed && !WriteIniString(ini, Section, QString::fromLatin1(l.Key), l.Value))
            return {QStringLiteral("Cannot write %1.").arg(ini)};
    return {};
}
