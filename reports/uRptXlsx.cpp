#include "reports/uRptXlsx.h"
#include "core/DecimalText.h"
#include "core/uFileTarget.h"
#include "records/uExport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The date behind a printed date (ShortDateFormat); nothing for other text.
QDate DateOf(const QString& text) { return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd")); }
}  // namespace

bool WriteRptXlsx(const TRptResult& r, const QString& fileName, QString* error) {
    TXlsxWriter book(fileName);
    const int bold = book.AddFormat({QString(), 0, true, false, QString()});
    const int money = book.AddFormat({QString(), 0, false, false, QStringLiteral("#,##0.00")});
    const int moneyBold = book.AddFormat({QString(), 0, true, false, QStringLiteral("#,##0.00")});
    const int date = book.AddFormat({QString(), 0, false, false, QStringLiteral("yyyy-mm-dd")});
    // A cell as what it holds: amounts as numbers, dates as dates, the rest as text.
    auto cell = [&](int row, int col, const TRptColumn* column, const QString& s, bool total) {
        if (s.isEmpty()) return;
        if (column && column->Number)
            if (const std::optional<double> v = AmountOf(s)) return book.Number(row, col, *v, total ? moneyBold : money);
        if (const QDate d = DateOf(s); d.isValid() && (!column || column->Date)) return book.Date(row, col, d, date);
        book.Text(row, col, s, total ? bold : -1);
    };

    bool grouped = false;
    for (const TRptLine& l : r.Lines) grouped = grouped || l.Kind == TRptLine::GroupHeader;
    const int first = grouped ? 1 : 0;
    if (grouped) book.Text(0, 0, QStringLiteral("Group"), bold);
    for (int c = 0; c < int(r.Columns.size()); ++c) book.Text(0, first + c, r.Columns[size_t(c)].Title, bold);
    int row = 1;
    QString group;
    auto cells = [&](const TRptLine& l, bool total) {
        for (int c = 0; c < l.Cells.size() && c < int(r.Columns.size()); ++c)
            cell(row, first + c, &r.Columns[size_t(c)], l.Cells[c], total);
    };
    for (const TRptLine& l : r.Lines) {
        switch (l.Kind) {
        case TRptLine::GroupHeader: group = l.Cells.value(0); break;
        case TRptLine::Detail:
        case TRptLine::Payment:
            // The group's value: a date where the report groups by day.
            if (grouped) cell(row, 0, nullptr, group, false);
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
    return WriteFileWhole(fileName, out.join(QLatin1Char('\n')).toUtf8() + '\n', error);
}
