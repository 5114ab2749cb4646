/*
 * Works out what a customer still owes on each open invoice and pays an amount down that list. The
 * query supplies the open amounts, SpreadAmount splits the money without touching the database,
 * and SpreadReceiptOverInvoices joins the two and appends the result to the receipt's lines.
 */
#include "sales/uReceiptMatch.h"
#include "core/DbError.h"
#include "data/uClientDataSet.h"
#include <QSet>
#include <QSqlQuery>

std::vector<TOpenInvoice> OpenInvoicesOldestFirst(const QSqlDatabase& db, qint64 arAcctId, qint64 currencyId,
                                                  std::optional<qint64> cbTranId) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Without it a driver may hand numeric columns over as doubles, and large amounts could lose
    // decimals.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ThrowIfFailed(q, q.prepare(QStringLiteral(
                         "SELECT ID,INVOICENO,INVOICEDATE,DUEDATE,AMTTOTAL,"
                         "(SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=AR_TRAN.ID AND CB_TRAN_ID<>?) "
                         "FROM AR_TRAN WHERE AR_ACCT_ID=? AND SYS_CURRENCY_ID=? AND AR_TRANTYPE_ID=1 AND ") +
                     UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID")) +
                     QStringLiteral(" ORDER BY INVOICEDATE, ID")));
    // Bound first because its placeholder stands in the select list, ahead of WHERE. A null would
    // make the comparison unknown for every line and drop all payments, so -1 stands for no
    // receipt.
    q.addBindValue(cbTranId.value_or(-1));
    q.addBindValue(arAcctId);
    q.addBindValue(currencyId);
    ThrowIfFailed(q, q.exec());
    std::vector<TOpenInvoice> out;
    while (q.next()) {
        TOpenInvoice i{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDate(), q.value(3).toDate(),
                       Money::fromVariant(q.value(4)) - Money::fromVariant(q.value(5))};
        // The stored paid amount may lag this receipt's own lines: the lines decide.
        if (!IsSettled(i.Open, Money())) out.push_back(std::move(i));
    }
    return out;
}

std::vector<TSpreadLine> SpreadAmount(const std::vector<TOpenInvoice>& invoices, Money amount, Money* leftOver) {
    std::vector<TSpreadLine> out;
    Money rest = amount;
    for (const TOpenInvoice& i : invoices) {
        // Also ends the run at once for a zero or negative amount, which then comes back whole as
        // left over.
        if (rest < HalfCent) break;
        const Money open = PayableCents(i.Open);
        if (open.isZero()) continue;
        // With 100.00 for invoices open at 60.00 and 70.00, the first gets 60.00, the second
        // 40.00, and nothing is left.
        const Money pay = rest < open ? rest : open;
        out.push_back({i.Id, i.No, pay});
        rest -= pay;
    }
    if (leftOver) *leftOver = rest;
    return out;
}

Money SpreadReceiptOverInvoices(const QSqlDatabase& db, const TClientDataSet& header, TClientDataSet& lines, Money amount) {
    const TField* acct = header.FieldByName(QStringLiteral("AR_ACCT_ID"));
    const TField* cur = header.FieldByName(QStringLiteral("SYS_CURRENCY_ID"));
    if (acct->IsNull()) throw DbError(QStringLiteral("Please choose the customer first"));
    const TField* id = header.FieldByName(QStringLiteral("ID"));
    std::vector<TOpenInvoice> open = OpenInvoicesOldestFirst(
        db, acct->AsLargeInt(), cur->IsNull() ? 0 : cur->AsLargeInt(),
        id->IsNull() ? std::nullopt : std::optional<qint64>(id->AsLargeInt()));
    QSet<qint64> onReceipt;
    int lastLine = 0;
    const int invCol = lines.FieldIndex(QStringLiteral("AR_TRAN_ID")), lineCol = lines.FieldIndex(QStringLiteral("LINE"));
    for (int r = 0; r < lines.RecordCount(); ++r) {
        const QVariant v = lines.ValueAt(r, invCol);
        // Lines without an invoice are not collected, but their numbers still count towards the
        // highest LINE, from which the new lines go on.
        if (!v.isNull()) onReceipt.insert(v.toLongLong());
        lastLine = std::max(lastLine, lines.ValueAt(r, lineCol).toInt());
    }
    // Must run before the spread: an invoice already on the receipt would otherwise take a share
    // and get a second line.
    std::erase_if(open, [&](const TOpenInvoice& i) { return onReceipt.contains(i.Id); });
    Money left;
    // The spread is computed once, before the first pass, so left is set even when no line
    // results.
    for (const TSpreadLine& s : SpreadAmount(open, amount, &left)) {
        lines.Append();
        lines.SetValue(QStringLiteral("LINE"), ++lastLine);
        lines.SetValue(QStringLiteral("AR_TRAN_ID"), s.InvoiceId);
        lines.SetValue(QStringLiteral("ITEMDESC"), s.InvoiceNo);
        lines.FieldByName(QStringLiteral("AMOUNT"))->SetAsMoney(s.Amount);
        lines.Post();
    }
    return left;
}
