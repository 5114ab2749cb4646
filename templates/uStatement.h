#pragma once
// A customer's statement of account: what they were charged and paid in a period, with the
// balance after each line, and what they still owe by age. One section per currency the
// customer was invoiced in: amounts are never converted, each currency has its own running
// balance and buckets. Every amount is in cents as printed, so the printed lines add up to the
// printed balances.
#include "core/Money.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <vector>

class TdmMain;

struct TStatementLine {
    enum TKind { Opening, Invoice, CreditNote, Receipt } Kind = Invoice;
    QDate Date;
    QString DocNo;     // the invoice's or receipt's number
    QString TypeName;  // the invoice type's name, "Receipt", or the opening's text
    QDate DueDate;     // invoices only
    Money Charge;      // what the line adds to the balance (zero when it takes off)
    Money Credit;      // what it takes off
    Money Balance;     // after the line
};

// The ageing report's buckets (AgingBucket), with the amounts dated on the statement day (or
// later: age 0) shown apart as "Current": current, 1-30, 31-60, 61-90 and over 90 days.
inline constexpr int StatementBucketCount = 5;

struct TStatementSection {
    qint64 CurrencyId = 0;
    QString CurrencyName;    // CNAME
    QString CurrencySymbol;  // SYMBLE
    Money Opening;           // owed before the period
    std::vector<TStatementLine> Lines;  // the opening first, then by date
    Money Closing;           // owed on the statement date
    std::array<Money, StatementBucketCount> Buckets{};  // the open amounts by age
    Money BucketTotal;
};

struct TStatement {
    qint64 CustomerId = 0;
    QDate AsOf;
    QDate From;
    std::vector<TStatementSection> Sections;  // at least one: the customer's own currency when nothing else
};

// The opening line's text.
inline const QString StatementOpeningText = QStringLiteral("Balance brought forward");

// The statement of one customer on asOf. from: the period's first day; invalid for the default,
// the date of the oldest invoice open on asOf, or the first of asOf's month when none is open.
// Only invoices and receipts dated up to asOf count, and an invoice's open amount is what the
// receipts dated up to asOf left of it. Throws DbError for an unknown customer.
TStatement BuildStatement(const QSqlDatabase& db, qint64 customerId, QDate asOf, QDate from = QDate());

// The customer by code (NICKNAME) or by ID; 0 when there is none.
qint64 FindCustomer(const QSqlDatabase& db, const QString& codeOrId);

// The customers of these invoices, each once, ascending, comma-separated (a statement
// template's documents).
QString StatementCustomersOf(const QSqlDatabase& db, const QList<qint64>& invoiceIds);

// The statement template: the first of the statement type; 0 when the book has none.
qint64 StatementTemplateId(const QSqlDatabase& db);

// The statement of one customer on asOf as a PDF through the statement template, written whole
// or not at all: the page count, or 0 with the reason in *error (the texts the windows show).
// from: as BuildStatement; templateId: a statement template of the user's choice (0: the first).
int StatementToPdf(TdmMain& dm, qint64 customerId, QDate asOf, const QString& fileName, QString* error,
                   QDate from = QDate(), qint64 templateId = 0);
