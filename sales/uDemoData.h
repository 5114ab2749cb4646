#pragma once
// Plausible demo data for trying the program and measuring it: customers, products, banks,
// invoices and receipts, shops with their orders and deliveries, made through the same numbering, arithmetic and paid-amount services
// as the windows, many invoices per transaction.
#include <QDate>
#include <QString>
#include <functional>

class TdmMain;
class QSqlDatabase;

struct TDemoDataOptions {
    int Customers = 0, Products = 0, Invoices = 0;
    int Lines = 5;      // lines per invoice
    int Receipts = -1;  // -1: a quarter of the invoices
    // Shop orders over the status folders, with shops under the sites (the last one with its mails
    // off) and deliveries; they go to the customers made in the same run, else to the customers
    // already in the database (those with an e-mail address first).
    int Orders = 0;
    bool EnableMailRules = false;  // switch the shipped mail-assistant rules on as well
    quint64 Seed = 1;   // the same seed on the same database gives the same data
    QDate EndDate;      // invoices are dated over the year up to it; invalid: today
    int BatchSize = 500;  // invoices (or receipts) per transaction
    // Called after every batch: phase ("Customers", "Products", "Invoices", "Receipts", "Orders"),
    // done, total.
    std::function<void(const QString&, qint64, qint64)> Progress;
};

struct TDemoDataCounts {
    qint64 Customers = 0, Products = 0, Banks = 0, Invoices = 0, Lines = 0, Receipts = 0, ReceiptLines = 0;
    qint64 Shops = 0, Orders = 0, Deliveries = 0, MailRules = 0;
};

// Fills the database of dm. Needs at least one customer and one product when it makes invoices,
// and a customer (made or already there), a shop site and the five order status folders (new,
// paid, shipped, completed, cancelled, in their folder order) when it makes orders.
// Throws DbError on a failure (the batches already committed stay).
TDemoDataCounts MakeDemoData(TdmMain& dm, const TDemoDataOptions& options);

// count consecutive document numbers of a table, taken at once from the same SYS_NO counter as
// GetNextTableNo, so later numbers continue after them. Commits in a transaction of its own.
struct TTableNoBlock {
    QString Prefix;
    int Digits = 0;
    qint64 First = 0;  // running number of the first document
    qint64 Count = 0;
    QString No(qint64 i) const;  // the i-th document number (0-based)
};
TTableNoBlock GetNextTableNoBlock(TdmMain& dm, const QString& table, qint64 count,
                                  const QDate& today = QDate::currentDate());

// count keys drawn at once from the table's generator; returns the first generator value (they
// are consecutive). Take the keys with NthKey.
qint64 GetTableNextKeys(const QSqlDatabase& db, const QString& table, qint64 count);
// The i-th key of such a block (the size check has made sure it fits the key column).
inline qint64 NthKey(qint64 firstKey, qint64 i) { return firstKey + i; }
