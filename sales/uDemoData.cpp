/*
 * Fills the database with invented customers, products, bank accounts, invoices, receipts and shop
 * orders, and can switch mail rules on. TDemoMaker::Make runs the stages in a fixed order, since
 * later stages choose from the lists that earlier ones leave in memory. The large stages write in
 * batches, one RunInMainTransaction per batch, and report progress after it, so a failure keeps
 * the batches already committed. Choices come from one seeded generator, which makes the order of
 * the draws part of the result. Document numbers and keys are reserved in blocks by the two
 * functions at the top, which do not depend on the maker.
 */
#include "sales/uDemoData.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/Money.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "sales/uArTranCalc.h"
#include "sales/uArTranRules.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "sales/uLibRounding.h"
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

// Pads with zeros but never cuts: with First 42 and Digits 5, number 3 of the block is Prefix
// followed by 00045, while 123456 keeps its six digits.
QString TTableNoBlock::No(qint64 i) const {
    const QString n = QString::number(First + i);
    return Prefix + (Digits > n.size() ? n.rightJustified(Digits, QLatin1Char('0')) : n);
}

// Reserves count consecutive document numbers before the rows that use them exist. The counter
// moves in a transaction separate from the later inserts, so a run that fails afterwards leaves a
// gap in the numbers rather than using them twice.
TTableNoBlock GetNextTableNoBlock(TdmMain& dm, const QString& table, qint64 count, const QDate& today) {
    TTableNoBlock b;
    b.Count = count;
    {
        // The braces end the query's life before the counter's transaction starts.
        QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                              QStringLiteral("SELECT TABLENAME,DIGIT,PREFIX0,PREFIX0DATE FROM SYS_TABLENO WHERE TABLENAME=?"),
                              {table});
        // The name is compared again here because the database may match more loosely than QString
        // does, for instance on padding or case.
        if (!q.next() || q.value(0).toString() != table)
            throw DbError(QStringLiteral("Failed getting table next no, table name: ") + table +
                          QStringLiteral(" not found in SYS_TABLENO table"));
        bool ok = false;
        // Text that is no number gives 0 digits, which means no padding.
        const int digits = q.value(1).toString().trimmed().toInt(&ok);
        b.Digits = ok ? digits : 0;
        b.Prefix = q.value(2).toString();
        // The date becomes part of the prefix, and SYS_NO is looked up by prefix, so each day has
        // a counter of its own that begins at 1. A prefix INV on 5 March 2024 turns into
        // INV20240305.
        if (IntToBool(q.value(3))) b.Prefix += today.toString(QStringLiteral("yyyyMMdd"));
    }
    // The caller still gets prefix and digits, but no number is taken.
    if (count <= 0) return b;
    QString lastError;
    // Any DbError leads to another try, not just a collision. An error that persists is therefore
    // raised after the twentieth attempt, with the text of the last one.
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            RunInMainTransaction(dm, [&](const QSqlDatabase& db) {
                // Adding and reading in one statement leaves no moment in which another
                // workstation could take the same numbers between a read and a write.
                QSqlQuery q = ExecSql(db,
                                      QStringLiteral("UPDATE SYS_NO SET RUNNO=COALESCE(RUNNO,0)+? WHERE TABLENAME=? "
                                                     "AND PREFIX=? RETURNING RUNNO"),
                                      {count, table, b.Prefix});
                if (q.next() && !q.value(0).isNull()) {
                    // RUNNO is now the last number of the block: from 40 with a count of 5 it goes
                    // to 45, and the block starts at 41.
                    b.First = q.value(0).toLongLong() - count + 1;
                    return;
                }
                // Closes the statement before another one runs on the same connection.
                q.finish();
                // No counter exists for this prefix yet. The new row starts with the whole block
                // used up, so the block is 1 to count and the next caller continues after it.
                ExecSql(db, QStringLiteral("INSERT INTO SYS_NO (TABLENAME,PREFIX,RUNNO) VALUES (?,?,?)"),
                        {table, b.Prefix, count});
                b.First = 1;
            });
            return b;
        } catch (const DbError& e) {
            // Another workstation took a number at the same moment: try again.
            lastError = e.message();
        }
    }
    throw DbError(QStringLiteral("Could not take the next number for ") + table + QStringLiteral(": ") + lastError);
}

// Draws count keys at once and returns the first; NthKey derives the others. Generators stand
// outside transactions, so keys drawn in a transaction that rolls back are not given out again.
qint64 GetTableNextKeys(const QSqlDatabase& db, const QString& table, qint64 count) {
    // The table name becomes part of the generator's name, which cannot be a bound parameter;
    // CheckSqlName therefore sees it before it enters the text.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT GEN_ID(%1_ID_GEN, %2) FROM RDB$DATABASE")
                                  .arg(CheckSqlName(table))
                                  .arg(count));
    if (!q.next()) throw DbError(QStringLiteral("No key drawn for ") + table);
    const qint64 last = q.value(0).toLongLong();
    // The last key of the block decides, so a block that would cross the limit is refused as a
    // whole. The generator has already advanced by then.
    if (last > KeyColumnMax) throw DbError(KeysExhaustedText(table, last));
    // If the generator stood at 100 and count is 5, GEN_ID returns 105 and the block is 101 to
    // 105.
    return last - count + 1;
}

namespace {
// ---------------------------------------------------------------------------------------------
// Deterministic draws: the 64-bit Mersenne Twister is fixed by the C++ standard.
// ---------------------------------------------------------------------------------------------
class TDraw {
public:
    explicit TDraw(quint64 seed) : FRng(seed) {}
    // The test for 0 avoids a division by zero; otherwise the result lies from 0 to n - 1.
    quint64 below(quint64 n) { return n ? FRng() % n : 0; }
    // Both ends are included: between(1, 6) is 1 plus a draw from 0 to 5. lo must not exceed hi.
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<quint64>(hi - lo + 1))); }
    // chance(30) holds for the draws 0 to 29 out of 0 to 99, so 0 never succeeds and 100 always
    // does.
    bool chance(int percent) { return below(100) < static_cast<quint64>(percent); }
    template <class T, size_t N> const T& pick(const std::array<T, N>& a) { return a[below(N)]; }
    // The vector must not be empty: below(0) gives 0, which would then index past its end.
    // ReadSetup and folders throw rather than leave an empty list for it.
    template <class T> const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

private:
    std::mt19937_64 FRng;
};

const std::array<const char*, 24> kNameFirst = {
    "Atlas", "Blue River", "Cedar", "Delta", "Evergreen", "Falcon", "Granite", "Harbor", "Ivory", "Juniper",
    "Keystone", "Lakeside", "Maple", "Northwind", "Oakridge", "Pioneer", "Quarry", "Redwood", "Silverline",
    "Summit", "Tidewater", "Union", "Valley", "Westbrook"};
const std::array<const char*, 16> kNameSecond = {
    "Trading", "Supplies", "Foods", "Engineering", "Design", "Logistics", "Hardware", "Textiles",
    "Electronics", "Printing", "Motors", "Furniture", "Garden", "Medical", "Office", "Sports"};
const std::array<const char*, 8> kNameSuffix = {"Ltd.", "Inc.", "Co.", "LLC", "GmbH", "& Sons", "Group", "Corp."};
const std::array<const char*, 16> kStreets = {
    "Main Street", "High Street", "Station Road", "Church Lane", "Park Avenue", "Mill Road", "King Street",
    "Queen's Road", "Harbour Way", "Market Square", "Bridge Street", "Elm Grove", "Victoria Road",
    "Orchard Lane", "Riverside Drive", "Industrial Park"};
const std::array<const char*, 16> kCities = {
    "Springfield", "Riverton", "Lakewood", "Fairview", "Greenville", "Bristol", "Clinton", "Franklin",
    "Georgetown", "Madison", "Salem", "Oxford", "Arlington", "Ashland", "Dover", "Milton"};
const std::array<const char*, 16> kAdjectives = {
    "Classic", "Compact", "Deluxe", "Eco", "Heavy-duty", "Premium", "Standard", "Mini", "Pro", "Ultra",
    "Smart", "Rugged", "Slim", "Portable", "Industrial", "Essential"};
const std::array<const char*, 24> kProducts = {
    "Desk Lamp", "Office Chair", "Notebook", "Ballpoint Pens (box)", "Printer Paper (ream)", "Stapler",
    "Filing Cabinet", "Whiteboard", "USB Cable", "Wireless Mouse", "Keyboard", "Monitor Stand",
    "Coffee Beans (kg)", "Tea Assortment", "Water Filter", "Toolbox", "Cordless Drill", "Safety Gloves",
    "LED Bulb", "Extension Cord", "Backpack", "Umbrella", "First Aid Kit", "Storage Box"};
const std::array<const char*, 6> kServices = {"Installation", "Maintenance Visit", "Consulting Hour",
                                              "Delivery Service", "Training Session", "Repair Service"};
// Shares its index with kUnitCodes. MakeProducts uses one draw for both, so the two arrays must
// keep the same length and order.
const std::array<const char*, 4> kUnits = {"pcs", "box", "set", "pack"};
// The same units as UN/ECE rec. 20 codes, for e-invoices.
const std::array<const char*, 4> kUnitCodes = {"H87", "XBX", "SET", "XPK"};
// US stands twice and so comes up in two of six draws.
const std::array<const char*, 6> kCountries = {"US", "US", "GB", "DE", "FR", "NL"};
// The drawn text is stored as TERM and also handed to DueDateFor, which derives the due date from
// it.
const std::array<const char*, 4> kTerms = {"Net 7", "Net 14", "Net 30", "Due on receipt"};
const std::array<const char*, 4> kMethods = {"Bank Transfer", "Cheque", "Cash", "Credit Card"};
const std::array<const char*, 5> kCarriers = {"Post", "DHL", "UPS", "FedEx", "SF Express"};

// XRate is never 0 here, because ReadSetup replaces a missing or zero rate by 1.
struct TCurrency {
    qint64 Id;
    QString Name;
    double XRate;
};
struct TTax {
    qint64 Id;
    double Rate;
    bool Inclusive;
};
// What later stages need of a customer, so that no row is read back. TaxId1 is 0 when there is no
// second tax, and PriceNo is the index into TProduct::Prices.
struct TCustomer {
    qint64 Id;
    QString Name;
    double DisctRate;
    int PriceNo;
    qint64 TaxId, TaxId1;
    size_t Currency;  // index into the currencies
};
struct TProduct {
    qint64 Id;
    QString ItemNo, Name;
    std::array<double, 3> Prices;
    int Taxable;
    double XRate;  // the rate of the product's currency
};
// The invoice as MakeReceipts sees it. Customer is an index into FCustomers, not a key, and Paid
// is kept in step with the receipt lines so that the next open invoice is found without a query.
struct TInvoice {
    qint64 Id;
    qint32 Customer;
    QDate Date;
    QString No;
    Money Total, Paid;
    bool Owing() const { return !IsSettled(Total, Paid); }
};

// The stages of an order, in the order of the status folders.
enum TOrderStage { osNew, osPaid, osShipped, osCompleted, osCancelled, osStages };
// Prefix begins the order number and comes from the caption of the shop's site.
struct TShop {
    qint64 Id;
    QString Prefix;  // of the site's order numbers
};
// An order worked out completely before anything is stored, so that plans can be sorted by date
// first. Dates of stages not reached stay invalid and are stored as NULL.
struct TOrderPlan {
    QDate OrderDate, PayDate, CompleteDate;
    std::array<QDate, 2> Ships;  // the deliveries' ship dates, the latest last
    int Deliveries = 0;
    int Stage = osNew;
    size_t Shop = 0;
    qint64 Customer = 0;
    qint64 DoType = 0;
    Money Total;
    int PaidMail = 0, ShipMail = 0, FeedbackMail = 0;
};

// Amounts travel as text with four decimals and not as double, so no binary rounding touches them
// on the way to the column.
QVariant money(Money m) { return m.toString(4); }
// An invalid date becomes a null that still carries the type QDate, so the parameter is bound as a
// date.
QVariant date(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate)); }
// Declares the parameter as text, matching what money supplies; the database then converts it to
// the column's type.
const QString kMoneyParam = QStringLiteral("CAST(? AS VARCHAR(24))");

// Gives a statement that run can execute many times with new values, so the text is prepared once
// per batch and not once per row.
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ThrowIfFailed(q, q.prepare(sql));
    return q;
}

// Binds by position from 0, so the list must follow the order of the question marks and have as
// many entries. Literals in the VALUES part take no entry.
void run(QSqlQuery& q, const QVariantList& values) {
    for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(static_cast<int>(i), values[i]);
    ThrowIfFailed(q, ExecWatched(q));
}

// Folders of a table under its root; the root itself when it has none.
std::vector<qint64> folders(const QSqlDatabase& db, const QString& table) {
    std::vector<qint64> ids;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,PARENTID FROM SYS_TREEVIEW WHERE TABLENAME=? ORDER BY ID"), {table});
    std::vector<qint64> roots;
    while (q.next()) (q.value(1).toLongLong() == 0 ? roots : ids).push_back(q.value(0).toLongLong());
    // Tables without subfolders use their root. The result is never empty, so callers may take
    // front() or pick without a test of their own.
    if (ids.empty()) ids = roots;
    if (ids.empty()) throw DbError(QStringLiteral("There is no folder for ") + table);
    return ids;
}

// Holds the state of a single run. The lists only grow, so Make is meant to be called once per
// object, and the options are kept by reference and must outlive it.
class TDemoMaker {
public:
    TDemoMaker(TdmMain& dm, const TDemoDataOptions& o) : FDm(dm), FDb(dm.SQLConn_Main()), FO(o), FDraw(o.Seed) {
        // The end date anchors the generated dates; leaving it invalid means today, and then the
        // same seed gives other dates on another day.
        FEnd = o.EndDate.isValid() ? o.EndDate : QDate::currentDate();
    }

    TDemoDataCounts Make() {
        // Invoices draw their customer and products from what this run makes, not from rows
        // already stored, so both lists have to be filled.
        if (FO.Invoices > 0 && (FO.Customers <= 0 || FO.Products <= 0))
            throw DbError(QStringLiteral("Invoices need at least one customer and one product"));
        CheckKeysFit();
        ReadSetup();
        // Read before the first insert: a missing folder or site would otherwise show up only
        // after customers and invoices had been committed.
        if (FO.Orders > 0) ReadOrderSetup();
        MakeCustomers();
        MakeProducts();
        // The accounts are used by receipts, and those need invoices.
        if (FO.Invoices > 0) MakeBanks();
        MakeInvoices();
        MakeReceipts();
        MakeOrders();
        if (FO.EnableMailRules) EnableMailRules();
        return FCounts;
    }

private:
    void Progress(const char* phase, qint64 done, qint64 total) {
        if (FO.Progress) FO.Progress(QString::fromLatin1(phase), done, total);
    }

    // INTEGER keys end at 2147483647; a size whose keys would pass it is refused before anything
    // is written, not half-way.
    void CheckKeysFit() {
        // Uses the same minimum of one line per invoice as MakeInvoices, so the check and the keys
        // drawn later agree.
        const qint64 lines = static_cast<qint64>(FO.Invoices) * std::max(1, FO.Lines);
        // A negative count asks for a quarter of the invoices: 1000 invoices give 250 receipts.
        // MakeReceipts applies the same rule, and the two must stay alike.
        const qint64 receipts = FO.Receipts >= 0 ? FO.Receipts : FO.Invoices / 4;
        // Orders count two deliveries each, the most PlanOrder gives, because the real number is
        // not drawn yet.
        const struct { const char* table; const char* what; qint64 count; } wanted[] = {
            {"AR_ACCT", "customers", FO.Customers}, {"IC_ITEM", "products", FO.Products},
            {"AR_TRAN", "invoices", FO.Invoices},   {"AR_TRANITEM", "invoice lines", lines},
            {"CB_TRAN", "receipts", FO.Invoices > 0 ? receipts : 0},
            {"SO_ORDER", "orders", FO.Orders},      {"SO_DO", "deliveries", 2 * static_cast<qint64>(FO.Orders)}};
        for (const auto& w : wanted) {
            if (w.count <= 0) continue;
            // The generator's current value, without drawing one.
            QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT GEN_ID(%1_ID_GEN, 0) FROM RDB$DATABASE").arg(QLatin1String(w.table)));
            const qint64 last = q.next() ? q.value(0).toLongLong() : 0;
            // A generator already past the limit would give a negative number, so the room is cut
            // off at 0.
            const qint64 room = std::max<qint64>(0, KeyColumnMax - last);
            if (w.count > room)
                throw DbError(QStringLiteral("Cannot make %1 %2: the keys of %3 leave room for %4 more rows")
                                  .arg(w.count)
                                  .arg(QLatin1String(w.what), QLatin1String(w.table))
                                  .arg(room));
        }
    }

    void ReadSetup() {
        QSqlQuery c = ExecSql(FDb, QStringLiteral("SELECT ID,CNAME,XRATE FROM SYS_CURRENCY ORDER BY ID"));
        while (c.next())
            FCurrencies.push_back({c.value(0).toLongLong(), c.value(1).toString(),
                                   c.value(2).isNull() || c.value(2).toDouble() == 0 ? 1.0 : c.value(2).toDouble()});
        // DrawCurrency returns index 0 without looking, so at least one currency must exist.
        if (FCurrencies.empty()) throw DbError(QStringLiteral("There is no currency"));
        QSqlQuery t = ExecSql(FDb, QStringLiteral("SELECT ID,RATE,INCLUSIVE FROM SYS_TAX ORDER BY ID"));
        while (t.next()) FTaxes.push_back({t.value(0).toLongLong(), t.value(1).toDouble(), IntToBool(t.value(2))});
        if (FTaxes.empty()) throw DbError(QStringLiteral("There is no tax category"));
    }

    // Most business is in the home currency (the first one).
    size_t DrawCurrency(int homePercent) {
        // With a single currency nothing is drawn, so the same seed gives different data once a
        // second currency is set up.
        if (FCurrencies.size() == 1 || FDraw.chance(homePercent)) return 0;
        // Index 0 was ruled out above; with three currencies the result is 1 or 2.
        return 1 + FDraw.below(FCurrencies.size() - 1);
    }

    QString CompanyName() {
        // The lists allow 24 x 16 x 8 = 3072 names, so larger runs are bound to repeat some.
        return QStringLiteral("%1 %2 %3")
            .arg(QLatin1String(FDraw.pick(kNameFirst)), QLatin1String(FDraw.pick(kNameSecond)),
                 QLatin1String(FDraw.pick(kNameSuffix)));
    }

    void MakeCustomers() {
        if (FO.Customers <= 0) return;
        const std::vector<qint64> tv = folders(FDb, QStringLiteral("AR_ACCT"));
        // One block covers the whole stage, while keys are drawn per batch below; done + i
        // therefore counts through all batches.
        const TTableNoBlock nos = GetNextTableNoBlock(FDm, QStringLiteral("AR_ACCT"), FO.Customers, FEnd);
        const QString insSql = QStringLiteral(
            "INSERT INTO AR_ACCT (ID,SYS_TREEVIEW_ID,NICKNAME,NAME,ADDRESS,ZIPCODE,PHONENO,MOBILENO,EMAIL,DISCTRATE,"
            "PRICENO,SYS_TAX_ID,SYS_TAX_ID_1,SYS_CURRENCY_ID,CREATEDATE,CITY,COUNTRYCODE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // Batches of at most 1000 rows keep a transaction short: 2500 customers are written as
        // 1000, 1000 and 500.
        for (qint64 done = 0; done < FO.Customers;) {
            const qint64 n = std::min<qint64>(1000, FO.Customers - done);
            RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
                QSqlQuery ins = prepare(db, insSql);
                const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("AR_ACCT"), n);
                for (qint64 i = 0; i < n; ++i) {
                    TCustomer c;
                    c.Id = NthKey(firstKey, i);
                    c.Name = CompanyName();
                    // Repeated entries act as weights: half of the customers get no discount.
                    c.DisctRate = FDraw.pick(std::array<double, 6>{0, 0, 0, 2.5, 5, 10});
                    c.PriceNo = FDraw.pick(std::array<int, 6>{0, 0, 0, 1, 1, 2});
                    const TTax& tax = FDraw.pick(FTaxes);
                    c.TaxId = tax.Id;
                    c.TaxId1 = 0;
                    // A second tax needs multi-tax switched on and a first tax that is not
                    // included in the price. The second draw may hit an inclusive or the same
                    // category, and then TaxId1 stays 0, so fewer than 30 percent get one.
                    if (FDm.Curr_MultiTax && !tax.Inclusive && FDraw.chance(30)) {
                        const TTax& t1 = FDraw.pick(FTaxes);
                        if (!t1.Inclusive && t1.Id != tax.Id) c.TaxId1 = t1.Id;
                    }
                    c.Currency = DrawCurrency(70);
                    // Takes the first word of the name in lower case: Blue River Foods Ltd. gives
                    // blue. Since names repeat, the running number in front keeps the addresses
                    // apart.
                    const QString mail = c.Name.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('.'));
                    const QString city = QLatin1String(FDraw.pick(kCities));
                    // CREATEDATE lies at least 380 days before the end date, so customers are
                    // older than the earliest invoice, which is 364 days back.
                    run(ins, {c.Id, FDraw.pick(tv), nos.No(done + i), c.Name,
                              QStringLiteral("%1 %2\n%3").arg(FDraw.between(1, 250)).arg(QLatin1String(FDraw.pick(kStreets)), city),
                              QString::number(FDraw.between(10000, 99999)),
                              QStringLiteral("555-%1").arg(FDraw.between(1000, 9999)),
                              QStringLiteral("07%1").arg(FDraw.between(100000000, 999999999)),
                              QStringLiteral("accounts%1@%2.example.com").arg(done + i + 1).arg(mail),
                              c.DisctRate, c.PriceNo, c.TaxId, c.TaxId1, FCurrencies[c.Currency].Id,
                              FEnd.addDays(-FDraw.between(380, 1500)), city, QLatin1String(FDraw.pick(kCountries))});
                    FCustomers.push_back(c);
                }
            });
            // Advanced after the transaction has returned, so the counts and the progress never
            // include rows that were rolled back.
            done += n;
            FCounts.Customers = done;
            Progress("Customers", done, FO.Customers);
        }
    }

    void MakeProducts() {
        if (FO.Products <= 0) return;
        const std::vector<qint64> tv = folders(FDb, QStringLiteral("IC_ITEM"));
        const TTableNoBlock nos = GetNextTableNoBlock(FDm, QStringLiteral("IC_ITEM"), FO.Products, FEnd);
        const QString insSql = QStringLiteral(
            "INSERT INTO IC_ITEM (ID,SYS_TREEVIEW_ID,ITEMNO,NAME,UOM,PRICE0,PRICE1,PRICE2,SYS_CURRENCY_ID,TAXABLE,"
            "CREATEDATE,UNITCODE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        for (qint64 done = 0; done < FO.Products;) {
            const qint64 n = std::min<qint64>(1000, FO.Products - done);
            RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
                QSqlQuery ins = prepare(db, insSql);
                // Drawn inside the transaction, but a rollback does not return these keys; it
                // merely leaves a gap.
                const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("IC_ITEM"), n);
                for (qint64 i = 0; i < n; ++i) {
                    TProduct p;
                    p.Id = NthKey(firstKey, i);
                    p.ItemNo = nos.No(done + i);
                    const bool service = FDraw.chance(15);
                    p.Name = QStringLiteral("%1 %2").arg(QLatin1String(FDraw.pick(kAdjectives)),
                                                         QLatin1String(service ? FDraw.pick(kServices)
                                                                               : FDraw.pick(kProducts)));
                    // List, wholesale and distributor prices in cents.
                    const int cents = FDraw.between(199, 49999);
                    // Rounded while still in cents, so no price carries a fraction of one: 1999
                    // gives 19.99, 17.99 (from 1799.1) and 15.99 (from 1599.2).
                    p.Prices = {cents / 100.0, std::round(cents * 0.9) / 100.0, std::round(cents * 0.8) / 100.0};
                    // Goods are always taxable; about half of the services are not. The condition
                    // binds before the question mark, so the coin is tossed for services only.
                    p.Taxable = service && FDraw.chance(50) ? 0 : 1;
                    const size_t cur = DrawCurrency(85);
                    p.XRate = FCurrencies[cur].XRate;
                    // Drawn for services too, although they are stored by the hour. The index
                    // serves the unit and its code together.
                    const size_t unit = FDraw.below(kUnits.size());
                    run(ins, {p.Id, FDraw.pick(tv), p.ItemNo, p.Name,
                              service ? QStringLiteral("hour") : QLatin1String(kUnits[unit]), p.Prices[0],
                              p.Prices[1], p.Prices[2], FCurrencies[cur].Id, p.Taxable,
                              FEnd.addDays(-FDraw.between(380, 1500)),
                              service ? QStringLiteral("HUR") : QLatin1String(kUnitCodes[unit])});
                    FProducts.push_back(p);
                }
            });
            done += n;
            FCounts.Products = done;
            Progress("Products", done, FO.Products);
        }
    }

    // One account per currency for the receipts to go into.
    void MakeBanks() {
        const std::vector<qint64> tv = folders(FDb, QStringLiteral("CB_ACCT"));
        RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
            const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("CB_ACCT"), static_cast<qint64>(FCurrencies.size()));
            QSqlQuery ins = prepare(db, QStringLiteral(
                "INSERT INTO CB_ACCT (ID,SYS_TREEVIEW_ID,NAME,OPENDATE,SYS_CURRENCY_ID,CONTACT,ACCTNO,PHONENO,BANK) "
                "VALUES (?,?,?,?,?,?,?,?,?)"));
            for (size_t i = 0; i < FCurrencies.size(); ++i) {
                // Pushed in the order of FCurrencies, so the index in TCustomer::Currency finds
                // the account as well. MakeReceipts relies on this.
                FBanks.push_back(NthKey(firstKey, static_cast<qint64>(i)));
                run(ins, {FBanks.back(), tv.front(), FCurrencies[i].Name + QStringLiteral(" Account"),
                          FEnd.addDays(-1500), FCurrencies[i].Id, QStringLiteral("Branch manager"),
                          QStringLiteral("%1-%2").arg(FDraw.between(100, 999)).arg(FDraw.between(1000000, 9999999)),
                          QStringLiteral("555-%1").arg(FDraw.between(1000, 9999)), QStringLiteral("First Demo Bank")});
            }
        });
        FCounts.Banks = static_cast<qint64>(FCurrencies.size());
    }

    void MakeInvoices() {
        if (FO.Invoices <= 0) return;
        // At least one line, so an invoice is never empty.
        const int k = std::max(1, FO.Lines);
        const qint64 folder = folders(FDb, QStringLiteral("AR_TRAN")).front();
        const TTableNoBlock nos = GetNextTableNoBlock(FDm, QStringLiteral("AR_TRAN"), FO.Invoices, FEnd);
        // A new invoice has AMTPAID 0, written as a literal; MakeReceipts raises it later. The
        // single arg call puts the cast into all the amount places.
        const QString headSql = QStringLiteral(
            "INSERT INTO AR_TRAN (ID,SYS_TREEVIEW_ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,AR_TRANTYPE_FACTOR,"
            "AR_ACCT_ID,SYS_CURRENCY_ID,XRATE,REF1,SYS_TAX_ID,SYS_TAX_ID_1,TAXRATE,TAXRATE1,TAXINCLUSIVE,TERM,"
            "SYS_USER_ID,AMTGROSS,AMTDISCT,AMTGOODS,AMTADD1,AMTDEDUCT1,AMTTAX,AMTTAX1,AMTTOTAL,AMTPAID,DUEDATE) VALUES "
            "(?,?,?,?,1,0,?,?,?,?,?,?,?,?,?,?,?,%1,%1,%1,%1,%1,%1,%1,%1,0,?)").arg(kMoneyParam);
        const QString lineSql = QStringLiteral(
            "INSERT INTO AR_TRANITEM (ID,AR_TRAN_ID,LINE,IC_ITEM_ID,IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,QTY,PRICE,"
            "DISCTRATE,AMOUNT) VALUES (?,?,?,?,?,?,?,?,?,?,%1)").arg(kMoneyParam);
        // Points into FTaxes, which no longer changes after ReadSetup; adding to it later would
        // leave these pointers dangling.
        std::map<qint64, const TTax*> taxes;
        for (const TTax& t : FTaxes) taxes[t.Id] = &t;
        const int batch = std::max(1, FO.BatchSize);
        // One buffer for all invoices. The loop overwrites the fields it uses on each line, so
        // nothing of the previous invoice enters the totals.
        std::vector<TArTranLine> calcLines(static_cast<size_t>(k));
        FInvoices.reserve(static_cast<size_t>(FO.Invoices));
        for (qint64 done = 0; done < FO.Invoices;) {
            const qint64 n = std::min<qint64>(batch, FO.Invoices - done);
            RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
                // Statements are prepared inside the transaction they run in.
                QSqlQuery head = prepare(db, headSql), line = prepare(db, lineSql);
                const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("AR_TRAN"), n);
                // Every invoice has exactly k lines, so n * k keys are used up completely.
                const qint64 firstLine = GetTableNextKeys(db, QStringLiteral("AR_TRANITEM"), n * k);
                for (qint64 i = 0; i < n; ++i) {
                    // The position in the whole run sets number and date. Of 1000 invoices the
                    // first is dated 364 days before the end, number 500 is 182 days before (500 *
                    // 365 / 1000 = 182), and the last falls on the end date.
                    const qint64 seq = done + i;
                    const qint64 id = NthKey(firstKey, i);
                    const qint32 ci = static_cast<qint32>(FDraw.below(FCustomers.size()));
                    const TCustomer& c = FCustomers[static_cast<size_t>(ci)];
                    const TCurrency& cur = FCurrencies[c.Currency];
                    // Numbers follow the dates, as they would when issued day by day.
                    const QDate date = FEnd.addDays(-364 + seq * 365 / FO.Invoices);
                    // count is asked first because operator[] would add an empty entry for an
                    // unknown key. TaxId1 0 finds nothing in the usual case, and the rate is then
                    // 0.
                    const TTax* tax = taxes.count(c.TaxId) ? taxes[c.TaxId] : nullptr;
                    const TTax* tax1 = taxes.count(c.TaxId1) ? taxes[c.TaxId1] : nullptr;
                    TArTranHeader h;
                    h.TaxInclusive = tax && tax->Inclusive;
                    h.TaxRate = Money::fromDouble(tax ? tax->Rate : 0);
                    h.TaxRate1 = Money::fromDouble(tax1 ? tax1->Rate : 0);
                    if (FDraw.chance(20)) h.AmtAdd1 = Money::fromInt(FDraw.between(5, 60));     // freight
                    if (FDraw.chance(5)) h.AmtDeduct1 = Money::fromInt(FDraw.between(1, 20));   // rebate
                    for (int l = 0; l < k; ++l) {
                        const TProduct& p = FDraw.pick(FProducts);
                        TArTranLine& cl = calcLines[static_cast<size_t>(l)];
                        // Four in five lines are small quantities, the others typical pack sizes.
                        cl.Qty = FDraw.chance(80) ? FDraw.between(1, 10) : FDraw.pick(std::array<int, 4>{12, 20, 24, 50});
                        // The customer's price level, converted once into the invoice's currency.
                        cl.Price = ConvertItemPrice(p.Prices[static_cast<size_t>(c.PriceNo)], p.XRate, cur.XRate);
                        cl.DisctRate = c.DisctRate;
                        cl.Amount = LineAmount(cl.Price, cl.Qty, cl.DisctRate);
                        cl.Taxable = p.Taxable;
                        // The line keys run on through the batch: with k = 3, line index 1 of
                        // invoice index 2 takes offset 2 * 3 + 1 = 7.
                        run(line, {NthKey(firstLine, i * k + l), id, l + 1, p.Id, p.ItemNo, p.Name, p.Taxable, cl.Qty,
                                   cl.Price, cl.DisctRate, money(*cl.Amount)});
                    }
                    // Needs all lines of the invoice, which is why the head row follows its lines.
                    // It is then inserted with its final totals and needs no update.
                    const TArTranTotals t = CalcArTranTotals(calcLines, h, FDm.Curr_MultiTax);
                    const QString no = nos.No(seq);
                    // Drawn in this order, so the same seed still makes the same book.
                    const QVariant ref = FDraw.chance(30) ? QVariant(QStringLiteral("PO-%1").arg(FDraw.between(10000, 99999)))
                                                          : QVariant(QMetaType(QMetaType::QString));
                    const QLatin1String term(FDraw.pick(kTerms));
                    run(head, {id, folder, no, date, c.Id, cur.Id, cur.XRate, ref,
                               c.TaxId, c.TaxId1, tax ? tax->Rate : 0.0, tax1 ? tax1->Rate : 0.0,
                               h.TaxInclusive ? 1 : 0, term, 0, money(t.AmtGross),
                               money(t.AmtDisct), money(t.AmtGoods), money(h.AmtAdd1), money(h.AmtDeduct1),
                               money(t.AmtTax), money(t.AmtTax1), money(t.AmtTotal), DueDateFor(date, term)});
                    // Paid starts at zero like the stored AMTPAID. The order of the list is also
                    // the order of the dates, on which MakeReceipts builds.
                    FInvoices.push_back({id, ci, date, no, t.AmtTotal, Money()});
                }
            });
            done += n;
            FCounts.Invoices = done;
            FCounts.Lines = done * k;
            Progress("Invoices", done, FO.Invoices);
        }
    }

    // Receipts settle invoices of one customer in one currency, mostly in full.
    void MakeReceipts() {
        const qint64 wanted = FO.Receipts >= 0 ? FO.Receipts : FO.Invoices / 4;
        // Also leaves before a number block is taken, so a run without invoices does not move the
        // receipt counter.
        if (wanted <= 0 || FInvoices.empty()) return;
        const qint64 folder = folders(FDb, QStringLiteral("CB_TRAN")).front();
        std::map<qint32, std::vector<size_t>> byCustomer;  // invoice indexes, oldest first
        // The list is sorted by date already, so the indexes of each customer come out oldest
        // first.
        for (size_t i = 0; i < FInvoices.size(); ++i) byCustomer[FInvoices[i].Customer].push_back(i);
        const QString headSql = QStringLiteral(
            "INSERT INTO CB_TRAN (ID,SYS_TREEVIEW_ID,TRANNO,CB_TRANTYPE_ID,CB_TRANTYPE_FACTOR,AR_ACCT_ID,CB_ACCT_ID,"
            "TYPE1NOTE,TRANDATE,TRANDESC,SYS_CURRENCY_ID,XRATE,SYS_USER_ID) VALUES (?,?,?,1,1,?,?,?,?,?,?,?,0)");
        const QString lineSql = QStringLiteral(
            "INSERT INTO CB_TRANITEM (CB_TRAN_ID,LINE,AR_TRAN_ID,ITEMDESC,AMOUNT) VALUES (?,?,?,?,%1)").arg(kMoneyParam);
        // Covers all the receipts wanted; if the invoices are settled sooner, the rest of the
        // numbers stays unused.
        const TTableNoBlock nos = GetNextTableNoBlock(FDm, QStringLiteral("CB_TRAN"), wanted, FEnd);
        const int batch = std::max(1, FO.BatchSize);
        std::vector<size_t> open;  // invoices still owing something
        qint64 made = 0;
        for (qint64 done = 0; done < wanted;) {
            const qint64 n = std::min<qint64>(batch, wanted - done);
            RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
                QSqlQuery head = prepare(db, headSql), line = prepare(db, lineSql);
                const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("CB_TRAN"), n);
                for (qint64 i = 0; i < n; ++i) {
                    // An invoice that still owes, then up to two more of the same customer.
                    size_t first = FDraw.below(FInvoices.size());
                    // Walks on from a random start and wraps round: with five invoices and start 3
                    // it looks at 3, 4, 0, 1, 2. The probe count ends the walk when none owes
                    // anything.
                    for (size_t probe = 0; probe < FInvoices.size() && !FInvoices[first].Owing(); ++probe)
                        first = (first + 1) % FInvoices.size();
                    // Leaves the lambda normally, so the receipts already written in this batch
                    // are committed. made then falls short of done, which ends the outer loop.
                    if (!FInvoices[first].Owing()) return;  // everything is paid
                    const TInvoice& inv0 = FInvoices[first];
                    const TCustomer& c = FCustomers[static_cast<size_t>(inv0.Customer)];
                    open.assign(1, first);
                    // Other invoices of the customer share its currency, so one receipt can settle
                    // them without conversion. The random test comes last and is drawn only for
                    // invoices that qualify.
                    for (size_t other : byCustomer[inv0.Customer])
                        if (open.size() < 3 && other != first && FInvoices[other].Owing() && FDraw.chance(30))
                            open.push_back(other);
                    const qint64 id = NthKey(firstKey, i);
                    // A receipt may not precede any invoice it pays: with invoices of 3 and 10
                    // March and a draw of 5 it is dated 15 March. The cap at the end date cannot
                    // undo this, as no invoice is later than that.
                    QDate date = inv0.Date;
                    for (size_t o : open) date = std::max(date, FInvoices[o].Date);
                    date = std::min(FEnd, date.addDays(FDraw.between(0, 30)));
                    const TCurrency& cur = FCurrencies[c.Currency];
                    run(head, {id, folder, nos.No(done + i), c.Id, FBanks[c.Currency],
                               QLatin1String(FDraw.pick(kMethods)), date, QStringLiteral("Payment from ") + c.Name,
                               cur.Id, cur.XRate});
                    int lineNo = 0;
                    for (size_t o : open) {
                        TInvoice& inv = FInvoices[o];
                        // Paid in cents, as a customer pays: in full, or now and then about half.
                        Money amount = PayableCents(inv.Total - inv.Paid);
                        // raw counts ten-thousandths, so 100 is a cent. Below two cents half would
                        // be nothing, hence the limit. Dividing by 200 and multiplying by 100
                        // halves and drops the part cent: 275.11 is 2751100, then 13755, then
                        // 1375500, which is 137.55.
                        if (FDraw.chance(15) && amount.raw() >= 200)
                            amount = Money::fromRaw(amount.raw() / 200 * 100);
                        // Must match the stored line, because Owing decides from this copy which
                        // invoices can still be picked.
                        inv.Paid += amount;
                        run(line, {id, ++lineNo, inv.Id, inv.No, money(amount)});
                        ++FCounts.ReceiptLines;
                    }
                    // TRANAMT is not among the inserted columns; it is summed here, once the lines
                    // are stored and before the batch commits.
                    UpdateCbTran(db, id);
                    for (size_t o : open) UpdateInvoiceAmtPaid(db, FInvoices[o].Id);
                    ++made;
                }
            });
            done += n;
            FCounts.Receipts = made;
            Progress("Receipts", done, wanted);
            // Fewer receipts than asked for means no invoice owes anything, so further batches
            // would find nothing either.
            if (made < done) break;  // nothing left to settle
        }
    }


    // What orders need, checked before anything is written: the status folders, the sites, the
    // delivery types and, without customers of this run, the customers already there.
    void ReadOrderSetup() {
        // The sort order gives the folders their meaning: the first is taken for osNew, the second
        // for osPaid and so on, as TOrderStage indexes this list.
        QSqlQuery st = ExecSql(FDb, QStringLiteral("SELECT ID FROM SYS_TREEVIEW WHERE TABLENAME='SO_ORDER' AND PARENTID<>0 "
                                                   "ORDER BY SIBLINGORDER,ID"));
        while (st.next()) FStatuses.push_back(st.value(0).toLongLong());
        // osStages is the number of real stages. Additional folders do no harm, since no order is
        // put into them.
        if (FStatuses.size() < osStages)
            throw DbError(QStringLiteral("Orders need the five order status folders (new, paid, shipped, completed, cancelled)"));
        QSqlQuery si = ExecSql(FDb, QStringLiteral("SELECT ID,CAPTION FROM SYS_TREEVIEW WHERE TABLENAME='SYS_SHOP' AND PARENTID<>0 "
                                                   "ORDER BY SIBLINGORDER,ID"));
        while (si.next()) FSites.push_back({si.value(0).toLongLong(), si.value(1).toString()});
        if (FSites.empty()) throw DbError(QStringLiteral("Orders need at least one shop site"));
        QSqlQuery dt = ExecSql(FDb, QStringLiteral("SELECT ID FROM SO_DOTYPE ORDER BY ID"));
        while (dt.next()) FDoTypes.push_back(dt.value(0).toLongLong());
        // Customers made in this run take precedence; MakeOrders copies them into FOrderCustomers
        // once they exist.
        if (FO.Customers > 0) return;
        // Customers with an address to mail first: the assistant mails them.
        for (const char* where : {" WHERE EMAIL > ''", ""}) {
            // The second pass, without the filter, runs only when no customer has an e-mail
            // address.
            QSqlQuery c = ExecSql(FDb, QStringLiteral("SELECT ID FROM AR_ACCT%1 ORDER BY ID").arg(QLatin1String(where)));
            while (c.next()) FOrderCustomers.push_back(c.value(0).toLongLong());
            if (!FOrderCustomers.empty()) return;
        }
        throw DbError(QStringLiteral("Orders need at least one customer"));
    }

    // One shop per site, at least two; the last one has its order mails off.
    void MakeShops() {
        // With a single site both shops belong to it, as the index below wraps round. Two are
        // needed so that one can have its mails off and another on.
        const size_t n = std::max<size_t>(2, FSites.size());
        RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
            const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("SYS_SHOP"), static_cast<qint64>(n));
            QSqlQuery ins = prepare(db, QStringLiteral("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (?,?,?,?)"));
            for (size_t i = 0; i < n; ++i) {
                const auto& site = FSites[i % FSites.size()];
                QString prefix;
                for (const QChar ch : site.second)
                    if (ch.isLetterOrNumber() && prefix.size() < 2) prefix += ch.toUpper();
                // A caption without letters or digits gives no prefix; My-Shop gives MY.
                if (prefix.isEmpty()) prefix = QStringLiteral("SO");
                FShops.push_back({NthKey(firstKey, static_cast<qint64>(i)), prefix});
                run(ins, {FShops.back().Id,
                          QStringLiteral("%1 %2 Store").arg(QLatin1String(FDraw.pick(kNameFirst)), QLatin1String(FDraw.pick(kNameSecond))),
                          site.first, i + 1 < n ? 1 : 0});
            }
        });
        FCounts.Shops = static_cast<qint64>(n);
    }

    // An order's story up to the end date: ordered, paid, shipped (now and then in two
    // deliveries), completed, or cancelled. Mails of earlier stages have mostly gone out already;
    // those of its own stage mostly not, so every rule finds some.
    TOrderPlan PlanOrder() {
        TOrderPlan o;
        const int r = FDraw.between(1, 100);
        // The limits give 12 percent new, 25 paid, 25 shipped, 30 completed and 8 cancelled.
        o.Stage = r <= 12 ? osNew : r <= 37 ? osPaid : r <= 62 ? osShipped : r <= 92 ? osCompleted : osCancelled;
        // Youngest and oldest age in days per stage, in the order of TOrderStage. The minimum ages
        // leave time for the steps before: a shipped order is at least three days old.
        static constexpr std::array<std::pair<int, int>, osStages> ages = {{{0, 3}, {0, 6}, {3, 24}, {15, 120}, {0, 60}}};
        const auto [youngest, oldest] = ages[static_cast<size_t>(o.Stage)];
        o.OrderDate = FEnd.addDays(-FDraw.between(youngest, oldest));
        o.Shop = FDraw.below(FShops.size());
        o.Customer = FOrderCustomers[FDraw.below(FOrderCustomers.size())];
        // Without delivery types the order carries 0.
        o.DoType = FDoTypes.empty() ? 0 : FDoTypes[FDraw.below(FDoTypes.size())];
        o.Total = Money::fromRaw(FDraw.between(500, 50000) * 100);  // 5.00 to 500.00
        // No step may lie after the end date; a later one is moved onto it.
        const auto upTo = [this](const QDate& d) { return std::min(FEnd, d); };
        // A new or cancelled order has no payment, delivery or mail, so the defaults of TOrderPlan
        // stand.
        if (o.Stage == osNew || o.Stage == osCancelled) return o;
        o.PayDate = upTo(o.OrderDate.addDays(FDraw.between(0, 1)));
        o.PaidMail = o.Stage == osPaid ? FDraw.chance(25) : 1;
        if (o.Stage == osPaid) return o;
        o.Deliveries = FDraw.chance(15) ? 2 : 1;
        // Each date builds on the one before, which keeps them in order. Ordered 20 days before
        // the end, paid after 1, shipped after 2 and again after 4, completed after 5 more, the
        // order is finished 8 days before the end.
        o.Ships[0] = upTo(o.PayDate.addDays(FDraw.between(1, 3)));
        if (o.Deliveries == 2) o.Ships[1] = upTo(o.Ships[0].addDays(FDraw.between(1, 4)));
        // With one delivery this is Ships[0]; the second entry would be invalid then.
        const QDate lastShip = o.Ships[static_cast<size_t>(o.Deliveries - 1)];
        o.ShipMail = o.Stage == osShipped ? FDraw.chance(20) : 1;
        o.FeedbackMail = o.Stage == osCompleted && FDraw.chance(40) ? 1 : 0;
        if (o.Stage == osCompleted) o.CompleteDate = upTo(lastShip.addDays(FDraw.between(3, 10)));
        return o;
    }

    void MakeOrders() {
        if (FO.Orders <= 0) return;
        if (FOrderCustomers.empty())
            for (const TCustomer& c : FCustomers) FOrderCustomers.push_back(c.Id);
        MakeShops();
        std::vector<TOrderPlan> plans;
        plans.reserve(static_cast<size_t>(FO.Orders));
        // All orders are planned before the first is stored, because keys are given out in date
        // order across batches.
        for (int i = 0; i < FO.Orders; ++i) plans.push_back(PlanOrder());
        // Keys follow the order dates, as they would when orders come in day by day.
        std::stable_sort(plans.begin(), plans.end(),
                         [](const TOrderPlan& a, const TOrderPlan& b) { return a.OrderDate < b.OrderDate; });
        const QString orderSql = QStringLiteral(
            "INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,ORDERNO,AR_ACCT_ID,SYS_SHOP_ID,SO_DO_ID,SO_DOTYPE_ID,ORDERDATE,"
            "PAYDATE,COMPLETEDATE,TOTALAMT,PAIDMAIL,SHIPMAIL,FEEDBACKMAIL) VALUES (?,?,?,?,?,?,?,?,?,?,%1,?,?,?)").arg(kMoneyParam);
        const QString doSql = QStringLiteral(
            "INSERT INTO SO_DO (ID,SO_ORDER_ID,SO_DOTYPE_ID,SHIPDATE,CARRIER,TRACKINGNO) VALUES (?,?,?,?,?,?)");
        const int batch = std::max(1, FO.BatchSize);
        for (qint64 done = 0; done < FO.Orders;) {
            const qint64 n = std::min<qint64>(batch, FO.Orders - done);
            qint64 deliveries = 0;
            // Counted in advance, so the block of delivery keys is exactly as large as the loop
            // below consumes.
            for (qint64 i = 0; i < n; ++i) deliveries += plans[static_cast<size_t>(done + i)].Deliveries;
            RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
                QSqlQuery order = prepare(db, orderSql), delivery = prepare(db, doSql);
                const qint64 firstKey = GetTableNextKeys(db, QStringLiteral("SO_ORDER"), n);
                // A batch without deliveries draws no keys, and firstDo is then not used.
                const qint64 firstDo = deliveries > 0 ? GetTableNextKeys(db, QStringLiteral("SO_DO"), deliveries) : 0;
                // Runs on across the orders of the batch, whereas k starts again for each order.
                qint64 d = 0;
                for (qint64 i = 0; i < n; ++i) {
                    const TOrderPlan& o = plans[static_cast<size_t>(done + i)];
                    const qint64 id = NthKey(firstKey, i);
                    // Stays a typed null for an order without deliveries; otherwise it ends as the
                    // key of the latest one. The order row stores it, which is why deliveries are
                    // written first.
                    QVariant lastDo(QMetaType(QMetaType::LongLong));
                    for (int k = 0; k < o.Deliveries; ++k, ++d) {
                        lastDo = NthKey(firstDo, d);
                        run(delivery, {lastDo, id, o.DoType, o.Ships[static_cast<size_t>(k)],
                                       QLatin1String(FDraw.pick(kCarriers)),
                                       QStringLiteral("TN%1").arg(FDraw.between(100000000, 999999999))});
                    }
                    const TShop& shop = FShops[o.Shop];
                    // The number contains the key, so it is unique even if two shops share a
                    // prefix: key 1234 in a shop MY gives MY-00001234.
                    run(order, {id, FStatuses[static_cast<size_t>(o.Stage)],
                                QStringLiteral("%1-%2").arg(shop.Prefix).arg(id, 8, 10, QLatin1Char('0')), o.Customer, shop.Id,
                                lastDo, o.DoType, o.OrderDate, date(o.PayDate), date(o.CompleteDate), money(o.Total),
                                o.PaidMail, o.ShipMail, o.FeedbackMail});
                }
            });
            done += n;
            FCounts.Orders = done;
            FCounts.Deliveries += deliveries;
            Progress("Orders", done, FO.Orders);
        }
    }

    // The rules as shipped, switched on, so that the assistant finds the demo orders.
    void EnableMailRules() {
        RunInMainTransaction(FDm, [&](const QSqlDatabase& db) {
            QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE SYS_MAILTYPE SET ENABLED=1 WHERE ID IN (1,2,3)"));
            // Counts the rows the statement matched, so rules that were on before are included.
            FCounts.MailRules = q.numRowsAffected();
        });
    }

    TdmMain& FDm;
    QSqlDatabase FDb;
    const TDemoDataOptions& FO;
    TDraw FDraw;
    QDate FEnd;
    TDemoDataCounts FCounts;
    std::vector<TCurrency> FCurrencies;
    std::vector<TTax> FTaxes;
    std::vector<TCustomer> FCustomers;
    std::vector<TProduct> FProducts;
    std::vector<qint64> FBanks;
    std::vector<TInvoice> FInvoices;
    std::vector<qint64> FStatuses;                    // status folders, by stage
    std::vector<std::pair<qint64, QString>> FSites;   // site folder, caption
    std::vector<qint64> FDoTypes;
    std::vector<qint64> FOrderCustomers;
    std::vector<TShop> FShops;
};
}  // namespace

TDemoDataCounts MakeDemoData(TdmMain& dm, const TDemoDataOptions& options) {
    // The maker lives for this call only, so its reference to options stays valid. An exception
    // passes through to the caller, who gets no counts then.
    return TDemoMaker(dm, options).Make();
}
