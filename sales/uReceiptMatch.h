#pragma once
// Matching a receipt to a customer's invoices: their open invoices oldest first with what is
// still open on each, and an amount spread over them, oldest first, in one step.
#include "core/Money.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

class TClientDataSet;

struct TOpenInvoice {
    qint64 Id = 0;
    QString No;
    QDate Date;
    QDate Due;
    Money Open;  // total less every other receipt's lines
};

// The invoices a receipt of this customer in this currency may settle (as its invoice lookup
// offers them), oldest invoice date first; cbTranId: the receipt itself, whose stored lines
// do not count against the open amounts.
std::vector<TOpenInvoice> OpenInvoicesOldestFirst(const QSqlDatabase& db, qint64 arAcctId, qint64 currencyId,
                                                  std::optional<qint64> cbTranId = std::nullopt);

struct TSpreadLine {
    qint64 InvoiceId;
    QString InvoiceNo;
    Money Amount;
};
// Oldest first, each invoice paid up to its open amount in cents until the amount is used;
// what is left over (more than everything open) is for the user to place.
std::vector<TSpreadLine> SpreadAmount(const std::vector<TOpenInvoice>& invoices, Money amount, Money* leftOver = nullptr);

// Adds the spread as lines of the receipt being edited (its customer and currency), leaving out
// invoices the receipt already has a line for. Returns what could not be placed.
Money SpreadReceiptOverInvoices(const QSqlDatabase& db, const TClientDataSet& header, TClientDataSet& lines, Money amount);
