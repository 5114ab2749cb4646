/*
 * Turns report parameters into a SQL statement with its bound values, then walks the resulting
 * rows once and produces formatted lines, group totals and a report total. RptStatement builds the
 * query, BuildLines chooses columns and grouping, and TBuilder keeps the running sums and passes
 * lines to a sink as Begin, Line and End. One RunReport overload reads through a client dataset on
 * the caller's thread; the streaming one fetches on the caller's thread and formats on a second,
 * with TPipedRows as the bounded queue between them. Rows must arrive with equal group keys
 * together, so the ORDER BY clauses and the grouping in BuildLines belong together.
 */
#include "reports/uRpt.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/Money.h"
#include "data/uClientDataSet.h"
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {
const QString AmountMask = QStringLiteral("#,###,##0.00");

QString Amount(Money m) { return FormatMoney(AmountMask, m); }
QString DateText(const QVariant& v) {
    if (v.isNull()) return {};
    // The cached date and text are kept per thread because receipt dates may be formatted on the
    // fetching thread while invoice dates are formatted on another.
    static thread_local QDate last;
    static thread_local QString text;
    const QDate d = v.toDate();
    // The null test on the text covers the first call: an invalid date equals the initial value of
    // last, and nothing has been formatted yet.
    if (d != last || text.isNull()) {
        last = d;
        text = FormatDate(ShortDateFormat, d);
    }
    return text;
}
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
// Exchange rates are floating values as the system stores them.
// Rows come in runs of one rate and one date: the last text is kept rather than formatted again.
QString Rate(const QVariant& v) {
    if (v.isNull()) return {};
    static thread_local double last = 0;
    static thread_local QString text;
    const double d = v.toDouble();
    // last starts at 0, so a first rate of 0 would match it; the null text forces that first
    // formatting.
    if (text.isNull() || d != last) {
        last = d;
        text = FormatValue(QString(), d);
    }
    return text;
}
// A home-currency amount is a floating product in the database: each row's value is rounded to
// four decimals before it is printed or added, so the sum is the sum of what is printed.
Money Home(const QVariant& v) { return Money::fromVariant(v); }

// The length of the month comes from the calendar, so 10 February 2024 gives 29 February 2024.
QDate MonthEnd(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// REF: the references that are there, joined by single blanks (one missing blanks none).
const QString RefExpr = QStringLiteral(
    "SUBSTRING(COALESCE(' '||T.REF1,'')||COALESCE(' '||T.REF2,'')||COALESCE(' '||T.REF3,'') FROM 2) AS REF");

QString Join(const QStringList& cells) { return cells.join(QLatin1Char('\t')); }
}  // namespace

// The names stand in the same order as the cases of DatePresetRange; only the first one differs
// for the ranking.
QStringList DatePresetNames(TRptKind kind) {
    return {kind == TRptKind::Ranking ? QStringLiteral("Self-defined Date Range") : QStringLiteral("Select Date Range"),
            QStringLiteral("Today"), QStringLiteral("This Month"), QStringLiteral("This Quarter"),
            QStringLiteral("This Year"), QStringLiteral("Last Month"), QStringLiteral("Last Year")};
}

// Ranges include both end days, as the BETWEEN conditions in the statements do. The self-defined
// preset returns no range, which leaves the dates to the caller.
std::optional<TDateRange> DatePresetRange(TDatePreset preset, const QDate& t) {
    switch (preset) {
    case TDatePreset::SelfDefined: return std::nullopt;
    case TDatePreset::Today: return TDateRange{t, t};
    case TDatePreset::ThisMonth: return TDateRange{QDate(t.year(), t.month(), 1), MonthEnd(t)};
    case TDatePreset::ThisQuarter: {
        // Integer division drops the month to the start of its quarter: August gives (8-1)/3*3+1 =
        // 7, so the range runs from 1 July to the end of month 9.
        const int first = (t.month() - 1) / 3 * 3 + 1;
        return TDateRange{QDate(t.year(), first, 1), MonthEnd(QDate(t.year(), first + 2, 1))};
    }
    case TDatePreset::ThisYear: return TDateRange{QDate(t.year(), 1, 1), QDate(t.year(), 12, 31)};
    case TDatePreset::LastMonth: {
        // Going to the first of the month before stepping back avoids day clipping: 31 March
        // becomes 1 March, then 1 February. In January the step lands in December of the previous
        // year.
        const QDate first = QDate(t.year(), t.month(), 1).addMonths(-1);
        return TDateRange{first, MonthEnd(first)};
    }
    case TDatePreset::LastYear: return TDateRange{QDate(t.year() - 1, 1, 1), QDate(t.year() - 1, 12, 31)};
    }
    return std::nullopt;
}

std::vector<TArTranType> ReadDocTypes(const QSqlDatabase& db) {
    std::vector<TArTranType> types;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,TNAME FROM AR_TRANTYPE ORDER BY ID"));
    while (q.next()) types.push_back({q.value(0).toInt(), q.value(1).toString()});
    return types;
}

QString RptTitle(TRptKind kind) {
    switch (kind) {
    case TRptKind::Ranking: return QStringLiteral("Sales Ranking Report (In Home Currency)");
    case TRptKind::Detail: return QStringLiteral("Sales Detail Report");
    case TRptKind::Aging: return QStringLiteral("Invoice Aging Report");
    case TRptKind::Bank: return QStringLiteral("Bank Transactions Report");
    }
    return {};
}

QStringList RptByNames(TRptKind kind) {
    switch (kind) {
    case TRptKind::Ranking: return {QStringLiteral("Product"), QStringLiteral("Customer"), QStringLiteral("System User")};
    case TRptKind::Detail:
    case TRptKind::Aging: return {QStringLiteral("None"), QStringLiteral("Customer"), QStringLiteral("System User")};
    case TRptKind::Bank: return {};
    }
    return {};
}

QString SelectionText(const TRptParams& p) {
    // The ageing statement filters on no date range, so there is none to print.
    if (p.Kind == TRptKind::Aging) return {};
    QString s = QStringLiteral("Data From %1 To %2").arg(FormatDate(ShortDateFormat, p.From), FormatDate(ShortDateFormat, p.To));
    // The bank statement does not filter by document type, so a type left in the parameters is not
    // shown for it.
    if (p.Kind != TRptKind::Bank && p.Type) s += QStringLiteral(" | ") + p.Type->Name;
    return s;
}

// Returns the first bucket whose end is at or above the age, so an end day belongs to the lower
// bucket and the last bucket takes whatever is older. An invoice dated in the future has a
// negative age and lands in bucket 0, provided the first end is not negative. AgingBucketSql must
// keep the same limits.
int AgingBucket(int ageDays) {
    for (int i = 0; i < AgingBucketCount - 1; ++i)
        if (ageDays <= AgingBucketEnds[i]) return i;
    return AgingBucketCount - 1;
}

// The SQL form of AgingBucket: above the previous end and up to its own end, with no lower limit
// on the first bucket and no upper limit on the last. The age text is inserted once for an outer
// bucket and twice for an inner one, which matters when it holds a placeholder. A null age
// satisfies no condition and yields 0.
QString AgingBucketSql(int bucket, const QString& age, const QString& amount) {
    QStringList when;
    if (bucket > 0) when << QStringLiteral("(%1>%2)").arg(age).arg(AgingBucketEnds[bucket - 1]);
    if (bucket < AgingBucketCount - 1) when << QStringLiteral("(%1<=%2)").arg(age).arg(AgingBucketEnds[bucket]);
    return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(when.join(QStringLiteral("AND")), amount);
}

// The bound values must follow the order of the question marks in the finished text, including
// those that come in through inserted expressions.
TRptStatement RptStatement(const TRptParams& p) {
    // The choice indexes arrays of three entries, so a value outside 0 to 2 is pulled to the
    // nearest end.
    const int by = std::clamp(p.By, 0, 2);
    // Without a type the bound value is null. SQL equality with null is true for no row, so the
    // reports that filter by type then come out with no detail lines.
    const QVariant type = p.Type ? QVariant(p.Type->ID) : QVariant();
    switch (p.Kind) {
    case TRptKind::Ranking: {
        // These five arrays are read with the same index and must change together. By product the
        // sum is taken over the item lines; by customer or user it is taken over the invoice's own
        // goods amount, which would be counted once per item if the items were joined.
        static const char* const select[] = {"A.ITEMDESC AS NM,SUM(O.XRATE*A.AMOUNT)    AS TOTAL",
                                             "A.NAME     AS NM,SUM(O.XRATE*O.AMTGOODS)  AS TOTAL",
                                             "A.NAME     AS NM,SUM(O.XRATE*O.AMTGOODS)  AS TOTAL"};
        static const char* const table[] = {"AR_TRANITEM A ", "AR_ACCT A", "SYS_USER A"};
        static const char* const on[] = {"A.AR_TRAN_ID=O.ID", "O.AR_ACCT_ID=A.ID", "O.SYS_USER_ID=A.ID"};
        static const char* const group[] = {"A.ITEMDESC", "A.NAME", "A.NAME"};
        static const char* const order[] = {"SUM(O.XRATE*A.AMOUNT)", "SUM(O.XRATE*O.AMTGOODS)", "SUM(O.XRATE*O.AMTGOODS)"};
        return {QStringLiteral("SELECT %1 FROM AR_TRAN O LEFT JOIN %2 ON %3 WHERE O.AR_TRANTYPE_ID=? AND "
                               "O.INVOICEDATE BETWEEN ? AND ? GROUP BY %4 ORDER BY %5 DESC")
                    .arg(QLatin1String(select[by]), QLatin1String(table[by]), QLatin1String(on[by]),
                         QLatin1String(group[by]), QLatin1String(order[by])),
                {type, p.From, p.To}};
    }
    case TRptKind::Detail: {
        // The ID column is what the rows are grouped by, and the name is what the group header
        // prints. Without a customer or user grouping the nickname is fetched instead, for the
        // first cell of the detail line.
        static const char* const extra[] = {",A.NICKNAME,T.AR_ACCT_ID", ",A.NAME,T.AR_ACCT_ID", ",A.NAME,T.SYS_USER_ID"};
        const QString join = by == 2 ? QStringLiteral("T LEFT JOIN SYS_USER A ON T.SYS_USER_ID=A.ID ")
                                     : QStringLiteral("T LEFT JOIN AR_ACCT A ON T.AR_ACCT_ID=A.ID ");
        return {QStringLiteral("SELECT T.INVOICEDATE,T.INVOICENO,") + RefExpr +
                    QStringLiteral(",T.AMTGOODS,T.AMTTAX,T.AMTTOTAL,T.AMTPAID,P.SYMBLE,T.AMTTOTAL*T.XRATE AS HTOTAL,"
                                   "T.AMTPAID*T.XRATE AS HPAID") +
                    QLatin1String(extra[by]) + QStringLiteral(" FROM AR_TRAN ") + join +
                    QStringLiteral("LEFT JOIN SYS_CURRENCY P ON T.SYS_CURRENCY_ID=P.ID WHERE T.AR_TRANTYPE_ID=? AND "
                                   "T.INVOICEDATE BETWEEN ? AND ? ORDER BY ") +
                    (by == 0 ? QStringLiteral("T.INVOICEDATE,T.INVOICENO") : QStringLiteral("A.NAME,T.INVOICEDATE,T.INVOICENO")),
                {type, p.From, p.To}};
    }
    case TRptKind::Aging: {
        static const char* const extra[] = {",A.NICKNAME,T.AR_ACCT_ID,", ",A.NAME,T.AR_ACCT_ID,", ",A.NAME,T.SYS_USER_ID,"};
        const QString join = by == 2 ? QStringLiteral("T LEFT JOIN SYS_USER A ON T.SYS_USER_ID=A.ID")
                                     : QStringLiteral("T LEFT JOIN AR_ACCT A ON T.AR_ACCT_ID=A.ID");
        // The age counts from the given day, bound, so the buckets do not move under a test or
        // a report run across midnight.
        const QString age = QStringLiteral("(CAST(? AS DATE)-T.INVOICEDATE)");
        // A null paid amount counts as nothing paid: a total of 100 at rate 1.5 leaves 150 open.
        const QString open = QStringLiteral("T.XRATE*(T.AMTTOTAL-COALESCE(T.AMTPAID,0))");
        // The bucket expressions stand before the WHERE clause, so their days are bound before the
        // type. Four buckets use the age 1+2+2+1 = 6 times, hence six copies of the day. Adding or
        // removing a bucket changes that number as well as the columns in BuildLines.
        return {QStringLiteral("SELECT T.ID,T.INVOICEDATE,T.INVOICENO,") + RefExpr +
                    QStringLiteral(",P.SYMBLE,T.XRATE,T.AMTTOTAL,T.AMTPAID") + QLatin1String(extra[by]) +
                    AgingBucketSql(0, age, open) + QStringLiteral(" AS AG30, ") + AgingBucketSql(1, age, open) +
                    QStringLiteral(" AS AG60, ") + AgingBucketSql(2, age, open) + QStringLiteral(" AS AG90, ") +
                    AgingBucketSql(3, age, open) + QStringLiteral(" AS AG ") +
                    QStringLiteral("FROM AR_TRAN ") + join +
                    QStringLiteral(" LEFT JOIN SYS_CURRENCY P ON T.SYS_CURRENCY_ID=P.ID WHERE T.AR_TRANTYPE_ID=? AND ") +
                    UnsettledSql(QStringLiteral("T.AMTTOTAL"), QStringLiteral("T.AMTPAID")) + QStringLiteral(" ORDER BY ") +
                    (by == 0 ? QStringLiteral("T.INVOICEDATE,T.INVOICENO") : QStringLiteral("A.NAME,T.INVOICEDATE,T.INVOICENO")),
                {p.Today, p.Today, p.Today, p.Today, p.Today, p.Today, type}};
    }
    case TRptKind::Bank:
        // The alias TRANAMT is the amount times the factor times the exchange rate, not the stored
        // column of that name; TOTAL is the same amount before the rate. The joins are inner ones,
        // so a transaction without a matching account or currency is left out.
        return {QStringLiteral("SELECT P.SYMBLE,A.NAME,T.TRANDATE,T.TYPE1NOTE,T.TRANDESC,T.TRANAMT*T.CB_TRANTYPE_FACTOR AS "
                               "TOTAL,T.TRANAMT*T.CB_TRANTYPE_FACTOR*T.XRATE AS TRANAMT,T.XRATE,T.CB_ACCT_ID "
                               " FROM CB_TRAN T,CB_ACCT A,SYS_CURRENCY P WHERE A.ID=T.CB_ACCT_ID AND "
                               "P.ID=T.SYS_CURRENCY_ID AND T.TRANDATE BETWEEN ? AND ? ORDER BY A.NAME,T.TRANDATE"),
                {p.From, p.To}};
    }
    return {};
}

namespace {
// The rows of the report's statement: a dataset's records, or a forward-only query's.
class TRows {
public:
    virtual ~TRows() = default;
    virtual bool Next() = 0;  // to the next row (the first at the start); false after the last
    virtual QVariant Value(int column) const = 0;
    virtual int Column(const char* name) const = 0;  // -1 when there is none
};

// Reads the records by number, starting before the first so that the first Next lands on record 0.
// It holds a reference, so the dataset must outlive it.
class TDataSetRows final : public TRows {
public:
    explicit TDataSetRows(TClientDataSet& ds) : FDs(ds) {}
    bool Next() override { return ++FRec < FDs.RecordCount(); }
    QVariant Value(int column) const override { return FDs.ValueAt(FRec, column); }
    int Column(const char* name) const override {
        const TField* f = FDs.FindField(QLatin1String(name));
        return f ? f->Index() : -1;
    }

private:
    TClientDataSet& FDs;
    int FRec = -1;
};

// The rows of a query fetched on the caller's thread (the connection's) and handed over in
// batches to the thread that turns them into lines, so the formatting costs no time of its
// own beside the fetch.
class TPipedRows final : public TRows {
public:
    struct TStopped {};  // thrown into the lines' thread when the fetch failed
    // At least one column is assumed because Next divides the batch size by this number.
    explicit TPipedRows(const QSqlRecord& rec) : FRec(rec), FCols(std::max(1, rec.count())) {}
    // The fetching side: false once the lines' side has stopped.
    bool Put(std::vector<QVariant>&& batch) {
        std::unique_lock lock(FM);
        // At most four batches wait, which bounds the memory when formatting is slower than
        // fetching. The stop flag is part of the condition so that a fetch waiting for room wakes
        // when the other side has failed.
        FChanged.wait(lock, [this] { return FBatches.size() < 4 || FStopped; });
        if (FStopped) return false;
        FBatches.push_back(std::move(batch));
        // Unlocking before the notification lets the woken thread take the mutex at once.
        lock.unlock();
        FChanged.notify_all();
        return true;
    }
    // Close means no more rows will come, and batches already queued are still read. Stop abandons
    // them: Next throws without looking at the queue.
    void Close() { Flag(FClosed); }
    void Stop() { Flag(FStopped); }
    int Columns() const { return FCols; }

    bool Next() override {
        // The counters start at -1 and 0, so the first call fetches a batch. The loop repeats
        // after each fetch because the position is set back to -1 and must be stepped onto row 0,
        // and because a batch could hold no rows.
        while (++FPos >= FCount) {
            std::unique_lock lock(FM);
            FChanged.wait(lock, [this] { return !FBatches.empty() || FClosed || FStopped; });
            if (FStopped) throw TStopped();
            // The wait has ended with nothing queued and no stop, so the fetch is closed and this
            // is the true end of the rows.
            if (FBatches.empty()) return false;
            FBatch = std::move(FBatches.front());
            FBatches.pop_front();
            lock.unlock();
            FChanged.notify_all();
            // A batch is one flat run of values, row after row: 2048 values in 8 columns are 256
            // rows. From here on the batch belongs to the reading thread and needs no lock.
            FCount = int(FBatch.size()) / FCols;
            FPos = -1;
        }
        return true;
    }
    QVariant Value(int column) const override {
        // A column that was not found has index -1 and reads as null, which the formatting turns
        // into an empty cell.
        return column >= 0 && column < FCols ? FBatch[size_t(FPos * FCols + column)] : QVariant();
    }
    int Column(const char* name) const override { return FRec.indexOf(QLatin1String(name)); }

private:
    void Flag(bool& flag) {
        {
            // The flag is set under the mutex so that a thread which has just tested its
            // condition, but is not yet asleep, cannot miss the notification.
            std::lock_guard lock(FM);
            flag = true;
        }
        FChanged.notify_all();
    }
    QSqlRecord FRec;
    int FCols = 1;
    std::mutex FM;
    std::condition_variable FChanged;
    std::deque<std::vector<QVariant>> FBatches;
    bool FClosed = false, FStopped = false;
    std::vector<QVariant> FBatch;
    int FPos = -1, FCount = 0;
};

// Walks the rows once, opening and closing groups as the group value changes, and hands each
// line on. The ranking's chart is its first ten rows, drawn above the table: its lines wait
// until the chart is whole.
struct TBuilder {
    TRptResult& R;
    TRptSink& Sink;
    // Both vectors run parallel to SumColumns. GroupSums is cleared when a group opens; ReportSums
    // runs through to the summary.
    std::vector<Money> GroupSums{}, ReportSums{};
    bool InGroup = false;
    QVariant GroupKey{};
    QString FooterLabel{};
    std::vector<int> SumColumns{};  // where each sum prints
    bool Begun = false;
    std::vector<TRptLine> Waiting{};
    size_t ChartRows = 0;  // the lines wait for so many chart rows

    void Emit(TRptLine&& l) {
        // Begin goes out with the first line for which the chart is complete. In the ranking, nine
        // lines wait; the tenth row is charted before its line is emitted, so Begin is sent, the
        // nine follow, and then the tenth. Reports without a chart have a threshold of 0 and begin
        // at their first line.
        if (!Begun && R.Chart.size() >= ChartRows) {
            Sink.Begin(R);
            Begun = true;
            for (const TRptLine& w : Waiting) Sink.Line(w);
            Waiting.clear();
        }
        if (Begun) Sink.Line(l);
        else Waiting.push_back(std::move(l));
    }
    // R.Columns must be filled before this is called, since it sets the number of cells. Sum i
    // goes to cell SumColumns[i]; with {7, 8} the two sums print in the eighth and ninth columns
    // and the rest stay blank after the label.
    TRptLine SumsLine(TRptLine::TKind kind, const QString& label, const std::vector<Money>& sums) const {
        TRptLine l{kind, QStringList(static_cast<int>(R.Columns.size()), QString())};
        l.Cells[0] = label;
        for (size_t i = 0; i < sums.size(); ++i) l.Cells[SumColumns[i]] = Amount(sums[i]);
        return l;
    }
    void CloseGroup() {
        // With no open group this does nothing, which covers the first group, a report with no
        // rows and the reports that do not group.
        if (!InGroup) return;
        Emit(SumsLine(TRptLine::GroupFooter, FooterLabel, GroupSums));
        InGroup = false;
    }
    void Group(const QVariant& key, const QString& header) {
        // Only a change from the previous row opens a group. The flag is tested as well because
        // the initial key is null, and a first row with a null key must still open one.
        if (InGroup && key == GroupKey) return;
        // The old group's footer has to be emitted before the sums are cleared and the new key is
        // set.
        CloseGroup();
        InGroup = true;
        GroupKey = key;
        std::fill(GroupSums.begin(), GroupSums.end(), Money());
        TRptLine h{TRptLine::GroupHeader, QStringList(static_cast<int>(R.Columns.size()), QString())};
        h.Cells[0] = header;
        Emit(std::move(h));
    }
    // The sums come in the order given to Sums and must not outnumber those columns. Lines that
    // are neither counted nor added go straight to Emit.
    void Detail(QStringList&& cells, const std::vector<Money>& sums) {
        ++R.DetailCount;
        for (size_t i = 0; i < sums.size(); ++i) {
            GroupSums[i] += sums[i];
            ReportSums[i] += sums[i];
        }
        Emit({TRptLine::Detail, std::move(cells)});
    }
    void Finish(const QString& summaryLabel) {
        CloseGroup();
        // A ranking of fewer than ten rows still has all its lines waiting here. Dropping the
        // threshold to 0 makes the summary send Begin and release them; with no rows at all, the
        // summary itself causes Begin.
        ChartRows = 0;
        Emit(SumsLine(TRptLine::Summary, summaryLabel, ReportSums));
        // The totals are stored before End so that the sink finds them in the frame.
        R.Totals = ReportSums;
        Sink.End(R);
    }
    // Must run before the first detail line, as it gives both sum vectors their size.
    void Sums(std::vector<int> columns) {
        SumColumns = std::move(columns);
        GroupSums.assign(SumColumns.size(), Money());
        ReportSums.assign(SumColumns.size(), Money());
    }
};

class TCollector final : public TRptSink {
public:
    explicit TCollector(TRptResult& r) : R(r) {}
    void Begin(const TRptResult& frame) override { Frame(frame); }
    void Line(const TRptLine& line) override { R.Lines.push_back(line); }
    void End(const TRptResult& frame) override {
        Frame(frame);
        R.Totals = frame.Totals;
        R.DetailCount = frame.DetailCount;
    }

private:
    void Frame(const TRptResult& f) {
        // The dataset overload collects into the same object the builder fills, so there is
        // nothing to copy. The streaming overload keeps its own frame, and the heading, columns
        // and chart are copied from it.
        if (&f == &R) return;
        R.Title = f.Title;
        R.Selection = f.Selection;
        R.Landscape = f.Landscape;
        R.Columns = f.Columns;
        R.Chart = f.Chart;
    }
    TRptResult& R;
};

// A receipt line already turned into text, since its values are printed but do not enter the sums.
struct TPayment {
    QString Date, Desc, Symble, Rate, Amount;
};
// The receipt lines of every invoice the ageing report lists, in one statement.
std::unordered_map<qint64, std::vector<TPayment>> ReadPayments(const QSqlDatabase& db, const QVariant& type) {
    // An invoice without receipts has no entry, and a lookup for it simply finds nothing.
    std::unordered_map<qint64, std::vector<TPayment>> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // High precision delivers numbers as text, so amounts do not pass through a double on their
    // way to Money.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const QString sql = QStringLiteral(
        "SELECT I.AR_TRAN_ID,P.SYMBLE,T.XRATE,T.TRANDATE,T.TYPE1NOTE,I.ITEMDESC AS TRANDESC,I.AMOUNT AS AMTPAID "
        "FROM CB_TRANITEM I LEFT JOIN CB_TRAN T ON I.CB_TRAN_ID=T.ID LEFT JOIN SYS_CURRENCY P ON T.SYS_CURRENCY_ID=P.ID "
        "WHERE I.AR_TRAN_ID IN (SELECT O.ID FROM AR_TRAN O WHERE O.AR_TRANTYPE_ID=? AND ") +
        UnsettledSql(QStringLiteral("O.AMTTOTAL"), QStringLiteral("O.AMTPAID")) + QStringLiteral(") ORDER BY I.AR_TRAN_ID,T.TRANDATE,I.ID");
    ThrowIfFailed(q, q.prepare(sql));
    q.addBindValue(type);
    ThrowIfFailed(q, q.exec());
    // Values are taken by position, so this order depends on the SELECT list above. The sort keeps
    // an invoice's receipts in date order, with the item's ID deciding within a day.
    while (q.next())
        out[q.value(0).toLongLong()].push_back({DateText(q.value(3)), Text(q.value(5)), Text(q.value(1)),
                                                Rate(q.value(2)), Amount(Money::fromVariant(q.value(6)))});
    // next() returns false both at the end and on an error; without this test a broken fetch would
    // pass for a short list.
    ThrowIfFailed(q, q.lastError().type() == QSqlError::NoError);
    return out;
}

TRptResult Frame(const TRptParams& p) {
    TRptResult r;
    r.Title = RptTitle(p.Kind);
    r.Selection = SelectionText(p);
    r.Landscape = p.Kind == TRptKind::Detail || p.Kind == TRptKind::Aging;
    return r;
}

// The rows into lines. payments: the ageing report's receipt lines, read before the rows.
void BuildLines(TRows& rows, const TRptParams& p, TRptResult& r, TRptSink& sink,
                const std::unordered_map<qint64, std::vector<TPayment>>& payments) {
    TBuilder b{r, sink};
    const QStringList byNames = RptByNames(p.Kind);
    const int by = std::clamp(p.By, 0, 2);
    // Field names are looked up once per report, not once per row.
    std::unordered_map<const char*, int> index;
    // The map's key is the address of the literal, not its characters. The same name at another
    // address is merely looked up once more and gives the same column.
    auto v = [&rows, &index](const char* name) {
        auto it = index.find(name);
        if (it == index.end()) it = index.emplace(name, rows.Column(name)).first;
        return rows.Value(it->second);
    };
    switch (p.Kind) {
    case TRptKind::Ranking: {
        // The second values of the columns add up to 190 here and in the bank report, and to 277
        // in the two landscape reports; changing one of them changes that balance.
        r.Columns = {{QStringLiteral("Rank"), 20, true}, {byNames[by], 120, false}, {QStringLiteral("Amount"), 50, true}};
        b.Sums({2});
        b.ChartRows = 10;
        int rank = 0;
        while (rows.Next()) {
            const Money total = Home(v("TOTAL"));
            const QString name = Text(v("NM")), amount = Amount(total);
            // The rank is still zero-based here, so values 0 to 9 give ten chart rows labelled 1
            // to 10. The chart row must be added before Detail, because Emit checks the chart's
            // size.
            if (rank < 10) r.Chart.push_back({QString::number(rank + 1) + QStringLiteral(". ") + name, amount, total});
            b.Detail({QString::number(++rank), name, amount}, {total});
        }
        b.Finish(QStringLiteral("Total"));
        break;
    }
    case TRptKind::Detail: {
        r.Columns = {{QStringLiteral("Invoice Date"), 25, false, true}, {QStringLiteral("Invoice No"), 30, false},
                     {QStringLiteral("Refs"), 62, false},         {QStringLiteral("Currency"), 20, false},
                     {QStringLiteral("Amount"), 28, true},        {QStringLiteral("Tax"), 26, true},
                     {QStringLiteral("Total"), 28, true},         {QStringLiteral("HomeCurr"), 29, true},
                     {QStringLiteral("Paid(HCur)"), 29, true}};
        b.Sums({7, 8});
        b.FooterLabel = QStringLiteral("Group Total");
        while (rows.Next()) {
            // With no customer or user chosen this report still groups, by invoice date. The date
            // is then in the header, and the detail line's first cell shows the nickname instead.
            if (by == 0)
                b.Group(v("INVOICEDATE"), DateText(v("INVOICEDATE")));
            else
                b.Group(v(by == 1 ? "AR_ACCT_ID" : "SYS_USER_ID"), Text(v("NAME")));
            // Only the home-currency values are added up; goods, tax and total are in the
            // invoice's own currency and cannot be summed across lines.
            const Money home = Home(v("HTOTAL")), paid = Home(v("HPAID"));
            b.Detail({by == 0 ? Text(v("NICKNAME")) : DateText(v("INVOICEDATE")), Text(v("INVOICENO")), Text(v("REF")),
                      Text(v("SYMBLE")), Amount(Money::fromVariant(v("AMTGOODS"))), Amount(Money::fromVariant(v("AMTTAX"))),
                      Amount(Money::fromVariant(v("AMTTOTAL"))), Amount(home), Amount(paid)},
                     {home, paid});
        }
        b.Finish(QStringLiteral("Report Total"));
        break;
    }
    case TRptKind::Aging: {
        r.Columns = {{QStringLiteral("Invoice Date"), 23, false, true}, {QStringLiteral("Invoice No"), 26, false},
                     {QStringLiteral("Refs"), 40, false},         {QStringLiteral("Currency"), 17, false},
                     {QStringLiteral("Total"), 25, true},         {QStringLiteral("Paid"), 25, true},
                     {QStringLiteral("Exchange"), 19, true},      {QStringLiteral("<=30Days"), 25, true},
                     {QStringLiteral("<=60Days"), 25, true},      {QStringLiteral("<=90Days"), 26, true},
                     {QStringLiteral(">90Days"), 26, true}};
        b.Sums({7, 8, 9, 10});
        b.FooterLabel = QStringLiteral("Group Total (In Home Currency)");
        const char* const names[] = {"INVOICEDATE", "INVOICENO", "REF", "SYMBLE", "AMTTOTAL", "AMTPAID",
                                     "XRATE",       "AG30",      "AG60", "AG90",  "AG",       "ID"};
        int cols[12] = {};
        // Columns are resolved once before the loop. Entries 7 to 10 are the four buckets and
        // entry 11 is the invoice ID used to find its receipts, so the order of the names matters.
        for (int i = 0; i < 12; ++i) cols[i] = rows.Column(names[i]);
        // -1 stands for no grouping: such an ageing report has no group headers or footers, unlike
        // the detail report, which falls back to the date.
        const int groupCol = by == 0 ? -1 : rows.Column(by == 1 ? "AR_ACCT_ID" : "SYS_USER_ID");
        const int nameCol = by == 0 ? -1 : rows.Column("NAME");
        std::vector<Money> buckets(4);
        while (rows.Next()) {
            auto at = [&](int col) { return rows.Value(col); };
            if (groupCol >= 0) b.Group(at(groupCol), Text(at(nameCol)));
            for (int i = 0; i < 4; ++i) buckets[size_t(i)] = Home(at(cols[7 + i]));
            b.Detail({DateText(at(cols[0])), Text(at(cols[1])), Text(at(cols[2])), Text(at(cols[3])),
                      Amount(Money::fromVariant(at(cols[4]))), Amount(Money::fromVariant(at(cols[5]))), Rate(at(cols[6])),
                      Amount(buckets[0]), Amount(buckets[1]), Amount(buckets[2]), Amount(buckets[3])},
                     buckets);
            // The map is empty when receipts were not asked for, so the search then fails for each
            // invoice and no payment lines appear.
            const auto it = payments.find(at(cols[11]).toLongLong());
            if (it == payments.end()) continue;
            for (const TPayment& pay : it->second) {
                QStringList cells(static_cast<int>(r.Columns.size()), QString());
                cells[0] = pay.Date;
                cells[1] = QStringLiteral("Payment");
                cells[2] = pay.Desc;
                cells[3] = pay.Symble;
                cells[5] = pay.Amount;
                cells[6] = pay.Rate;
                // Emitted directly, not through Detail, so a receipt is not counted as an invoice
                // and leaves the totals alone. Its amount sits under Paid, with the total and
                // bucket cells blank.
                b.Emit({TRptLine::Payment, std::move(cells)});
            }
        }
        b.Finish(QStringLiteral("Report Total (In Home Currency)"));
        break;
    }
    case TRptKind::Bank: {
        r.Columns = {{QStringLiteral("Date"), 22, false, true},   {QStringLiteral("Tran-Type"), 24, false},
                     {QStringLiteral("Description"), 52, false}, {QStringLiteral("Currency"), 16, false},
                     {QStringLiteral("Total"), 28, true},   {QStringLiteral("Exchange"), 18, true},
                     {QStringLiteral("Amount"), 30, true}};
        b.Sums({6});
        b.FooterLabel = QStringLiteral("Group Total");
        while (rows.Next()) {
            b.Group(v("CB_ACCT_ID"), Text(v("NAME")));
            const Money home = Home(v("TRANAMT"));
            b.Detail({DateText(v("TRANDATE")), Text(v("TYPE1NOTE")), Text(v("TRANDESC")), Text(v("SYMBLE")),
                      Amount(Money::fromVariant(v("TOTAL"))), Rate(v("XRATE")), Amount(home)},
                     {home});
        }
        b.Finish(QStringLiteral("Total (In Home Currency)"));
        break;
    }
    }
}

std::unordered_map<qint64, std::vector<TPayment>> PaymentsOf(const QSqlDatabase& db, const TRptParams& p) {
    // For the other reports, or when receipts are not wanted, no query is run.
    if (p.Kind != TRptKind::Aging || !p.Receipts) return {};
    return ReadPayments(db, p.Type ? QVariant(p.Type->ID) : QVariant());
}
}  // namespace

// Everything here runs on the caller's thread. The dataset is emptied and refilled with the
// report's records, and it is not closed again, so the caller can go on using them.
TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p, TClientDataSet& ds) {
    TRptResult r = Frame(p);
    const TRptStatement st = RptStatement(p);
    ds.Close();
    ds.ClearFields();
    ds.SetConnection(db);
    ds.SetCommandText(st.Sql);
    ds.SetParams(st.Binds);
    ds.Open();
    TDataSetRows rows(ds);
    TCollector collect(r);
    BuildLines(rows, p, r, collect, PaymentsOf(db, p));
    return r;
}

// The sink is called on a second thread while the caller is blocked here, so it must not rely on
// running on the caller's thread. An error from either side reaches the caller as an exception
// after that thread has ended.
void RunReport(const QSqlDatabase& db, const TRptParams& p, TRptSink& sink) {
    TRptResult frame = Frame(p);
    // The receipt lines first: the connection then serves the rows alone.
    const auto payments = PaymentsOf(db, p);
    const TRptStatement st = RptStatement(p);
    QSqlQuery q(db);
    // Rows are read once from front to back, so the query need not keep those already passed.
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ThrowIfFailed(q, q.prepare(st.Sql));
    for (const QVariant& v : st.Binds) q.addBindValue(v);
    ThrowIfFailed(q, q.exec());
    TPipedRows rows(q.record());
    // Written by the second thread and read after the join, which orders the two accesses without
    // a lock.
    std::exception_ptr failed;
    // The thread works on local variables by reference, so each way out of this function has to
    // join it first.
    std::thread lines([&] {
        try {
            BuildLines(rows, p, frame, sink, payments);
        } catch (const TPipedRows::TStopped&) {
        } catch (...) {
            // The error is kept for the caller, and stopping the queue releases a fetch that is
            // waiting for room. A TStopped is swallowed above because the fetching side already
            // holds the real error.
            failed = std::current_exception();
            rows.Stop();
        }
    });
    try {
        const int cols = rows.Columns();
        constexpr int BatchRows = 256;
        bool more = true;
        while (more) {
            std::vector<QVariant> batch;
            batch.reserve(size_t(BatchRows * cols));
            // The count is tested before next(), so a full batch does not swallow a row. 600 rows
            // arrive as 256, 256 and 88; exactly 256 rows end with an empty second batch, which is
            // not queued.
            for (int n = 0; n < BatchRows && (more = q.next()); ++n)
                for (int c = 0; c < cols; ++c) batch.push_back(q.value(c));
            // A row the database cannot deliver ends the fetch with an error, never as the end.
            if (!more) ThrowIfFailed(q, q.lastError().type() == QSqlError::NoError);
            // A refusal means the formatting has failed; the loop ends and the stored error is
            // rethrown after the join.
            if (!batch.empty() && !rows.Put(std::move(batch))) break;
        }
        rows.Close();
    } catch (...) {
        // Stop must come before the join: a thread waiting for the next batch would otherwise
        // never wake, and the join would not return.
        rows.Stop();
        lines.join();
        throw;
    }
    lines.join();
    // Also catches a failure that came after the last batch was queued, when no Put was left to
    // report it.
    if (failed) std::rethrow_exception(failed);
}

// Runs the streaming version into memory. The result is filled on the second thread but read only
// after the join.
TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p) {
    TRptResult r;
    TCollector collect(r);
    RunReport(db, p, collect);
    return r;
}

QString RptToTsv(const TRptResult& r) {
    QStringList out;
    QStringList titles;
    for (const TRptColumn& c : r.Columns) titles << c.Title;
    out << Join(titles);
    for (const TRptLine& l : r.Lines)
        if (l.Kind == TRptLine::Detail || l.Kind == TRptLine::Payment || l.Kind == TRptLine::Summary) out << Join(l.Cells);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
