// invoice-cli print (--invoice IDS | --receipt IDS | --statement CUSTOMER [--date D] [--from D])
// --pdf FILE [--template ID] [--user CODE] [--dir DIR]: the documents (or a customer's statement
// of account) through a print template into one PDF, as the desktop program prints them; the
// page count on success, the program's own text and exit 1 otherwise.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "templates/uDoPrint.h"
#include "templates/uStatement.h"
#include <QDate>
#include <QSqlQuery>
#include <cstdio>

namespace {
// Code 2 is passed for a command line refused before the database is opened; the default 1 covers
// what fails after that.
int Fail(const QString& text, int code = 1) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}
}  // namespace

int CmdPrint(const QStringList& args) {
    const bool invoices = args.contains(QStringLiteral("--invoice"));
    const bool receipts = args.contains(QStringLiteral("--receipt"));
    const bool statement = args.contains(QStringLiteral("--statement"));
    const QString pdf = CliOption(args, QStringLiteral("--pdf"));
    // The three flags are added as 0 or 1, so naming none (0) or two kinds (2) is refused alike.
    if (int(invoices) + int(receipts) + int(statement) != 1 || pdf.isEmpty())
        return Fail(QStringLiteral("print needs --invoice IDS, --receipt IDS or --statement CUSTOMER, and --pdf FILE"), 2);
    if (!statement && (args.contains(QStringLiteral("--date")) || args.contains(QStringLiteral("--from"))))
        return Fail(QStringLiteral("--date and --from go with --statement"), 2);
    // Without --date the statement runs to today. Without --from, from stays a null date, which
    // isValid() reports as false.
    QDate asOf = QDate::currentDate(), from;
    // Each option name is paired with a pointer to its variable, so the assignment in the loop
    // writes straight into asOf or from.
    for (const auto& [name, date] : {std::pair{QStringLiteral("--date"), &asOf}, std::pair{QStringLiteral("--from"), &from}})
        if (args.contains(name)) {
            *date = QDate::fromString(CliOption(args, name), Qt::ISODate);
            if (!date->isValid()) return Fail(QStringLiteral("Invalid date: ") + CliOption(args, name), 2);
        }
    // Checked only after both dates are parsed, as the order of the options doesn't matter. Equal
    // dates pass, giving a period of one day.
    if (from.isValid() && from > asOf) return Fail(QStringLiteral("The period cannot start after the statement date"), 2);
    const int docType = invoices ? DocTypeInvoice : receipts ? DocTypeReceipt : DocTypeStatement;
    // 0 means that the template is chosen below by document type; an explicit --template 0 does
    // the same.
    qint64 templateId = 0;
    if (args.contains(QStringLiteral("--template"))) {
        bool ok = false;
        templateId = CliOption(args, QStringLiteral("--template")).toLongLong(&ok);
        if (!ok) return Fail(QStringLiteral("Invalid template ID: ") + CliOption(args, QStringLiteral("--template")), 2);
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    dm.ReadSysSettings();
    try {
        // The user printed by "USER" fields: by code, the administrator when none is named.
        const QString code = CliOption(args, QStringLiteral("--user"));
        // The user is settled before any printing, since the name set here is handed to
        // TemplateToPdf further down.
        QSqlQuery u = code.isEmpty() ? ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE ID=0"))
                                     : ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE CODE=?"), {code});
        if (!u.next()) return Fail(QStringLiteral("No such user: ") + code);
        dm.Curr_User_ID = u.value(0).toInt();
        dm.Curr_User_Name = u.value(1).toString();
        const QString kind = invoices ? QStringLiteral("invoices") : receipts ? QStringLiteral("receipts") : QStringLiteral("statements");
        if (templateId == 0) {
            // The lowest ID of the document type is the default. MIN returns a row even when no
            // template matches, with NULL in it, so the isNull() test is what detects that case.
            QSqlQuery t = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT MIN(ID) FROM SO_DOTEMPLATE WHERE DOCTYPE=?"), {docType});
            if (!t.next() || t.value(0).isNull())
                return Fail(invoices ? QStringLiteral("There is no invoice template")
                            : receipts ? QStringLiteral("There is no receipt template")
                                       : QStringLiteral("There is no statement template"));
            templateId = t.value(0).toLongLong();
        } else {
            // A template named by the user must exist and be of the requested type: an invoice
            // template given with --receipt is refused here, before a PDF is written.
            const std::optional<TDoTemplate> t = ReadDoTemplate(dm.SQLConn_Main(), templateId);
            if (!t) return Fail(QStringLiteral("Cannot find template ID:%1").arg(templateId));
            // Name and kind go in through one arg() call, so a "%3" inside a template's name is
            // not taken for a placeholder.
            if (t->DocType != docType) return Fail(QStringLiteral("Template %1 (%2) does not print %3").arg(templateId).arg(t->Name, kind));
        }
        int pages = 0;
        if (statement) {
            const QString who = CliOption(args, QStringLiteral("--statement"));
            // FindCustomer gets the option's text as typed, and 0 means that nobody matched.
            const qint64 customer = FindCustomer(dm.SQLConn_Main(), who);
            if (customer == 0) return Fail(QStringLiteral("No such customer: ") + who);
            QString error;
            // A statement reports failure by returning 0 pages with the reason in error, so the
            // count must be tested before it is printed.
            pages = StatementToPdf(dm, customer, asOf, pdf, &error, from, templateId);
            if (pages == 0) return Fail(error);
        } else {
            // The ID list is passed on as text. This branch has no test of the page count; a
            // DbError goes to the catch below.
            pages = TemplateToPdf(dm, templateId, CliOption(args, invoices ? QStringLiteral("--invoice") : QStringLiteral("--receipt")),
                                  pdf, dm.Curr_User_Name);
        }
        // The bare number is all that this command itself writes to stdout; refusals go to stderr,
        // so a script can read the count directly.
        std::printf("%d\n", pages);
        return 0;
    } catch (const DbError& e) {
        return Fail(e.message());
    }
}
