/*
 * Keeps a receipt's total and the paid amounts of the invoices it settles in step with the stored
 * receipt lines. The functions taking a connection work in the caller's transaction, while their
 * TdmMain overloads wrap them in RunInMainTransaction. SaveCbTran hands SaveMasterDetail a body
 * that notes the invoices, writes the rows, recomputes the sums and reads the total back; the
 * notifier speaks up once that has returned. The remaining functions serve the entry of a line:
 * they work out what is open on its invoice from stored lines of other receipts plus the unsaved
 * rows in the dataset, then propose, round or question the amount.
 */
#include "sales/uCBTranCore.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "core/MaskFormat.h"
#include "sales/uArTranSave.h"
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

void UpdateCbTran(const QSqlDatabase& db, qint64 TranId) {
    // COALESCE: a receipt whose lines are all gone totals 0, not empty.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("UPDATE CB_TRAN SET TRANAMT=COALESCE((SELECT SUM(AMOUNT) FROM CB_TRANITEM "
                                         "WHERE CB_TRAN_ID=CB_TRAN.ID),0) WHERE ID=?"),
                          {TranId});
    // An UPDATE that matches no row is no SQL error, so the row count is what reveals a missing
    // receipt. The throw also makes a surrounding RunInMainTransaction roll back.
    if (q.numRowsAffected() != 1) throw DbError(QStringLiteral("Cannot find receipt ID:%1").arg(TranId));
}

void UpdateCbTran(TdmMain& dm, qint64 TranId) {
    // The lambda passes a QSqlDatabase, which selects the overload above and not this one again.
    RunInMainTransaction(dm, [&](const QSqlDatabase& db) { UpdateCbTran(db, TranId); });
}

void UpdateInvoiceAmtPaid(const QSqlDatabase& db, std::optional<qint64> InvoiceId) {
    if (InvoiceId) {
        // SUM over no lines gives NULL, so an invoice whose last receipt line went holds NULL
        // until the second statement turns it into 0. Both must run in the same transaction, or
        // others could read the NULL.
        ExecSql(db, QStringLiteral("UPDATE AR_TRAN SET AMTPAID=(SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=AR_TRAN.ID) WHERE ID=?"),
                {*InvoiceId});
        ExecSql(db, QStringLiteral("UPDATE AR_TRAN SET AMTPAID=0 WHERE AMTPAID IS NULL AND ID=?"), {*InvoiceId});
        return;
    }
    // Every invoice, writing only those whose amount is not the sum already: a rewrite of rows
    // that keep their value leaves an old version of each behind for the engine to clean up,
    // which in large books costs far more than the check.
    const QString paid = QStringLiteral("COALESCE((SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=AR_TRAN.ID),0)");
    // IS DISTINCT FROM also compares NULL: a row with AMTPAID NULL and no lines differs from 0 and
    // is written, where <> would pass it over. One arg call fills both places of %1.
    ExecSql(db, QStringLiteral("UPDATE AR_TRAN SET AMTPAID=%1 WHERE AMTPAID IS DISTINCT FROM %1").arg(paid));
}

void UpdateInvoiceAmtPaid(TdmMain& dm, std::optional<qint64> InvoiceId) {
    RunInMainTransaction(dm, [&](const QSqlDatabase& db) { UpdateInvoiceAmtPaid(db, InvoiceId); });
}

std::vector<qint64> CbTranInvoiceIds(const QSqlDatabase& db, qint64 cbTranId) {
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT DISTINCT AR_TRAN_ID FROM CB_TRANITEM WHERE CB_TRAN_ID=? AND "
                                         "AR_TRAN_ID IS NOT NULL ORDER BY 1"),
                          {cbTranId});
    std::vector<qint64> ids;
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    return ids;
}

std::vector<qint64> DeleteCbTranSettling(const QSqlDatabase& db, qint64 cbTranId, const std::function<void()>& deleteRow) {
    // The lines are the link between receipt and invoices, so the IDs have to be read before
    // deleteRow removes them.
    const std::vector<qint64> invoices = CbTranInvoiceIds(db, cbTranId);
    deleteRow();
    // Summed after the delete, so the deleted share is gone: an invoice paid 100 by this receipt
    // and 50 by another ends at 50.
    for (qint64 inv : invoices) UpdateInvoiceAmtPaid(db, inv);
    return invoices;
}

TAmtPaidNotifier& TAmtPaidNotifier::instance() {
    static TAmtPaidNotifier n;
    return n;
}

void TAmtPaidNotifier::Notify(const std::vector<qint64>& invoiceIds) {
    // A receipt without invoice lines changes no AMTPAID, so nothing is emitted.
    if (invoiceIds.empty()) return;
    emit Changed(QList<qint64>(invoiceIds.begin(), invoiceIds.end()));
}

void ShowInvoiceAmtPaid(const QSqlDatabase& db, TClientDataSet& invoices, const QList<qint64>& invoiceIds) {
    if (!invoices.Active() || invoiceIds.isEmpty()) return;
    for (qint64 id : invoiceIds) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Fetches the amount without a detour through double; the policy must be set before the
        // query runs.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        ThrowIfFailed(q, q.prepare(QStringLiteral("SELECT AMTPAID FROM AR_TRAN WHERE ID=?")));
        q.addBindValue(id);
        ThrowIfFailed(q, q.exec());
        // A row gone meanwhile is left to the next reading of the list.
        if (q.next()) invoices.RefreshFieldAsRead(QStringLiteral("ID"), id, QStringLiteral("AMTPAID"), q.value(0));
    }
}

Money SaveCbTran(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, bool refreshHeader) {
    Money total;
    // Filled again on every run of the body. SaveMasterDetail may run it up to three times after
    // update conflicts, and the assignment from the first reading drops what a rolled back attempt
    // had collected.
    std::vector<qint64> invoices;
    SaveMasterDetail(dm, header, lines, QStringLiteral("SYS_CURRENCY_ID"), [&](const QSqlDatabase& db, qint64 id, const std::function<void()>& apply) {
        // The invoices the lines named before the save lose their share when a line goes.
        invoices = CbTranInvoiceIds(db, id);
        // Has to stand between the two readings of the invoice IDs, and before the sums, which are
        // taken from the stored lines.
        apply();
        UpdateCbTran(db, id);
        // Adds invoices the lines name now. A line moved from invoice 7 to 9 gives 7 before and 9
        // after, and both need a new sum.
        for (qint64 inv : CbTranInvoiceIds(db, id)) invoices.push_back(inv);
        // unique removes only neighbouring duplicates, hence the sort: 4,7 and 7,9 become 4,7,7,9
        // and then 4,7,9. The ascending order also makes two saves with common invoices update
        // them in the same sequence.
        std::sort(invoices.begin(), invoices.end());
        invoices.erase(std::unique(invoices.begin(), invoices.end()), invoices.end());
        for (qint64 inv : invoices) UpdateInvoiceAmtPaid(db, inv);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        ThrowIfFailed(q, q.prepare(QStringLiteral("SELECT TRANAMT FROM CB_TRAN WHERE ID=?")));
        q.addBindValue(id);
        ThrowIfFailed(q, q.exec());
        total = q.next() ? Money::fromVariant(q.value(0)) : Money();
    }, refreshHeader);
    // Skipped when SaveMasterDetail throws, so a failed save announces nothing.
    TAmtPaidNotifier::instance().Notify(invoices);
    return total;
}

QString CbTranInvoiceLookupSql(std::optional<qint64> arAcctId, std::optional<qint64> currencyId) {
    // Only integers reach the text; the lookup control takes a statement without parameters.
    return QStringLiteral("SELECT ID,INVOICENO,INVOICEDATE,REF1,REF2,REF3,AMTTOTAL FROM AR_TRAN WHERE AR_ACCT_ID=%1 "
                          "AND SYS_CURRENCY_ID=%2 AND AR_TRANTYPE_ID=1 AND %3")
        .arg(arAcctId.value_or(-1))
        .arg(currencyId.value_or(-1))
        .arg(UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID")));
}

std::optional<Money> CbTranInvoiceOpen(const QSqlDatabase& db, qint64 invoiceId, std::optional<qint64> cbTranId,
                                       Money otherLines) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The subselect leaves out this receipt's stored lines, because the caller passes their
    // current state in otherLines; counting both would subtract them twice. With a total of
    // 300.00, 24.89 on other receipts and no other lines, 275.11 is open.
    ThrowIfFailed(q, q.prepare(QStringLiteral(
                         "SELECT AMTTOTAL,(SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=AR_TRAN.ID AND CB_TRAN_ID<>?) "
                         "FROM AR_TRAN WHERE ID=?")));
    q.addBindValue(cbTranId.value_or(-1));  // an unsaved receipt has no lines stored yet
    // Bound second because placeholders are numbered by their place in the text, and the
    // subselect's comes first.
    q.addBindValue(invoiceId);
    ThrowIfFailed(q, q.exec());
    if (!q.next()) return std::nullopt;
    return Money::fromVariant(q.value(0)) - Money::fromVariant(q.value(1)) - otherLines;
}

namespace {
std::optional<qint64> keyOf(const TClientDataSet& ds, const char* name) {
    const TField* f = ds.FieldByName(QString::fromLatin1(name));
    // The tests run left to right, so the field's value is looked at only when the dataset is open
    // and has a row.
    if (!ds.Active() || ds.IsEmpty() || f->IsNull()) return std::nullopt;
    return f->AsLargeInt();
}
}  // namespace

std::optional<Money> CbTranLineInvoiceOpen(const QSqlDatabase& db, const TClientDataSet& header, const TClientDataSet& lines) {
    const std::optional<qint64> invoice = keyOf(lines, "AR_TRAN_ID");
    if (!invoice) return std::nullopt;
    const int invCol = lines.FieldByName(QStringLiteral("AR_TRAN_ID"))->Index();
    const int amtCol = lines.FieldByName(QStringLiteral("AMOUNT"))->Index();
    Money others;
    for (int i = 0; i < lines.RecordCount(); ++i) {
        // RecNo counts from 1 and ValueAt from 0: at RecNo 3 the row with index 2 is skipped. The
        // current line's own amount must not reduce what is open for it.
        if (i == lines.RecNo() - 1) continue;
        const QVariant inv = lines.ValueAt(i, invCol);
        // The null test comes first because a null QVariant converts to 0, which would be taken
        // for a key.
        if (!inv.isNull() && inv.toLongLong() == *invoice) others += Money::fromVariant(lines.ValueAt(i, amtCol));
    }
    return CbTranInvoiceOpen(db, *invoice, keyOf(header, "ID"), others);
}

void CbTranInvoicePicked(TdmMain& dm, const TClientDataSet& header, TClientDataSet& lines) {
    if (lines.State() != TDataSetState::Insert && lines.State() != TDataSetState::Edit) return;
    const std::optional<Money> open = CbTranLineInvoiceOpen(dm.SQLConn_Main(), header, lines);
    // Without an invoice on the line, or when it no longer exists, AMOUNT stays as it is.
    if (!open) return;
    lines.FieldByName(QStringLiteral("AMOUNT"))->SetAsMoney(PayableCents(*open));
}

void CbTranAmountTyped(TClientDataSet& lines) {
    if (lines.State() != TDataSetState::Insert && lines.State() != TDataSetState::Edit) return;
    TField* f = lines.FieldByName(QStringLiteral("AMOUNT"));
    if (f->IsNull()) return;
    const Money typed = f->AsMoney();
    const Money cents = RoundedToCents(typed);
    // Written back only when rounding changed something: 12.341 becomes 12.34, while 12.34 is left
    // untouched and a second call does nothing.
    if (cents != typed) f->SetAsMoney(cents);
}

QString CbTranOverpaymentQuestion(TdmMain& dm, const TClientDataSet& header, const TClientDataSet& lines) {
    const std::optional<Money> open = CbTranLineInvoiceOpen(dm.SQLConn_Main(), header, lines);
    if (!open) return {};
    // Compared with the unrounded open amount: at 275.105 open, an amount of 275.11 passes without
    // a question and 275.12 raises it.
    const Money amount = lines.FieldByName(QStringLiteral("AMOUNT"))->AsMoney();
    // Paying the open amount to the cent is no overpayment, its half cent rounded up included.
    if (amount - *open <= HalfCent) return {};
    const QString no = dm.SelectStringFieldById(QStringLiteral("INVOICENO"), QStringLiteral("AR_TRAN"),
                                                lines.FieldByName(QStringLiteral("AR_TRAN_ID"))->AsLargeInt());
    const QString mask = QStringLiteral("#,###,##0.00");
    // The three texts go in with a single arg call, so a percent sign followed by a digit in the
    // invoice number is not taken for a placeholder.
    return QStringLiteral("Amount %1 is more than the %2 still open on invoice %3; record it anyway?")
        .arg(FormatMoney(mask, amount), FormatMoney(mask, *open), no);
}

QString CbTranInvoiceLookupSql(const TClientDataSet& header) {
    const auto id = [&](const char* name) -> std::optional<qint64> {
        const TField* f = header.FieldByName(QString::fromLatin1(name));
        if (f->IsNull()) return std::nullopt;
        return f->AsLargeInt();
    };
    return CbTranInvoiceLookupSql(id("AR_ACCT_ID"), id("SYS_CURRENCY_ID"));
}

void CbTranFieldChange(TdmMain& dm, TClientDataSet& header, const TField& field) {
    if (header.State() != TDataSetState::Insert && header.State() != TDataSetState::Edit) return;
    // The rule itself sets SYS_CURRENCY_ID and XRATE; should those changes come back here, this
    // test ends them at once.
    if (field.FieldName().compare(QLatin1String("CB_ACCT_ID"), Qt::CaseInsensitive) != 0) return;
    const qint64 currency =
        dm.SelectIntegerFieldByKeyId(QStringLiteral("CB_ACCT"), QStringLiteral("SYS_CURRENCY_ID"), 0, field.AsLargeInt());
    header.SetValue(QStringLiteral("SYS_CURRENCY_ID"), currency);
    // Looked up with the currency just found, so an account without one searches for key 0 and
    // falls back to the rate 1.
    header.SetValue(QStringLiteral("XRATE"),
                    dm.SelectFloatFieldByKeyId(QStringLiteral("SYS_CURRENCY"), QStringLiteral("XRATE"), 1, currency));
}
