/*
 * Reads the help menu entries from SYS_HELP and turns page names into addresses. An address is
 * either a given base plus the page, or a file URL into the guide folder on this computer. The
 * page name check guards the building of local addresses and also the test of a finished URL, so
 * both accept the same names.
 */
#include "core/uHelp.h"
#include "core/DbError.h"
#include "core/uDataPlace.h"
#include "core/uDmMain.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QSqlQuery>

QList<THelpEntry> HelpEntries(TdmMain& dm, const QString& table) {
    QList<THelpEntry> out;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID, CAPTION FROM SYS_HELP WHERE TABLENAME=? ORDER BY SORTORDER"), {table});
    while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

QString HelpEntryAddress(TdmMain& dm, qint64 id, const QString& tutorialBase) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT URL FROM SYS_HELP WHERE ID=?"), {id});
    // A missing row and an empty URL both give an empty page: the base alone, or index.html of the
    // guide.
    const QString page = q.next() ? q.value(0).toString().trimmed() : QString();
    if (!tutorialBase.isEmpty()) return tutorialBase + page;
    return HelpPageAddress(QString(), page.isEmpty() ? QStringLiteral("index.html") : page);
}

QString HelpFolder() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help/");
    // Tests for the contents page, so an empty help folder beside the program is not chosen.
    if (QFileInfo::exists(beside + QStringLiteral("index.html"))) return beside;
    return PristineDataPath() + QStringLiteral("help/");
}

bool IsHelpPageName(const QString& page) {
    // No slash and no dot other than that of .html can match, so a name like ../x.html cannot lead
    // out of the folder.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]+\\.html(#[A-Za-z0-9_-]+)?$"));
    return re.match(page).hasMatch();
}

QString HelpPageAddress(const QString& base, const QString& page) {
    if (!IsHelpPageName(page)) return {};
    if (!base.isEmpty()) return base + page;
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    const QString file = HelpFolder() + (hash < 0 ? page : page.left(hash));
    if (!QFileInfo(file).isFile()) return {};
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // The anchor is set after the path, because fromLocalFile would take a # as part of the file
    // name.
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url.toString();
}

bool IsHelpFileUrl(const QString& url) {
    const QUrl u(url);
    if (!u.isLocalFile()) return false;
    const QFileInfo f(u.toLocalFile());
    const QString folder = QFileInfo(HelpFolder()).absoluteFilePath();
    // The folders must be equal, so a page in a subfolder is refused; QDir drops the trailing
    // separator that would spoil the comparison.
    return f.isFile() && f.absolutePath() == QDir(folder).absolutePath() && IsHelpPageName(f.fileName());
}

QString NoticeAddress(const QString& url) {
    if (IsHelpPageName(url.trimmed())) return HelpPageAddress(QString(), url.trimmed());
    return url;
}
