/*
 * Prepares a stored mail for viewing: rewrites its declared charset, splits the attachment list,
 * and checks where a file really lies and whether it would run.
 */
#include "mail/uMailView.h"
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

QString MailBodyForHtmlView(const QString& body) {
    const qsizetype at = body.indexOf(QStringLiteral("charset"));
    if (at < 0) return body;
    // "charset" has 7 letters and the equals sign follows, so the value starts at at + 8.
    // "charset=utf-8" becomes "charset=GB2312"; "UTF-8" or a quoted value does not match and the
    // body stays as it is.
    if (body.mid(at + 8, 5) != QLatin1String("utf-8")) return body;
    QString out = body;
    out.replace(at + 8, 5, QStringLiteral("GB2312"));
    return out;
}

QStringList AttachmentLines(const QString& attachment) {
    QStringList out;
    for (QString line : attachment.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Trimming only tests for blankness; a kept path retains its own spaces.
        if (!line.trimmed().isEmpty()) out << line;
    }
    return out;
}

bool FileInsideFolder(const QString& path, const QString& folder) {
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString dir = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder gives
    // false.
    if (file.isEmpty() || dir.isEmpty() || !QFileInfo(file).isFile()) return false;
    // The slash keeps a sibling folder out: with folder /a/att, the file /a/att2/x must not match.
    return file.startsWith(dir + QLatin1Char('/'));
}

bool FileWouldRun(const QString& path) {
    static const QStringList runnable = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
        QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("ps1"), QStringLiteral("hta"),
        QStringLiteral("lnk"), QStringLiteral("reg"), QStringLiteral("jar"), QStringLiteral("sh"), QStringLiteral("bash"),
        QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("apk"),
        QStringLiteral("cpl"), QStringLiteral("dll"), QStringLiteral("so"), QStringLiteral("command"), QStringLiteral("app")};
    const QFileInfo fi(path);
    if (runnable.contains(fi.suffix().toLower())) return true;
    if (fi.isExecutable()) return true;
    // Content counts here as well as the name, so a script under an unlisted suffix can still be
    // recognised.
    const QString mime = QMimeDatabase().mimeTypeForFile(fi).name();
    return mime.contains(QStringLiteral("executable")) || mime.contains(QStringLiteral("x-sh")) ||
           mime.contains(QStringLiteral("script")) || mime == QLatin1String("application/x-desktop");
}
