#pragma once
// What the welcome page shows, without its widgets: record counts and sales values, the user's
// to-do summary, the monthly sales of the last twelve months, and the notices (fetched from the
// maker's address into a file, checked whole before any row changes).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TdmMain;

// "Customers (12) " ... and "Sales Value (1,234.00) " ...: the texts of the two lists. With
// recomputePaid the paid amounts of every invoice are recomputed first (the refresh button);
// the login reads them as the receipts' saves keep them, so it costs the same in any books.
struct TWelcomeStats {
    QStringList Counts;
    QStringList Values;
};
TWelcomeStats ReadWelcomeStats(TdmMain& dm, bool recomputePaid = true);

// Items due today (at most 4) and the next ones (at most 4), as "first 10 characters...".
struct TTodoSummary {
    QStringList Today;
    QStringList Recent;
};
TTodoSummary ReadTodoSummary(TdmMain& dm, qint64 userId, const QDate& today);

// The latest twelve months with sales, oldest first: (yyyymm, home-currency amount as decimal
// text) and the amount formatted for the chart's labels.
struct TMonthSales {
    int Period = 0;
    double Amount = 0;
    QString Text;
};
std::vector<TMonthSales> ReadMonthlySales(TdmMain& dm);
// The months the chart shows: the sales months, or on books without sales the twelve months up to
// today's, each at 0.00, so the chart still reads as months.
std::vector<TMonthSales> ChartMonths(std::vector<TMonthSales> sales, const QDate& today);

// "Today is ... , for support please email to: ..." (the support part only with an address).
QString WelcomeDateLine(const QDate& today, const QString& supportAddress);

// --- Notices ----------------------------------------------------------------------------------
struct TNotice {
    int Number = 0;  // 1 to 8: the SYS_HELP row it updates
    QString Title, Url;
    QDate Date;
};
// The complete, well-formed entries of a notices file (sections Title, Url, Date; keys Title1 ..
// Date8; dates as yyyymmdd); an entry with a malformed date or an address that is not http(s)
// is left out and named in skipped.
std::vector<TNotice> ParseNotices(const QByteArray& iniText, QStringList* skipped = nullptr);
// Writes the entries into SYS_HELP in one transaction.
void StoreNotices(TdmMain& dm, const std::vector<TNotice>& notices);
// Fetches an http(s) address into file within timeoutSeconds: only a 2xx answer replaces the
// file (written whole or not at all). False with the reason otherwise.
bool GetInetFile(const QString& url, const QString& fileName, int timeoutSeconds, QString* error = nullptr);
// The newest notices: "yyyy-mm-dd caption" with their addresses.
std::vector<std::pair<QString, QString>> LatestNotices(TdmMain& dm, int count = 3);
