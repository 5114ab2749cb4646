#include "records/uExport.h"
#include "core/Money.h"
#include "core/Prompt.h"
#include <QFile>
#include <xlsxwriter.h>

namespace {
bool IsPasswordColumn(const TField& f) { return f.FieldName().trimmed().compare(QLatin1String("PASSWD"), Qt::CaseInsensitive) == 0; }

// Excel keeps at most this many characters in a cell; libxlsxwriter refuses longer strings.
constexpr qsizetype MaxCellChars = 32767;

QByteArray CellUtf8(const QString& text) {
    if (text.size() <= MaxCellChars) return text.toUtf8();
    qsizetype n = MaxCellChars;
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n).toUtf8();
}

// Closes the workbook on every path (libxlsxwriter writes the file at close).
struct TWorkbook {
    lxw_workbook* wb = nullptr;
    bool closed = false;
    lxw_error close() {
        closed = true;
        return workbook_close(wb);
    }
    ~TWorkbook() {
        if (wb && !closed) workbook_close(wb);
    }
};
}  // namespace

std::vector<TExportColumn> ExportColumnsOf(const TClientDataSet& ds) {
    std::vector<TExportColumn> cols;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        if (!IsPasswordColumn(*f)) cols.push_back({i, f->FieldName()});
    }
    return cols;
}

QString ExportCellText(const TField& f, const QVariant& v) {
    if (f.FieldKind() != TFieldKind::Data) return DisplayTextHook()(f, v);
    if (!v.isValid() || v.isNull()) return QString();
    if (v.userType() == qMetaTypeId<Money>()) return v.value<Money>().toString(4);
    if (f.DataType() == TFieldType::Blob) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QString ExportFailedText(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot create Excel file: ") + fileName + QStringLiteral(" (") + reason + QLatin1Char(')');
}

TExportResult ExportToXlsx(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                           const std::vector<TBookmark>* rows, const QString& fileName) {
    TExportResult res;
    const QByteArray path = QFile::encodeName(fileName);
    TWorkbook book;
    book.wb = workbook_new(path.constData());
    if (!book.wb) {
        res.Error = QStringLiteral("the workbook could not be started");
        return res;
    }
    const QByteArray sheetName = tableName.trimmed().toUtf8();
    const bool nameOk = !sheetName.isEmpty() && workbook_validate_sheet_name(book.wb, sheetName.constData()) == LXW_NO_ERROR;
    lxw_worksheet* sheet = workbook_add_worksheet(book.wb, nameOk ? sheetName.constData() : nullptr);

    // Columns A to J: Arial 10, width 13, centred; their titles bold. Titles are text cells.
    lxw_format* body = workbook_add_format(book.wb);
    format_set_font_name(body, "Arial");
    format_set_font_size(body, 10);
    format_set_align(body, LXW_ALIGN_CENTER);
    lxw_format* titleAJ = workbook_add_format(book.wb);
    format_set_font_name(titleAJ, "Arial");
    format_set_font_size(titleAJ, 10);
    format_set_align(titleAJ, LXW_ALIGN_CENTER);
    format_set_bold(titleAJ);
    format_set_num_format(titleAJ, "@");
    lxw_format* title = workbook_add_format(book.wb);
    format_set_num_format(title, "@");
    worksheet_set_column(sheet, 0, 9, 13, body);

    lxw_error err = LXW_NO_ERROR;
    auto put = [&](lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* fmt) {
        if (err != LXW_NO_ERROR) return;
        // Always a string cell: worksheet_write_string never reads "=..." as a formula.
        const QByteArray utf8 = CellUtf8(text);
        err = worksheet_write_string(sheet, r, c, utf8.constData(), fmt);
    };
    for (size_t c = 0; c < cols.size(); ++c)
        put(0, static_cast<lxw_col_t>(c), cols[c].Title, c < 10 ? titleAJ : title);
    // A1 to J1 are bold even where a narrow dataset leaves them empty.
    for (size_t c = cols.size(); c < 10 && err == LXW_NO_ERROR; ++c)
        err = worksheet_write_blank(sheet, 0, static_cast<lxw_col_t>(c), titleAJ);

    lxw_row_t r = 1;
    auto writeRow = [&](int recIndex) {
        for (size_t c = 0; c < cols.size(); ++c) {
            const TField* f = ds.Fields(cols[c].FieldIndex);
            put(r, static_cast<lxw_col_t>(c), ExportCellText(*f, ds.ValueAt(recIndex, cols[c].FieldIndex)),
                c < 10 ? body : nullptr);
        }
        ++r;
    };
    if (rows) {
        for (TBookmark b : *rows) {
            const int idx = ds.RecIndexOfBookmark(b);
            if (idx >= 0) writeRow(idx);
        }
    } else {
        for (int i = 0; i < ds.RecordCount(); ++i) writeRow(i);
    }
    if (err != LXW_NO_ERROR) {
        res.Error = QString::fromUtf8(lxw_strerror(err));
        return res;
    }
    const lxw_error closeErr = book.close();
    if (closeErr != LXW_NO_ERROR) {
        res.Error = QString::fromUtf8(lxw_strerror(closeErr));
        return res;
    }
    res.Ok = true;
    res.Rows = static_cast<int>(r) - 1;
    return res;
}

bool ExecuteExport(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                   const std::vector<TBookmark>* rows, const QString& fileName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) {
        Prompt::current().information(QStringLiteral("Please enter the Excel file name you want to export to."));
        return false;
    }
    const TExportResult res = ExportToXlsx(ds, tableName, cols, rows, name);
    if (!res.Ok) {
        Prompt::current().error(ExportFailedText(name, res.Error));
        return false;
    }
    return true;
}
