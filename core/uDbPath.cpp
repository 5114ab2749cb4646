/*
 * Tells database names that point to a server from local file paths, so that only local ones go
 * through ExpandExePath. IsRemoteDatabaseName tries the unmistakable forms first (URL scheme,
 * named pipe, bracketed address) and then splits the rest at the first colon, leaving the host,
 * port and path checks to the small helpers.
 */
#include "core/uDbPath.h"
#include "core/uLibProc.h"

namespace {
bool isSlash(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// A port number or service name: no separators, not empty.
bool isPortOrService(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (isSlash(c) || c == QLatin1Char(':') || c.isSpace()) return false;
    return true;
}

bool isHostName(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (isSlash(c) || c == QLatin1Char(':') || c == QLatin1Char('[') || c == QLatin1Char(']') || c.isSpace())
            return false;
    return true;
}

// What follows a host: ":path" or "/port:path" with a path that is not empty.
bool isAfterHost(QStringView rest) {
    // For "/3050:/data/a.fdb" the colon is at 5, the port is "3050" and ":/data/a.fdb" remains for
    // the final check. "/:x" fails on its empty port.
    if (rest.startsWith(QLatin1Char('/'))) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0 || !isPortOrService(rest.mid(1, colon - 1))) return false;
        rest = rest.mid(colon);
    }
    return rest.startsWith(QLatin1Char(':')) && rest.size() > 1;
}
}  // namespace

bool IsRemoteDatabaseName(const QString& name) {
    const QString s = name.trimmed();
    // A scheme with nothing after it is not taken as remote.
    for (const char* scheme : {"inet://", "inet4://", "inet6://", "wnet://", "xnet://"})
        if (s.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return s.size() > qsizetype(qstrlen(scheme));
    // Named pipes: \\server\path.
    if (s.startsWith(QLatin1String("\\\\"))) return s.size() > 2 && !isSlash(s.at(2));
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        // "[::1]:db" closes at 4 and leaves ":db"; close > 1 rejects empty brackets.
        return close > 1 && isAfterHost(QStringView(s).mid(close + 1));
    }
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    // No colon, or a leading one, means there is no host part.
    if (colon <= 0) return false;
    const QStringView head = QStringView(s).left(colon);
    // "C:\data" and "C:/data": a drive letter.
    if (colon == 1 && head.at(0).isLetter()) return false;
    const qsizetype slash = head.indexOf(QLatin1Char('/'));
    if (slash < 0) return isHostName(head) && s.size() > colon + 1;
    // "srv/3050:db" splits into "srv" and "/3050:db". A local "/data/a:b" has its slash at 0, so
    // the empty host makes it local.
    return isHostName(head.left(slash)) && isAfterHost(QStringView(s).mid(slash));
}

QString ExpandDatabaseName(const QString& configured) {
    return IsRemoteDatabaseName(configured) ? configured.trimmed() : ExpandExePath(configured);
}
