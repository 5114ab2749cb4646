#include "core/uDataPlace.h"
#include "core/uLibProc.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Empty means that OM.txt lies in the GetExePath() folder; set only when config and data are in
// separate user folders.
QString g_configFile;

QString withSeparator(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

// Copies from to to only when to is absent; through a temporary name, so a copy cut short is
// never taken for the user's file on the next start.
bool CopyIfAbsent(const QString& from, const QString& to, QString* error) {
    if (QFileInfo::exists(to)) return true;
    if (!QFileInfo::exists(from)) {
        if (error) *error = QStringLiteral("The installed file %1 is missing.").arg(QDir::toNativeSeparators(from));
        return false;
    }
    const QString part = to + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover from an interrupted copy would block every
    // later attempt.
    QFile::remove(part);
    // The copy takes over the source's permissions, which may be read-only for an installed file.
    // Owner write access is set before the rename, so the final name never appears without it.
    if (!QFile::copy(from, part) ||
        !QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !QFile::rename(part, to)) {
        QFile::remove(part);
        if (error) *error = QStringLiteral("Cannot create %1.").arg(QDir::toNativeSeparators(to));
        return false;
    }
    return true;
}
}  // namespace

QString PristineDataPath() {
    // A program in /opt/x/bin gives /opt/x/share/invoice/.
    return withSeparator(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/invoice")));
}

void UseDataFolder(const QString& dir) {
    SetExePath(dir);
    g_configFile.clear();
}

QString ConfigFile() { return g_configFile.isEmpty() ? GetExePath() + QStringLiteral("OM.txt") : g_configFile; }

std::optional<TDataPlace> UseDataPlace(QString* error) {
    const QString exeDir = withSeparator(QCoreApplication::applicationDirPath());
    // Not an installed program either (no pristine copies beside its prefix): a program folder
    // that lacks its OM.txt, which the connection then reports as such.
    const QString pristine = PristineDataPath();
    if (QFileInfo::exists(exeDir + QStringLiteral("OM.txt")) || !QFileInfo(pristine).isDir()) {
        UseDataFolder(QString());
        return TDataPlace{exeDir, exeDir + QStringLiteral("OM.txt"), false};
    }
    const QString config =
        withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + QStringLiteral("Invoice/");
    const QString data =
        withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + QStringLiteral("Invoice/");
    for (const QString& dir : {config, data})
        if (!QDir().mkpath(dir)) {
            if (error) *error = QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(dir));
            return std::nullopt;
        }
    if (!CopyIfAbsent(pristine + QStringLiteral("OM.txt"), config + QStringLiteral("OM.txt"), error) ||
        !CopyIfAbsent(pristine + QStringLiteral("main.fdb"), data + QStringLiteral("main.fdb"), error) ||
        !CopyIfAbsent(pristine + QStringLiteral("patch.fdb"), data + QStringLiteral("patch.fdb"), error))
        return std::nullopt;
    SetExePath(data);
    g_configFile = config + QStringLiteral("OM.txt");
    // The templates' background pictures, each only where the user has none of that name.
    if (EnsureUserDataFolders()) {
        const QDir images(pristine + QStringLiteral("images"));
        for (const QFileInfo& f : images.entryInfoList(QDir::Files))
            CopyIfAbsent(f.filePath(), GetTemplateImagesPath() + f.fileName(), nullptr);
    }
    return TDataPlace{data, g_configFile, true};
}
