#pragma once
// The banded layout of a report on the page layer: page header on every page, group header and
// footer, detail lines, summary and the page number; pages break by space.
#include "core/uPage.h"
#include "reports/uRpt.h"
#include <QDateTime>

// "Print Date: " shows printed. The same result always lays out the same pages.
TPageJob BuildRptJob(const TRptResult& r, const QDateTime& printed = QDateTime::currentDateTime());
