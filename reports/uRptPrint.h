#pragma once
// The banded layout of a report on the page layer: page header on every page, group header and
// footer, detail lines, summary and the page number; pages break by space.
#include "core/uPage.h"
#include "reports/uRpt.h"
#include <QDateTime>

// "Print Date: " shows printed. The same result always lays out the same pages. The job keeps
// the result and where each page starts; a page's items are laid out when it is painted.
TPageJob BuildRptJob(const TRptResult& r, const QDateTime& printed = QDateTime::currentDateTime());

// The report read, laid out and painted into a PDF page by page as its rows come, so neither
// its rows nor its pages are ever all held: parts of partPages pages are painted side by side,
// each on a thread of its own, and joined in order at the end. Database errors throw DbError
// (no file is left); false with the reason when the file cannot be written.
bool WriteRptPdf(const QSqlDatabase& db, const TRptParams& p, const QString& fileName, QString* error,
                 const QDateTime& printed = QDateTime::currentDateTime(), int partPages = 128);
