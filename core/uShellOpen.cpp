/*
 * Hands a file to another program, either the configured editor or the desktop's handler. Both
 * ways first resolve the name to an existing regular file, then go through the one replaceable
 * pair of functions in ProgramStarter. Without a configured editor, OpenInPaint falls back to
 * ShellOpenFile.
 */
#include "core/uShellOpen.h"
#include "core/uSettings.h"
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

TProgramStarter& ProgramStarter() {
    // Built on the first call and returned by reference, so functions assigned to it serve all
    // later calls.
    static TProgramStarter starter{
        [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); },
        [](const QUrl& url) { return QDesktopServices::openUrl(url); }};
    return starter;
}

QString PaintProgram() {
    // Trimmed, so a value of blanks alone counts as no editor.
    return QSettings(SettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("Build/PaintProgram")).toString().trimmed();
}

QString PaintProgramName() {
    const QString p = PaintProgram();
    // Only the last part of the path is shown: "/opt/draw/bin/draw" gives "draw".
    return p.isEmpty() ? QStringLiteral("your computer's default image application") : QFileInfo(p).fileName();
}

namespace {
// The file as an absolute, existing regular file (links followed); empty otherwise.
QString RegularFile(const QString& fileName, QString* error) {
    const QFileInfo fi(fileName);
    const QString target = fi.exists() ? fi.canonicalFilePath() : QString();
    // A missing file leaves target empty; a folder exists and has a canonical path, so it needs
    // the isFile test.
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        if (error) *error = QStringLiteral("Not a file: ") + fileName;
        return QString();
    }
    return target;
}
}  // namespace

bool OpenInPaint(const QString& fileName, QString* error) {
    const QString file = RegularFile(fileName, error);
    if (file.isEmpty()) return false;
    const QString program = PaintProgram();
    if (program.isEmpty()) return ShellOpenFile(file, error);
    // The path is one argument of the program: never a command line a shell would read.
    if (!ProgramStarter().Start(program, {file})) {
        if (error) *error = QStringLiteral("Cannot start ") + program;
        return false;
    }
    return true;
}

bool ShellOpenFile(const QString& fileName, QString* error) {
    const QString file = RegularFile(fileName, error);
    if (file.isEmpty()) return false;
    if (!ProgramStarter().OpenUrl(QUrl::fromLocalFile(file))) {
        if (error) *error = QStringLiteral("No program could be started to open ") + file;
        return false;
    }
    return true;
}
