/*
 * Turns the first command-line word into a call of one command function, whose result becomes the
 * exit code of the process. main creates the Qt application first, then removes the program name
 * and the command and hands over the remaining words unparsed. The commands fetch their own
 * options through CliOption and CliFlag and open the databases through CliConnect. By convention 0
 * means success, 2 a command line that cannot be used and 1 a failure at run time, including a
 * DbError that a command lets through.
 */
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDataPlace.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "records/uUdf.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include "core/uPage.h"
#include <memory>
#include <QSqlQuery>
#include <cstdio>
#include <functional>
#include <map>

// Gives the word after the first occurrence of name: with "--pdf a.pdf" the result is "a.pdf",
// with "--pdf" as the last word it is def. A caller that must tell a missing option from one
// without a value has to ask args.contains as well.
QString CliOption(const QStringList& args, const QString& name, const QString& def) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
}

bool CliFlag(const QStringList& args, const QString& name) { return args.contains(name); }

// Prints the reason itself before it returns false, so callers only have to return 1. An explicit
// --dir skips the search done by UseDataPlace.
bool CliConnect(TdmMain& dm, const QStringList& args) {
    const QString dir = CliOption(args, QStringLiteral("--dir"));
    QString err;
    if (!dir.isEmpty()) {
        UseDataFolder(dir);
    } else if (!UseDataPlace(&err)) {
        std::fprintf(stderr, "%s\n", err.toLocal8Bit().constData());
        return false;
    }
    if (!dm.ConnectAll(err)) {
        // The connection error goes through PromptDisplayText first, unlike the text of
        // UseDataPlace above.
        std::fprintf(stderr, "%s\n", PromptDisplayText(err).toLocal8Bit().constData());
        return false;
    }
    return true;
}

int CmdCheck(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT VERSION FROM SYS WHERE ID=1"));
    // A missing SYS row gives an empty version in the output, not a failure.
    const QString version = q.next() ? q.value(0).toDate().toString(Qt::ISODate) : QString();
    std::printf("%s\nVERSION %s\n", dm.Curr_DbFile.mid(10).toLocal8Bit().constData(),
                version.toLocal8Bit().constData());
    // Returning here means that --fix without --udf changes nothing.
    if (!CliFlag(args, QStringLiteral("--udf"))) return 0;
    return CheckUdf(dm, CliFlag(args, QStringLiteral("--fix")));
}

// User-defined fields whose metadata and column disagree; --fix removes the rows of fields whose
// column is gone (never a column). Non-zero while a disagreement remains.
int CheckUdf(TdmMain& dm, bool fix) {
    std::vector<TUdfMismatch> found = CheckUdfFields(dm.SQLConn_Main());
    for (const TUdfMismatch& m : found) std::printf("%s\n", m.Text().toLocal8Bit().constData());
    if (fix && !found.empty()) {
        const int n = FixUdfFields(dm.SQLConn_Main());
        std::printf("Removed the metadata of %d field(s) without a column\n", n);
        // Read again because the repair covers only fields whose column is gone. With two
        // mismatches of which one is repaired, one is left and the exit code is 1; the remaining
        // one is not listed a second time.
        found = CheckUdfFields(dm.SQLConn_Main());
    }
    if (found.empty()) std::printf("User-defined fields: metadata and columns agree\n");
    return found.empty() ? 0 : 1;
}

namespace {
// Goes to stderr after a wrong call, but to stdout when help was asked for, so that the text can
// be piped.
void usage(FILE* out = stderr) {
    std::fprintf(out,
                 "usage: invoice-cli COMMAND [options]\n"
                 "  check [--udf [--fix]] [--dir DIR]      connect both databases named by DIR/OM.txt (default: beside the program, else the user's folders); --udf: list user-defined fields whose metadata and column disagree, --fix: remove the metadata of fields whose column is gone\n"
                 "  recompute [--invoice ID] [--dir DIR]   recompute the stored totals of one or all invoices\n"
                 "  demo-data --customers N --products N --invoices N [--lines K] [--receipts N] [--orders N [--enable-rules]] [--seed S] [--date YYYY-MM-DD] [--dir DIR]   fill the database with demo data; with --orders the other counts may be left out\n"
                 "  print (--invoice IDS | --receipt IDS) --pdf FILE [--template ID] [--user CODE] [--dir DIR]   print documents (IDS: comma-separated) to PDF through a template (default: the type's first); prints the page count\n"
                 "  report ranking|detail|aging|bank [--from DATE --to DATE | --range today|this-month|this-quarter|this-year|last-month|last-year] [--type ID] [--by product|customer|user|none] [--receipts] [--pdf FILE] [--xlsx FILE] [--dir DIR]   a report as PDF or spreadsheet, or its rows as tab-separated text\n"
                 "  patch [--dry-run] [--dir DIR]          run the pending upgrade batches of the patch database (--dry-run: list them)\n"
                 "  set-password CODE [--dir DIR]          store a new password (read from stdin) for the user with that code\n"
                 "  mail fetch [--account EMAIL] [--dir DIR]   download new mails of every account (or one) into their boxes; the log on stdout\n"
                 "  mail send [--dir DIR]                  send every Outbox mail through the default sending account; the log on stdout\n"
                 "  mail assistant [--dry-run] [--user CODE] [--dir DIR]   mail the shop orders the enabled rules find due; --dry-run lists them per rule and writes nothing\n"
                 "  --help                                 this text\n"
                 "Without --dir, OM.txt beside the program names the databases; an installed program keeps OM.txt in\n"
                 "~/.config/Invoice/ and the databases and UserData in ~/.local/share/Invoice/ (the XDG folders).\n");
}
}  // namespace

int main(int argc, char** argv) {
    // Printing lays out text: it needs fonts, so a GUI application without a screen.
    const bool printing = argc > 1 && (qstrcmp(argv[1], "print") == 0 || qstrcmp(argv[1], "report") == 0);
    // Must be set before the application object exists, since Qt chooses its platform plugin while
    // constructing it. A value set by the user is kept.
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The class depends on the command, so the raw argv[1] is examined above: arguments() is only
    // usable once the application exists. The other commands run without any GUI setup.
    std::unique_ptr<QCoreApplication> app =
        printing ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (printing) InstallFontSubstitutes();
    // Taken from Qt rather than argv, so options that Qt has consumed itself no longer appear;
    // mid(1) drops the program name.
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        usage(stdout);
        return 0;
    }
    // The names are matched exactly, case included. For "mail" the word that follows stays in args
    // for CmdMail to interpret.
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("check"), CmdCheck},
        {QStringLiteral("recompute"), CmdRecompute},
        {QStringLiteral("demo-data"), CmdDemoData},
        {QStringLiteral("print"), CmdPrint},
        {QStringLiteral("report"), CmdReport},
        {QStringLiteral("patch"), CmdPatch},
        {QStringLiteral("set-password"), CmdSetPassword},
        {QStringLiteral("mail"), CmdMail},
    };
    const auto it = commands.find(cmd);
    if (it == commands.end()) {
        usage();
        return 2;
    }
    // Last stop for database errors outside a command's own try block, such as the version query
    // in CmdCheck; without it they would end the process abnormally.
    try {
        return it->second(args);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
