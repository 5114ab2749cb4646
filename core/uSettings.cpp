/*
 * Reads the installation's settings from an INI file and manages the SQL worksheet password kept
 * there as a hash. BuildSettings opens the file on each call, so a password stored by
 * SetWorksheetPassword is what the next CheckWorksheetPassword compares with.
 * AskNewWorksheetPassword is the dialog in front of the store and writes only after both entries
 * agree.
 */
#include "core/uSettings.h"
#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include <QDir>
#include <QSettings>
#include <algorithm>

namespace {
// Hash of the shipped default worksheet password; the administrator changes it in Options.
const char* kDefaultWorksheetHash =
    "$argon2id$v=19$m=65536,t=2,p=1$bRzE8BHvV+WuwKpCpg/rAQ$oYPethrlLhgFcTardUQWA2t9F8ntsglTQYWj4QQQULY";
}  // namespace

// The parts are joined without a separator, so GetExePath() has to end in one.
QString SettingsFilePath() { return GetExePath() + QStringLiteral("UserData/Invoice.ini"); }

TBuildSettings BuildSettings() {
    QSettings s(SettingsFilePath(), QSettings::IniFormat);
    TBuildSettings b;
    // No maker's address is built in: empty, the help opens the guide shipped with the program.
    b.HelpUrl = s.value(QStringLiteral("Build/HelpUrl")).toString();
    b.TutorialUrl = s.value(QStringLiteral("Build/TutorialUrl")).toString();
    // No maker's address is built in: the notices are fetched once an installation names one.
    b.NoticesUrl = s.value(QStringLiteral("Build/NoticesUrl")).toString();
    b.SupportAddress = s.value(QStringLiteral("Build/SupportAddress")).toString();
    // A missing key gives 15. Text that is no number makes toInt() return 0, which is raised to 1,
    // as is a negative value.
    b.DownloadTimeout = std::max(1, s.value(QStringLiteral("Build/DownloadTimeout"), 15).toInt());
    // The built-in hash applies only while the key is absent; a key with an empty value is taken
    // as it stands.
    b.WorksheetPasswordHash =
        s.value(QStringLiteral("Build/WorksheetPasswordHash"), QString::fromLatin1(kDefaultWorksheetHash)).toString();
    return b;
}

bool CheckWorksheetPassword(const QString& typed) {
    const QString h = BuildSettings().WorksheetPasswordHash;
    // A stored value that IsPasswordHash rejects ends the check as false before VerifyPassword is
    // called.
    return IsPasswordHash(h) && VerifyPassword(typed, h);
}

bool SetWorksheetPassword(const QString& password) {
    QDir().mkpath(GetExePath() + QStringLiteral("UserData"));
    QSettings s(SettingsFilePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Build/WorksheetPasswordHash"), HashPassword(password));
    // setValue alone changes only memory; sync writes now, so that status() can report a failed
    // write to the caller.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool AskNewWorksheetPassword(qint64 currUserId) {
    Prompt& p = Prompt::current();
    if (currUserId != 0) {
        p.information(QStringLiteral("Only the system administrator can change the SQL worksheet password."));
        return false;
    }
    const auto first = p.input(QStringLiteral("SQL Worksheet Password"), QStringLiteral("New password"), QString(), true);
    // No value means the prompt gave no answer, which ends quietly; an empty answer gets a message
    // instead.
    if (!first) return false;
    if (first->isEmpty()) {
        p.information(QStringLiteral("The SQL worksheet password cannot be empty; nothing was changed."));
        return false;
    }
    const auto second =
        p.input(QStringLiteral("SQL Worksheet Password"), QStringLiteral("Type the new password again"), QString(), true);
    if (!second) return false;
    if (*second != *first) {
        p.information(QStringLiteral("The two passwords differ; nothing was changed."));
        return false;
    }
    if (!SetWorksheetPassword(*first)) {
        p.error(QStringLiteral("The settings file %1 could not be written; the password was not changed.")
                    .arg(QDir::toNativeSeparators(SettingsFilePath())));
        return false;
    }
    p.information(QStringLiteral("The SQL worksheet password was changed."));
    return true;
}
