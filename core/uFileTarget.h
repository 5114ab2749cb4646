#pragma once
// Files the user names (a PDF, a workbook, a CSV) are written whole through a temporary file
// beside the target, renamed over it, and only ever as a regular file: a device, a pipe, a
// socket or a folder of that name is refused before anything is written, so a failure never
// leaves a half file and a special file is never replaced by an ordinary one.
#include <QString>

// Where the bytes for fileName go: its absolute path with links followed. Empty, with the
// reason in *error, when it cannot be written as a regular file.
QString WritableFileTarget(const QString& fileName, QString* error);

// Moves the finished temporary file over target in one step (an earlier file stays until the
// new one is whole); the temporary file is gone afterwards either way.
bool ReplaceFileWith(const QString& tempName, const QString& target, QString* error);

// Writes bytes as the whole of fileName by the rules above; false with "Cannot write <name>:
// <reason>" in *error.
bool WriteFileWhole(const QString& fileName, const QByteArray& bytes, QString* error);
