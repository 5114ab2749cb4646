#pragma once
// One workstation keying invoices the way the invoice window does: New takes the key and the
// next number, choosing the customer brings its defaults, each line's product brings its own,
// and Save writes header, lines, totals and the currency's rate in one transaction, then reads
// the header back. Used by the several-workstation test and bench on a server database.
#include "data/uClientDataSet.h"
#include <QString>
#include <QStringList>
#include <vector>

class TdmMain;

class TInvoiceKeying {
public:
    // Opens the folder's invoices on dm's connection with the window's rules attached.
    TInvoiceKeying(TdmMain& dm, qint64 folder);
    // Saves one invoice for customer with one line per product (quantity 1 + line number);
    // returns its number.
    QString Save(qint64 customer, const std::vector<qint64>& products);

private:
    TdmMain& FDm;
    qint64 FFolder = 0;
    TClientDataSet FHeader, FLines;
};

// The first count ids of a table in key order (customers, products to key invoices for).
std::vector<qint64> FirstIds(TdmMain& dm, const QString& table, int count);

// What is wrong with the invoice numbers of the book, empty when nothing: every invoice has its
// own number, the numbers are the counter's first ones without a hole, and the counter stands at
// the number of invoices (no lost update).
QString InvoiceNumberingFault(TdmMain& dm);
