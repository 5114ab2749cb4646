#pragma once
// Receipts and payments without widgets: the receipt total, the paid amounts of the invoices
// receipts settle, the receipt save (lines and totals in one transaction) and the invoice
// lookup of a receipt line.
#include "core/Money.h"
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class TdmMain;
class TClientDataSet;
class TField;

// TRANAMT of receipt TranId becomes the sum of its lines' AMOUNT, 0 when it has none. Works in
// the caller's open transaction (opens and commits nothing). Throws DbError when the statement
// fails or no receipt TranId exists.
void UpdateCbTran(const QSqlDatabase& db, qint64 TranId);
// The same in a transaction of its own on the main connection.
void UpdateCbTran(TdmMain& dm, qint64 TranId);

// AMTPAID of one invoice, or of every invoice when InvoiceId is empty, becomes the sum of the
// receipt lines that name it (0 when none). Works in the caller's open transaction.
void UpdateInvoiceAmtPaid(const QSqlDatabase& db, std::optional<qint64> InvoiceId);
// The same in a transaction of its own on the main connection (the "Reload Records" button,
// the welcome page, the ageing report).
void UpdateInvoiceAmtPaid(TdmMain& dm, std::optional<qint64> InvoiceId);

// The invoices the lines of receipt cbTranId name, each once, ascending.
std::vector<qint64> CbTranInvoiceIds(const QSqlDatabase& db, qint64 cbTranId);

// Deletes receipt cbTranId inside the caller's open transaction: deleteRow removes the receipt
// and its lines, then AMTPAID of every invoice the lines named is recomputed. Returns those
// invoices (read before the lines went), ascending.
std::vector<qint64> DeleteCbTranSettling(const QSqlDatabase& db, qint64 cbTranId, const std::function<void()>& deleteRow);

// Tells the open windows which invoices have a new AMTPAID, once the change is committed.
class TAmtPaidNotifier : public QObject {
    Q_OBJECT
public:
    static TAmtPaidNotifier& instance();
    void Notify(const std::vector<qint64>& invoiceIds);
signals:
    void Changed(const QList<qint64>& invoiceIds);
};

// Reads AMTPAID of the invoices again and shows it in the rows of invoices (an AR_TRAN list)
// that hold them, as read: the rows keep their place and their pending changes.
void ShowInvoiceAmtPaid(const QSqlDatabase& db, TClientDataSet& invoices, const QList<qint64>& invoiceIds);

// Saves a receipt: the pending changes of header (its current row is the receipt) and of its lines,
// TRANAMT (UpdateCbTran), AMTPAID of every invoice the lines named before or name now, and, when
// the header itself had changes and holds an XRATE, that rate as the default of the receipt's
// currency: all in one transaction on the main connection. A pending edit is posted first. On
// success both change logs are merged, TAmtPaidNotifier names the invoices and, unless refreshHeader is false, the header row is read
// back, so it shows the stored total. On any failure everything is rolled back, both datasets keep
// their pending changes and the error propagates. The header needs its ID before lines are added.
// Returns the stored total.
Money SaveCbTran(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, bool refreshHeader = true);

// The lookup statement of a receipt line's invoice: ordinary invoices (type 1) of the receipt's
// customer in the receipt's currency that are not yet settled; an empty customer or currency
// offers nothing (-1).
QString CbTranInvoiceLookupSql(std::optional<qint64> arAcctId, std::optional<qint64> currencyId);
// The same from the current row of the receipt header (AR_ACCT_ID, SYS_CURRENCY_ID).
QString CbTranInvoiceLookupSql(const TClientDataSet& header);

// What is still open on invoice invoiceId for a line of receipt cbTranId: the invoice's total
// less the lines of other receipts as stored, less otherLines (this receipt's other lines on the
// same invoice as they stand in the window). nullopt when there is no such invoice.
std::optional<Money> CbTranInvoiceOpen(const QSqlDatabase& db, qint64 invoiceId, std::optional<qint64> cbTranId,
                                       Money otherLines);
// The same for the current row of lines (its AR_TRAN_ID; the receipt is header's current row,
// whose other visible lines count as they stand). nullopt when the line names no invoice.
std::optional<Money> CbTranLineInvoiceOpen(const QSqlDatabase& db, const TClientDataSet& header, const TClientDataSet& lines);
// An invoice was picked for the current line (AR_TRAN_ID holds it): AMOUNT proposes what is
// still open on it, to the cent, so a second line for a partly paid invoice does not pay it
// twice. Nothing happens unless the line is inserting or editing.
void CbTranInvoicePicked(TdmMain& dm, const TClientDataSet& header, TClientDataSet& lines);
// A typed line amount is kept in whole cents, as it is shown and printed: the printed lines of a
// receipt then add up to its printed total.
void CbTranAmountTyped(TClientDataSet& lines);
// Before the current line is saved: its AMOUNT exceeds what is open on its invoice by half a
// cent or more: "Amount 300.00 is more than the 275.11 still open on invoice INV1; record it
// anyway?". Empty when the line pays no more than is open or names no invoice.
QString CbTranOverpaymentQuestion(TdmMain& dm, const TClientDataSet& header, const TClientDataSet& lines);

// The receipt header's field rule (OnFieldChange), only while header is inserting or editing and
// only for CB_ACCT_ID: the bank account's currency (0 when missing) and that currency's rate
// (1 when missing) become SYS_CURRENCY_ID and XRATE.
void CbTranFieldChange(TdmMain& dm, TClientDataSet& header, const TField& field);
