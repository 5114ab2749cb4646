#pragma once
// Spreadsheet export of a record list: a real .xlsx workbook written through libxlsxwriter.
// The sheet is named after the table; row 1 holds the column names, then one row per exported
// record. Amounts and numbers are number cells with their format, dates date cells, so sums
// work; texts are string cells, so a value that looks like a formula stays text.
// TXlsxWriter is the one way workbooks are written (record lists and reports).
#include "data/uClientDataSet.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A cell format of a workbook.
struct TXlsxFormat {
    QString Font;      // empty: the default
    int Size = 0;      // points; 0: the default
    bool Bold = false;
    bool Center = false;
    QString NumFormat;  // "@" text, "#,##0.00" amounts, "yyyy-mm-dd" dates; empty: general
    bool operator==(const TXlsxFormat&) const = default;
};

// One worksheet written into a temporary file beside fileName and renamed over it by Close:
// the file is there whole, or not at all (an earlier file stays untouched on a failure); only a
// regular file is written. Cells are text (never read as a formula, cut to what a cell holds),
// numbers, dates and date-times (a format with a date mask shows them as such) or booleans.
class TXlsxWriter {
public:
    // sheetName: used when it is a valid sheet name, else the default.
    explicit TXlsxWriter(const QString& fileName, const QString& sheetName = QString());
    ~TXlsxWriter();
    TXlsxWriter(const TXlsxWriter&) = delete;
    TXlsxWriter& operator=(const TXlsxWriter&) = delete;

    // A format for the cells below; -1 (no format) when the workbook could not be started.
    int AddFormat(const TXlsxFormat& format);
    void Text(int row, int col, const QString& text, int format = -1);
    void Number(int row, int col, double value, int format = -1);
    void Date(int row, int col, const QDate& value, int format);
    void DateTime(int row, int col, const QDateTime& value, int format);
    void Boolean(int row, int col, bool value, int format = -1);
    void Blank(int row, int col, int format);
    void Columns(int first, int last, double width, int format = -1);
    // Writes the workbook and puts it in place. False with Error() when anything failed.
    bool Close();
    const QString& Error() const { return FError; }

private:
    struct TState;
    std::unique_ptr<TState> F;
    QString FError;
};

struct TExportColumn {
    int FieldIndex = -1;
    QString Title;  // the field's name: display labels carry the grid's sort marks
};

// Every column of the dataset in field order, hidden and lookup columns included, each headed by
// its field name. A PASSWD column is never among them.
std::vector<TExportColumn> ExportColumnsOf(const TClientDataSet& ds);

// Text of one cell: lookup and calculated columns as the list shows them, data columns as the
// value's text.
QString ExportCellText(const TField& f, const QVariant& v);

// The number format a column's cells get: the field's own display mask for numbers and dates,
// else "#,##0.00" for amounts, "0" for whole numbers, "yyyy-mm-dd" (with " hh:mm:ss" or alone
// "hh:mm:ss") for dates and times; empty for text, floating numbers without a mask and columns
// shown through a lookup.
QString ExportNumFormat(const TField& f);

// A workbook name: ".xls" (the old format's name) becomes ".xlsx", a name without ".xlsx" gets it.
QString XlsxFileName(const QString& fileName);

struct TExportResult {
    bool Ok = false;
    int Rows = 0;   // records written (header not counted)
    QString Error;  // why the file could not be written
};

// Writes the workbook. rows: the bookmarks to export in that order (rows no longer visible are
// skipped), or null for every row of the dataset in its order. The dataset's current row is not
// moved and no event of the dataset runs.
TExportResult ExportToXlsx(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                           const std::vector<TBookmark>* rows, const QString& fileName);

// The "Execute" step: an empty (trimmed) file name is refused with "Please enter the Excel file
// name you want to export to."; the workbook goes to XlsxFileName of the name; a file that
// cannot be written is reported. All through the prompt. Returns whether the file was written.
bool ExecuteExport(const TClientDataSet& ds, const QString& tableName, const std::vector<TExportColumn>& cols,
                   const std::vector<TBookmark>* rows, const QString& fileName, QString* written = nullptr);

// The message of a file that could not be written.
QString ExportFailedText(const QString& fileName, const QString& reason);
