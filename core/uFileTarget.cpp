/*
 * Finds where a file name really leads and puts new content there in one step. The name is
 * resolved and checked first, so a link is followed instead of being replaced. The bytes then go
 * to a temporary file, which takes the target's place only once it is complete. Every failure
 * comes back as a reason in the optional error text.
 */
#include "core/uFileTarget.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Ends the walk when links point at each other in a circle; a chain of 40 is still followed.
constexpr int MaxLinks = 40;

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}
}  // namespace

QString WritableFileTarget(const QString& fileName, QString* error) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) {
        Fail(error, QStringLiteral("no file name"));
        return {};
    }
    QString path = QFileInfo(name).absoluteFilePath();
    // A link whose target is missing is followed too, so the checks below judge the final path and
    // not the link.
    for (int hops = 0; QFileInfo(path).isSymLink(); ++hops) {
        if (hops >= MaxLinks) {
            Fail(error, QStringLiteral("too many links"));
            return {};
        }
        path = QFileInfo(path).symLinkTarget();
    }
    const QFileInfo fi(path);
    if (fi.exists()) {
        if (fi.isDir()) {
            Fail(error, QStringLiteral("a folder of that name is in the way"));
            return {};
        }
        if (!fi.isFile()) {
            Fail(error, QStringLiteral("not a regular file"));
            return {};
        }
    } else if (!fi.absoluteDir().exists()) {
        Fail(error, QStringLiteral("the folder does not exist"));
        return {};
    }
    return path;
}

bool ReplaceFileWith(const QString& tempName, const QString& target, QString* error) {
    // rename() replaces the target in one step on the same file system; QFile::rename would
    // refuse an existing target, and removing it first leaves a moment without any file.
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(target).constData()) == 0) return true;
    // Read before the remove below, which may itself change errno.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(tempName);
    return Fail(error, QStringLiteral("the file could not be put in place (%1)").arg(why));
}

bool WriteFileWhole(const QString& fileName, const QByteArray& bytes, QString* error) {
    QString why;
    const QString target = WritableFileTarget(fileName, &why);
    if (!target.isEmpty()) {
        QSaveFile f(target);
        // A short write skips the commit, and the temporary file is then dropped with the target
        // untouched.
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
        why = f.errorString();
    }
    return Fail(error, QStringLiteral("Cannot write %1: %2").arg(fileName, why));
}
