#pragma once
// Settings of the build and of the installation: the maker's addresses and the SQL worksheet
// password. The installation may override them in UserData/Invoice.ini ([Build] section).
#include <QString>

struct TBuildSettings {
    QString HelpUrl;      // "Online Help"; empty: the shipped guide
    QString TutorialUrl;  // "Online Tutorial" and the base of every how-to entry; empty: the shipped guide
    QString NoticesUrl;   // welcome-page notices file
    QString SupportAddress;  // mail address on the welcome page's date line; empty: not shown
    int DownloadTimeout = 15;  // seconds for fetching the notices file
    // argon2id hash of the worksheet password; the clear text is never stored.
    QString WorksheetPasswordHash;
};

QString SettingsFilePath();
TBuildSettings BuildSettings();
// True when the typed text is the worksheet password.
bool CheckWorksheetPassword(const QString& typed);
// Stores a new worksheet password (as its hash) in the installation's settings file.
bool SetWorksheetPassword(const QString& password);

inline const QString WrongWorksheetPasswordText = QStringLiteral("Wrong password: the SQL worksheet stays closed.");
// The administrator's change of the worksheet password: asks for the new one twice (masked)
// and stores it; anybody else is refused. True when it was changed.
bool AskNewWorksheetPassword(qint64 currUserId);
