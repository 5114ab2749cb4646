// Lists of large books: the invoice window opening the biggest invoice folder and the Overdue
// list, on the books bench_scale keeps in INVOICE_BENCH_BOOKS (books-N.fdb, copied, never
// changed), against the bare statement reading its first screen in the same run:
//   first screen   the window's open until its first rows are shown (median of three)
//   whole list     until the last row has arrived in the background
//   memory         the rows' bytes in the dataset per row against their raw values per row, and
//                  the process's growth
// INVOICE_BENCH_SIZES=10000,100000 picks sizes (default 10 000, 100 000 and 1 000 000).
#include "core/DbError.h"
#include "core/uPage.h"
#include "core/ui/uMain.h"
#include "core/uDbPatch.h"
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "records/uTreeView.h"
#include "sales/uArStatus.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uSalesDocWindows.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> s) {
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
}

long rssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// The bare read of a first screen: the statement executed and its first rows fetched.
double bareFirstScreen(const QSqlDatabase& db, const QString& sql, const QVariantList& binds, int rows) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw std::runtime_error(sql.toStdString());
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw std::runtime_error(sql.toStdString());
    const int cols = q.record().count();
    for (int r = 0; r < rows && q.next(); ++r)
        for (int c = 0; c < cols; ++c) (void)q.value(c);
    return double(t.nsecsElapsed()) / 1e9;
}

// What the values of the rows read take as plain data: texts by their UTF-8 bytes, numbers and
// dates by their width, nulls nothing.
double rawBytesPerRow(const TClientDataSet& ds) {
    const int n = ds.FetchedCount();
    if (n == 0) return 0;
    qint64 bytes = 0;
    for (int i = 0; i < n; ++i)
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const TField* fd = ds.Fields(f);
            if (fd->FieldKind() != TFieldKind::Data) continue;
            const QVariant v = ds.ValueAt(i, f);
            if (v.isNull()) continue;
            switch (fd->DataType()) {
            case TFieldType::String: case TFieldType::Memo: bytes += v.toString().toUtf8().size(); break;
            case TFieldType::Blob: bytes += v.toByteArray().size(); break;
            case TFieldType::Integer: case TFieldType::Date: case TFieldType::Time: bytes += 4; break;
            case TFieldType::Boolean: bytes += 1; break;
            default: bytes += 8; break;
            }
        }
    return double(bytes) / n;
}

void useBooks(TestDb& t, const QString& file) {
    t.dm->CloseConnections();
    const QString main = t.folder.file(QStringLiteral("main.fdb"));
    QFile::remove(main);
    QString err;
    if (!QFile::copy(file, main) || !t.dm->ConnectAll(err)) throw std::runtime_error(("cannot use the books: " + err).toStdString());
    // Books of an earlier build are brought up as the program's start brings them.
    const TPatchRunResult r = RunPatchSteps(*t.dm, PendingPatchSteps(*t.dm), [](const QString&) {});
    if (r.Failed) throw std::runtime_error("the upgrade of the books failed");
    t.reconnect();
    FillMissingDueDates(t.db());
}

struct TLine {
    QString Name;
    int Size;
    QString Figure;
};
std::vector<TLine> g_lines;
void line(const QString& name, int n, const QString& figure) {
    g_lines.push_back({name, n, figure});
    std::fprintf(stderr, "  %-46s %8d  %s\n", qPrintable(name), n, qPrintable(figure));
}

// Opens a list three times, each on its own, and reports its first screen against the bare one.
void measure(TestDb& t, TfmArTran& inv, const QString& what, int n, const std::function<void()>& open,
             const QString& bareSql, const QVariantList& binds) {
    const int screen = TChildCore::ListPacketRows;
    bareFirstScreen(t.db(), bareSql, binds, screen);  // the page cache warmed for both
    std::vector<double> bare, first, whole;
    double grownMb = 0, perRow = 0, raw = 0;
    int rows = 0;
    for (int run = 0; run < 3; ++run) {
        bare.push_back(bareFirstScreen(t.db(), bareSql, binds, screen));
        inv.OpenMasterWhere(QStringLiteral("ID IS NULL"));
        QApplication::processEvents();
        const long before = rssKb();
        QElapsedTimer clock;
        clock.start();
        open();
        QApplication::processEvents();  // the first screen painted
        first.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (inv.Child_CDS.AllFetched() && run == 0)
            std::fprintf(stderr, "  (%s: every row read before the first screen)\n", qPrintable(what));
        while (!inv.Child_CDS.AllFetched()) QApplication::processEvents();
        whole.push_back(double(clock.nsecsElapsed()) / 1e9);
        rows = inv.Child_CDS.RecordCount();
        grownMb = std::max(grownMb, double(rssKb() - before) / 1024);
        perRow = double(inv.Child_CDS.MemoryUsedBytes()) / std::max(rows, 1);
        raw = rawBytesPerRow(inv.Child_CDS);
    }
    const double b = median(bare), f = median(first);
    line(what + QStringLiteral(": first screen"), n,
         QStringLiteral("%1 s vs bare %2 s = %3x").arg(f, 0, 'f', 3).arg(b, 0, 'f', 4).arg(f / b, 0, 'f', 1));
    line(what + QStringLiteral(": whole list (%1 rows)").arg(rows), n, QStringLiteral("%1 s").arg(median(whole), 0, 'f', 2));
    line(what + QStringLiteral(": memory per row"), n,
         QStringLiteral("%1 B held vs %2 B raw = %3x; process +%4 MB")
             .arg(perRow, 0, 'f', 0).arg(raw, 0, 'f', 0).arg(raw > 0 ? perRow / raw : 0, 0, 'f', 2).arg(grownMb, 0, 'f', 0));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    ScriptedPrompt prompt;
    const QString dir = qEnvironmentVariable("INVOICE_BENCH_BOOKS");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "INVOICE_BENCH_BOOKS names the folder of the books bench_scale builds (books-N.fdb)\n");
        return 1;
    }
    std::vector<int> sizes = {10000, 100000, 1000000};
    if (const QString s = qEnvironmentVariable("INVOICE_BENCH_SIZES"); !s.isEmpty()) {
        sizes.clear();
        for (const QString& part : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes.push_back(part.trimmed().toInt());
    }
    try {
        for (int n : sizes) {
            const QString file = QDir(dir).filePath(QStringLiteral("books-%1.fdb").arg(n));
            if (!QFile::exists(file)) {
                std::fprintf(stderr, "%s is missing: bench_scale builds it\n", qPrintable(file));
                return 1;
            }
            std::fprintf(stderr, "%d invoices (%s)\n", n, qPrintable(file));
            TestDb t;
            useBooks(t, file);
            t.exec("UPDATE SYS_USER SET SHOWTIP=0");
            TfmMain fm(*t.dm);
            fm.resize(1280, 800);
            fm.show();
            const TSalesDocWindows docs = CreateSalesDocWindows(fm, *t.dm);
            fm.Ar_Tran->trigger();
            QApplication::processEvents();
            TfmArTran& inv = *docs.fmArTran;
            QSqlQuery q = ExecSql(t.db(), QStringLiteral("SELECT FIRST 1 SYS_TREEVIEW_ID, COUNT(*) FROM AR_TRAN GROUP BY 1 ORDER BY 2 DESC"));
            if (!q.next()) throw std::runtime_error("no invoices");
            const int folder = q.value(0).toInt();
            SelectTreeNodeById(inv.TreeView1, folder);
            while (!inv.Child_CDS.AllFetched()) QApplication::processEvents();
            measure(t, inv, QStringLiteral("biggest invoice folder"), n, [&] { inv.OpenFolder(folder); },
                    QStringLiteral("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY INVOICENO"), {folder});
            QVariantList binds;
            const QString where = ArListWhere(TArList::Overdue, QDate::currentDate(), binds);
            measure(t, inv, QStringLiteral("Overdue list"), n, [&] { inv.OpenArList(static_cast<int>(TArList::Overdue)); },
                    QStringLiteral("SELECT * FROM AR_TRAN WHERE ") + where + QStringLiteral(" ORDER BY DUEDATE"), binds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::printf("%-48s %9s  %s\n", "list", "invoices", "figure");
    for (const TLine& l : g_lines) std::printf("%-48s %9d  %s\n", qPrintable(l.Name), l.Size, qPrintable(l.Figure));
    return 0;
}
