#pragma once
// A report as a spreadsheet: the column titles in row 1 (with the group's value as a first
// column when the report is grouped), one row per detail line, then the total row; amounts as
// number cells, texts as text cells, never a formula.
#include "reports/uRpt.h"
#include <QString>

// Writes the workbook whole or not at all; false with the reason otherwise.
bool WriteRptXlsx(const TRptResult& r, const QString& fileName, QString* error = nullptr);
// The same rows as comma-separated text (UTF-8, quoted where needed), written whole or not at all.
bool WriteRptCsv(const TRptResult& r, const QString& fileName, QString* error = nullptr);
