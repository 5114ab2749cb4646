#pragma once
// E-invoice tests: a seller and customers complete for e-invoices, invoices made through the
// stored-totals arithmetic, and the official EN 16931 validator run on the files written.
#include "tests/common/TestSupport.h"
#include <QStringList>
#include <map>

struct TValidation {
    int Code = -1;       // exit status of the validator; 0: no fatal rule broken
    QString Output;      // its report, one broken rule a line
    QString Fatal() const;  // the fatal lines only
};

// Runs the validator on every file, several at once. The validator must be there: a machine
// without it fails the test instead of passing it unchecked.
std::map<QString, TValidation> ValidateEInvoices(const QStringList& files);

// Company details, tax categories and currencies complete for e-invoices.
void SetUpSeller(TestDb& t);

struct TTestLine {
    double Qty, Price, Disct;
    int Taxable = 1;
    QString ItemNo = QStringLiteral("P-100");
    QString Desc = QStringLiteral("Widget");
};
struct TTestInvoice {
    QString No;
    qint64 CustomerId = 0;
    qint64 TaxId = 3, TaxId1 = 0;
    int Type = 1;
    int CurrencyId = 0;
    double AmtAdd1 = 0, AmtDeduct1 = 0;
    std::vector<TTestLine> Lines;
    QString Term = QStringLiteral("Net 30");
};
// A customer with a complete address; returns its ID.
qint64 AddCustomer(TestDb& t, const QString& name, const QString& country, const QString& vatId = {},
                   const QString& buyerRef = {});
// The invoice with its lines, its totals stored as the invoice window stores them; its ID.
qint64 AddInvoice(TestDb& t, const TTestInvoice& inv);
