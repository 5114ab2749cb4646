/*
 * Writes a report's printed lines as a workbook or as CSV, with one row per detail, payment and
 * summary line. Group sums are left out of both, and a group header becomes no row of its own but
 * the value in an extra first column of the rows that follow it. The workbook turns printed
 * amounts back into numbers, while the CSV keeps them as printed.
 */
#include "reports/uRptXlsx.h"
#include "core/DecimalText.h"
#include "records/uExport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace {
// The amount behind a printed number ("1,234.50", "(12.00)"); nothing for other text.
std::optional<double> AmountOf(QString text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    // Brackets mark a negative amount: "(1,200.00)" loses them and then its comma, reads as 1200
    // and comes back as -1200.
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
    TXlsxWriter book(fileName);
    const int bold = book.AddFormat({QString(), 0, true, false, QString()});
    const int money = book.AddFormat({QString(), 0, false, false, QStringLiteral("#,##0.00")});
    const int moneyBold = book.AddFormat({QString(), 0, true, false, QStringLiteral("#,##0.00")});

    bool grouped = false;
    // One group header anywhere shifts the report's columns one to the right, in the title row and
    // all others alike.
    for (const TRptLine& l : r.Lines) grouped = grouped || l.Kind == TRptLine::GroupHeader;
    const int first = grouped ? 1 : 0;
    if (grouped) book.Text(0, 0, QStringLiteral("Group"), bold);
    for (int c = 0; c < int(r.Columns.size()); ++c) book.Text(0, first + c, r.Columns[size_t(c)].Title, bold);
    int row = 1;
    QString group;
    auto cells = [&](const TRptLine& l, bool total) {
        // Blank cells are skipped, and a text in a number column that does not read as an amount
        // is written as text instead of being lost.
        for (int c = 0; c < l.Cells.size() && c < int(r.Columns.size()); ++c) {
            const QString& s = l.Cells[c];
            if (s.isEmpty()) continue;
            const std::optional<double> v = r.Columns[size_t(c)].Number ? AmountOf(s) : std::nullopt;
            if (v) book.Number(row, first + c, *v, total ? moneyBold : money);
            else book.Text(row, first + c, s, total ? bold : -1);
        }
    };
    for (const TRptLine& l : r.Lines) {
        switch (l.Kind) {
        case TRptLine::GroupHeader: group = l.Cells.value(0); break;
        case TRptLine::Detail:
        case TRptLine::Payment:
            if (grouped) book.Text(row, 0, group);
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
    book.Columns(0, first + int(r.Columns.size()), 16);
    if (book.Close()) return true;
    if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, book.Error());
    return false;
}

bool WriteRptCsv(const TRptResult& r, const QString& fileName, QString* error) {
    auto field = [](QString s) {
        // A printed 1,234.50 holds a comma and so goes out in quotes; quotes inside a text are
        // doubled before the outer pair is added.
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
        // The summary belongs to no group, so its group field is blank, but it must be there to
        // keep the columns in step.
        if (grouped) row << field(l.Kind == TRptLine::Summary ? QString() : group);
        for (int c = 0; c < int(r.Columns.size()); ++c) row << field(l.Cells.value(c));
        out << row.join(QLatin1Char(','));
    }
    QSaveFile f(fileName);
    const QByteArray bytes = out.join(QLatin1Char('\n')).toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or a short write leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
