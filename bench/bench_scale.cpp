// Large books: the books invoice-cli demo-data makes (1 000 customers, 300 products, N invoices of
// 5 lines, a quarter of them settled by receipts) at 10 000, 100 000 and 1 000 000 invoices, each
// built once and kept in INVOICE_BENCH_BOOKS (a folder: books-N.fdb), and on each of them the
// operations that grow with the books, against their bare statements in the same run:
//   login            the main window's login steps with the welcome page's figures
//   welcome refresh  the refresh button: every invoice's paid amount checked, then the figures
//   ageing PDF       invoice-cli report aging --receipts --pdf (seconds and peak memory)
//   saves            page fetches of one 5-line invoice, one receipt line, one 5-line purchase
//   biggest folder   the invoice list of the biggest folder opened: first screen, all rows, memory
// INVOICE_BENCH_SIZES=10000,100000 picks sizes (default all three). Building the 1 000 000-invoice
// books takes a quarter of an hour or more; they are copied, never changed, by later runs.
#include "core/DbError.h"
#include "core/Money.h"
#include "core/uPage.h"
#include "core/ui/uMain.h"
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "reports/uRpt.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "sales/uDemoData.h"
#include "sales/uLibRounding.h"
#include "sales/uWelcome.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Elapsed real time of one call of f, waiting included. An exception from f passes through and
// ends up in main.
double seconds(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// The median of three runs.
double median3(const std::function<void()>& f) {
    // A braced list is evaluated from left to right, so the three calls follow one another and
    // whatever f changes happens three times. Times of 0.9, 0.5 and 0.6 give 0.6.
    std::vector<double> s = {seconds(f), seconds(f), seconds(f)};
    std::sort(s.begin(), s.end());
    return s[1];
}

// Resident memory of this process. The second field of statm counts pages, and the factor 4 takes
// them as 4 kB each: 25600 pages are 102400 kB. Where the file can't be opened the result is 0,
// and so is any growth computed from it.
long rssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Runs a statement and fetches every column of every row, so the cost of reaching all values is
// included and not just that of the first row. Forward-only keeps Qt from caching the rows already
// passed. A statement that fails to prepare or execute throws with its own text as the message.
void drain(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) throw std::runtime_error(sql.toStdString());
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw std::runtime_error(sql.toStdString());
    const int cols = q.record().count();
    while (q.next())
        for (int c = 0; c < cols; ++c) (void)q.value(c);
}

// The engine's page fetches of this attachment so far (each read in a transaction of its own, so
// the monitoring snapshot is current).
qint64 fetches(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON I.MON$STAT_ID="
                          "A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID=CURRENT_CONNECTION"));
    // -1 stands for no reading.
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Page fetches of f, less those of reading the figure itself.
qint64 fetchesOf(const QSqlDatabase& db, const std::function<void()>& f) {
    // Two readings in a row show what one reading costs. With a = 1000, b = 1040 and c = 1340, f
    // is charged 300 - 40 = 260. Nothing else may use this connection between the readings, as its
    // fetches would be counted too.
    const qint64 a = fetches(db), b = fetches(db);
    f();
    const qint64 c = fetches(db);
    return (c - b) - (b - a);
}

// The size is part of the name, 10000 giving books-10000.fdb, so books of several sizes share one
// folder.
QString booksFile(const QString& dir, int n) { return QDir(dir).filePath(QStringLiteral("books-%1.fdb").arg(n)); }

// Fills a new test database and copies its main file out under a temporary name, renaming it only
// when complete. An interrupted copy thus leaves no books-N.fdb, which main would take for
// finished books on the next run.
void build(const QString& file, int n) {
    std::fprintf(stderr, "building %s (%d invoices) ...\n", qPrintable(file), n);
    TestDb t;
    TDemoDataOptions o;
    o.Customers = 1000;
    o.Products = 300;
    o.Invoices = n;
    o.Lines = 5;
    o.Receipts = n / 4;
    o.Progress = [](const QString& phase, qint64 done, qint64 total) {
        // Reports at each multiple of 50 000 and at the end of a phase, so the small phases show
        // just their last line.
        if (done == total || done % 50000 == 0) std::fprintf(stderr, "  %s %lld/%lld\n", qPrintable(phase), done, total);
    };
    MakeDemoData(*t.dm, o);
    // The connections must be closed before the file is copied, so that the engine no longer holds
    // it open or has pages still to write.
    t.dm->CloseConnections();
    // QFile::copy refuses to overwrite, so a .part left by an interrupted run has to go first.
    QFile::remove(file + QStringLiteral(".part"));
    if (!QFile::copy(t.folder.file(QStringLiteral("main.fdb")), file + QStringLiteral(".part")) ||
        !QFile::rename(file + QStringLiteral(".part"), file))
        throw std::runtime_error("cannot save the books");
}

// One line of the final table, with figures already formatted because their units differ from row
// to row.
struct TRow {
    QString Name, Size;
    QString Figure;
};
std::vector<TRow> g_rows;
// Shows the figure on stderr at once and keeps it for the table that main prints at the end; after
// a failure the stderr lines are all there is.
void row(const QString& name, int n, const QString& figure) {
    g_rows.push_back({name, QString::number(n), figure});
    std::fprintf(stderr, "  %-44s %8d  %s\n", qPrintable(name), n, qPrintable(figure));
}
// 1.2 and 0.8 become "1.200 s vs bare 0.800 s = 1.50x".
QString ratio(double a, double bare) { return QStringLiteral("%1 s vs bare %2 s = %3x").arg(a, 0, 'f', 3).arg(bare, 0, 'f', 3).arg(a / bare, 0, 'f', 2); }

// Replaces the test database's main file by a copy of the kept books, so the saves measured later
// change only the copy. The order matters: close, remove the old file since copy won't overwrite
// it, copy, then connect again.
void useBooks(TestDb& t, const QString& file) {
    t.dm->CloseConnections();
    const QString main = t.folder.file(QStringLiteral("main.fdb"));
    QFile::remove(main);
    QString err;
    if (!QFile::copy(file, main) || !t.dm->ConnectAll(err)) throw std::runtime_error(("cannot use the books: " + err).toStdString());
}

void login(TestDb& t, int n) {
    const QSqlDatabase db = t.db();
    const QString unsettled = UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID"));
    // The plain counts and sums set against the welcome figures, run one after another. The last
    // statement groups by year * 100 + month, March 2024 being 202403, so descending order puts
    // the latest twelve months that have invoices first.
    const QStringList bare = {
        QStringLiteral("SELECT COUNT(*) FROM AR_ACCT"), QStringLiteral("SELECT COUNT(*) FROM IC_ITEM"),
        QStringLiteral("SELECT COUNT(*) FROM AR_TRAN"), QStringLiteral("SELECT COUNT(*) FROM AR_TRAN WHERE ") + unsettled,
        QStringLiteral("SELECT SUM(AMTTOTAL*XRATE) FROM AR_TRAN"), QStringLiteral("SELECT SUM(AMTPAID*XRATE)  FROM AR_TRAN"),
        QStringLiteral("SELECT SUM(AMTTOTAL*XRATE-AMTPAID*XRATE) FROM AR_TRAN"), QStringLiteral("SELECT SUM(AMTTAX*XRATE) FROM AR_TRAN"),
        QStringLiteral("SELECT FIRST 12 EXTRACT(YEAR FROM INVOICEDATE)*100+EXTRACT(MONTH FROM INVOICEDATE) AS PERIOD,"
                       "SUM(AMTTOTAL*XRATE) AS AMT FROM AR_TRAN WHERE INVOICEDATE IS NOT NULL GROUP BY 1 ORDER BY 1 DESC")};
    const auto runBare = [&] {
        for (const QString& sql : bare) drain(db, sql);
    };
    runBare();  // the page cache warmed for both
    const double bareS = median3(runBare);
    const double figures = median3([&] {
        (void)ReadWelcomeStats(*t.dm, false);
        (void)ReadMonthlySales(*t.dm);
    });
    row(QStringLiteral("welcome figures at login"), n, ratio(figures, bareS));
    // The main window's whole login step (settings, patch check, rights, welcome page); the
    // tip of the day would wait for the user.
    t.exec("UPDATE SYS_USER SET SHOWTIP=0");
    TfmMain fm(*t.dm);
    fm.resize(1280, 800);
    fm.show();
    // Handles the events of the first showing before the clock starts, so they don't count as
    // login time.
    QApplication::processEvents();
    // The same window goes through its login steps three times. Processing events inside the timed
    // part includes the work those steps have queued.
    const double loginS = median3([&] {
        fm.LoginFinalize();
        QApplication::processEvents();
    });
    row(QStringLiteral("login steps of the main window"), n, QStringLiteral("%1 s").arg(loginS, 0, 'f', 3));
    // The same reading as above but with the flag set, which adds the check of the paid amounts to
    // the time.
    const double refresh = median3([&] { (void)ReadWelcomeStats(*t.dm, true); });
    row(QStringLiteral("welcome refresh (paid amounts checked)"), n, QStringLiteral("%1 s").arg(refresh, 0, 'f', 3));
}

// Measures the report in a separate process, so its peak memory is its own and not that of this
// program with its earlier work. The bare statements run here first, while this process still has
// the database open.
void ageing(TestDb& t, int n) {
    TRptParams p;
    p.Kind = TRptKind::Aging;
    p.From = QDate::currentDate().addYears(-3);
    p.To = QDate::currentDate();
    const std::vector<TArTranType> types = ReadDocTypes(t.db());
    if (!types.empty()) p.Type = types.front();
    p.By = 1;
    p.Receipts = true;
    const TRptStatement st = RptStatement(p);
    // The report's own statement, then the receipt lines of the unsettled invoices of one document
    // type. If no type was found the bound value is null, and a comparison with null selects no
    // rows.
    const auto bare = [&] {
        drain(t.db(), st.Sql, st.Binds);
        drain(t.db(),
              QStringLiteral("SELECT I.AR_TRAN_ID,T.TRANDATE,I.ITEMDESC,I.AMOUNT FROM CB_TRANITEM I LEFT JOIN CB_TRAN T ON "
                             "I.CB_TRAN_ID=T.ID WHERE I.AR_TRAN_ID IN (SELECT O.ID FROM AR_TRAN O WHERE O.AR_TRANTYPE_ID=? AND ") +
                  UnsettledSql(QStringLiteral("O.AMTTOTAL"), QStringLiteral("O.AMTPAID")) + QStringLiteral(") ORDER BY I.AR_TRAN_ID,T.TRANDATE,I.ID"),
              {p.Type ? QVariant(p.Type->ID) : QVariant()});
    };
    // An untimed first run, so that the three timed ones all start with a warm cache.
    bare();
    const double bareS = median3(bare);
    // The command line on the same books: the engine opens a file for one program at a time.
    t.dm->CloseConnections();
    QTemporaryDir out;
    QProcess cli;
    // time writes the elapsed seconds and the peak resident kilobytes to stderr, as in "12.34
    // 204800". The dates passed on are those of the bare statements, so both sides cover the same
    // range.
    cli.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%e %M"), QStringLiteral(INVOICE_CLI),
                                                QStringLiteral("report"), QStringLiteral("aging"), QStringLiteral("--receipts"),
                                                QStringLiteral("--from"), p.From.toString(Qt::ISODate), QStringLiteral("--to"),
                                                p.To.toString(Qt::ISODate), QStringLiteral("--pdf"), out.filePath("aging.pdf"),
                                                QStringLiteral("--dir"), t.folder.path()});
    // -1 waits without limit; the default of 30 seconds could cut off a report over the largest
    // books.
    cli.waitForFinished(-1);
    // time writes its line after the command has ended, so it is the last one, whatever the
    // command itself put on stderr before.
    const QStringList tm = QString::fromLocal8Bit(cli.readAllStandardError()).trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
    QString err;
    // Reconnects before the outcome is looked at, because the later measurements need the database
    // even if the report failed.
    if (!t.dm->ConnectAll(err)) throw std::runtime_error(err.toStdString());
    const qint64 pdfSize = QFileInfo(out.filePath("aging.pdf")).size();
    // The exit code alone isn't enough: both figures must have been read and the PDF must have
    // content, a missing file having size 0. A failure becomes a row of the table and the
    // remaining operations still run.
    if (cli.exitCode() != 0 || tm.size() < 2 || pdfSize <= 0) {
        row(QStringLiteral("report aging --pdf"), n, QStringLiteral("FAILED (exit %1)").arg(cli.exitCode()));
        return;
    }
    row(QStringLiteral("report aging --pdf (invoice-cli)"), n,
        QStringLiteral("%1 s, %2 MB peak, %3 kB PDF; bare statements %4 s")
            .arg(tm[0]).arg(tm[1].toLong() / 1024).arg(pdfSize / 1024).arg(bareS, 0, 'f', 3));
}

// Counts page fetches instead of time, which shows whether a save reads more as the books grow,
// without the noise of the machine. Each document is prepared in datasets first, and fetchesOf
// then wraps the save.
void saves(TestDb& t, int n) {
    const QSqlDatabase db = t.db();
    // The invoice: header and five lines through the save the invoice window uses.
    TClientDataSet header, lines;
    header.SetConnection(db);
    // The condition asks for the columns and no stored rows, so opening the dataset doesn't load
    // the invoices.
    header.SetCommandText("SELECT * FROM AR_TRAN WHERE ID IS NULL");
    header.SetUpdateTable("AR_TRAN");
    header.Open();
    lines.SetConnection(db);
    lines.SetCommandText("SELECT * FROM AR_TRANITEM ORDER BY LINE");
    // Ties the lines to the header's current record through AR_TRAN_ID, which is why the loop
    // below sets no AR_TRAN_ID on them.
    lines.SetMasterSource(&header, {"ID"}, {"AR_TRAN_ID"});
    lines.SetUpdateTable("AR_TRANITEM");
    lines.Open();
    const qint64 customer = t.scalar("SELECT MIN(ID) FROM AR_ACCT").toLongLong();
    std::vector<qint64> invoiceFetches;
    qint64 invoiceId = 0;
    for (int run = 0; run < 3; ++run) {
        header.Insert();
        // The key is drawn before the save so that the lines can refer to it. After the loop
        // invoiceId keeps the last one, which the line reads and the receipt use.
        invoiceId = t.dm->GetTableNextKey("AR_TRAN");
        header.SetValue("ID", invoiceId);
        header.SetValue("SYS_TREEVIEW_ID", 220);
        header.SetValue("INVOICENO", QStringLiteral("SCALE%1").arg(invoiceId));
        header.SetValue("AR_TRANTYPE_ID", 1);
        header.SetValue("AR_ACCT_ID", customer);
        header.SetValue("SYS_CURRENCY_ID", 0);
        header.SetValue("XRATE", 1.0);
        header.SetValue("SYS_TAX_ID", 3);
        header.SetValue("TAXRATE", 20.0);
        // Posted before the first line is inserted, as the lines take their link from this record.
        header.Post();
        for (int i = 1; i <= 5; ++i) {
            lines.Insert();
            lines.SetValue("LINE", i);
            lines.SetValue("ITEMDESC", QStringLiteral("Product %1").arg(i));
            lines.SetValue("QTY", i);
            lines.SetValue("PRICE", 2.5 * i);
            lines.FieldByName("AMOUNT")->SetAsMoney(LineAmount(2.5 * i, i, 0));
            lines.SetValue("TAXABLE", 1);
            lines.Post();
        }
        // Only the save is counted; the key and the filling of the datasets lie outside.
        invoiceFetches.push_back(fetchesOf(db, [&] { SaveArTran(*t.dm, header, &lines, true); }));
    }
    std::sort(invoiceFetches.begin(), invoiceFetches.end());
    row(QStringLiteral("5-line invoice save: page fetches"), n, QString::number(invoiceFetches[1]));
    // The lines read the two ways, in the same run: along the key index, and sorted after the lookup.
    const qint64 walk = fetchesOf(db, [&] {
        // Both statements return the same five lines in the same order. ID+0 is an expression that
        // an index on ID can't serve, so the second has to sort, and the difference is the price
        // of walking the key.
        drain(db, QStringLiteral("SELECT QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID"), {invoiceId});
    });
    const qint64 sorted = fetchesOf(db, [&] {
        drain(db, QStringLiteral("SELECT QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0"), {invoiceId});
    });
    row(QStringLiteral("an invoice's lines ORDER BY ID / ID+0: fetches"), n, QStringLiteral("%1 / %2").arg(walk).arg(sorted));

    // The receipt: one line settling that invoice.
    TClientDataSet rh, rl;
    rh.SetConnection(db);
    rh.SetCommandText("SELECT * FROM CB_TRAN WHERE ID IS NULL");
    rh.SetUpdateTable("CB_TRAN");
    rh.Open();
    rl.SetConnection(db);
    rl.SetCommandText("SELECT * FROM CB_TRANITEM ORDER BY LINE");
    rl.SetMasterSource(&rh, {"ID"}, {"CB_TRAN_ID"});
    rl.SetUpdateTable("CB_TRANITEM");
    rl.Open();
    rh.Insert();
    const qint64 receiptId = t.dm->GetTableNextKey("CB_TRAN");
    rh.SetValue("ID", receiptId);
    rh.SetValue("SYS_TREEVIEW_ID", 240);
    rh.SetValue("TRANNO", QStringLiteral("SCALE%1").arg(receiptId));
    // The same customer as on the invoice this receipt refers to.
    rh.SetValue("AR_ACCT_ID", customer);
    rh.SetValue("SYS_CURRENCY_ID", 0);
    rh.SetValue("XRATE", 1.0);
    rh.Post();
    rl.Insert();
    rl.SetValue("LINE", 1);
    rl.SetValue("AR_TRAN_ID", invoiceId);
    rl.FieldByName("AMOUNT")->SetAsMoney(Money::fromInt(10));
    rl.Post();
    // A single save, so this figure is not a median like the invoice's.
    row(QStringLiteral("1-line receipt save: page fetches"), n,
        QString::number(fetchesOf(db, [&] { SaveCbTran(*t.dm, rh, &rl, true); })));

    // The purchase: header and five lines applied as the record form does, the header read back.
    TClientDataSet ph, pl;
    ph.SetConnection(db);
    ph.SetCommandText("SELECT * FROM IC_BATCH WHERE ID IS NULL");
    ph.SetUpdateTable("IC_BATCH");
    ph.Open();
    pl.SetConnection(db);
    pl.SetCommandText("SELECT * FROM IC_BATCHITEM ORDER BY LINE");
    pl.SetMasterSource(&ph, {"ID"}, {"IC_BATCH_ID"});
    pl.SetUpdateTable("IC_BATCHITEM");
    pl.Open();
    ph.Insert();
    const qint64 batchId = t.dm->GetTableNextKey("IC_BATCH");
    ph.SetValue("ID", batchId);
    ph.SetValue("SYS_TREEVIEW_ID", 210);
    ph.SetValue("BATCHNO", QStringLiteral("SCALE%1").arg(batchId));
    ph.Post();
    const qint64 product = t.scalar("SELECT MIN(ID) FROM IC_ITEM").toLongLong();
    // Unlike the invoice, the lines are filled within the counted part, because each is applied as
    // soon as it is posted. That makes seven transactions: the header, its reading back and one
    // for each of the five lines.
    const qint64 purchase = fetchesOf(db, [&] {
        RunInMainTransaction(*t.dm, [&](const QSqlDatabase&) { ph.ApplyUpdates(); });
        // Stands after the transaction, so the change log is merged only when the write has gone
        // through; an exception skips it.
        ph.MergeChangeLog();
        RunInMainTransaction(*t.dm, [&](const QSqlDatabase&) { ph.RefreshRecord(); });
        for (int i = 1; i <= 5; ++i) {
            pl.Insert();
            pl.SetValue("LINE", i);
            pl.SetValue("IC_ITEM_ID", product);
            pl.SetValue("QTY", i);
            pl.Post();
            RunInMainTransaction(*t.dm, [&](const QSqlDatabase&) { pl.ApplyUpdates(); });
            pl.MergeChangeLog();
        }
    });
    row(QStringLiteral("5-line purchase save: page fetches"), n, QString::number(purchase));
}

// Opens the fullest invoice folder as a dataset and compares that with fetching the same rows
// bare. It adds no row to the table when there are no invoices at all.
void biggestFolder(TestDb& t, int n) {
    const QSqlDatabase db = t.db();
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIRST 1 SYS_TREEVIEW_ID, COUNT(*) FROM AR_TRAN GROUP BY 1 ORDER BY 2 DESC"));
    if (!q.next()) return;
    const int folder = q.value(0).toInt();
    const int rows = q.value(1).toInt();
    const QString sql = QStringLiteral("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=%1").arg(folder);
    // Warms the cache, so the bare runs don't pay for cold reads that the dataset would then be
    // spared.
    drain(db, sql);
    const double bareS = median3([&] { drain(db, sql); });
    // The largest growth of the three opens is kept, since a later one can reuse memory freed by
    // an earlier one and seem to need almost none.
    long grown = 0;
    const double openS = median3([&] {
        // Local to the timed function, so each run starts with an empty dataset, and releasing the
        // rows counts towards the time as well.
        TClientDataSet ds;
        ds.SetConnection(db);
        ds.SetCommandText(sql);
        const long before = rssKb();
        ds.Open();
        // Read while ds still holds its rows; after the closing brace they would be gone.
        grown = std::max(grown, rssKb() - before);
    });
    // The label gives the rows of the folder, while n remains the size of the whole books.
    row(QStringLiteral("biggest invoice folder (%1 rows) opened").arg(rows), n,
        ratio(openS, bareS) + QStringLiteral(", +%1 MB").arg(grown / 1024));
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    ScriptedPrompt prompt;
    QString dir = qEnvironmentVariable("INVOICE_BENCH_BOOKS");
    QTemporaryDir scratch;
    if (dir.isEmpty()) {
        std::fprintf(stderr, "INVOICE_BENCH_BOOKS is not set: the books are built in a temporary folder and lost\n");
        dir = scratch.path();
    }
    QDir().mkpath(dir);
    std::vector<int> sizes = {10000, 100000, 1000000};
    if (const QString s = qEnvironmentVariable("INVOICE_BENCH_SIZES"); !s.isEmpty()) {
        sizes.clear();
        // Blanks around a number and empty parts are tolerated: "10000, ,100000" has a blank part
        // that needs care, whereas "10000,,100000" gives two sizes.
        for (const QString& part : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes.push_back(part.trimmed().toInt());
    }
    try {
        for (int n : sizes) {
            const QString file = booksFile(dir, n);
            if (!QFile::exists(file)) build(file, n);
            std::fprintf(stderr, "%d invoices (%s)\n", n, qPrintable(file));
            // A new test database for each size, so nothing saved for one size is present for the
            // next. The login and the report are measured before saves adds its documents; the
            // folder list comes after and includes the new invoices if folder 220 is the biggest.
            TestDb t;
            useBooks(t, file);
            login(t, n);
            ageing(t, n);
            saves(t, n);
            biggestFolder(t, n);
        }
    } catch (const std::exception& e) {
        // A failure ends the whole run with exit code 1, and the table below is not printed.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    // The table goes to stdout and the progress to stderr, so redirecting the output keeps just
    // the table.
    std::printf("%-48s %9s  %s\n", "operation", "invoices", "figure");
    for (const TRow& r : g_rows) std::printf("%-48s %9s  %s\n", qPrintable(r.Name), qPrintable(r.Size), qPrintable(r.Figure));
    return 0;
}
