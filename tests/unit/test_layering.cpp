// The include arrows of the source folders point down only: core <- data <- records, controls
// <- sales, templates, reports, mail; every ui/ folder above every folder without ui; nothing
// but app/ includes app/, and only app/ includes the main window. The whole tree is read, so a
// new wrong include fails here with its file and line.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QStringList kSourceFolders = {"core", "data", "records", "controls", "sales", "templates",
                                    "reports", "mail", "app", "cli"};

// The tier of a subsystem folder; -1 for a folder that is not a layer (cli, app: programs).
int tierOf(const QString& folder) {
    static const QHash<QString, int> tiers = {{"core", 0},    {"data", 1},      {"records", 2},
                                              {"controls", 2}, {"sales", 3},     {"templates", 3},
                                              {"reports", 3},  {"mail", 3}};
    return tiers.value(folder, -1);
}

struct TLayer {
    QString folder;  // first path segment
    bool ui = false;  // inside a ui/ sub-folder
};

TLayer layerOf(const QString& relPath) {
    const QStringList parts = relPath.split('/');
    TLayer l;
    l.folder = parts.value(0);
    for (int i = 1; i + 1 < parts.size(); ++i)
        if (parts[i] == QLatin1String("ui")) l.ui = true;
    return l;
}

// The file an include line names, in either form ("..." or <...>); empty for another line.
QString includedFile(const QString& line) {
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*(?:\"([^\"]+)\"|<([^>]+)>)"));
    const QRegularExpressionMatch m = include.match(line);
    if (!m.hasMatch()) return {};
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

// Why `file` (relative to the source root) may not include `target`; empty when it may.
// Includes outside the source folders (Qt, tests/...) are not this rule's business.
QString violation(const QString& file, const QString& target) {
    const TLayer from = layerOf(file);
    const TLayer to = layerOf(target);
    // Windows reach the frame through its interface, so the frame can change without them.
    if (target == QLatin1String("core/ui/uMain.h") && from.folder != QLatin1String("app") &&
        file != QLatin1String("core/ui/uMain.cpp"))
        return QStringLiteral("the main window is reached through core/ui/uMainWindowIntf.h");
    if (!kSourceFolders.contains(to.folder) || (from.folder == to.folder && from.ui == to.ui)) return {};
    if (to.folder == QLatin1String("app"))
        return from.folder == QLatin1String("app") ? QString() : QStringLiteral("only app/ includes app/");
    if (from.folder == QLatin1String("app")) return {};
    if (to.ui && !from.ui) return QStringLiteral("a folder without ui/ includes a ui/ folder");
    if (from.folder == QLatin1String("cli")) return {};
    if (to.folder == QLatin1String("cli")) return QStringLiteral("nothing includes cli/");
    // A ui/ folder sits above every folder without ui, so only equal kinds are compared by tier.
    if (from.ui != to.ui) return {};
    if (tierOf(to.folder) > tierOf(from.folder))
        return QStringLiteral("%1 is above %2").arg(to.folder, from.folder);
    return {};
}

TEST(Layering, TheDirectionOfEachFolderPair) {
    struct Case { const char* file; const char* include; bool allowed; };
    const Case cases[] = {
        // down and sideways within a tier
        {"data/uClientDataSet.cpp", "core/uDmMain.h", true},
        {"records/uChildCore.cpp", "data/uClientDataSet.h", true},
        {"sales/uArTranCalc.cpp", "records/uChildCore.h", true},
        {"records/ui/uChild.cpp", "controls/ui/uPnFkey.h", true},
        {"sales/ui/uArTran.cpp", "core/ui/uMainWindowIntf.h", true},
        {"core/ui/uMain.cpp", "data/uClientDataSet.h", true},
        {"core/ui/uMain.cpp", "sales/uArTranCalc.h", true},  // every ui/ above every core folder
        {"app/uStartup.cpp", "sales/ui/uSalesWindows.h", true},
        {"app/main.cpp", "app/uStartup.h", true},
        {"cli/main.cpp", "sales/uArTranCalc.h", true},
        {"core/uDmMain.cpp", "core/uLibProc.h", true},
        {"core/uDmMain.cpp", "QString", true},
        // up
        {"core/uDmMain.cpp", "data/uClientDataSet.h", false},
        {"core/uDmMain.cpp", "records/uChildCore.h", false},
        {"core/uDmMain.cpp", "mail/uMailEngine.h", false},
        {"data/uDataLink.cpp", "controls/uPnFkeyCore.h", false},
        {"records/uChildCore.cpp", "sales/uArTranCalc.h", false},
        {"core/ui/uMain.cpp", "records/ui/uChild.h", false},
        {"records/ui/uChild.cpp", "templates/ui/uTemplate.h", false},
        // into ui/ from below, into app/ or cli/ from anywhere else
        {"records/uChildCore.cpp", "records/ui/uChild.h", false},
        {"sales/uArTranCalc.cpp", "core/ui/uMain.h", false},
        {"cli/main.cpp", "core/ui/uMain.h", false},
        {"core/ui/uMain.cpp", "app/uStartup.h", false},
        {"sales/ui/uArTran.cpp", "app/uStartup.h", false},
        {"core/uDmMain.cpp", "cli/uJobs.h", false},
        // the frame itself: only its own unit and app/
        {"core/ui/uMain.cpp", "core/ui/uMain.h", true},
        {"app/uStartup.cpp", "core/ui/uMain.h", true},
        {"records/ui/uChild.cpp", "core/ui/uMain.h", false},
        {"core/ui/uDefault.cpp", "core/ui/uMain.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(violation(c.file, c.include).isEmpty(), c.allowed) << c.file << " includes " << c.include;
}

TEST(Layering, BothFormsOfAnIncludeNameTheirFile) {
    struct Case { const char* line; const char* file; };
    const Case cases[] = {
        {"#include \"records/uChildCore.h\"", "records/uChildCore.h"},
        {"#include <records/uChildCore.h>", "records/uChildCore.h"},
        {"  #  include<core/ui/uMain.h>  // why", "core/ui/uMain.h"},
        {"#include <QDir>", "QDir"},
        {"// #include \"records/uChildCore.h\"", ""},
        {"#pragma once", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(includedFile(c.line), QString(c.file)) << c.line;
    EXPECT_FALSE(violation("core/uDmMain.cpp", includedFile("#include <records/uChildCore.h>")).isEmpty());
}

TEST(Layering, EverySourceIncludePointsDown) {
    const QDir root(QStringLiteral(INVOICE_SOURCE_DIR));
    int files = 0;
    QStringList wrong;
    for (const QString& folder : kSourceFolders) {
        QDirIterator it(root.filePath(folder), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = root.relativeFilePath(path);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(rel);
            ++files;
            QTextStream in(&f);
            for (int line = 1; !in.atEnd(); ++line) {
                const QString target = includedFile(in.readLine());
                if (target.isEmpty()) continue;
                const QString why = violation(rel, target);
                if (!why.isEmpty()) wrong << QStringLiteral("%1:%2: #include %3: %4").arg(rel).arg(line).arg(target, why);
            }
        }
    }
    EXPECT_GT(files, 50) << "the source folders were not found under " << INVOICE_SOURCE_DIR;
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join('\n'));
}

}  // namespace
