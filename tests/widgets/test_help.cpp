// The user guide shipped with the program: every how-to row, notice and help command opens a
// page that exists (its anchor too), the guide's own links hold, a maker's address is used when
// an installation names one, page names from the database cannot leave the guide, and older
// books get the notices' new addresses from the patch batch.
#include "core/DbError.h"
#include "core/uDbPatch.h"
#include "core/uHelp.h"
#include "core/uSettings.h"
#include "core/ui/uMain.h"
#include "mail/ui/uWizardMailDownload.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// The shipped file an address names holds the anchor it points at; empty when it does.
QString Unresolved(const QString& address) {
    if (!IsHelpFileUrl(address)) return "not a page of the guide: " + address;
    const QUrl url(address);
    QFile f(url.toLocalFile());
    if (!f.open(QIODevice::ReadOnly)) return "cannot read " + url.toLocalFile();
    const QString text = QString::fromUtf8(f.readAll());
    if (!url.fragment().isEmpty() && !text.contains("id=\"" + url.fragment() + "\"")) return "no anchor #" + url.fragment() + " in " + address;
    return {};
}
}  // namespace

TEST(Help, EveryHowToRowNoticeAndHelpCommandOpensAShippedPage) {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fm(*t.dm);
    QStringList opened;
    fm.OpenUrlHook = [&](const QString& u) { opened << u; };
    ASSERT_TRUE(BuildSettings().TutorialUrl.isEmpty());
    ASSERT_TRUE(BuildSettings().HelpUrl.isEmpty());

    QSqlQuery q = ExecSql(t.db(), "SELECT ID, TABLENAME, URL FROM SYS_HELP ORDER BY ID");
    QSet<QString> tables;
    int rows = 0;
    while (q.next()) {
        ++rows;
        const QString table = q.value(1).toString();
        const QString address = table == "SYS" ? NoticeAddress(q.value(2).toString())
                                               : HelpEntryAddress(*t.dm, q.value(0).toLongLong(), BuildSettings().TutorialUrl);
        EXPECT_EQ(Unresolved(address), QString()) << "SYS_HELP " << q.value(0).toInt();
        if (table != "SYS") tables.insert(table);
    }
    EXPECT_GT(rows, 30);
    // The menus the windows build, chosen as a user would.
    for (const QString& table : tables) {
        QMenu* m = fm.CreateHelpMenu(table, &fm);
        for (QAction* a : m->actions()) a->trigger();
    }
    fm.Help_Online->trigger();
    fm.Help_Tutorial->trigger();
    EXPECT_EQ(opened.size(), rows - 8 + 2);
    for (const QString& u : opened) EXPECT_EQ(Unresolved(u), QString());
    EXPECT_TRUE(opened[opened.size() - 2].endsWith("/help/index.html"));
    EXPECT_TRUE(opened.last().endsWith("/help/tutorial.html"));
    EXPECT_EQ(Unresolved(TfmWizardMailDownload::HelpAddress()), QString());
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST(Help, TheGuidesOwnLinksAndPicturesResolve) {
    const QDir dir(HelpFolder());
    const QStringList pages = dir.entryList({"*.html"}, QDir::Files);
    ASSERT_GE(pages.size(), 20);
    // A page per window the guide promises.
    for (const char* must : {"invoices.html", "receipts.html", "print-templates.html", "reports.html", "mail-accounts.html",
                             "mail-filters.html", "mail-assistant.html", "timers.html", "fields.html", "workstations.html",
                             "backup.html", "tutorial.html", "index.html"})
        EXPECT_TRUE(pages.contains(must)) << must;
    static const QRegularExpression link("(?:href|src)=\"([^\"]+)\"");
    QSet<QString> pictures;
    for (const QString& page : pages) {
        QFile f(dir.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.startsWith("http")) {
                ADD_FAILURE() << page.toStdString() << " links out of the guide: " << target.toStdString();
                continue;
            }
            const QString file = target.section('#', 0, 0), anchor = target.section('#', 1);
            EXPECT_TRUE(QFile::exists(dir.filePath(file.isEmpty() ? page : file))) << page.toStdString() << " -> " << target.toStdString();
            if (file.endsWith(".png")) {
                // A picture of a window: a PNG that reads whole, of a window's size.
                QImageReader reader(dir.filePath(file));
                EXPECT_EQ(reader.format(), QByteArray("png")) << file.toStdString();
                const QImage image = reader.read();
                EXPECT_FALSE(image.isNull()) << file.toStdString() << ": " << reader.errorString().toStdString();
                EXPECT_GE(image.width(), 300) << file.toStdString();
                EXPECT_GE(image.height(), 200) << file.toStdString();
                pictures.insert(QFileInfo(file).fileName());
            }
            if (!anchor.isEmpty() && target.endsWith(".html#" + anchor) && IsHelpPageName(file + "#" + anchor)) {
                EXPECT_EQ(Unresolved(HelpPageAddress(QString(), file + "#" + anchor)), QString()) << page.toStdString();
            }
        }
    }
    // Every picture shipped is shown by a page; the windows the guide pictures are there.
    const QStringList shipped = QDir(dir.filePath("pictures")).entryList({"*.png"}, QDir::Files);
    for (const QString& png : shipped) EXPECT_TRUE(pictures.contains(png)) << png.toStdString() << " is on no page";
    for (const char* must : {"main.png", "invoices.png", "customers.png", "receipts.png", "purchases.png", "print-templates.png",
                             "reports.png", "mail.png", "timers.png", "options.png"})
        EXPECT_TRUE(pictures.contains(must)) << must;
}

TEST(Help, AMakersAddressIsUsedWhenSetAndPageNamesCannotLeaveTheGuide) {
    TestDb t;
    ScriptedPrompt p;
    TfmMain fm(*t.dm);
    QStringList opened;
    fm.OpenUrlHook = [&](const QString& u) { opened << u; };
    t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (901, 'ZZ', 'Bad', '../../../etc/passwd', 1)");
    t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (902, 'ZZ', 'Gone', 'nowhere.html', 2)");
    t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (903, 'ZZ', 'Fine', 'customers.html#add', 3)");
    QMenu* m = fm.CreateHelpMenu("ZZ", &fm);
    ASSERT_EQ(m->actions().size(), 3);
    for (QAction* a : m->actions()) a->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(Unresolved(opened[0]), QString());
    EXPECT_EQ(p.records.size(), 2u);  // the two bad rows are told, nothing opened
    for (const PromptRecord& r : p.records) EXPECT_TRUE(r.text.startsWith("The user guide is missing")) << r.text.toStdString();
    t.exec("DELETE FROM SYS_HELP WHERE ID=903");
    m->actions()[2]->trigger();  // a vanished row: the guide's contents
    EXPECT_TRUE(opened.last().endsWith("/help/index.html"));
    EXPECT_FALSE(fm.OpenWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(fm.OpenWebAddress(QUrl::fromLocalFile(HelpFolder() + "../OM.txt").toString()));

    // An installation that names the maker's addresses opens those.
    {
        QDir().mkpath(t.folder.file("UserData"));
        QSettings s(SettingsFilePath(), QSettings::IniFormat);
        s.setValue("Build/TutorialUrl", "https://maker.test/tutorial/");
        s.setValue("Build/HelpUrl", "https://maker.test/help/");
    }
    opened.clear();
    t.exec("INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (904, 'YY', 'Fine', 'customers.html#add', 1)");
    fm.CreateHelpMenu("YY", &fm)->actions()[0]->trigger();
    fm.Help_Online->trigger();
    fm.Help_Tutorial->trigger();
    EXPECT_EQ(opened, QStringList({"https://maker.test/tutorial/customers.html#add", "https://maker.test/help/",
                                   "https://maker.test/tutorial/"}));
}

TEST(Help, AnOldBooksNoticesGetTheGuidesAddressesFromThePatch) {
    TestDb t;
    // The book as it was shipped before: older version, notices pointing at the web.
    t.exec("UPDATE SYS SET VERSION=DATE '2026-01-01' WHERE ID=1");
    t.exec("UPDATE SYS_HELP SET URL='https://example.com/invoice/news/welcome' WHERE ID=1");
    t.exec("UPDATE SYS_HELP SET URL='https://example.com/invoice/news/backup' WHERE ID=7");
    t.exec("UPDATE SYS_HELP SET URL='https://news.test/a-downloaded-notice' WHERE ID=2");
    QStringList log;
    // This copy has the other batches' columns already: only the notices' batch runs here.
    QList<TPatchStep> steps;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID == 3900) steps << s;
    ASSERT_EQ(steps.size(), 8);
    const TPatchRunResult r = RunPatchSteps(*t.dm, steps, [&log](const QString& l) { log << l; });
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    EXPECT_EQ(r.VersionSet, QDate(2026, 12, 9));
    EXPECT_EQ(t.scalar("SELECT URL FROM SYS_HELP WHERE ID=1").toString(), "index.html");
    EXPECT_EQ(t.scalar("SELECT URL FROM SYS_HELP WHERE ID=7").toString(), "backup.html");
    EXPECT_EQ(t.scalar("SELECT URL FROM SYS_HELP WHERE ID=2").toString(), "https://news.test/a-downloaded-notice");
}
