/*
 * Turns the rows of a dataset into an .xlsx workbook by way of libxlsxwriter. ExecuteExport checks
 * and completes the file name, ExportToXlsx lays out titles, formats and typed cells, and
 * TXlsxWriter builds the workbook in a temporary file. The writer remembers the first error and
 * ignores later cell writes, so callers write without checking and learn the outcome from Close,
 * which must be called for the target to appear. Until then a file already at the target keeps its
 * content.
 */
#include "records/uExport.h"
#include "core/Money.h"
#include "core/Prompt.h"
#include "core/uFileTarget.h"
#include <map>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>

namespace {
// Matches regardless of case and surrounding blanks, so " passwd " counts too, but "PASSWD2" does
// not.
bool IsPasswordColumn(const TField& f) { return f.FieldName().trimmed().compare(QLatin1String("PASSWD"), Qt::CaseInsensitive) == 0; }

// Excel keeps at most this many characters in a cell; libxlsxwriter refuses longer strings.
constexpr qsizetype MaxCellChars = 32767;

// The limit is counted in UTF-16 units, not in UTF-8 bytes. When the last kept unit is the first
// half of a surrogate pair, it is dropped as well, so the text ends at 32766 units rather than in
// half a character.
QByteArray CellUtf8(const QString& text) {
    if (text.size() <= MaxCellChars) return text.toUtf8();
    qsizetype n = MaxCellChars;
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n).toUtf8();
}

}  // namespace

// What the writer holds between its calls. Book stays null when the constructor failed, and Err
// keeps the first failed write. Formats are handed out as positions in the vector; a position
// outside it, such as -1, gives a null pointer, which the library takes as no format of its own.
struct TXlsxWriter::TState {
    QString Target, TempName;
    lxw_workbook* Book = nullptr;
    lxw_worksheet* Sheet = nullptr;
    std::vector<lxw_format*> Formats;
    lxw_error Err = LXW_NO_ERROR;
    bool Closed = false;
    lxw_format* format(int i) const { return i >= 0 && i < int(Formats.size()) ? Formats[size_t(i)] : nullptr; }
};

// A failure here leaves Book null and the reason in FError. The object can still be used:
// AddFormat returns -1, the cell methods do nothing and Close returns false.
TXlsxWriter::TXlsxWriter(const QString& fileName, const QString& sheetName) : F(std::make_unique<TState>()) {
    F->Target = WritableFileTarget(fileName, &FError);
    if (F->Target.isEmpty()) return;
    const QFileInfo target(F->Target);
    // Beside the target, so moving it into place is a rename on the same file system.
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".export-XXXXXX.xlsx")));
    if (!tmp.open()) {
        FError = tmp.errorString();
        return;
    }
    // The temporary object dies at the end of this constructor, but its file has to live until
    // Close. From here on the class removes the file itself on the paths that fail.
    tmp.setAutoRemove(false);
    // The permissions a file of the user's gets, or those of the file it replaces.
    tmp.setPermissions(target.exists() ? target.permissions()
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther);
    F->TempName = tmp.fileName();
    tmp.close();
    F->Book = workbook_new(QFile::encodeName(F->TempName).constData());
    if (!F->Book) {
        QFile::remove(F->TempName);
        FError = QStringLiteral("the workbook could not be started");
        return;
    }
    const QByteArray name = sheetName.trimmed().toUtf8();
    const bool nameOk = !name.isEmpty() && workbook_validate_sheet_name(F->Book, name.constData()) == LXW_NO_ERROR;
    // With a null name the library picks its own default, so a table name that Excel would refuse
    // as a sheet name (too long, or holding a character like "/") does not stop the export.
    F->Sheet = workbook_add_worksheet(F->Book, nameOk ? name.constData() : nullptr);
}

// Reached without Close, the workbook is still closed, because that is how the library frees it.
// This writes the temporary file, which is then removed, and the target is left as it was.
TXlsxWriter::~TXlsxWriter() {
    if (F->Book && !F->Closed) {
        workbook_close(F->Book);
        QFile::remove(F->TempName);
    }
}

// An empty font, a size of 0 and an empty number format leave the library's defaults in place. The
// result is the index that the cell methods expect.
int TXlsxWriter::AddFormat(const TXlsxFormat& f) {
    if (!F->Book) return -1;
    lxw_format* fmt = workbook_add_format(F->Book);
    if (!f.Font.isEmpty()) format_set_font_name(fmt, f.Font.toUtf8().constData());
    if (f.Size > 0) format_set_font_size(fmt, f.Size);
    if (f.Bold) format_set_bold(fmt);
    if (f.Center) format_set_align(fmt, LXW_ALIGN_CENTER);
    if (!f.NumFormat.isEmpty()) format_set_num_format(fmt, f.NumFormat.toUtf8().constData());
    F->Formats.push_back(fmt);
    return int(F->Formats.size()) - 1;
}

void TXlsxWriter::Text(int row, int col, const QString& text, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR) return;
    // Always a string cell: worksheet_write_string never reads "=..." as a formula.
    const QByteArray utf8 = CellUtf8(text);
    F->Err = worksheet_write_string(F->Sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), F->format(format));
}

void TXlsxWriter::Number(int row, int col, double value, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR) return;
    F->Err = worksheet_write_number(F->Sheet, lxw_row_t(row), lxw_col_t(col), value, F->format(format));
}

namespace {
// Milliseconds become the fraction of the seconds: 5 s and 250 ms give 5.25.
lxw_datetime LxwDateTime(const QDate& d, const QTime& t) {
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}
}  // namespace

// An invalid date writes nothing, not even the format, and does not count as an error.
void TXlsxWriter::Date(int row, int col, const QDate& value, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR || !value.isValid()) return;
    lxw_datetime dt = LxwDateTime(value, QTime(0, 0));
    F->Err = worksheet_write_datetime(F->Sheet, lxw_row_t(row), lxw_col_t(col), &dt, F->format(format));
}

void TXlsxWriter::DateTime(int row, int col, const QDateTime& value, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR || !value.isValid()) return;
    lxw_datetime dt = LxwDateTime(value.date(), value.time());
    F->Err = worksheet_write_datetime(F->Sheet, lxw_row_t(row), lxw_col_t(col), &dt, F->format(format));
}

void TXlsxWriter::Boolean(int row, int col, bool value, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR) return;
    F->Err = worksheet_write_boolean(F->Sheet, lxw_row_t(row), lxw_col_t(col), value ? 1 : 0, F->format(format));
}

void TXlsxWriter::Blank(int row, int col, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR) return;
    F->Err = worksheet_write_blank(F->Sheet, lxw_row_t(row), lxw_col_t(col), F->format(format));
}

void TXlsxWriter::Columns(int first, int last, double width, int format) {
    if (!F->Sheet || F->Err != LXW_NO_ERROR) return;
    F->Err = worksheet_set_column(F->Sheet, lxw_col_t(first), lxw_col_t(last), width, F->format(format));
}

// The workbook is closed first, since only that writes the temporary file. An earlier cell error
// wins over the result of closing, as a book with a failed cell must not replace the target. A
// second call does no work and repeats the outcome by way of FError.
bool TXlsxWriter::Close() {
    if (!F->Book) return false;
    if (F->Closed) return FError.isEmpty();
    F->Closed = true;
    const lxw_error closed = workbook_close(F->Book);
    const lxw_error err = F->Err != LXW_NO_ERROR ? F->Err : closed;
    if (err != LXW_NO_ERROR) {
        QFile::remove(F->TempName);
        FError = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    // A file already there is replaced only now, by the whole new one; what came in its place
    // meanwhile is looked at again.
    if (WritableFileTarget(F->Target, &FError).isEmpty()) {
        QFile::remove(F->TempName);
        return false;
    }
    return ReplaceFileWith(F->TempName, F->Target, &FError);
}

// FieldIndex is the position in the dataset, not in the result: for the fields ID, PASSWD, NAME
// the list holds indexes 0 and 2. ExportToXlsx writes whatever columns it is handed, so the
// password column is left out here and not there.
std::vector<TExportColumn> ExportColumnsOf(const TClientDataSet& ds) {
    std::vector<TExportColumn> cols;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        if (!IsPasswordColumn(*f)) cols.push_back({i, f->FieldName()});
    }
    return cols;
}

QString ExportCellText(const TField& f, const QVariant& v) {
    // Fields that are not plain data get their text from the display hook, even when the value is
    // null, so this comes before the null test.
    if (f.FieldKind() != TFieldKind::Data) return DisplayTextHook()(f, v);
    if (!v.isValid() || v.isNull()) return QString();
    if (v.userType() == qMetaTypeId<Money>()) return v.value<Money>().toString(4);
    if (f.DataType() == TFieldType::Blob) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// An empty result means no number format: the cell then gets the body look in A to J and none
// beyond. That holds for non-data fields, for types not listed and for a Float without a mask. A
// time mask "hh:nn:ss" comes out as "hh:mm:ss".
QString ExportNumFormat(const TField& f) {
    if (f.FieldKind() != TFieldKind::Data) return {};
    // The masks of the program read as the spreadsheet's: "nn" is its minutes "mm".
    QString mask = f.DisplayFormat().trimmed();
    switch (f.DataType()) {
    case TFieldType::Integer:
    case TFieldType::LargeInt: return mask.isEmpty() ? QStringLiteral("0") : mask;
    case TFieldType::Money: return mask.isEmpty() ? QStringLiteral("#,##0.00") : mask;
    case TFieldType::Float: return mask;
    case TFieldType::Date: return mask.isEmpty() ? QStringLiteral("yyyy-mm-dd") : mask.replace(QLatin1String("nn"), QLatin1String("mm"));
    case TFieldType::DateTime:
        return mask.isEmpty() ? QStringLiteral("yyyy-mm-dd hh:mm:ss") : mask.replace(QLatin1String("nn"), QLatin1String("mm"));
    case TFieldType::Time: return mask.isEmpty() ? QStringLiteral("hh:mm:ss") : mask.replace(QLatin1String("nn"), QLatin1String("mm"));
    default: return {};
    }
}

// "list.xls" becomes "list.xlsx", and "data.v2" becomes "data.v2.xlsx" because other endings are
// kept as part of the name. An empty name would give ".xlsx", so ExecuteExport rejects blank names
// first.
QString XlsxFileName(const QString& fileName) {
    const QString name = fileName.trimmed();
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return name;
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) return name + QLatin1Char('x');
    return name + QStringLiteral(".xlsx");
}

QString ExportFailedText(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot create Excel file: ") + fileName + QStringLiteral(" (") + reason + QLatin1Char(')');
}

TExportResult ExportToXlsx(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                           const std::vector<TBookmark>* rows, const QString& fileName) {
    TExportResult res;
    // A failed start is not tested here; the calls below then do nothing and Close reports the
    // reason.
    TXlsxWriter book(fileName, tableName);
    // Columns A to J: Arial 10, width 13, centred; their titles bold. Titles are text cells.
    const int body = book.AddFormat({QStringLiteral("Arial"), 10, false, true, QString()});
    const int titleAJ = book.AddFormat({QStringLiteral("Arial"), 10, true, true, QStringLiteral("@")});
    const int title = book.AddFormat({QString(), 0, false, false, QStringLiteral("@")});
    book.Columns(0, 9, 13, body);
    for (size_t c = 0; c < cols.size(); ++c) book.Text(0, int(c), cols[c].Title, c < 10 ? titleAJ : title);
    // A1 to J1 are bold even where a narrow dataset leaves them empty.
    for (size_t c = cols.size(); c < 10; ++c) book.Blank(0, int(c), titleAJ);

    // Each column's cell format: its number format, in A to J with the body's look.
    std::map<std::pair<QString, bool>, int> formats;
    std::vector<int> cellFormat(cols.size(), -1);
    for (size_t c = 0; c < cols.size(); ++c) {
        const QString num = ExportNumFormat(*ds.Fields(cols[c].FieldIndex));
        const bool aj = c < 10;
        if (num.isEmpty()) {
            cellFormat[c] = aj ? body : -1;
            continue;
        }
        // One format is shared by the columns with the same mask, but A to J and the rest need
        // separate ones. With "0" in columns B, C and L, two formats are made: one in centred
        // Arial 10 for B and C, and a plain one for L.
        auto [it, added] = formats.try_emplace({num, aj}, -1);
        if (added) it->second = book.AddFormat({aj ? QStringLiteral("Arial") : QString(), aj ? 10 : 0, false, aj, num});
        cellFormat[c] = it->second;
    }

    int r = 1;
    auto writeRow = [&](int recIndex) {
        for (size_t c = 0; c < cols.size(); ++c) {
            const TField* f = ds.Fields(cols[c].FieldIndex);
            const QVariant v = ds.ValueAt(recIndex, cols[c].FieldIndex);
            const int fmt = cellFormat[c];
            // Nulls have to leave before the switch, where a null integer would be written as 0.
            if (f->FieldKind() != TFieldKind::Data || v.isNull() || !v.isValid()) {
                book.Text(r, int(c), ExportCellText(*f, v), fmt);
                continue;
            }
            // Numbers and dates as what they are, so the sheet can add and sort them.
            switch (f->DataType()) {
            case TFieldType::Integer:
            case TFieldType::LargeInt: book.Number(r, int(c), double(v.toLongLong()), fmt); break;
            case TFieldType::Money: book.Number(r, int(c), Money::fromVariant(v).toDouble(), fmt); break;
            case TFieldType::Float: book.Number(r, int(c), v.toDouble(), fmt); break;
            case TFieldType::Date: book.Date(r, int(c), v.toDate(), fmt); break;
            case TFieldType::DateTime: book.DateTime(r, int(c), v.toDateTime(), fmt); break;
            // A time of day is stored as a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
            case TFieldType::Time: book.Number(r, int(c), v.toTime().msecsSinceStartOfDay() / 86400000.0, fmt); break;
            case TFieldType::Boolean: book.Boolean(r, int(c), v.toBool(), fmt); break;
            default: book.Text(r, int(c), ExportCellText(*f, v), fmt); break;
            }
        }
        ++r;
    };
    // A null pointer means all records, while an empty list gives a sheet with titles only.
    // Bookmarks that no longer lead to a record are skipped and leave no gap, because r advances
    // only in writeRow.
    if (rows) {
        for (TBookmark b : *rows) {
            const int idx = ds.RecIndexOfBookmark(b);
            if (idx >= 0) writeRow(idx);
        }
    } else {
        for (int i = 0; i < ds.RecordCount(); ++i) writeRow(i);
    }
    if (!book.Close()) {
        res.Error = book.Error();
        return res;
    }
    res.Ok = true;
    // Row 0 holds the titles and r stands one past the last row written, so three records leave r
    // at 4 and the count at 3.
    res.Rows = r - 1;
    return res;
}

// Tells the user about a blank name or a failed export itself, so a caller need not report false
// again. The completed name reaches written only on success.
bool ExecuteExport(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                   const std::vector<TBookmark>* rows, const QString& fileName, QString* written) {
    if (fileName.trimmed().isEmpty()) {
        Prompt::current().information(QStringLiteral("Please enter the Excel file name you want to export to."));
        return false;
    }
    const QString name = XlsxFileName(fileName);
    const TExportResult res = ExportToXlsx(ds, tableName, cols, rows, name);
    if (!res.Ok) {
        Prompt::current().error(ExportFailedText(name, res.Error));
        return false;
    }
    if (written) *written = name;
    return true;
}
