#include "reports/uRpt.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/Money.h"
#include "data/uClientDataSet.h"
#include <QSqlQuery>
#include <map>
#include <unordered_map>
#include <exception>
#include <thread>

namespace {
const QString AmountMask = QStringLiteral("#,###,##0.00");

QString Amount(Money m) { return FormatMoney(AmountMask, m); }
QString DateText(const QVariant& v) {
    if (v.isNull()) return {};
    static thread_local QDate last;
    static thread_local QString text;
    const QDate d = v.toDate();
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
    if (text.isNull() || d != last) {
        last = d;
        text = FormatValue(QString(), d);
    }
    return text;
}
// A home-currency amount is a floating product in the database: each row's value is rounded to
// four decimals before it is printed or added, so the sum is the sum of what is printed.
Money Home(const QVariant& v) { return Money::fromVariant(v); }

QDate MonthEnd(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// REF: the references that are there, joined by single blanks (one missing blanks none).
const QString RefExpr = QStringLiteral(
    "SUBSTRING(COALESCE(' '||T.REF1,'')||COALESCE(' '||T.REF2,'')||COALESCE(' '||T.REF3,'') FROM 2) AS REF");

QString Join(const QStringList& cells) { return cells.join(QLatin1Char('\t')); }
}  // namespace

QStringList DatePresetNames(TRptKind kind) {
    return {kind == TRptKind::Ranking ? QStringLiteral("Self-defined Date Range") : QStringLiteral("Select Date Range"),
            QStringLiteral("Today"), QStringLiteral("This Month"), QStringLiteral("This Quarter"),
            QStringLiteral("This Year"), QStringLiteral("Last Month"), QStringLiteral("Last Year")};
}

std::optional<TDateRange> DatePresetRange(TDatePreset preset, const QDate& t) {
    switch (preset) {
    case TDatePreset::SelfDefined: return std::nullopt;
    case TDatePreset::Today: return TDateRange{t, t};
    case TDatePreset::ThisMonth: return TDateRange{QDate(t.year(), t.month(), 1), MonthEnd(t)};
    case TDatePreset::ThisQuarter: {
        const int first = (t.month() - 1) / 3 * 3 + 1;
        return TDateRange{QDate(t.year(), first, 1), MonthEnd(QDate(t.year(), first + 2, 1))};
    }
    case TDatePreset::ThisYear: return TDateRange{QDate(t.year(), 1, 1), QDate(t.year(), 12, 31)};
    case TDatePreset::LastMonth: {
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
    if (p.Kind == TRptKind::Aging) return {};
    QString s = QStringLiteral("Data From %1 To %2").arg(FormatDate(ShortDateFormat, p.From), FormatDate(ShortDateFormat, p.To));
    if (p.Kind != TRptKind::Bank && p.Type) s += QStringLiteral(" | ") + p.Type->Name;
    return s;
}

TRptStatement RptStatement(const TRptParams& p) {
    const int by = std::clamp(p.By, 0, 2);
    const QVariant type = p.Type ? QVariant(p.Type->ID) : QVariant();
    switch (p.Kind) {
    case TRptKind::Ranking: {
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
        const QString open = QStringLiteral("T.XRATE*(T.AMTTOTAL-COALESCE(T.AMTPAID,0))");
        return {QStringLiteral("SELECT T.ID,T.INVOICEDATE,T.INVOICENO,") + RefExpr +
                    QStringLiteral(",P.SYMBLE,T.XRATE,T.AMTTOTAL,T.AMTPAID") + QLatin1String(extra[by]) +
                    QStringLiteral("CASE WHEN (%1<=30) THEN %2 ELSE 0 END AS AG30, "
                                   "CASE WHEN (%1>30)AND(%1<=60) THEN %2 ELSE 0 END AS AG60, "
                                   "CASE WHEN (%1>60)AND(%1<=90) THEN %2 ELSE 0 END AS AG90, "
                                   "CASE WHEN (%1>90) THEN %2 ELSE 0 END AS AG ")
                        .arg(age, open) +
                    QStringLiteral("FROM AR_TRAN ") + join +
                    QStringLiteral(" LEFT JOIN SYS_CURRENCY P ON T.SYS_CURRENCY_ID=P.ID WHERE T.AR_TRANTYPE_ID=? AND ") +
                    UnsettledSql(QStringLiteral("T.AMTTOTAL"), QStringLiteral("T.AMTPAID")) + QStringLiteral(" ORDER BY ") +
                    (by == 0 ? QStringLiteral("T.INVOICEDATE,T.INVOICENO") : QStringLiteral("A.NAME,T.INVOICEDATE,T.INVOICENO")),
                {p.Today, p.Today, p.Today, p.Today, p.Today, p.Today, type}};
    }
    case TRptKind::Bank:
        return {QStringLiteral("SELECT P.SYMBLE,A.NAME,T.TRANDATE,T.TYPE1NOTE,T.TRANDESC,T.TRANAMT*T.CB_TRANTYPE_FACTOR AS "
                               "TOTAL,T.TRANAMT*T.CB_TRANTYPE_FACTOR*T.XRATE AS TRANAMT,T.XRATE,T.CB_ACCT_ID "
                               " FROM CB_TRAN T,CB_ACCT A,SYS_CURRENCY P WHERE A.ID=T.CB_ACCT_ID AND "
                               "P.ID=T.SYS_CURRENCY_ID AND T.TRANDATE BETWEEN ? AND ? ORDER BY A.NAME,T.TRANDATE"),
                {p.From, p.To}};
    }
    return {};
}

namespace {
// Walks Work_CDS once, opening and closing groups as the group value changes.
struct TBuilder {
    TRptResult& R;
    std::vector<Money> GroupSums{}, ReportSums{};
    bool InGroup = false;
    QVariant GroupKey{};
    QString FooterLabel{};
    std::vector<int> SumColumns{};  // where each sum prints

    TRptLine SumsLine(TRptLine::TKind kind, const QString& label, const std::vector<Money>& sums) const {
        TRptLine l{kind, QStringList(static_cast<int>(R.Columns.size()), QString())};
        l.Cells[0] = label;
        for (size_t i = 0; i < sums.size(); ++i) l.Cells[SumColumns[i]] = Amount(sums[i]);
        return l;
    }
    void CloseGroup() {
        if (!InGroup) return;
        R.Lines.push_back(SumsLine(TRptLine::GroupFooter, FooterLabel, GroupSums));
        InGroup = false;
    }
    void Group(const QVariant& key, const QString& header) {
        if (InGroup && key == GroupKey) return;
        CloseGroup();
        InGroup = true;
        GroupKey = key;
        std::fill(GroupSums.begin(), GroupSums.end(), Money());
        TRptLine h{TRptLine::GroupHeader, QStringList(static_cast<int>(R.Columns.size()), QString())};
        h.Cells[0] = header;
        R.Lines.push_back(h);
    }
    void Detail(const QStringList& cells, const std::vector<Money>& sums) {
        R.Lines.push_back({TRptLine::Detail, cells});
        ++R.DetailCount;
        for (size_t i = 0; i < sums.size(); ++i) {
            GroupSums[i] += sums[i];
            ReportSums[i] += sums[i];
        }
    }
    void Finish(const QString& summaryLabel) {
        CloseGroup();
        R.Lines.push_back(SumsLine(TRptLine::Summary, summaryLabel, ReportSums));
        R.Totals = ReportSums;
    }
    void Sums(std::vector<int> columns) {
        SumColumns = std::move(columns);
        GroupSums.assign(SumColumns.size(), Money());
        ReportSums.assign(SumColumns.size(), Money());
    }
};

struct TPayment {
    QString Date, Desc, Symble, Rate, Amount;
};
// The receipt lines of every invoice the ageing report lists, in one statement.
std::map<qint64, std::vector<TPayment>> ReadPayments(const QSqlDatabase& db, const QVariant& type) {
    std::map<qint64, std::vector<TPayment>> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const QString sql = QStringLiteral(
        "SELECT I.AR_TRAN_ID,P.SYMBLE,T.XRATE,T.TRANDATE,T.TYPE1NOTE,I.ITEMDESC AS TRANDESC,I.AMOUNT AS AMTPAID "
        "FROM CB_TRANITEM I LEFT JOIN CB_TRAN T ON I.CB_TRAN_ID=T.ID LEFT JOIN SYS_CURRENCY P ON T.SYS_CURRENCY_ID=P.ID "
        "WHERE I.AR_TRAN_ID IN (SELECT O.ID FROM AR_TRAN O WHERE O.AR_TRANTYPE_ID=? AND ") +
        UnsettledSql(QStringLiteral("O.AMTTOTAL"), QStringLiteral("O.AMTPAID")) + QStringLiteral(") ORDER BY I.AR_TRAN_ID,T.TRANDATE,I.ID");
    ThrowIfFailed(q, q.prepare(sql));
    q.addBindValue(type);
    ThrowIfFailed(q, q.exec());
    while (q.next())
        out[q.value(0).toLongLong()].push_back({DateText(q.value(3)), Text(q.value(5)), Text(q.value(1)),
                                                Rate(q.value(2)), Amount(Money::fromVariant(q.value(6)))});
    return out;
}
}  // namespace

TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p, TClientDataSet& ds) {
    TRptResult r;
    r.Title = RptTitle(p.Kind);
    r.Selection = SelectionText(p);
    r.Landscape = p.Kind == TRptKind::Detail || p.Kind == TRptKind::Aging;
    const TRptStatement st = RptStatement(p);
    ds.Close();
    ds.ClearFields();
    ds.SetConnection(db);
    ds.SetCommandText(st.Sql);
    ds.SetParams(st.Binds);
    ds.Open();

    TBuilder b{r};
    const QStringList byNames = RptByNames(p.Kind);
    const int by = std::clamp(p.By, 0, 2);
    // Field names are looked up once per report, not once per row.
    std::unordered_map<const char*, int> index;
    auto v = [&ds, &index](const char* name) {
        auto it = index.find(name);
        if (it == index.end()) it = index.emplace(name, ds.FieldByName(QLatin1String(name))->Index()).first;
        return ds.Value(it->second);
    };
    switch (p.Kind) {
    case TRptKind::Ranking: {
        r.Columns = {{QStringLiteral("Rank"), 20, true}, {byNames[by], 120, false}, {QStringLiteral("Amount"), 50, true}};
        b.Sums({2});
        int rank = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const Money total = Home(v("TOTAL"));
            const QString name = Text(v("NM")), amount = Amount(total);
            b.Detail({QString::number(++rank), name, amount}, {total});
            if (rank <= 10) r.Chart.push_back({QString::number(rank) + QStringLiteral(". ") + name, amount, total});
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
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if (by == 0)
                b.Group(v("INVOICEDATE"), DateText(v("INVOICEDATE")));
            else
                b.Group(v(by == 1 ? "AR_ACCT_ID" : "SYS_USER_ID"), Text(v("NAME")));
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
        // The invoice rows are formatted on a thread of their own while the receipt lines are
        // read: the rows are all in memory by now, and the connection is free for the second
        // statement. Both are then merged in the rows' order.
        struct TAgingRow {
            QVariant GroupKey;
            QString GroupName;
            QStringList Cells;
            std::vector<Money> Buckets;
            qint64 Id = 0;
        };
        std::vector<TAgingRow> rows(static_cast<size_t>(ds.RecordCount()));
        const int cols[] = {ds.FieldByName(QStringLiteral("INVOICEDATE"))->Index(), ds.FieldByName(QStringLiteral("INVOICENO"))->Index(),
                            ds.FieldByName(QStringLiteral("REF"))->Index(),         ds.FieldByName(QStringLiteral("SYMBLE"))->Index(),
                            ds.FieldByName(QStringLiteral("AMTTOTAL"))->Index(),    ds.FieldByName(QStringLiteral("AMTPAID"))->Index(),
                            ds.FieldByName(QStringLiteral("XRATE"))->Index(),       ds.FieldByName(QStringLiteral("AG30"))->Index(),
                            ds.FieldByName(QStringLiteral("AG60"))->Index(),        ds.FieldByName(QStringLiteral("AG90"))->Index(),
                            ds.FieldByName(QStringLiteral("AG"))->Index(),          ds.FieldByName(QStringLiteral("ID"))->Index()};
        const int groupCol = by == 0 ? -1 : ds.FieldByName(QLatin1String(by == 1 ? "AR_ACCT_ID" : "SYS_USER_ID"))->Index();
        const int nameCol = by == 0 ? -1 : ds.FieldByName(QStringLiteral("NAME"))->Index();
        auto format = [&]() {
            for (size_t i = 0; i < rows.size(); ++i) {
                const int rec = static_cast<int>(i);
                auto at = [&](int col) { return ds.ValueAt(rec, col); };
                TAgingRow& row = rows[i];
                if (groupCol >= 0) {
                    row.GroupKey = at(groupCol);
                    row.GroupName = Text(at(nameCol));
                }
                row.Buckets = {Home(at(cols[7])), Home(at(cols[8])), Home(at(cols[9])), Home(at(cols[10]))};
                row.Cells = {DateText(at(cols[0])), Text(at(cols[1])), Text(at(cols[2])), Text(at(cols[3])),
                             Amount(Money::fromVariant(at(cols[4]))), Amount(Money::fromVariant(at(cols[5]))),
                             Rate(at(cols[6])), Amount(row.Buckets[0]), Amount(row.Buckets[1]), Amount(row.Buckets[2]),
                             Amount(row.Buckets[3])};
                row.Id = at(cols[11]).toLongLong();
            }
        };
        std::map<qint64, std::vector<TPayment>> payments;
        if (p.Receipts && rows.size() > 1000) {
            std::exception_ptr failed;
            std::thread formatter([&] {
                try {
                    format();
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            try {
                payments = ReadPayments(db, p.Type ? QVariant(p.Type->ID) : QVariant());
            } catch (...) {
                formatter.join();
                throw;
            }
            formatter.join();
            if (failed) std::rethrow_exception(failed);
        } else {
            if (p.Receipts) payments = ReadPayments(db, p.Type ? QVariant(p.Type->ID) : QVariant());
            format();
        }
        for (TAgingRow& row : rows) {
            if (by != 0) b.Group(row.GroupKey, row.GroupName);
            b.Detail(row.Cells, row.Buckets);
            const auto it = payments.find(row.Id);
            if (it == payments.end()) continue;
            for (const TPayment& pay : it->second) {
                QStringList cells(static_cast<int>(r.Columns.size()), QString());
                cells[0] = pay.Date;
                cells[1] = QStringLiteral("Payment");
                cells[2] = pay.Desc;
                cells[3] = pay.Symble;
                cells[5] = pay.Amount;
                cells[6] = pay.Rate;
                r.Lines.push_back({TRptLine::Payment, cells});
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
        for (ds.First(); !ds.Eof(); ds.Next()) {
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
    return r;
}

TRptResult RunReport(const QSqlDatabase& db, const TRptParams& p) {
    TClientDataSet ds;
    return RunReport(db, p, ds);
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
