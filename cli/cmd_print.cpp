// invoice-cli print (--invoice IDS | --receipt IDS) --pdf FILE [--template ID] [--user CODE]
// [--dir DIR]: the documents through a print template into one PDF, as the desktop program
// prints them; the page count on success, the program's own text and exit 1 otherwise.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "templates/uDoPrint.h"
#include <QSqlQuery>
#include <cstdio>

namespace {
// Returns the exit code as well as printing, so a failing step ends the command with one return.
// Faults in the arguments return 2 instead.
int Fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
}
}  // namespace

int CmdPrint(const QStringList& args) {
    const bool invoices = args.contains(QStringLiteral("--invoice"));
    const bool receipts = args.contains(QStringLiteral("--receipt"));
    const QString pdf = CliOption(args, QStringLiteral("--pdf"));
    // The two flags are equal when both or neither were given, so one test refuses both cases.
    if (invoices == receipts || pdf.isEmpty()) {
        std::fprintf(stderr, "print needs --invoice IDS or --receipt IDS, and --pdf FILE\n");
        return 2;
    }
    const QString ids = CliOption(args, invoices ? QStringLiteral("--invoice") : QStringLiteral("--receipt"));
    const int docType = invoices ? DocTypeInvoice : DocTypeReceipt;
    // 0 stands for "not chosen" and makes the code below look up a default, so "--template 0" acts
    // like no option at all.
    qint64 templateId = 0;
    if (args.contains(QStringLiteral("--template"))) {
        bool ok = false;
        templateId = CliOption(args, QStringLiteral("--template")).toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "Invalid template ID: %s\n", CliOption(args, QStringLiteral("--template")).toLocal8Bit().constData());
            return 2;
        }
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    // This stands outside the try block: a DbError from here is caught in main, which also ends
    // with 1.
    dm.ReadSysSettings();
    try {
        // The user printed by "USER" fields: by code, the administrator when none is named.
        const QString code = CliOption(args, QStringLiteral("--user"));
        QSqlQuery u = code.isEmpty() ? ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE ID=0"))
                                     : ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE CODE=?"), {code});
        if (!u.next()) return Fail(QStringLiteral("No such user: ") + code);
        // The user goes into dm before TemplateToPdf runs, because that call receives dm as well
        // as the name.
        dm.Curr_User_ID = u.value(0).toInt();
        dm.Curr_User_Name = u.value(1).toString();
        if (templateId == 0) {
            // MIN without GROUP BY gives one row even when no template matches, with NULL in it,
            // so the isNull test is what finds that case.
            QSqlQuery t = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT MIN(ID) FROM SO_DOTEMPLATE WHERE DOCTYPE=?"), {docType});
            if (!t.next() || t.value(0).isNull())
                return Fail(invoices ? QStringLiteral("There is no invoice template") : QStringLiteral("There is no receipt template"));
            templateId = t.value(0).toLongLong();
        } else {
            const std::optional<TDoTemplate> t = ReadDoTemplate(dm.SQLConn_Main(), templateId);
            if (!t) return Fail(QStringLiteral("Cannot find template ID:%1").arg(templateId));
            // The option given decides the type, so an invoice template named together with
            // --receipt stops here before a PDF is begun.
            if (t->DocType != docType)
                return Fail(QStringLiteral("Template %1 (%2) does not print %3").arg(templateId).arg(t->Name,
                            invoices ? QStringLiteral("invoices") : QStringLiteral("receipts")));
        }
        const int pages = TemplateToPdf(dm, templateId, ids, pdf, dm.Curr_User_Name);
        // The page count is the only thing this function writes to stdout; messages go to stderr,
        // so a script can read the number directly.
        std::printf("%d\n", pages);
        return 0;
    } catch (const DbError& e) {
        return Fail(e.message());
    }
}
