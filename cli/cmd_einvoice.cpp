// invoice-cli einvoice --invoice IDS (--pdf FILE | --xml FILE) [--template ID] [--user CODE] [--dir DIR]
//   Factur-X / ZUGFeRD hybrid PDFs, or XRechnung XML (CII syntax). With several IDS, FILE is the
//   pattern: each invoice goes to FILE's name with "_" and its number before the extension.
//   Prints each file written; the list of fields to complete and exit 1 when an invoice lacks them.
// invoice-cli einvoice import FILE [--create-supplier] [--user CODE] [--dir DIR]
//   A supplier's Factur-X PDF or CII XML as a purchase.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "sales/uEInvoice.h"
#include "sales/uEInvoiceImport.h"
#include "sales/uEInvoicePdf.h"
#include "templates/uDoPrint.h"
#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>

namespace {

// Prints to stderr and returns the exit code 1, so a caller can end with one return. The invoice
// loop drops the result and uses it for the message alone. Wrong usage returns 2 and doesn't come
// through here.
int Fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
}

// Runs after CliConnect, because it queries the main database. On an unknown code it leaves dm's
// user as it was and puts the text in error for the caller to print.
bool LogIn(TdmMain& dm, const QStringList& args, QString& error) {
    const QString code = CliOption(args, QStringLiteral("--user"));
    // A missing or empty --user selects the user with ID 0. Otherwise the code is bound as a
    // parameter, never joined into the SQL.
    QSqlQuery u = code.isEmpty() ? ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE ID=0"))
                                 : ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE CODE=?"), {code});
    if (!u.next()) {
        error = QStringLiteral("No such user: ") + code;
        return false;
    }
    dm.Curr_User_ID = u.value(0).toInt();
    dm.Curr_User_Name = u.value(1).toString();
    return true;
}

// For one invoice the pattern is the file name as given. For several, "out/inv.pdf" with number
// "A/17" becomes "out/inv_A_17.pdf".
QString FileFor(const QString& pattern, const QString& invoiceNo, bool several) {
    if (!several) return pattern;
    const QFileInfo f(pattern);
    const QString suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    QString no = invoiceNo;
    // A slash or other punctuation in the number would change the path, so only letters, digits
    // and "-" are kept.
    for (QChar& c : no)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
    // completeBaseName keeps everything up to the last dot, so "a.b.pdf" gives "a.b_17.pdf".
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QLatin1Char('_') + no + suffix;
}

int Import(const QStringList& args) {
    // args[0] is the word "import", so the file comes second; value() yields an empty string when
    // it is missing.
    const QString file = args.value(1);
    if (file.isEmpty() || file.startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "einvoice import needs FILE\n");
        return 2;
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    dm.ReadSysSettings();
    QString error;
    if (!LogIn(dm, args, error)) return Fail(error);
    TEInvImportOptions options;
    options.CreateSupplier = CliFlag(args, QStringLiteral("--create-supplier"));
    const TEInvImportResult r = ImportEInvoice(dm, file, options);
    // Broken rules are listed whether or not the import succeeded; r.Ok alone decides the exit
    // code.
    for (const QString& rule : r.BrokenRules) std::fprintf(stderr, "%s\n", rule.toLocal8Bit().constData());
    if (!r.Ok) return Fail(r.Error);
    std::printf("%s\n", r.Summary().toLocal8Bit().constData());
    return 0;
}

}  // namespace

int CmdEInvoice(const QStringList& args) {
    if (args.value(0) == QLatin1String("import")) return Import(args);
    const QString pdf = CliOption(args, QStringLiteral("--pdf"));
    const QString xml = CliOption(args, QStringLiteral("--xml"));
    const QString ids = CliOption(args, QStringLiteral("--invoice"));
    // The two isEmpty() results are equal when both outputs are named or neither is, and both
    // cases are refused.
    if (ids.isEmpty() || pdf.isEmpty() == xml.isEmpty()) {
        std::fprintf(stderr, "einvoice needs --invoice IDS and one of --pdf FILE or --xml FILE, or: einvoice import FILE\n");
        return 2;
    }
    // 0 stands for no --template, which is why an explicit 0 is refused below. Only the PDF branch
    // uses the value.
    qint64 templateId = 0;
    if (args.contains(QStringLiteral("--template"))) {
        bool ok = false;
        templateId = CliOption(args, QStringLiteral("--template")).toLongLong(&ok);
        if (!ok || templateId <= 0) {
            std::fprintf(stderr, "Invalid template ID: %s\n", CliOption(args, QStringLiteral("--template")).toLocal8Bit().constData());
            return 2;
        }
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    dm.ReadSysSettings();
    QString error;
    if (!LogIn(dm, args, error)) return Fail(error);
    try {
        const QList<qint64> list = ParseOrderInStr(ids);
        if (list.isEmpty()) return Fail(NoDocumentsText);
        int failed = 0;
        for (qint64 id : list) {
            // This row proves that the invoice exists and supplies the number for its file name.
            QSqlQuery n = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT INVOICENO FROM AR_TRAN WHERE ID=?"), {id});
            if (!n.next()) {
                Fail(QStringLiteral("Cannot find invoice ID:%1").arg(id));
                ++failed;
                continue;
            }
            const QString file = FileFor(pdf.isEmpty() ? xml : pdf, n.value(0).toString(), list.size() > 1);
            // The inner try keeps one invoice's failure from stopping the rest. A DbError from the
            // list or the number query reaches the outer catch and ends the run.
            try {
                if (!pdf.isEmpty())
                    WriteFacturXPdf(dm, id, templateId, file);
                else
                    WriteEInvoiceXml(dm, id, TEInvProfile::XRechnung, file);
                std::printf("%s\n", file.toLocal8Bit().constData());
            } catch (const DbError& e) {
                Fail(e.message());
                ++failed;
            }
        }
        // One failure is enough for exit 1, although the files already printed have been written.
        return failed == 0 ? 0 : 1;
    } catch (const DbError& e) {
        return Fail(e.message());
    }
}
