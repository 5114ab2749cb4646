/*
 * Starts the command-line program: it picks the kind of Qt application, checks the words against a
 * table of commands and hands them to the matching function. The table in Commands() feeds the
 * help text, the usage line of an error and the option check, while a separate map in main holds
 * the functions, so a new command needs an entry in both. The helpers at the top are shared by the
 * commands: CliConnect has to succeed before CliUser, which queries the open main database. Exit
 * code 2 means the command line was refused here, 1 a database error that reached main; otherwise
 * the command's own result is returned.
 */
#include "cli/CliArgs.h"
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
#include <algorithm>
#include <map>
#include <vector>

// Takes the word after the first occurrence of name, whatever it looks like: for "ranking --dir X"
// the index is 1 and the result is X. When name is absent or is the last word, def comes back, so
// a caller that must tell the two apart also asks args.contains.
QString CliOption(const QStringList& args, const QString& name, const QString& def) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
}

bool CliFlag(const QStringList& args, const QString& name) { return args.contains(name); }

// Sets the user the command acts as, and needs a connected dm. Without --user, or with an empty
// code, it takes the row with ID 0. When no row matches it returns false and leaves the current
// user in dm as it was.
bool CliUser(TdmMain& dm, const QStringList& args) {
    const QString code = CliOption(args, QStringLiteral("--user"));
    QSqlQuery u = code.isEmpty() ? ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE ID=0"))
                                 : ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE CODE=?"), {code});
    if (!u.next()) {
        std::fprintf(stderr, "No such user: %s\n", code.toLocal8Bit().constData());
        return false;
    }
    dm.Curr_User_ID = u.value(0).toInt();
    dm.Curr_User_Name = u.value(1).toString();
    return true;
}

// Settles where the data lies before connecting, since ConnectAll depends on that choice. Either
// failure is printed here, so callers just return 1.
bool CliConnect(TdmMain& dm, const QStringList& args) {
    const QString dir = CliOption(args, QStringLiteral("--dir"));
    QString err;
    // An empty --dir counts as none given and falls through to the search for the usual place.
    if (!dir.isEmpty()) {
        UseDataFolder(dir);
    } else if (!UseDataPlace(&err)) {
        std::fprintf(stderr, "%s\n", err.toLocal8Bit().constData());
        return false;
    }
    if (!dm.ConnectAll(err)) {
        std::fprintf(stderr, "%s\n", PromptDisplayText(err).toLocal8Bit().constData());
        return false;
    }
    return true;
}

// Reaching the version line already shows that both connections work, so plain "check" returns 0
// from there on.
int CmdCheck(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT VERSION FROM SYS WHERE ID=1"));
    // A missing row or a null date leaves the version empty; the line is still printed and the
    // exit code does not change.
    const QString version = q.next() ? q.value(0).toDate().toString(Qt::ISODate) : QString();
    std::printf("%s\nVERSION %s\n", dm.Curr_DbFile.mid(10).toLocal8Bit().constData(),
                version.toLocal8Bit().constData());
    // --fix is looked at only past this point, so without --udf it has no effect.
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
        // Read again because the fix deals only with fields whose column is gone. With three
        // mismatches, two of them of that kind, one is left and the exit code stays 1; the
        // remaining one is not printed a second time.
        found = CheckUdfFields(dm.SQLConn_Main());
    }
    if (found.empty()) std::printf("User-defined fields: metadata and columns agree\n");
    return found.empty() ? 0 : 1;
}

namespace {
// One line of the help and the rules for its arguments. Key holds one word or two; FindCommand
// compares the second with the first argument.
struct TCliCommand {
    QString Key;       // "check", "mail fetch"
    QString Synopsis;  // what follows "invoice-cli"
    QString Text;
    // In the table the two numbers are the least and greatest count of plain words, followed by
    // the options that stand alone and those that take a value. "report" allows 0 so that a
    // missing kind gets CmdReport's own message.
    TCliSpec Spec;
};

// Order matters where commands share a first word: FindCommand takes the first match, and a
// one-word key matches whatever follows, so "einvoice import" must stand before "einvoice". The
// list is built once and lives until the program ends, which keeps the pointers from FindCommand
// valid.
const std::vector<TCliCommand>& Commands() {
    static const std::vector<TCliCommand> commands = {
        {"check", "check [--udf [--fix]] [--dir DIR]",
         "connect both databases named by DIR/OM.txt (default: beside the program, else the user's folders); --udf: list user-defined fields whose metadata and column disagree, --fix: remove the metadata of fields whose column is gone",
         {0, 0, {"--udf", "--fix"}, {"--dir"}}},
        {"recompute", "recompute [--invoice ID] [--dir DIR]", "recompute the stored totals of one or all invoices",
         {0, 0, {}, {"--invoice", "--dir"}}},
        {"demo-data",
         "demo-data --customers N --products N --invoices N [--lines K] [--receipts N] [--orders N [--enable-rules]] [--seed S] [--date YYYY-MM-DD] [--dir DIR]",
         "fill the database with demo data; with --orders the other counts may be left out",
         {0, 0, {"--enable-rules"}, {"--customers", "--products", "--invoices", "--lines", "--receipts", "--orders", "--seed", "--date", "--dir"}}},
        {"print",
         "print (--invoice IDS | --receipt IDS | --statement CUSTOMER [--date YYYY-MM-DD] [--from YYYY-MM-DD]) --pdf FILE [--template ID] [--user CODE] [--dir DIR]",
         "print documents (IDS: comma-separated) to PDF through a template (default: the type's first); --statement: the statement of account of the customer with that code or ID on --date (default today), from --from (default the oldest open invoice); prints the page count",
         {0, 0, {}, {"--invoice", "--receipt", "--statement", "--date", "--from", "--pdf", "--template", "--user", "--dir"}}},
        {"einvoice import", "einvoice import FILE [--create-supplier] [--user CODE] [--dir DIR]",
         "a supplier's Factur-X PDF or CII XML as a purchase: checked by the norm's rules (broken ones listed by id, nothing imported), supplier found by VAT ID (--create-supplier: made when none has it), the original kept under UserData/EInvoices",
         {1, 1, {"--create-supplier"}, {"--user", "--dir"}}},
        {"einvoice", "einvoice --invoice IDS (--pdf FILE | --xml FILE) [--template ID] [--user CODE] [--dir DIR]",
         "invoices as e-invoices: Factur-X / ZUGFeRD hybrid PDF (EN 16931 profile) or XRechnung XML (CII); with several IDS each file is FILE's name + \"_\" + the invoice number; lists what to complete when an invoice lacks data for it",
         {0, 0, {}, {"--invoice", "--pdf", "--xml", "--template", "--user", "--dir"}}},
        {"report",
         "report ranking|detail|aging|bank [--from DATE --to DATE | --range today|this-month|this-quarter|this-year|last-month|last-year] [--type ID] [--by product|customer|user|none] [--receipts] [--pdf FILE] [--xlsx FILE] [--dir DIR]",
         "a report as PDF or spreadsheet, or its rows as tab-separated text",
         {0, 1, {"--receipts"}, {"--from", "--to", "--range", "--type", "--by", "--pdf", "--xlsx", "--dir"}}},
        {"patch", "patch [--dry-run] [--dir DIR]",
         "run the pending upgrade batches of the patch database (--dry-run: list them)", {0, 0, {"--dry-run"}, {"--dir"}}},
        {"set-password", "set-password CODE [--allow-empty] [--dir DIR]",
         "store a new password for the user with that code: asked twice without echo on a terminal, else one line of stdin; an empty password only with --allow-empty",
         {1, 1, {"--allow-empty"}, {"--dir"}}},
        {"grant", "grant USER [--dir DIR]",
         "run as SYSDBA: give the database server's user USER every right the program needs on both databases (again after an upgrade)",
         {1, 1, {}, {"--dir"}}},
        {"mail fetch", "mail fetch [--account EMAIL] [--dir DIR]",
         "download new mails of every account (or one) into their boxes; the log on stdout", {0, 0, {}, {"--account", "--dir"}}},
        {"mail send", "mail send [--dir DIR]", "send every Outbox mail through the default sending account; the log on stdout",
         {0, 0, {}, {"--dir"}}},
        {"mail assistant", "mail assistant [--dry-run] [--user CODE] [--dir DIR]",
         "mail the shop orders the enabled rules find due; --dry-run lists them per rule and writes nothing",
         {0, 0, {"--dry-run"}, {"--user", "--dir"}}},
        {"remind", "remind [--dry-run] [--user CODE] [--dir DIR]",
         "put a payment reminder for each customer whose overdue invoices reached a reminder level not sent yet into the Outbox (one mail per customer, the statement of account attached); --dry-run lists them and writes nothing; 1 when a customer failed",
         {0, 0, {"--dry-run"}, {"--user", "--dir"}}},
    };
    return commands;
}

// Goes to stderr when the command line was wrong and to stdout when help was asked for, so the
// help can be piped.
void usage(FILE* out = stderr) {
    std::fprintf(out, "usage: invoice-cli COMMAND [options]\n");
    // At least three blanks between a synopsis and its text: the man page splits there.
    const auto line = [out](const QString& synopsis, const QString& text) {
        // Fills the synopsis up to 41 characters: "mail send [--dir DIR]" has 21 and gets 20
        // blanks. From 38 characters on, the minimum of 3 applies and the text moves right.
        const QString pad(std::max<qsizetype>(3, 41 - synopsis.size()), QLatin1Char(' '));
        std::fprintf(out, "  %s\n", (synopsis + pad + text).toLocal8Bit().constData());
    };
    for (const TCliCommand& c : Commands()) line(c.Synopsis, c.Text);
    line(QStringLiteral("--help"), QStringLiteral("this text"));
    std::fprintf(out,
                 "Without --dir, OM.txt beside the program names the databases; an installed program keeps OM.txt in\n"
                 "~/.config/Invoice/ and the databases and UserData in ~/.local/share/Invoice/ (the XDG folders).\n");
}

// The usage of the command whose words start args (and, for its options, what follows them).
const TCliCommand* FindCommand(const QString& cmd, const QStringList& args) {
    for (const TCliCommand& c : Commands()) {
        const QStringList words = c.Key.split(QLatin1Char(' '));
        if (words[0] != cmd) continue;
        // value(0) gives an empty string when there are no arguments, so a bare "mail" matches no
        // two-word key and the search ends with nullptr.
        if (words.size() == 1 || args.value(0) == words[1]) return &c;
    }
    return nullptr;
}
}  // namespace

// argv is compared directly because the choice between the two application classes falls before
// any Qt application object exists to parse it.
int main(int argc, char** argv) {
    // Printing lays out text: it needs fonts, so a GUI application without a screen.
    const bool printing = argc > 1 && (qstrcmp(argv[1], "print") == 0 || qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "einvoice") == 0 ||
                           qstrcmp(argv[1], "remind") == 0);
    // Has to be set before the QGuiApplication is constructed, which loads the platform plugin. A
    // value already in the environment is kept.
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        printing ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (printing) InstallFontSubstitutes();
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    // After this args holds only what follows the command. For two-word commands the second word
    // is still in front, and CmdMail and CmdEInvoice receive it that way.
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        usage(stdout);
        return 0;
    }
    // Keyed by the first word alone, so "mail fetch", "mail send" and "mail assistant" all reach
    // CmdMail.
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("check"), CmdCheck},
        {QStringLiteral("recompute"), CmdRecompute},
        {QStringLiteral("demo-data"), CmdDemoData},
        {QStringLiteral("print"), CmdPrint},
        {QStringLiteral("einvoice"), CmdEInvoice},
        {QStringLiteral("report"), CmdReport},
        {QStringLiteral("patch"), CmdPatch},
        {QStringLiteral("set-password"), CmdSetPassword},
        {QStringLiteral("grant"), CmdGrant},
        {QStringLiteral("mail"), CmdMail},
        {QStringLiteral("remind"), CmdRemind},
    };
    const auto it = commands.find(cmd);
    if (it == commands.end()) {
        usage();
        return 2;
    }
    // Refused before any database is opened: a mistyped option must never run the command.
    if (const TCliCommand* c = FindCommand(cmd, args)) {
        // Drops the second word of a two-word key, so that it is not counted as a plain argument:
        // "einvoice import a.pdf" leaves just a.pdf, the one word its entry asks for.
        const QStringList rest = c->Key.contains(QLatin1Char(' ')) ? args.mid(1) : args;
        if (const QString bad = CheckCliArgs(rest, c->Spec); !bad.isEmpty()) {
            std::fprintf(stderr, "invoice-cli %s: %s\nusage: invoice-cli %s\n", c->Key.toLocal8Bit().constData(),
                         bad.toLocal8Bit().constData(), c->Synopsis.toLocal8Bit().constData());
            return 2;
        }
    }
    try {
        // Passes args, not rest: the command still needs its second word.
        return it->second(args);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
