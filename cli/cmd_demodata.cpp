// invoice-cli demo-data --customers N --products N --invoices N [--lines K] [--receipts N]
// [--orders N [--enable-rules]] [--seed S] [--date YYYY-MM-DD] [--dir DIR]: fills the database
// with plausible demo data. With --orders the other counts may be left out (0): the orders then
// go to the customers already there.
#include "cli/CliCommon.h"
#include "core/uDmMain.h"
#include "sales/uDemoData.h"
#include <QElapsedTimer>
#include <cstdio>

namespace {
// A whole number >= 0 from "--name N", def when absent; false (after a message) when malformed.
bool countOption(const QStringList& args, const char* name, qint64& value, bool required, qint64 def = 0) {
    const QString n = QString::fromLatin1(name);
    if (!args.contains(n)) {
        if (required) std::fprintf(stderr, "demo-data needs %s N\n", name);
        value = def;
        return !required;
    }
    bool ok = false;
    value = CliOption(args, n).toLongLong(&ok);
    if (!ok || value < 0 || value > 100000000) {
        std::fprintf(stderr, "Invalid value for %s: %s\n", name, CliOption(args, n).toLocal8Bit().constData());
        return false;
    }
    return true;
}
}  // namespace

int CmdDemoData(const QStringList& args) {
    qint64 customers = 0, products = 0, invoices = 0, lines = 5, receipts = -1, seed = 1, orders = 0;
    if (!countOption(args, "--orders", orders, false)) return 2;
    const bool counts = orders == 0;  // without orders, the run is about the books: say how much
    if (!countOption(args, "--customers", customers, counts) || !countOption(args, "--products", products, counts) ||
        !countOption(args, "--invoices", invoices, counts) || !countOption(args, "--lines", lines, false, 5) ||
        !countOption(args, "--receipts", receipts, false, -1) || !countOption(args, "--seed", seed, false, 1))
        return 2;
    if (lines < 1 || lines > 1000) {
        std::fprintf(stderr, "Invalid value for --lines: %lld (1 to 1000)\n", static_cast<long long>(lines));
        return 2;
    }
    if (invoices > 0 && (customers == 0 || products == 0)) {
        std::fprintf(stderr, "Invoices need at least one customer and one product\n");
        return 2;
    }
    TDemoDataOptions o;
    o.Customers = static_cast<int>(customers);
    o.Products = static_cast<int>(products);
    o.Invoices = static_cast<int>(invoices);
    o.Lines = static_cast<int>(lines);
    o.Receipts = static_cast<int>(receipts);
    o.Seed = static_cast<quint64>(seed);
    o.Orders = static_cast<int>(orders);
    o.EnableMailRules = CliFlag(args, QStringLiteral("--enable-rules"));
    if (args.contains(QStringLiteral("--date"))) {
        o.EndDate = QDate::fromString(CliOption(args, QStringLiteral("--date")), Qt::ISODate);
        if (!o.EndDate.isValid()) {
            std::fprintf(stderr, "Invalid value for --date (YYYY-MM-DD)\n");
            return 2;
        }
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    dm.ReadSysSettings();  // the second tax follows the database's switch
    QElapsedTimer timer;
    timer.start();
    // One line on the terminal, rewritten in place.
    o.Progress = [&](const QString& phase, qint64 done, qint64 total) {
        const double s = timer.elapsed() / 1000.0;
        std::fprintf(stderr, "\r%-9s %lld/%lld  (%.1f s)   ", phase.toLatin1().constData(), static_cast<long long>(done),
                     static_cast<long long>(total), s);
        std::fflush(stderr);
    };
    TDemoDataCounts c;
    try {
        c = MakeDemoData(dm, o);
    } catch (...) {
        std::fprintf(stderr, "\n");
        throw;
    }
    const double s = timer.elapsed() / 1000.0;
    std::fprintf(stderr, "\n");
    if (orders == 0 || customers + products + invoices > 0)
        std::printf("%lld customers, %lld products, %lld banks, %lld invoices (%lld lines), %lld receipts (%lld lines) "
                "in %.1f s\n",
                static_cast<long long>(c.Customers), static_cast<long long>(c.Products), static_cast<long long>(c.Banks),
                static_cast<long long>(c.Invoices), static_cast<long long>(c.Lines), static_cast<long long>(c.Receipts),
                static_cast<long long>(c.ReceiptLines), s);
    if (c.Orders > 0)
        std::printf("%lld shops, %lld orders (%lld deliveries) in %.1f s\n", static_cast<long long>(c.Shops),
                    static_cast<long long>(c.Orders), static_cast<long long>(c.Deliveries), s);
    if (o.EnableMailRules) std::printf("%lld mail-assistant rules enabled\n", static_cast<long long>(c.MailRules));
    return 0;
}
