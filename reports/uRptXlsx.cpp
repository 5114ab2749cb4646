#include "reports/uRptXlsx.h"
#include "core/DecimalText.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>
#include <optional>

namespace {
// The amount behind a printed number ("1,234.50", "(12.00)"); nothing for other text.
std::optional<double> AmountOf(QString text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    }
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return negative ? -v : v;
}
}  // namespace

bool WriteRptXlsx(const TRptResult& r, const QString& fileName, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, why);
        return false;
    };
    // Written beside the target first, so a failure never leaves half a workbook in its place.
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists()) return fail(QStringLiteral("the folder does not exist"));
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".report-XXXXXX.xlsx")));
    if (!tmp.open()) return fail(tmp.errorString());
    const QString tmpName = tmp.fileName();
    tmp.close();
    lxw_workbook* wb = workbook_new(QFile::encodeName(tmpName).constData());
    if (!wb) return fail(QStringLiteral("the workbook could not be started"));
    lxw_worksheet* sheet = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* moneyBold = workbook_add_format(wb);
    format_set_num_format(moneyBold, "#,##0.00");
    format_set_bold(moneyBold);

    bool grouped = false;
    for (const TRptLine& l : r.Lines) grouped = grouped || l.Kind == TRptLine::GroupHeader;
    const int first = grouped ? 1 : 0;
    auto text = [&](int row, int col, const QString& s, lxw_format* f) {
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), f);
    };
    if (grouped) text(0, 0, QStringLiteral("Group"), bold);
    for (int c = 0; c < int(r.Columns.size()); ++c) text(0, first + c, r.Columns[size_t(c)].Title, bold);
    int row = 1;
    QString group;
    auto cells = [&](const TRptLine& l, bool total) {
        for (int c = 0; c < l.Cells.size() && c < int(r.Columns.size()); ++c) {
            const QString& s = l.Cells[c];
            if (s.isEmpty()) continue;
            const std::optional<double> v = r.Columns[size_t(c)].Number ? AmountOf(s) : std::nullopt;
            if (v) worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(first + c), *v, total ? moneyBold : money);
            else text(row, first + c, s, total ? bold : nullptr);
        }
    };
    for (const TRptLine& l : r.Lines) {
        switch (l.Kind) {
        case TRptLine::GroupHeader: group = l.Cells.value(0); break;
        case TRptLine::Detail:
        case TRptLine::Payment:
            if (grouped) text(row, 0, group, nullptr);
            cells(l, false);
            ++row;
            break;
        case TRptLine::Summary:
            cells(l, true);
            ++row;
            break;
        default: break;  // group sums: the sheet sums itself
        }
    }
    worksheet_set_column(sheet, 0, lxw_col_t(first + int(r.Columns.size())), 16, nullptr);
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(tmpName);
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    }
    QFile::remove(fileName);
    if (!QFile::rename(tmpName, fileName)) {
        QFile::remove(tmpName);
        return fail(QStringLiteral("the file could not be put in place"));
    }
    return true;
}

bool WriteRptCsv(const TRptResult& r, const QString& fileName, QString* error) {
    auto field = [](QString s) {
        if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
            s = QLatin1Char('"') + s.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        return s;
    };
    bool grouped = false;
    for (const TRptLine& l : r.Lines) grouped = grouped || l.Kind == TRptLine::GroupHeader;
    QStringList out;
    QStringList head;
    if (grouped) head << QStringLiteral("Group");
    for (const TRptColumn& c : r.Columns) head << field(c.Title);
    out << head.join(QLatin1Char(','));
    QString group;
    for (const TRptLine& l : r.Lines) {
        if (l.Kind == TRptLine::GroupHeader) group = l.Cells.value(0);
        if (l.Kind != TRptLine::Detail && l.Kind != TRptLine::Payment && l.Kind != TRptLine::Summary) continue;
        QStringList row;
        if (grouped) row << field(l.Kind == TRptLine::Summary ? QString() : group);
        for (int c = 0; c < int(r.Columns.size()); ++c) row << field(l.Cells.value(c));
        out << row.join(QLatin1Char(','));
    }
    QSaveFile f(fileName);
    const QByteArray bytes = out.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
