#pragma once
// The invoice window's rules without widgets: customer defaults, the product picked at the
// customer's price level, line amounts, on-screen totals and the receipts of an invoice.
// The window attaches the handlers to its datasets and shows what they write.
#include "sales/uArTranCalc.h"
#include <QString>
#include <QVariant>
#include <optional>

class TdmMain;
class TClientDataSet;
class TField;

// DISCTRATE and PRICENO of customer aId (0 for empty values or a missing row).
void GetDefaultValueFromArAcct(TdmMain& dm, qint64 aId, double& aDisc, int& aPriceNo);
// The XRATE of the currency of product ItemId (currency 0 when the product has none; rate 1
// when the currency is missing).
double GetIcItemExchangeRate(TdmMain& dm, qint64 ItemId);

// What choosing a customer brings to a new invoice.
struct TArAcctInvoiceDefaults {
    double DisctRate = 0;  // line discount in percent
    int PriceNo = 0;       // 0, 1 or 2: PRICE0, PRICE1 or PRICE2
    qint64 TaxId = 0, TaxId1 = 0;
    double TaxRate = 0, TaxRate1 = 0;
    int TaxInclusive = 0;  // of the first category: 1 = its prices include the tax
    qint64 CurrencyId = 0;
    double XRate = 1;  // the currency's default rate
};
TArAcctInvoiceDefaults GetArAcctInvoiceDefaults(TdmMain& dm, qint64 arAcctId);

// The header-field rules (OrderFieldChange), only while header is inserting or editing:
// AR_ACCT_ID brings the customer's taxes, rates, tax-inclusive switch and currency; a tax field, rate or further
// amount recomputes the on-screen totals after the tax check (throws DbError with its message);
// SYS_CURRENCY_ID brings that currency's rate into XRATE. Each assignment fires the field's
// handler again when the handlers are attached.
void ArTranOrderFieldChange(TdmMain& dm, TClientDataSet& header, const TField& field);
// The on-screen totals: the tax check, then the six amounts from the saved lines and the
// header's current values, written into the header row (not saved). An unsaved invoice has no
// saved lines.
void RecalcInvoiceTotals(TdmMain& dm, TClientDataSet& header);
// Line amount (ItemFieldChange): while the line is inserting or editing, AMOUNT follows PRICE,
// QTY and DISCTRATE.
void ArTranItemFieldChange(TClientDataSet& lines, const TField& field);

// Attaches ArTranOrderFieldChange to AR_ACCT_ID, SYS_TAX_ID, SYS_TAX_ID_1, TAXRATE, TAXRATE1,
// TAXINCLUSIVE, AMTGOODS, SYS_CURRENCY_ID, AMTADD1 and AMTDEDUCT1 (after the header opens).
void AttachArTranHeaderRules(TdmMain& dm, TClientDataSet& header);
// Attaches ArTranItemFieldChange to PRICE, QTY and DISCTRATE (after the lines open).
void AttachArTranLineRules(TClientDataSet& lines);
// A new line starts with DISCTRATE 0 and QTY 1 (Sub_CDSAfterInsert).
void ArTranLineAfterInsert(TClientDataSet& lines);

// A product price in the product's currency, in the invoice's currency: price x (itemRate /
// invoiceXRate), rounded to the cent; unchanged when the invoice's rate is empty, 0 or the
// product's own.
double ConvertItemPrice(double price, double itemRate, const QVariant& invoiceXRate);

// What picking a product brings to a line.
struct TIcItemLineDefaults {
    QString ItemNo, ItemDesc;
    int Taxable = 0;
    double Price = 0;                  // the customer's price level, in the invoice's currency
    std::optional<double> DisctRate;   // the customer's discount; empty without a customer
};
// nullopt when the product does not exist. arAcctId <= 0: no customer (PRICE0, no discount).
std::optional<TIcItemLineDefaults> GetIcItemLineDefaults(TdmMain& dm, qint64 itemId, qint64 arAcctId,
                                                         const QVariant& invoiceXRate);
// A product was picked for the current line (IC_ITEM_ID holds it): IC_ITEM_ITEMNO, ITEMDESC,
// TAXABLE, DISCTRATE and PRICE from the product and the invoice's customer and rate. Called
// once per pick, after the lookup wrote its row, never on merely leaving the field, so a price
// typed afterwards is kept as typed. Nothing happens unless the line is inserting or editing.
void ArTranItemPicked(TdmMain& dm, const TClientDataSet& header, TClientDataSet& lines);

// The product lookup statement offering PRICE0, PRICE1 or PRICE2 (other levels: PRICE0).
QString IcItemLookupSql(int priceNo);
// The statement for the invoice's customer (pnFkeyItemNoEnter): its price level, else PRICE0.
QString ArTranItemLookupSql(TdmMain& dm, const TClientDataSet& header);

// The receipt lines of an invoice by receipt date, columns ID (the receipt), INVOICENO,
// TYPE1NOTE, TRANNO, TRANDATE, ITEMDESC, AMOUNT ("#,###,##0.00"), opened into ds on the main
// connection. An unsaved invoice (empty id) gives an open, empty list.
void OpenArTranReceipts(TdmMain& dm, TClientDataSet& ds, std::optional<qint64> invoiceId);
extern const QString NoReceiptRecordText;  // "Please select at lease one record to load the receipt data"
// "Reload Records": closes ds; without an invoice shows NoReceiptRecordText and returns false;
// else recomputes the invoice's AMTPAID (own transaction) and opens its receipt lines.
bool LoadReceiptCDSAndUpdateAmtPaid(TdmMain& dm, TClientDataSet& ds, std::optional<qint64> invoiceId);
extern const QString NoCorrespondingReceiptText;  // "There is no corresponding receipt"
// The receipt to open from the current receipt line; shows NoCorrespondingReceiptText and
// returns nullopt when the list is closed, empty or the ID is not positive.
std::optional<qint64> ArTranReceiptToOpen(const TClientDataSet& receipts);
