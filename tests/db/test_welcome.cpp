// The welcome page's figures on a real database: counts and sums (empty and filled), the to-do
// summary of one user among two, the latest twelve months of sales, and the notices (the file's
// entries checked whole, fetched over real HTTP on loopback: good, 404, a server that never
// answers, an address that is not http).
#include "core/uDmMain.h"
#include "sales/uWelcome.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// These tests write rows with plain SQL, call the welcome page's functions and compare the result
// with literal values. Where a test needs a database it opens its own TestDb, so no test depends
// on rows left by another; the chart and fetch tests run without one. Dates such as "today" are
// passed in as arguments, which keeps the results independent of the clock. The fetch test runs
// against two helper servers that start in their constructors and stop in their destructors.
TEST(Welcome, CountsAndSumsEmptyAndFilled) {
    TestDb t;
    TWelcomeStats empty = ReadWelcomeStats(*t.dm);
    EXPECT_EQ(empty.Counts, QStringList({"Customers (0) ", "Products (0) ", "Invoices (0) ", "Unpaid Invoices (0) "}));
    EXPECT_EQ(empty.Values, QStringList({"Sales Value (0.00) ", "Paid Value (0.00) ", "Outstanding (0.00) ", "Tax Value (0.00) "}));
    EXPECT_TRUE(ReadMonthlySales(*t.dm).empty());

    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (1, 205, 'A')");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID, XRATE, AMTTOTAL, AMTTAX, INVOICEDATE) VALUES (1, 'I1', 1, 1, 1000.10, 100, DATE '2026-01-05')");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID, XRATE, AMTTOTAL, AMTTAX, INVOICEDATE) VALUES (2, 'I2', 1, 1.5, 2000, 0, DATE '2026-02-05')");
    // A receipt pays invoice 1 in full; the stored paid amounts are recomputed first.
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID) VALUES (1, 'R1', 1)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (1, 1, 1, 1000.10)");
    // Without a second argument the call recomputes the paid amounts, so a receipt line inserted
    // by raw SQL counts at once.
    const TWelcomeStats s = ReadWelcomeStats(*t.dm);
    EXPECT_EQ(s.Counts, QStringList({"Customers (1) ", "Products (0) ", "Invoices (2) ", "Unpaid Invoices (1) "}));
    // Amounts are converted at each invoice's XRATE: 1,000.10 x 1 + 2,000 x 1.5 = 4,000.10 in
    // sales, of which 2,000 x 1.5 = 3,000.00 is still unpaid.
    EXPECT_EQ(s.Values, QStringList({"Sales Value (4,000.10) ", "Paid Value (1,000.10) ", "Outstanding (3,000.00) ",
                                     "Tax Value (100.00) "}));

    // The login reads the paid amounts as the receipts' saves keep them and writes no invoice;
    // a line written behind the program's back shows after the refresh button's recompute.
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (1, 2, 2, 2000)");
    // In Firebird RDB$RECORD_VERSION is the number of the transaction that wrote the row, so an
    // UPDATE of an invoice would raise this maximum. It has to be read after the inserts and
    // before the call under test.
    const qint64 version = t.scalar("SELECT MAX(RDB$RECORD_VERSION) FROM AR_TRAN").toLongLong();
    // With false the recompute is left out: the new line that pays invoice 2 is in the table, yet
    // the figures equal those in s.
    const TWelcomeStats atLogin = ReadWelcomeStats(*t.dm, false);
    EXPECT_EQ(atLogin.Counts, s.Counts);
    EXPECT_EQ(atLogin.Values, s.Values);
    EXPECT_EQ(t.scalar("SELECT MAX(RDB$RECORD_VERSION) FROM AR_TRAN").toLongLong(), version);
    // This call comes last because its recompute stores the new paid amounts, which would spoil
    // the comparison above.
    EXPECT_EQ(ReadWelcomeStats(*t.dm).Counts.last(), "Unpaid Invoices (0) ");
}

TEST(Welcome, ChartOfEmptyBooksShowsTheLastTwelveMonthsAtZero) {
    // The window ends in the month of the given date and crosses the year: eleven months back from
    // 202701 is 202602. Period is year x 100 + month, so plain subtraction on it would give a
    // month that does not exist.
    const std::vector<TMonthSales> months = ChartMonths({}, QDate(2027, 1, 3));
    // The size is asserted, not just expected, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front().Period, 202602);
    EXPECT_EQ(months.back().Period, 202701);
    for (const TMonthSales& m : months) {
        EXPECT_EQ(m.Amount, 0);
        EXPECT_EQ(m.Text, "0.00");
    }
    // One month with sales is enough to switch off the filling up with zero months.
    const std::vector<TMonthSales> sales{{202605, 12.5, "12.50"}};
    EXPECT_EQ(ChartMonths(sales, QDate(2027, 1, 3)).size(), 1u) << "months with sales stay as they are";
}

TEST(Welcome, TheLatestTwelveMonthsOldestFirst) {
    TestDb t;
    // Invoice m is dated m months after January 2025 and amounts to 100 x (m + 1), so the months
    // run from 202501 to 202602. The latest twelve start at m = 2, which is 202503 with 300.00.
    // The first arg() fills all three %1 places.
    for (int m = 0; m < 14; ++m)
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, INVOICEDATE) VALUES (%1, 'I%1', 1, %2, "
                              "DATEADD(%1 MONTH TO DATE '2025-01-10'))").arg(m).arg(100 * (m + 1)));
    // The credit falls in the same month as m = 13, so it changes that month's total without
    // adding a month. ID 99 stays clear of the loop's 0 to 13.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, INVOICEDATE) VALUES (99, 'NEG', 1, -2000, DATE '2026-02-20')");
    const std::vector<TMonthSales> months = ReadMonthlySales(*t.dm);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front().Period, 202503);
    EXPECT_EQ(months.back().Period, 202602);
    EXPECT_EQ(months.front().Text, "300.00");
    EXPECT_EQ(months.back().Text, "(600.00)") << "1,400.00 less a 2,000.00 credit";
}

TEST(Welcome, TodoSummaryOfTheUsersOwnItems) {
    TestDb t;
    const QDate today(2026, 12, 15);
    // Six items are due today but the Today list holds four; the other two move on to Recent.
    for (int i = 1; i <= 6; ++i)
        t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT, DUEDATE) VALUES (?, 0, ?, ?)",
               {i, QStringLiteral("Call customer number %1").arg(i), today});
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT, DUEDATE) VALUES (7, 0, 'Older item', ?)", {today.addDays(-3)});
    // This item is due today as well, so the user ID alone keeps it out of user 0's lists.
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT, DUEDATE) VALUES (8, 5, 'Not mine', ?)", {today});
    const TTodoSummary s = ReadTodoSummary(*t.dm, 0, today);
    EXPECT_EQ(s.Today.size(), 4);
    EXPECT_EQ(s.Recent.size(), 3) << "two of today's and the older one";
    // A subject is cut to ten characters and three dots follow: "Call customer number 1" becomes
    // "Call custo...".
    EXPECT_TRUE(s.Today.first().startsWith("Call custo...")) << s.Today.first().toStdString();
    // Short subjects get the dots too, and contains() on a string list compares whole entries, so
    // searching for "Not mine" without them would prove nothing.
    EXPECT_FALSE((s.Today + s.Recent).contains("Not mine..."));
    EXPECT_TRUE(ReadTodoSummary(*t.dm, 5, today).Today == QStringList({"Not mine..."}));
    // A full "Recent Task" list takes no more.
    for (int i = 10; i < 20; ++i)
        t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT, DUEDATE) VALUES (?, 0, 'Later', ?)", {i, today.addDays(-10)});
    // Ten more old items would make thirteen in Recent; the list stops at four.
    EXPECT_EQ(ReadTodoSummary(*t.dm, 0, today).Recent.size(), 4);
}

TEST(Welcome, NoticeEntriesAreCheckedWhole) {
    struct Case {
        const char* name;
        const char* ini;
        std::vector<int> numbers;
        // An entry that lacks one of its three keys is dropped without being counted here, like
        // number 4 in the second case. A complete entry with an unusable date or address is
        // counted.
        int skipped;
    };
    // In the third case both dates fail: 2026-12-01 is not written as eight digits, and 20261301
    // has month 13.
    const Case cases[] = {
        {"complete",
         "[Title]\nTitle1=One\nTitle2=Two\n[Url]\nUrl1=https://a.example/1\nUrl2=http://a.example/2\n[Date]\nDate1=20261201\nDate2=20261130\n",
         {1, 2}, 0},
        {"only number 3 complete", "[Title]\nTitle3=Three\nTitle4=Four\n[Url]\nUrl3=https://a.example/3\n[Date]\nDate3=20260101\nDate4=20260102\n",
         {3}, 0},
        {"malformed date skipped, the rest kept",
         "[Title]\nTitle1=One\nTitle2=Two\n[Url]\nUrl1=https://a.example/1\nUrl2=https://a.example/2\n[Date]\nDate1=2026-12-01\nDate2=20261301\n",
         {}, 2},
        {"not a web address", "[Title]\nTitle5=Five\n[Url]\nUrl5=file:///etc/passwd\n[Date]\nDate5=20260105\n", {}, 1},
        {"not an ini file", "<html>404 Not Found</html>", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are new for each case, so no count carries over from the one before.
        QStringList skipped;
        std::vector<int> numbers;
        for (const TNotice& n : ParseNotices(c.ini, &skipped)) numbers.push_back(n.Number);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(skipped.size(), c.skipped);
    }
    TestDb t;
    // The notice's number serves as the ID of the row in SYS_HELP: number 3 lands in row 3 and row
    // 2 keeps its own caption.
    StoreNotices(*t.dm, ParseNotices("[Title]\nTitle3=Three\n[Url]\nUrl3=https://a.example/3\n[Date]\nDate3=20270101\n"));
    EXPECT_EQ(t.scalar("SELECT CAPTION FROM SYS_HELP WHERE ID=3").toString(), "Three");
    EXPECT_NE(t.scalar("SELECT CAPTION FROM SYS_HELP WHERE ID=2").toString(), "Three");
    // One notice was stored but three come back, because a new database already holds others. The
    // 2027 date puts the stored one first.
    const auto latest = LatestNotices(*t.dm, 3);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].first, "2027-01-01 Three");
    EXPECT_EQ(latest[0].second, "https://a.example/3");
}

namespace {
// A loopback socket that listens (and so completes connections) but never answers.
struct SilentServer {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, which makes the kernel choose a free one.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        // The chosen port is known only after bind, so it is read back here and turned from
        // network into host byte order.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
};

// Each try opens a new socket, since POSIX leaves the state of a socket unspecified after a failed
// connect.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// python3's HTTP server over a folder, on a free loopback port.
struct HttpServer {
    QProcess proc;
    int port = 0;
    explicit HttpServer(const QString& dir) {
        {
            // The inner block matters: the probe's destructor must give the port back before
            // python3 tries to bind it.
            SilentServer probe;  // a port nobody uses right now
            port = probe.port;
        }
        proc.start("python3", {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory", dir});
        // The process needs time before it listens. 200 tries with pauses of 50 ms wait about ten
        // seconds at most; the first fetch then shows whether the server came up.
        for (int i = 0; i < 200 && !Accepts(port); ++i) QThread::msleep(50);
    }
    ~HttpServer() {
        // In the test this object is declared after the served folder and so destroyed before it;
        // waiting here means the process has ended when the folder is removed.
        proc.kill();
        proc.waitForFinished();
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path); }
};
}  // namespace

TEST(Welcome, NoticesFileFetchedOnlyWhenAnsweredWell) {
    QTemporaryDir site, here;
    QFile f(site.filePath("notices.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Title]\nTitle1=New\n[Url]\nUrl1=https://a.example/1\n[Date]\nDate1=20261201\n");
    // Closing flushes the text to disk, where the server process can read it.
    f.close();
    HttpServer http(site.path());
    const QString target = here.filePath("Announcement.txt");
    QString error;
    ASSERT_TRUE(GetInetFile(http.url("notices.txt"), target, 5, &error)) << error.toStdString();
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll().contains("Title1=New"));
    // The same QFile is opened again below, and open() fails on a file that is still open.
    got.close();

    // A 404 page is not the file: the stored one stays.
    EXPECT_FALSE(GetInetFile(http.url("missing.txt"), target, 5, &error));
    EXPECT_TRUE(error.contains("404")) << error.toStdString();
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll().contains("Title1=New"));
    got.close();

    // A server that takes the connection and never answers: given up after the timeout.
    SilentServer silent;
    QElapsedTimer timer;
    timer.start();
    // The kernel completes the connection, so no connect error can end this call; it has to give
    // up waiting by itself.
    EXPECT_FALSE(GetInetFile(QStringLiteral("http://127.0.0.1:%1/x").arg(silent.port), target, 1, &error));
    // The limit is deliberately wide: it shows that the call returns, not how exact the timeout
    // is.
    EXPECT_LT(timer.elapsed(), 10000);

    // Only web addresses are fetched.
    EXPECT_FALSE(GetInetFile(QStringLiteral("file:///etc/passwd"), target, 1, &error));
    EXPECT_TRUE(error.startsWith("Not a web address")) << error.toStdString();
}
