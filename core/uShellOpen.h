#pragma once
// Starting other programs on a file: the picture editor ("Edit") and the desktop's handler for
// a file ("View"). Paths come from the database, so no shell ever sees them: the editor gets the
// path as one argument, and the desktop's open service gets only an existing regular file.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The program-starting seam (tests script it): start program with these arguments, detached;
// ask the desktop to open url.
struct TProgramStarter {
    std::function<bool(const QString& program, const QStringList& arguments)> Start;
    std::function<bool(const QUrl& url)> OpenUrl;
};
TProgramStarter& ProgramStarter();

// The picture editor named by the installation's settings (UserData/Invoice.ini, [Build]
// PaintProgram); empty: the desktop's default application for the file.
QString PaintProgram();
// The picture editor as the "Edit" button's hint names it.
QString PaintProgramName();

// Opens an existing regular file in the picture editor; false (with the reason) when the file is
// not one or the program cannot start.
bool OpenInPaint(const QString& fileName, QString* error = nullptr);
// Opens an existing regular file with the desktop's handler for its type, nothing else.
bool ShellOpenFile(const QString& fileName, QString* error = nullptr);
