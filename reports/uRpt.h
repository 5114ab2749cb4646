#pragma once
// The four fixed reports without their windows: date presets, the statements, the run into
// Work_CDS and the lines a report prints (formatted texts, group and report sums). The windows
// and invoice-cli both go through here, so the screen, the PDF and the text output agree.
#include "core/Money.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

class TClientDataSet;

enum class TRptKind { Ranking, Detail, Aging, Bank };

// The entries of cb1, in order; the first leaves the dates as they are.
enum class TDatePreset { SelfDefined = 0, Today, ThisMonth, ThisQuarter, ThisYear, LastMonth, LastYear };
QStringList DatePresetNames(TRptKind kind);
struct TDateRange {
    QDate From, To;
    bool operator==(const TDateRange&) const = default;
};
// cb1Change as a routine of today's date; nullopt for the self-defined entry.
std::optional<TDateRange> DatePresetRange(TDatePreset preset, const QDate& today);

// One entry of the document-type box: its ID kept with it, never read back from the text.
struct TArTranType {
    int ID = 0;
    QString Name;
    QString Text() const { return QString::number(ID) + QLatin1Char('.') + Name; }
};
std::vector<TArTranType> ReadDocTypes(const QSqlDatabase& db);

// "Sales By" / "Group By": 0 Product (ranking) or None (others), 1 Customer, 2 System User.
struct TRptParams {
    TRptKind Kind = TRptKind::Ranking;
    QDate From, To;
    std::optional<TArTranType> Type;  // ranking, detail, aging
    int By = 0;
    bool Receipts = false;         // aging: receipt lines under each invoice
    QDate Today = QDate::currentDate();  // aging: the day the buckets count from
};

QString RptTitle(TRptKind kind);
QStringList RptByNames(TRptKind kind);  // empty: no such box
// "Data From %s To %s" [+ " | " + TNAME]; empty for the ageing report, which hides it.
QString SelectionText(const TRptParams& p);

struct TRptStatement {
    QString Sql;
    QVariantList Binds;
};
TRptStatement RptStatement(const TRptParams& p);

struct TRptColumn {
    QString Title;
    double WidthMm = 20;
    bool Number = false;  // right-aligned
    bool Date = false;    // holds dates (in ShortDateFormat) where it holds any
};
struct TRptLine {
    enum TKind { GroupHeader, Detail, Payment, GroupFooter, Summary } Kind = Detail;
    QStringList Cells;  // one per column; a group header holds its value in the first
};

// One bar of a report's chart: its label, its printed value and the amount it stands for.
struct TRptBar {
    QString Label;
    QString Value;
    Money Amount;
};

// A report as it prints: everything already formatted; the sums kept as money too.
struct TRptResult {
    QString Title;
    QString Selection;
    bool Landscape = false;
    std::vector<TRptColumn> Columns;
    std::vector<TRptLine> Lines;
    std::vector<Money> Totals;  // the report's sums, in the order of its summary cells
    int DetailCount = 0;
    std::vector<TRptBar> Chart;  // the ranking's first ten rows, drawn above its table
};

// A report handed on line by line as its rows are read, so a long one need not be kept whole:
// Begin gets the frame (title, selection, columns, the ranking's chart; no lines, no sums)
// before the first line, End the frame with its sums and detail count after the last.
class TRptSink {
public:
    virtual ~TRptSink() = default;
    virtual void Begin(const TRptResult& frame) = 0;
    virtual void Line(const TRptLine& line) = 0;
    virtual void End(const TRptResult& frame) = 0;
};

// Runs the report's statement into ds (Work_CDS) and lays out its lines. Database errors throw
// DbError with the database's text.
TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p, TClientDataSet& ds);
// The same read forward-only, the rows never held: into sink, or collected.
void RunReport(const QSqlDatabase& db, const TRptParams& p, TRptSink& sink);
TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p);

// The ageing rule, one for the ageing report and the statement of account: an open amount's age
// is the days from its invoice date to the day counted from, and it falls in the first bucket
// whose end is not below its age (a future date counts as age 0); past the last end, the last.
inline constexpr int AgingBucketEnds[] = {30, 60, 90};
inline constexpr int AgingBucketCount = 4;
int AgingBucket(int ageDays);
// The same rule as SQL: the bucket's amount column expression for an age and an amount expression.
QString AgingBucketSql(int bucket, const QString& age, const QString& amount);

// The detail lines as tab-separated text under a line of column titles, then the summary.
QString RptToTsv(const TRptResult& r);
