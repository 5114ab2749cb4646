/*
 * Turns edits of an invoice's header and lines into the follow-up field writes, and builds the
 * product and receipt queries. Once the Attach functions have hooked the open datasets, a field
 * change runs a handler that may write other fields, whose own handlers then run. Header changes
 * that affect money end in RecalcInvoiceTotals, which works from the lines stored in the database,
 * while line changes touch only that line's AMOUNT. A counter shared by the headers suspends the
 * header rules while a customer's defaults are written. Both change handlers do nothing unless
 * their dataset is inserting or editing.
 */
#include "sales/uArTranRules.h"
#include "data/uValueRules.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include "sales/uCBTranCore.h"
#include "sales/uLibRounding.h"
#include <QSqlQuery>

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const QString NoReceiptRecordText = QStringLiteral("Please select at lease one record to load the receipt data");
const QString NoCorrespondingReceiptText = QStringLiteral("There is no corresponding receipt");

namespace {
// Set while a customer's defaults are being written: the rules wait for all of them.
int g_customerDefaults = 0;

bool editing(const TClientDataSet& ds) {
    return ds.State() == TDataSetState::Insert || ds.State() == TDataSetState::Edit;
}

// Keeps an empty key apart from a stored 0. Callers that need a plain number, such as the customer
// lookups, turn the empty case into 0 themselves.
std::optional<qint64> keyOf(const TClientDataSet& ds, const QString& field) {
    const TField* f = ds.FieldByName(field);
    if (f->IsNull()) return std::nullopt;
    return f->AsLargeInt();
}
}  // namespace

// Both outputs are assigned on every normal return, so callers need no preset. PRICENO comes back
// as stored, without a range check; the code that picks a price column limits it to 0..2.
void GetDefaultValueFromArAcct(TdmMain& dm, qint64 aId, double& aDisc, int& aPriceNo) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT DISCTRATE,PRICENO FROM AR_ACCT WHERE ID=?"), {aId});
    const bool found = q.next();
    aDisc = found && !q.value(0).isNull() ? q.value(0).toDouble() : 0.0;
    aPriceNo = found && !q.value(1).isNull() ? q.value(1).toInt() : 0;
}

// The fallback rate of 1 makes a product without a known currency count as priced at rate 1: on an
// invoice with XRATE 1.25, a price of 100 then becomes 80 in ConvertItemPrice.
double GetIcItemExchangeRate(TdmMain& dm, qint64 ItemId) {
    const qint64 currency = dm.SelectIntegerFieldByKeyId(QStringLiteral("IC_ITEM"), QStringLiteral("SYS_CURRENCY_ID"), 0, ItemId);
    return dm.SelectFloatFieldByKeyId(QStringLiteral("SYS_CURRENCY"), QStringLiteral("XRATE"), 1, currency);
}

TArAcctInvoiceDefaults GetArAcctInvoiceDefaults(TdmMain& dm, qint64 arAcctId) {
    TArAcctInvoiceDefaults d;
    GetDefaultValueFromArAcct(dm, arAcctId, d.DisctRate, d.PriceNo);
    const QString acct = QStringLiteral("AR_ACCT"), tax = QStringLiteral("SYS_TAX"), rate = QStringLiteral("RATE");
    d.TaxId = dm.SelectIntegerFieldByKeyId(acct, QStringLiteral("SYS_TAX_ID"), 0, arAcctId);
    d.TaxId1 = dm.SelectIntegerFieldByKeyId(acct, QStringLiteral("SYS_TAX_ID_1"), 0, arAcctId);
    // The rates are looked up by the ids read just above, so those two reads must come first.
    d.TaxRate = dm.SelectFloatFieldByKeyId(tax, rate, 0, d.TaxId);
    d.TaxRate1 = dm.SelectFloatFieldByKeyId(tax, rate, 0, d.TaxId1);
    // As picking the category itself does: a "prices incl. tax" category must not add tax on top.
    d.TaxInclusive = IntToBool(dm.SelectIntegerFieldByKeyId(tax, QStringLiteral("INCLUSIVE"), 0, d.TaxId)) ? 1 : 0;
    d.CurrencyId = dm.SelectIntegerFieldByKeyId(acct, QStringLiteral("SYS_CURRENCY_ID"), 0, arAcctId);
    d.XRate = dm.SelectFloatFieldByKeyId(QStringLiteral("SYS_CURRENCY"), QStringLiteral("XRATE"), 1, d.CurrencyId);
    return d;
}

// AMTGOODS has this handler attached but deliberately matches no branch here: RecalcInvoiceTotals
// writes that field, and a branch that recalculated would call it again from inside itself.
void ArTranOrderFieldChange(TdmMain& dm, TClientDataSet& header, const TField& field) {
    // The counter belongs to the whole program, not to one header, so while it is above zero this
    // handler is silent for whichever header calls it.
    if (!editing(header) || g_customerDefaults) return;
    const QString name = field.FieldName().toUpper();
    if (name == QLatin1String("AR_ACCT_ID")) {
        // The five values arrive together and are checked once: checked one by one, the new
        // first category could meet the old second one and be refused half-way.
        const TArAcctInvoiceDefaults d = GetArAcctInvoiceDefaults(dm, field.AsLargeInt());
        {
            ++g_customerDefaults;
            // The destructor lowers the counter even when one of the assignments throws; otherwise
            // the header rules would stay off from then on.
            struct Leave { ~Leave() { --g_customerDefaults; } } leave;
            header.SetValue(QStringLiteral("SYS_TAX_ID"), d.TaxId);
            header.SetValue(QStringLiteral("SYS_TAX_ID_1"), d.TaxId1);
            header.SetValue(QStringLiteral("TAXRATE"), d.TaxRate);
            header.SetValue(QStringLiteral("TAXRATE1"), d.TaxRate1);
            header.SetValue(QStringLiteral("TAXINCLUSIVE"), d.TaxInclusive);
            header.SetValue(QStringLiteral("SYS_CURRENCY_ID"), d.CurrencyId);
            // The rule that derives XRATE from SYS_CURRENCY_ID is suspended in this block too, so
            // the rate has to be written explicitly.
            header.SetValue(QStringLiteral("XRATE"), d.XRate);
        }
        RecalcInvoiceTotals(dm, header);
    } else if (name == QLatin1String("SYS_TAX_ID") || name == QLatin1String("SYS_TAX_ID_1") ||
               name == QLatin1String("TAXRATE") || name == QLatin1String("TAXRATE1") ||
               name == QLatin1String("TAXINCLUSIVE") || name == QLatin1String("AMTADD1") ||
               name == QLatin1String("AMTDEDUCT1")) {
        // A changed category does not fetch its rate here. The totals use whatever TAXRATE and
        // TAXRATE1 hold at this moment, and a later write to either rate recalculates them.
        RecalcInvoiceTotals(dm, header);
    } else if (name == QLatin1String("INVOICEDATE") || name == QLatin1String("TERM")) {
        // A changed date or terms moves the due date; it stays editable afterwards.
        if (header.FindField(QStringLiteral("DUEDATE")))
            header.SetValue(QStringLiteral("DUEDATE"),
                            DueDateFor(header.FieldByName(QStringLiteral("INVOICEDATE"))->AsDate(),
                                       header.FieldByName(QStringLiteral("TERM"))->AsString()));
    } else if (name == QLatin1String("SYS_CURRENCY_ID")) {
        // Only the rate changes; prices already on the lines are not converted to the new
        // currency.
        header.SetValue(QStringLiteral("XRATE"), dm.SelectFloatFieldByKeyId(QStringLiteral("SYS_CURRENCY"),
                                                                             QStringLiteral("XRATE"), 1,
                                                                             field.AsLargeInt()));
    }
}

// The check, the loading and the arithmetic all come before the first write, so an exception from
// any of them leaves the six amounts in the header as they were.
void RecalcInvoiceTotals(TdmMain& dm, TClientDataSet& header) {
    QString err;
    if (!SysTaxIdsValidated(dm, header, err)) throw DbError(err);
    TArTranHeader h;
    h.TaxInclusive = IntToBool(header.Value(QStringLiteral("TAXINCLUSIVE")));
    h.TaxRate = Money::fromDouble(header.FieldByName(QStringLiteral("TAXRATE"))->AsFloat());
    h.TaxRate1 = Money::fromDouble(header.FieldByName(QStringLiteral("TAXRATE1"))->AsFloat());
    h.AmtAdd1 = header.FieldByName(QStringLiteral("AMTADD1"))->AsMoney();
    h.AmtDeduct1 = header.FieldByName(QStringLiteral("AMTDEDUCT1"))->AsMoney();
    const std::optional<qint64> id = keyOf(header, QStringLiteral("ID"));
    // The lines come from the database, so a line edit not yet saved there does not count. Without
    // an ID the list is empty and the totals rest on the header values alone.
    const std::vector<TArTranLine> lines = id ? LoadArTranLines(dm.SQLConn_Main(), *id) : std::vector<TArTranLine>{};
    const TArTranTotals t = CalcArTranTotals(lines, h, dm.Curr_MultiTax);
    header.FieldByName(QStringLiteral("AMTGROSS"))->SetAsMoney(t.AmtGross);
    header.FieldByName(QStringLiteral("AMTDISCT"))->SetAsMoney(t.AmtDisct);
    header.FieldByName(QStringLiteral("AMTGOODS"))->SetAsMoney(t.AmtGoods);
    header.FieldByName(QStringLiteral("AMTTAX"))->SetAsMoney(t.AmtTax);
    header.FieldByName(QStringLiteral("AMTTAX1"))->SetAsMoney(t.AmtTax1);
    header.FieldByName(QStringLiteral("AMTTOTAL"))->SetAsMoney(t.AmtTotal);
}

void ArTranItemFieldChange(TClientDataSet& lines, const TField& field) {
    if (!editing(lines)) return;
    const QString name = field.FieldName().toUpper();
    if (name != QLatin1String("PRICE") && name != QLatin1String("QTY") && name != QLatin1String("DISCTRATE")) return;
    // A value out of its range is refused by its own name, before it reaches the amount.
    if (const TValueRule* rule = ValueRuleFor(QStringLiteral("AR_TRANITEM"), name))
        if (const QString refusal = ValueRuleRefusal(field.DisplayLabel(), *rule, field.Value()); !refusal.isEmpty())
            throw DbError(refusal);
    TField* amount = lines.FieldByName(QStringLiteral("AMOUNT"));
    try {
        // All three arguments are doubles, so the compiler will not notice a changed order: price,
        // quantity, discount. If LineAmount throws, AMOUNT is not assigned.
        amount->SetAsMoney(LineAmount(lines.FieldByName(QStringLiteral("PRICE"))->AsFloat(),
                                      lines.FieldByName(QStringLiteral("QTY"))->AsFloat(),
                                      lines.FieldByName(QStringLiteral("DISCTRATE"))->AsFloat()));
    } catch (const DbError&) {
        throw DbError(QStringLiteral("%1: price times quantity is out of range. Nothing was saved.").arg(amount->DisplayLabel()));
    }
}

// Each handler holds references to dm and header, so both must outlive the attached handlers.
// XRATE and DUEDATE are not in the list, so the rules' own writes to them start no further rule
// from here.
void AttachArTranHeaderRules(TdmMain& dm, TClientDataSet& header) {
    for (const char* name : {"AR_ACCT_ID", "SYS_TAX_ID", "SYS_TAX_ID_1", "TAXRATE", "TAXRATE1", "TAXINCLUSIVE",
                             "AMTGOODS", "SYS_CURRENCY_ID", "AMTADD1", "AMTDEDUCT1", "INVOICEDATE", "TERM"})
        header.FieldByName(QString::fromLatin1(name))->OnChange = [&dm, &header](TField& f) {
            ArTranOrderFieldChange(dm, header, f);
        };
}

void AttachArTranLineRules(TClientDataSet& lines) {
    for (const char* name : {"PRICE", "QTY", "DISCTRATE"})
        lines.FieldByName(QString::fromLatin1(name))->OnChange = [&lines](TField& f) { ArTranItemFieldChange(lines, f); };
}

// Quantity 1 lets a picked product show an amount at once, because ArTranItemPicked fills in the
// price but never the quantity.
void ArTranLineAfterInsert(TClientDataSet& lines) {
    lines.SetValue(QStringLiteral("DISCTRATE"), 0);
    lines.SetValue(QStringLiteral("QTY"), 1);
}

double ConvertItemPrice(double price, double itemRate, const QVariant& invoiceXRate) {
    if (!VarHasValue(invoiceXRate)) return price;
    const double xrate = invoiceXRate.toDouble();
    // Besides avoiding a division by zero, this returns the price unrounded: with equal rates
    // 1.2345 stays 1.2345, while a converted price such as 10 at item rate 1 and invoice rate 3
    // becomes 3.33.
    if (xrate == 0 || itemRate == xrate) return price;
    // A converted price is a price like a typed one, to the cent: left at the quotient's many
    // decimals it makes a total of fractions of a cent that no one can see, print or pay.
    return RoundMoney(2, price * (itemRate / xrate));
}

std::optional<TIcItemLineDefaults> GetIcItemLineDefaults(TdmMain& dm, qint64 itemId, qint64 arAcctId,
                                                         const QVariant& invoiceXRate) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                          QStringLiteral("SELECT ITEMNO,NAME,TAXABLE,PRICE0,PRICE1,PRICE2 FROM IC_ITEM WHERE ID=?"), {itemId});
    if (!q.next()) return std::nullopt;
    TIcItemLineDefaults d;
    d.ItemNo = q.value(0).toString();
    d.ItemDesc = q.value(1).toString();
    d.Taxable = q.value(2).isNull() ? 0 : q.value(2).toInt();
    int priceNo = 0;
    if (arAcctId > 0) {
        // The discount is set only when there is a customer, so the caller can tell "no customer"
        // from a customer whose discount is 0.
        double disc = 0;
        GetDefaultValueFromArAcct(dm, arAcctId, disc, priceNo);
        d.DisctRate = disc;
    }
    if (priceNo < 0 || priceNo > 2) priceNo = 0;  // only three price columns exist
    // The offset relies on PRICE0 to PRICE2 being columns 3 to 5 of the SELECT above: level 2
    // reads column 5. Adding or moving a column before them means changing the 3.
    const double price = q.value(3 + priceNo).isNull() ? 0.0 : q.value(3 + priceNo).toDouble();
    // The result can no longer be read after this, so each value needed from it has already been
    // copied.
    q.finish();
    d.Price = ConvertItemPrice(price, GetIcItemExchangeRate(dm, itemId), invoiceXRate);
    return d;
}

void ArTranItemPicked(TdmMain& dm, const TClientDataSet& header, TClientDataSet& lines) {
    if (!editing(lines)) return;
    const std::optional<qint64> item = keyOf(lines, QStringLiteral("IC_ITEM_ID"));
    if (!item) return;
    const std::optional<TIcItemLineDefaults> d =
        GetIcItemLineDefaults(dm, *item, keyOf(header, QStringLiteral("AR_ACCT_ID")).value_or(0),
                              header.Value(QStringLiteral("XRATE")));
    if (!d) return;
    lines.SetValue(QStringLiteral("IC_ITEM_ITEMNO"), d->ItemNo);
    lines.SetValue(QStringLiteral("ITEMDESC"), d->ItemDesc);
    lines.SetValue(QStringLiteral("TAXABLE"), d->Taxable);
    // This tests whether a discount is present, not its size: a customer's 0 replaces what the
    // line had, while without a customer the line keeps its own discount.
    if (d->DisctRate) lines.SetValue(QStringLiteral("DISCTRATE"), *d->DisctRate);
    // With the line rules attached this write recomputes AMOUNT, at a point where the new discount
    // is already in place.
    lines.SetValue(QStringLiteral("PRICE"), d->Price);
}

QString IcItemLookupSql(int priceNo) {
    if (priceNo < 0 || priceNo > 2) priceNo = 0;
    // A column name cannot be a bound parameter, so the number goes into the text itself, and the
    // limit above keeps it to existing columns: 2 gives PRICE2, 7 gives PRICE0.
    return QStringLiteral("SELECT ID,ITEMNO,NAME,TAXABLE,PRICE%1 FROM IC_ITEM").arg(priceNo);
}

// The statement offers prices in each product's own currency; conversion to the invoice's rate
// happens only when the product is picked.
QString ArTranItemLookupSql(TdmMain& dm, const TClientDataSet& header) {
    const qint64 acct = keyOf(header, QStringLiteral("AR_ACCT_ID")).value_or(0);
    if (acct <= 0) return IcItemLookupSql(0);
    double disc = 0;
    int priceNo = 0;
    GetDefaultValueFromArAcct(dm, acct, disc, priceNo);
    return IcItemLookupSql(priceNo);
}

void OpenArTranReceipts(TdmMain& dm, TClientDataSet& ds, std::optional<qint64> invoiceId) {
    ds.Close();
    ds.SetConnection(dm.SQLConn_Main());
    // A null key matches nothing: an unsaved invoice lists no receipts.
    ds.SetCommandText(QStringLiteral(
        "SELECT T.ID,N.INVOICENO,T.TYPE1NOTE,T.TRANNO,T.TRANDATE,I.ITEMDESC,I.AMOUNT FROM CB_TRANITEM I "
        "LEFT JOIN CB_TRAN T ON T.ID=I.CB_TRAN_ID LEFT JOIN AR_TRAN N ON N.ID=I.AR_TRAN_ID "
        "WHERE I.AR_TRAN_ID=? ORDER BY T.TRANDATE"));
    // The null is typed as a 64-bit integer, so the single placeholder gets a value of the key's
    // type in both cases.
    ds.SetParams({invoiceId ? QVariant(*invoiceId) : QVariant(QMetaType(QMetaType::LongLong))});
    ds.Open();
    ds.FieldByName(QStringLiteral("AMOUNT"))->SetDisplayFormat(QStringLiteral("#,###,##0.00"));
}

bool LoadReceiptCDSAndUpdateAmtPaid(TdmMain& dm, TClientDataSet& ds, std::optional<qint64> invoiceId) {
    // Closing before the check keeps the receipts of a previously shown invoice from staying
    // visible when there is none now.
    ds.Close();
    if (!invoiceId) {
        Prompt::current().information(NoReceiptRecordText);
        return false;
    }
    // The paid amount is brought up to date before the list opens; if this throws, ds stays
    // closed.
    UpdateInvoiceAmtPaid(dm, *invoiceId);
    OpenArTranReceipts(dm, ds, invoiceId);
    return true;
}

std::optional<qint64> ArTranReceiptToOpen(const TClientDataSet& receipts) {
    // Relies on ID being the first column of the statement in OpenArTranReceipts. A closed or
    // empty list yields 0 and so takes the same path as an ID that is not positive.
    const qint64 id = receipts.Active() && !receipts.IsEmpty() ? receipts.Fields(0)->AsLargeInt() : 0;
    if (id <= 0) {
        Prompt::current().information(NoCorrespondingReceiptText);
        return std::nullopt;
    }
    return id;
}
