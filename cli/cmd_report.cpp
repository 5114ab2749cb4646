// invoice-cli report ranking|detail|aging|bank [--from DATE --to DATE | --range PRESET]
// [--type ID] [--by product|customer|user|none] [--receipts] [--pdf FILE] [--xlsx FILE] [--dir DIR]:
// the reports the windows preview, as PDF or as tab-separated rows on stdout.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uPage.h"
#include "reports/uRpt.h"
#include "reports/uRptXlsx.h"
#include "reports/uRptPrint.h"
#include "sales/uCBTranCore.h"
#include <QFile>
#include <cstdio>
#include <algorithm>
#include <map>

namespace {
// Prints the message in the local 8-bit encoding and hands the exit code back, so a caller can
// report and leave in one return. CmdReport passes 2 for an argument refused before it connects
// and keeps the default 1 for what goes wrong later.
int Fail(const QString& text, int code = 1) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}
}  // namespace

// The options are gathered into one TRptParams and checked before the connection is opened. Only
// --type has to wait, because the valid IDs come from the database. args begins after the word
// "report", so its first word must be the report kind.
int CmdReport(const QStringList& args) {
    static const std::map<QString, TRptKind> kinds = {{QStringLiteral("ranking"), TRptKind::Ranking},
                                                      {QStringLiteral("detail"), TRptKind::Detail},
                                                      {QStringLiteral("aging"), TRptKind::Aging},
                                                      {QStringLiteral("bank"), TRptKind::Bank}};
    const auto kind = args.isEmpty() ? kinds.end() : kinds.find(args.first());
    if (kind == kinds.end()) return Fail(QStringLiteral("report needs ranking, detail, aging or bank"), 2);
    TRptParams p;
    p.Kind = kind->second;
    // Without --range, --from or --to the report covers today alone.
    p.From = p.To = QDate::currentDate();
    if (args.contains(QStringLiteral("--range"))) {
        static const std::map<QString, TDatePreset> presets = {
            {QStringLiteral("today"), TDatePreset::Today},         {QStringLiteral("this-month"), TDatePreset::ThisMonth},
            {QStringLiteral("this-quarter"), TDatePreset::ThisQuarter}, {QStringLiteral("this-year"), TDatePreset::ThisYear},
            {QStringLiteral("last-month"), TDatePreset::LastMonth}, {QStringLiteral("last-year"), TDatePreset::LastYear}};
        const auto it = presets.find(CliOption(args, QStringLiteral("--range")));
        if (it == presets.end()) return Fail(QStringLiteral("Unknown range: ") + CliOption(args, QStringLiteral("--range")), 2);
        const TDateRange r = *DatePresetRange(it->second, QDate::currentDate());
        p.From = r.From;
        p.To = r.To;
    }
    // Runs after --range, so a given --from or --to replaces just that end: "--range this-year
    // --to 2024-03-31" keeps the start of the preset.
    for (const auto& [name, date] : {std::pair{QStringLiteral("--from"), &p.From}, std::pair{QStringLiteral("--to"), &p.To}})
        if (args.contains(name)) {
            *date = QDate::fromString(CliOption(args, name), Qt::ISODate);
            if (!date->isValid()) return Fail(QStringLiteral("Invalid date: ") + CliOption(args, name), 2);
        }
    const QString by = CliOption(args, QStringLiteral("--by"));
    if (!by.isEmpty()) {
        static const std::map<QString, int> bys = {{QStringLiteral("product"), 0}, {QStringLiteral("none"), 0},
                                                   {QStringLiteral("customer"), 1}, {QStringLiteral("user"), 2}};
        const auto it = bys.find(by);
        const bool ranking = p.Kind == TRptKind::Ranking;
        // "product" and "none" both map to 0 but belong to different reports: ranking refuses
        // "none", while detail and aging refuse "product". So "detail --by product" ends here
        // although its number equals that of "none". The bank report takes no --by.
        const bool fits = it != bys.end() && p.Kind != TRptKind::Bank &&
                          it->first != (ranking ? QLatin1String("none") : QLatin1String("product"));
        if (!fits) return Fail(QStringLiteral("Invalid --by for this report: ") + by, 2);
        p.By = it->second;
    }
    p.Receipts = CliFlag(args, QStringLiteral("--receipts"));
    const QString pdf = CliOption(args, QStringLiteral("--pdf"));
    const QString xlsx = CliOption(args, QStringLiteral("--xlsx"));

    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    try {
        if (p.Kind != TRptKind::Bank) {
            const std::vector<TArTranType> types = ReadDocTypes(dm.SQLConn_Main());
            if (types.empty()) return Fail(QStringLiteral("There is no document type"));
            // The first type read is the default. The bank report skips this whole block and so
            // needs no document type.
            p.Type = types.front();
            // The ageing window keeps its type box disabled on the first type.
            if (args.contains(QStringLiteral("--type")) && p.Kind != TRptKind::Aging) {
                bool ok = false;
                const int id = CliOption(args, QStringLiteral("--type")).toInt(&ok);
                const auto it = std::find_if(types.begin(), types.end(), [&](const TArTranType& t) { return t.ID == id; });
                // toInt gives 0 for a word such as "abc", so ok is tested too; the ID alone would
                // let that word match a type whose ID is 0.
                if (!ok || it == types.end()) return Fail(QStringLiteral("No such document type: ") + CliOption(args, QStringLiteral("--type")));
                p.Type = *it;
            }
        }
        // Must come before WriteRptPdf and RunReport, which read the rows the ageing is made from.
        if (p.Kind == TRptKind::Aging) UpdateInvoiceAmtPaid(dm, std::nullopt);
        QString err;
        // A PDF alone is painted as the rows are read, however long the report.
        if (xlsx.isEmpty() && !pdf.isEmpty()) return WriteRptPdf(dm.SQLConn_Main(), p, pdf, &err) ? 0 : Fail(err);
        // One result feeds both writers, so --pdf together with --xlsx runs the report once.
        const TRptResult r = RunReport(dm.SQLConn_Main(), p);
        if (pdf.isEmpty() && xlsx.isEmpty()) {
            std::fputs(RptToTsv(r).toUtf8().constData(), stdout);
            return 0;
        }
        // The PDF comes first: if it fails, the spreadsheet is not tried; if the spreadsheet
        // fails, the finished PDF stays.
        if (!pdf.isEmpty() && !WritePdf(BuildRptJob(r), pdf, &err)) return Fail(err);
        if (!xlsx.isEmpty() && !WriteRptXlsx(r, xlsx, &err)) return Fail(err);
        return 0;
    } catch (const DbError& e) {
        return Fail(e.message());
    }
}
