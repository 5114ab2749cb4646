/*
 * Gathers the data of the welcome page: record counts and invoice sums, to-do entries, monthly
 * sales, the date line and the notices. The reading functions go through Exact, which turns SQL
 * failures into DbError and reads numbers without rounding. Notices travel in steps that the
 * caller joins: GetInetFile stores a download in a file, ParseNotices turns its text into entries,
 * StoreNotices updates the rows and LatestNotices reads them back. The functions share no state
 * besides the database.
 */
#include "sales/uWelcome.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/Money.h"
#include "core/uDmMain.h"
#include "core/uTransaction.h"
#include "sales/uCBTranCore.h"
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <curl/curl.h>
#include <algorithm>
#include <map>

namespace {
// Forward-only mode and the precision policy are set before the query runs, because they govern
// how its results are fetched. The binds are positional, so their order has to follow the question
// marks in the statement.
QSqlQuery Exact(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);  // sums read exactly, as text
    if (!q.prepare(sql)) throw DbError(q.lastError().text());
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw DbError(q.lastError().text());
    return q;
}

// A result without rows gives an invalid QVariant, which the counts turn into 0.
QVariant Scalar(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q = Exact(db, sql);
    return q.next() ? q.value(0) : QVariant();
}

bool IsWebAddress(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) && !u.host().isEmpty();
}
}  // namespace

TWelcomeStats ReadWelcomeStats(TdmMain& dm, bool recomputePaid) {
    // Recomputing comes before the queries, because the unpaid count and the paid and outstanding
    // sums are built from AMTPAID.
    if (recomputePaid) UpdateInvoiceAmtPaid(dm, std::nullopt);
    const QSqlDatabase db = dm.SQLConn_Main();
    TWelcomeStats s;
    const auto count = [&](const char* caption, const QVariant& v) {
        s.Counts << QLatin1String(caption) + QStringLiteral(" (") + QString::number(v.toLongLong()) + QStringLiteral(") ");
    };
    count("Customers", Scalar(db, QStringLiteral("SELECT COUNT(*) FROM AR_ACCT")));
    count("Products", Scalar(db, QStringLiteral("SELECT COUNT(*) FROM IC_ITEM")));
    // The invoice figures in one pass over the invoices: each a scan of every invoice on its own
    // made the page cost six times the books. The same expressions as one statement each.
    QSqlQuery q = Exact(db, QStringLiteral("SELECT COUNT(*),COUNT(CASE WHEN ") +
                                UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID")) +
                                QStringLiteral(" THEN 1 END),SUM(AMTTOTAL*XRATE),SUM(AMTPAID*XRATE),"
                                               "SUM(AMTTOTAL*XRATE-AMTPAID*XRATE),SUM(AMTTAX*XRATE) FROM AR_TRAN"));
    // An aggregate without GROUP BY returns one row even for an empty table, so a missing row is
    // treated as an error and not as zero invoices.
    if (!q.next()) throw DbError(QStringLiteral("The invoice figures could not be read"));
    count("Invoices", q.value(0));
    count("Unpaid Invoices", q.value(1));
    // The captions follow the order of the four SUM columns, which start at column 2 after the two
    // counts. A change to the SELECT has to be matched here.
    const char* const values[] = {"Sales Value", "Paid Value", "Outstanding", "Tax Value"};
    for (int i = 0; i < 4; ++i) {
        QVariant v = q.value(2 + i);
        if (v.isNull()) v = 0;  // a sum over no rows is nothing owed
        s.Values << QLatin1String(values[i]) + QStringLiteral(" (") + FormatValue(QStringLiteral("#,###,##0.00"), v) +
                        QStringLiteral(") ");
    }
    return s;
}

// Sales that exist are returned unchanged, even when they cover fewer than twelve months.
// Otherwise, a date in March 2024 gives 202304 to 202403. QDate::addMonths moves a day that does
// not exist to the month's end, so March 31 less one month still lands in February.
std::vector<TMonthSales> ChartMonths(std::vector<TMonthSales> sales, const QDate& today) {
    if (!sales.empty()) return sales;
    for (int back = 11; back >= 0; --back) {
        const QDate m = today.addMonths(-back);
        sales.push_back({m.year() * 100 + m.month(), 0, FormatValue(QStringLiteral("#,##0.00;(#,##0.00)"), 0)});
    }
    return sales;
}

TTodoSummary ReadTodoSummary(TdmMain& dm, qint64 userId, const QDate& today) {
    TTodoSummary t;
    QSqlQuery q = Exact(dm.SQLConn_Main(),
                        QStringLiteral("SELECT SUBJECT,DUEDATE,SYS_USER_ID FROM SYS_USER_TODO WHERE SYS_USER_ID=? ORDER BY DUEDATE DESC"),
                        {userId});
    // The loop goes on after Recent is full, because the descending order puts today's entries
    // behind those with later dates. Today's entries beyond the fourth fall through to Recent
    // while it has room: six due today give four and two.
    while (q.next()) {
        const QString entry = q.value(0).toString().left(10) + QStringLiteral("...");
        // A due date with a time of day is not "today": only a plain date is.
        const QVariant due = q.value(1);
        // The value may arrive as a date or as a timestamp, depending on the column type; a
        // timestamp at midnight stands for the plain date.
        const bool dueToday = due.typeId() == QMetaType::QDate ? due.toDate() == today
                                                                 : due.toDateTime() == QDateTime(today, QTime(0, 0));
        if (t.Today.size() < 4 && dueToday) t.Today << entry;
        else if (t.Recent.size() <= 3) t.Recent << entry;
    }
    return t;
}

// FIRST 12 with the descending order picks the newest periods, and the reversal at the end makes
// them run forward in time. A period is year * 100 + month, so March 2024 is 202403. Months
// without an invoice have no row and are not filled in.
std::vector<TMonthSales> ReadMonthlySales(TdmMain& dm) {
    // The latest twelve months, shown oldest first.
    QSqlQuery q = Exact(dm.SQLConn_Main(),
                        QStringLiteral("SELECT FIRST 12 EXTRACT(YEAR FROM INVOICEDATE)*100+EXTRACT(MONTH FROM INVOICEDATE) AS PERIOD,"
                                       "SUM(AMTTOTAL*XRATE) AS AMT FROM AR_TRAN WHERE INVOICEDATE IS NOT NULL GROUP BY 1 ORDER BY 1 DESC"));
    std::vector<TMonthSales> out;
    while (q.next()) {
        TMonthSales m;
        m.Period = q.value(0).toInt();
        m.Amount = q.value(1).toDouble();
        // The label is formatted from the query's own value and not from the double in Amount, so
        // it does not pick up binary rounding.
        m.Text = FormatValue(QStringLiteral("#,##0.00;(#,##0.00)"), q.value(1));
        out.push_back(m);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QString WelcomeDateLine(const QDate& today, const QString& supportAddress) {
    const QLocale l = QLocale::system();
    // The long date without its own weekday: the weekday follows it.
    QString format = l.dateFormat(QLocale::LongFormat);
    // The longer patterns go first: removing "dddd" at the start would leave its comma and space
    // behind. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    for (const char* day : {"dddd, ", "dddd,", "dddd ", "dddd"}) format.remove(QLatin1String(day));
    QString s = QStringLiteral("Today is ") + l.toString(today, format.trimmed()) + QLatin1Char(' ') +
                l.dayName(today.dayOfWeek());
    if (!supportAddress.trimmed().isEmpty()) s += QStringLiteral(", for support please email to: ") + supportAddress.trimmed();
    return s;
}

// --- Notices ----------------------------------------------------------------------------------
std::vector<TNotice> ParseNotices(const QByteArray& iniText, QStringList* skipped) {
    // section -> key -> value, names compared without letter case
    std::map<QString, std::map<QString, QString>> ini;
    QString section;
    for (QString line : QString::fromUtf8(iniText).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of files with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // The split is at the first equals sign, so an address with a query such as "?id=5" stays
        // whole. A line that starts with the sign has no key and is ignored; a repeated key keeps
        // its last value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        ini[section][line.left(eq).trimmed().toLower()] = line.mid(eq + 1).trimmed();
    }
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    std::vector<TNotice> out;
    for (int n = 1; n <= 8; ++n) {
        const QString k = QString::number(n);
        // The map's operator[] gives an empty string for a missing section or key, so an
        // incomplete entry is recognised by the test for empty values. Such an entry is passed
        // over without a line in skipped.
        const QString title = ini[QStringLiteral("title")][QStringLiteral("title") + k];
        const QString url = ini[QStringLiteral("url")][QStringLiteral("url") + k];
        const QString date = ini[QStringLiteral("date")][QStringLiteral("date") + k];
        if (title.isEmpty() || url.isEmpty() || date.isEmpty()) continue;
        // The pattern checks only the shape; QDate rejects dates that do not exist, such as
        // 20240230.
        const QDate d = eightDigits.match(date).hasMatch() ? QDate(date.left(4).toInt(), date.mid(4, 2).toInt(), date.mid(6, 2).toInt())
                                                           : QDate();
        if (!d.isValid() || !IsWebAddress(url)) {
            if (skipped) skipped->append(QStringLiteral("%1: %2").arg(n).arg(d.isValid() ? url : date));
            continue;
        }
        out.push_back(TNotice{n, title, url, d});
    }
    return out;
}

// Rows are updated by number and not inserted, so an entry without its SYS_HELP row changes
// nothing. The commit follows the loop, so a failing statement keeps the earlier ones from being
// committed.
void StoreNotices(TdmMain& dm, const std::vector<TNotice>& notices) {
    const QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tx(db);
    for (const TNotice& n : notices)
        ExecSql(db, QStringLiteral("UPDATE SYS_HELP SET CAPTION=?, URL=?, CREATEDATE=? WHERE ID=?"), {n.Title, n.Url, n.Date, n.Number});
    tx.commit();
}

namespace {
// libcurl may call this many times for one download. Returning fewer bytes than it delivered makes
// it abort the transfer with a write error, which GetInetFile reports. The limit is tested before
// appending, so the body does not grow past 4 MiB.
size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<QByteArray*>(target);
    const size_t n = size * count;
    if (body->size() + qsizetype(n) > 4 * 1024 * 1024) return 0;  // a notices file is small: anything else is refused
    body->append(data, qsizetype(n));
    return n;
}
}  // namespace

// The whole answer is collected in memory and the file is opened after the transfer and its status
// have passed, so an error page or a broken download does not touch an existing file.
bool GetInetFile(const QString& url, const QString& fileName, int timeoutSeconds, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!IsWebAddress(url)) return fail(QStringLiteral("Not a web address: ") + url);
    CURL* curl = curl_easy_init();
    if (!curl) return fail(QStringLiteral("Cannot start a download"));
    QByteArray body;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsWebAddress has seen just the first address; this holds the redirects to web protocols as
    // well.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // A timeout of 0 would mean no time limit to libcurl, so the value is raised to at least one
    // second.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, timeoutSeconds)));
    // Without this, libcurl may use signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return fail(QString::fromUtf8(curl_easy_strerror(rc)));
    if (status < 200 || status > 299) return fail(QStringLiteral("The server answered %1").arg(status));
    // QSaveFile writes to a temporary file and replaces the target in commit(). When an earlier
    // step fails, the old file remains.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString()));
    return true;
}

// The count is placed in the statement text after FIRST, with a negative one raised to 0; the
// table name is bound as a value.
std::vector<std::pair<QString, QString>> LatestNotices(TdmMain& dm, int count) {
    QSqlQuery q = Exact(dm.SQLConn_Main(),
                        QStringLiteral("SELECT FIRST %1 CREATEDATE, CAPTION, URL FROM SYS_HELP WHERE TABLENAME=? ORDER BY CREATEDATE DESC")
                            .arg(std::max(0, count)),
                        {QStringLiteral("SYS")});
    std::vector<std::pair<QString, QString>> out;
    while (q.next()) out.emplace_back(q.value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + q.value(1).toString(),
                                      q.value(2).toString());
    return out;
}
