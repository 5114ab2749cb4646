/*
 * Turns a stored invoice or credit note into a UN/CEFACT Cross Industry Invoice, as XML for
 * Factur-X or XRechnung. BuildEInvoice reads the invoice, seller, customer, currency, tax and item
 * rows into a TEInvDoc and puts whatever the user still has to fill in on a list. It also shifts
 * rounding cents so that the printed lines, charges, tax bases and totals agree with each other.
 * WriteCiiXml then prints that document without judging it, so it should be called only once the
 * list has come back empty. EInvoiceMissing and EInvoiceMissingText produce that list and its
 * wording for the user.
 */
#include "sales/uEInvoice.h"
#include "core/DbError.h"
#include "sales/uArTranCalc.h"
#include "sales/uLibRounding.h"
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Namespace URIs have to match the standard character for character. WriteCiiXml binds them to
// their prefixes on the root element.
const char* const kRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char* const kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
const char* const kUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
const char* const kQdt = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

// The guideline tells the receiver which rule set to validate against, so it must follow the
// profile.
const QString kGuidelineFacturX = QStringLiteral("urn:cen.eu:en16931:2017");
const QString kGuidelineXRechnung = QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0");
const QString kProcessPeppol = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// Money to the cent, half away from zero.
Money Cents(Money m) {
    // raw() counts ten-thousandths, so a cent is 100 of them. Integer division cuts toward zero,
    // hence the 50 is added with the sign of the amount: 12350 (1.2350) gives 124 and then 12400,
    // and -12350 gives -12400.
    const int64_t r = m.raw();
    const int64_t q = (r >= 0 ? r + 50 : r - 50) / 100;
    return Money::fromRaw(q * 100);
}
// Rounds to the four decimals of Money first and to the cent second, so 1.23496 becomes 1.2350 and
// then 1.24.
Money CentsOf(long double v) { return Cents(MoneyFromRounded(std::roundl(v * 10000.0L) / 10000.0L)); }

QString Amount(Money m) { return m.toString(2); }
// Up to four decimals, trailing zeros dropped.
QString Decimal(Money m) {
    // 12.5000 becomes 12.5 and 100.0000 becomes 100. The loop ends once the point is gone,
    // otherwise the zeros of 100 itself would be eaten.
    QString s = m.toString(4);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.')))) {
        const bool dot = s.endsWith(QLatin1Char('.'));
        s.chop(1);
        if (dot) break;
    }
    return s;
}

// Thin layer over the XML writer that puts element names in the ram namespace. It does not check
// nesting or order: each Open needs its own Close, and the calls must come in the sequence the CII
// schema lays down.
class TCii {
public:
    // The writer keeps the pointer, so the byte array has to outlive this object.
    explicit TCii(QByteArray* out) : W(out) { W.setAutoFormatting(true); W.setAutoFormattingIndent(1); }
    // Public because the outer elements belong to the rsm namespace and are written on it
    // directly.
    QXmlStreamWriter W;
    void Open(const char* name) { W.writeStartElement(QLatin1String(kRam), QLatin1String(name)); }
    void Close() { W.writeEndElement(); }
    void Text(const char* name, const QString& text) {
        W.writeTextElement(QLatin1String(kRam), QLatin1String(name), text);
    }
    // For optional elements: blank text writes nothing, where Text would leave an empty element
    // behind.
    void TextIf(const char* name, const QString& text) {
        if (!text.trimmed().isEmpty()) Text(name, text.trimmed());
    }
    // Format 102 stands for yyyyMMdd, so 5 March 2024 is written as 20240305. An invalid date
    // would give an empty text, which is why callers test optional dates first.
    void Date(const char* name, const QDate& d, const char* inner = "DateTimeString") {
        Open(name);
        W.writeStartElement(QLatin1String(kUdt), QLatin1String(inner));
        W.writeAttribute(QStringLiteral("format"), QStringLiteral("102"));
        W.writeCharacters(d.toString(QStringLiteral("yyyyMMdd")));
        W.writeEndElement();
        Close();
    }
    void WithAttr(const char* name, const QString& attr, const QString& value, const QString& text) {
        W.writeStartElement(QLatin1String(kRam), QLatin1String(name));
        W.writeAttribute(attr, value);
        W.writeCharacters(text);
        W.writeEndElement();
    }
    // True marks a charge that is added, false an allowance that is taken off. The same elements
    // serve both, so the amount itself carries no hint of the direction.
    void Indicator(bool b) {
        Open("ChargeIndicator");
        W.writeTextElement(QLatin1String(kUdt), QStringLiteral("Indicator"), b ? QStringLiteral("true") : QStringLiteral("false"));
        Close();
    }
    // Writes seller and buyer alike, with the contact block on request only. Name and country are
    // written even when empty, since BuildEInvoice has already reported them by then.
    void Party(const char* name, const TEInvParty& p, bool contact) {
        Open(name);
        Text("Name", p.Name.trimmed());
        if (!p.RegNo.trimmed().isEmpty()) {
            Open("SpecifiedLegalOrganization");
            Text("ID", p.RegNo.trimmed());
            Close();
        }
        if (contact && (!p.Phone.trimmed().isEmpty() || !p.Email.trimmed().isEmpty())) {
            Open("DefinedTradeContact");
            // BuildEInvoice sets no ContactName, so for its documents the party's own name stands
            // in here.
            TextIf("PersonName", p.ContactName.isEmpty() ? p.Name : p.ContactName);
            if (!p.Phone.trimmed().isEmpty()) {
                Open("TelephoneUniversalCommunication");
                Text("CompleteNumber", p.Phone.trimmed());
                Close();
            }
            if (!p.Email.trimmed().isEmpty()) {
                Open("EmailURIUniversalCommunication");
                Text("URIID", p.Email.trimmed());
                Close();
            }
            Close();
        }
        Open("PostalTradeAddress");
        TextIf("PostcodeCode", p.PostCode);
        static const char* const lines[] = {"LineOne", "LineTwo", "LineThree"};
        // The format has three address lines, so a fourth and later ones are left out. Blank lines
        // leave out their element.
        for (int i = 0; i < std::min<int>(3, p.AddressLines.size()); ++i) TextIf(lines[i], p.AddressLines[i]);
        TextIf("CityName", p.City);
        Text("CountryID", p.CountryCode.trimmed().toUpper());
        Close();
        // The e-mail address appears a second time as the electronic address of the party, where
        // scheme EM says that it is an e-mail address.
        if (!p.Email.trimmed().isEmpty()) {
            Open("URIUniversalCommunication");
            WithAttr("URIID", QStringLiteral("schemeID"), QStringLiteral("EM"), p.Email.trimmed());
            Close();
        }
        // Scheme VA marks the number as a VAT ID, in contrast to a local tax number.
        if (!p.VatId.trimmed().isEmpty()) {
            Open("SpecifiedTaxRegistration");
            WithAttr("ID", QStringLiteral("schemeID"), QStringLiteral("VA"), p.VatId.trimmed());
            Close();
        }
        Close();
    }
    // Category O lies outside the scope of VAT and must carry no rate at all, not even 0. The tax
    // breakdown in WriteCiiXml makes the same exception, and the two have to stay in step.
    void TaxCategory(const char* element, const QString& category, Money rate) {
        Open(element);
        Text("TypeCode", QStringLiteral("VAT"));
        Text("CategoryCode", category);
        if (category != QLatin1String("O")) Text("RateApplicablePercent", Decimal(rate));
        Close();
    }
};

}  // namespace

// Shared by the builder, which demands a reason for these categories, and the writer, which prints
// one only for them. Z is zero rated and needs none.
bool VatCategoryNeedsReason(const QString& c) {
    return c == QLatin1String("E") || c == QLatin1String("AE") || c == QLatin1String("K") ||
           c == QLatin1String("G") || c == QLatin1String("O");
}

// Prints the document as it stands and reports no problems. The order of the blocks follows the
// schema sequence, so moving one makes the file invalid even if its content is right.
QByteArray WriteCiiXml(const TEInvDoc& doc) {
    QByteArray out;
    TCii x(&out);
    QXmlStreamWriter& w = x.W;
    w.writeStartDocument();
    // Declared before the root is opened, the namespaces land on the root element. Without this
    // the writer would make up prefixes of its own.
    w.writeNamespace(QLatin1String(kRsm), QStringLiteral("rsm"));
    w.writeNamespace(QLatin1String(kQdt), QStringLiteral("qdt"));
    w.writeNamespace(QLatin1String(kRam), QStringLiteral("ram"));
    w.writeNamespace(QLatin1String(kUdt), QStringLiteral("udt"));
    w.writeStartElement(QLatin1String(kRsm), QStringLiteral("CrossIndustryInvoice"));

    w.writeStartElement(QLatin1String(kRsm), QStringLiteral("ExchangedDocumentContext"));
    // XRechnung also names the business process, and it has to come before the guideline.
    if (doc.Profile == TEInvProfile::XRechnung) {
        x.Open("BusinessProcessSpecifiedDocumentContextParameter");
        x.Text("ID", kProcessPeppol);
        x.Close();
    }
    x.Open("GuidelineSpecifiedDocumentContextParameter");
    x.Text("ID", doc.Profile == TEInvProfile::XRechnung ? kGuidelineXRechnung : kGuidelineFacturX);
    x.Close();
    w.writeEndElement();

    w.writeStartElement(QLatin1String(kRsm), QStringLiteral("ExchangedDocument"));
    x.Text("ID", doc.Number);
    x.Text("TypeCode", doc.TypeCode);
    x.Date("IssueDateTime", doc.IssueDate);
    if (!doc.Note.trimmed().isEmpty()) {
        x.Open("IncludedNote");
        x.Text("Content", doc.Note.trimmed());
        x.Close();
    }
    w.writeEndElement();

    w.writeStartElement(QLatin1String(kRsm), QStringLiteral("SupplyChainTradeTransaction"));
    for (const TEInvLine& l : doc.Lines) {
        x.Open("IncludedSupplyChainTradeLineItem");
        x.Open("AssociatedDocumentLineDocument");
        x.Text("LineID", l.LineId);
        x.Close();
        x.Open("SpecifiedTradeProduct");
        x.TextIf("SellerAssignedID", l.ItemNo);
        // A product name is mandatory, so the item number steps in. BuildEInvoice reports a line
        // that has neither.
        x.Text("Name", l.Name.trimmed().isEmpty() ? l.ItemNo : l.Name.trimmed());
        x.Close();
        x.Open("SpecifiedLineTradeAgreement");
        // The gross price is set only for discounted lines, and the discount is printed per unit:
        // gross 10.00 and net 8.50 give an allowance of 1.50.
        if (l.GrossPrice) {
            x.Open("GrossPriceProductTradePrice");
            x.Text("ChargeAmount", Decimal(*l.GrossPrice));
            x.Open("AppliedTradeAllowanceCharge");
            x.Indicator(false);
            x.Text("ActualAmount", Decimal(*l.GrossPrice - l.NetPrice));
            x.Close();
            x.Close();
        }
        x.Open("NetPriceProductTradePrice");
        x.Text("ChargeAmount", Decimal(l.NetPrice));
        x.Close();
        x.Close();
        x.Open("SpecifiedLineTradeDelivery");
        x.WithAttr("BilledQuantity", QStringLiteral("unitCode"), l.UnitCode, Decimal(l.Qty));
        x.Close();
        x.Open("SpecifiedLineTradeSettlement");
        x.TaxCategory("ApplicableTradeTax", l.Category, l.Rate);
        x.Open("SpecifiedTradeSettlementLineMonetarySummation");
        x.Text("LineTotalAmount", Amount(l.NetAmount));
        x.Close();
        x.Close();
        x.Close();
    }

    x.Open("ApplicableHeaderTradeAgreement");
    x.TextIf("BuyerReference", doc.BuyerReference);
    // The contact block is asked for on the seller's side only; XRechnung requires it there.
    x.Party("SellerTradeParty", doc.Seller, true);
    x.Party("BuyerTradeParty", doc.Buyer, false);
    if (!doc.OrderReference.trimmed().isEmpty()) {
        x.Open("BuyerOrderReferencedDocument");
        x.Text("IssuerAssignedID", doc.OrderReference.trimmed());
        x.Close();
    }
    x.Close();

    // The delivery element is mandatory and is written even when empty. BuildEInvoice fills its
    // country and date for category K alone.
    x.Open("ApplicableHeaderTradeDelivery");
    if (!doc.DeliverToCountry.isEmpty()) {
        x.Open("ShipToTradeParty");
        x.Open("PostalTradeAddress");
        x.Text("CountryID", doc.DeliverToCountry);
        x.Close();
        x.Close();
    }
    if (doc.DeliveryDate.isValid()) {
        x.Open("ActualDeliverySupplyChainEvent");
        x.Date("OccurrenceDateTime", doc.DeliveryDate);
        x.Close();
    }
    x.Close();

    x.Open("ApplicableHeaderTradeSettlement");
    x.Text("InvoiceCurrencyCode", doc.Currency);
    // Without an IBAN there is no payment block, and a BIC on its own is dropped. Spaces typed for
    // readability are taken out of the IBAN.
    if (!doc.Iban.trimmed().isEmpty()) {
        x.Open("SpecifiedTradeSettlementPaymentMeans");
        x.Text("TypeCode", QStringLiteral("58"));  // SEPA credit transfer
        x.Open("PayeePartyCreditorFinancialAccount");
        x.Text("IBANID", QString(doc.Iban).remove(QLatin1Char(' ')).toUpper());
        x.Close();
        if (!doc.Bic.trimmed().isEmpty()) {
            x.Open("PayeeSpecifiedCreditorFinancialInstitution");
            x.Text("BICID", doc.Bic.trimmed().toUpper());
            x.Close();
        }
        x.Close();
    }
    // One block per category and rate. The reason has to stand between the type code and the base
    // to keep the schema order.
    for (const TEInvTax& t : doc.Taxes) {
        x.Open("ApplicableTradeTax");
        x.Text("CalculatedAmount", Amount(t.Tax));
        x.Text("TypeCode", QStringLiteral("VAT"));
        if (VatCategoryNeedsReason(t.Category)) x.TextIf("ExemptionReason", t.ExemptReason);
        x.Text("BasisAmount", Amount(t.Basis));
        x.Text("CategoryCode", t.Category);
        if (t.Category != QLatin1String("O")) x.Text("RateApplicablePercent", Decimal(t.Rate));
        x.Close();
    }
    for (const TEInvAllowanceCharge& a : doc.AllowancesCharges) {
        x.Open("SpecifiedTradeAllowanceCharge");
        x.Indicator(a.Charge);
        x.Text("ActualAmount", Amount(a.Amount));
        x.Text("Reason", a.Reason);
        x.TaxCategory("CategoryTradeTax", a.Category, a.Rate);
        x.Close();
    }
    // The block is opened if either part is present, so a due date without terms is still printed.
    if (!doc.PaymentTerms.trimmed().isEmpty() || doc.DueDate.isValid()) {
        x.Open("SpecifiedTradePaymentTerms");
        x.TextIf("Description", doc.PaymentTerms);
        if (doc.DueDate.isValid()) x.Date("DueDateDateTime", doc.DueDate);
        x.Close();
    }
    x.Open("SpecifiedTradeSettlementHeaderMonetarySummation");
    x.Text("LineTotalAmount", Amount(doc.LineTotal));
    // Charge, allowance and prepaid totals are optional and are left out at zero. The other totals
    // are written in any case.
    if (!doc.ChargeTotal.isZero()) x.Text("ChargeTotalAmount", Amount(doc.ChargeTotal));
    if (!doc.AllowanceTotal.isZero()) x.Text("AllowanceTotalAmount", Amount(doc.AllowanceTotal));
    x.Text("TaxBasisTotalAmount", Amount(doc.TaxBasisTotal));
    // The tax total is the one amount here that names its currency, as the standard demands.
    x.WithAttr("TaxTotalAmount", QStringLiteral("currencyID"), doc.Currency, Amount(doc.TaxTotal));
    x.Text("GrandTotalAmount", Amount(doc.GrandTotal));
    if (!doc.PrepaidTotal.isZero()) x.Text("TotalPrepaidAmount", Amount(doc.PrepaidTotal));
    x.Text("DuePayableAmount", Amount(doc.DuePayable));
    x.Close();
    x.Close();  // settlement
    w.writeEndElement();  // transaction
    w.writeEndElement();  // root
    w.writeEndDocument();
    return out;
}

// --- Checks of single values -------------------------------------------------------------------
bool IsCountryCode(const QString& code) {
    // Comparing with the upper-case form turns down "de", so callers upper-case first as
    // BuildEInvoice does. An empty code fails on its length.
    if (code.size() != 2 || code != code.toUpper()) return false;
    return QLocale::codeToTerritory(code) != QLocale::AnyTerritory;
}

// Two capitals followed by 2 to 13 characters. Inner spaces do not match, so they must be removed
// beforehand. The test covers the form only, not whether the number has been issued. EL (Greece)
// and XI (Northern Ireland) are VAT prefixes but no ISO country codes, hence the two exceptions.
bool IsVatId(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2}[0-9A-Za-z+*.]{2,13}$"));
    const QString t = id.trimmed();
    if (!re.match(t).hasMatch()) return false;
    const QString prefix = t.left(2);
    return prefix == QLatin1String("EL") || prefix == QLatin1String("XI") || IsCountryCode(prefix);
}

// Checks the form only: XYZ would pass as well as EUR.
bool IsCurrencyCode(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Z]{3}$"));
    return re.match(code).hasMatch();
}

// Accepts forms such as C62 or KGM; whether the code is on the UN/ECE list is not looked up.
bool IsUnitCode(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{2,3}$"));
    return re.match(code).hasMatch();
}

// Passing the values to one arg call fills the places in a single pass, so a "%2" inside a
// customer or tax name is not taken for a placeholder.
QString TEInvMissing::Text() const {
    return Why.isEmpty() ? QStringLiteral("%1: %2").arg(Window, Field)
                         : QStringLiteral("%1: %2 (%3)").arg(Window, Field, Why);
}

QString EInvoiceMissingText(const QString& invoiceNo, const std::vector<TEInvMissing>& missing) {
    QString text = QStringLiteral("Invoice %1 cannot be sent as an e-invoice yet. Please complete:").arg(invoiceNo);
    for (const TEInvMissing& m : missing) text += QStringLiteral("\n- ") + m.Text();
    return text;
}


// --- From an invoice of ours ----------------------------------------------------------------------
namespace {

// A column the table lacks, a null and a blank value all read as an empty string, so one isEmpty
// test covers the three.
QString Str(const QSqlRecord& r, const char* column) {
    const int i = r.indexOf(QLatin1String(column));
    return i < 0 || r.isNull(i) ? QString() : r.value(i).toString().trimmed();
}

// No row gives an empty record. Fields read from that come out blank, so for the seller a missing
// row shows up as missing fields.
QSqlRecord OneRow(const QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q = ExecSql(db, sql, binds);
    return q.next() ? q.record() : QSqlRecord();
}

struct TTaxRow {
    // Tells a tax row with a blank category from no row at all, which send the user to different
    // windows.
    bool Found = false;
    QString Name, Category, Reason;
    double Rate = 0;
};

// A null id means no tax was chosen and skips the query. Id 0 is looked up like any other, which
// BuildEInvoice uses for untaxed lines.
TTaxRow ReadTax(const QSqlDatabase& db, const QVariant& id) {
    TTaxRow t;
    if (id.isNull()) return t;
    const QSqlRecord r = OneRow(db, QStringLiteral("SELECT * FROM SYS_TAX WHERE ID=?"), {id});
    if (r.isEmpty()) return t;
    t.Found = true;
    t.Name = Str(r, "NAME");
    t.Category = Str(r, "VATCATEGORY").toUpper();
    t.Reason = Str(r, "EXEMPTREASON");
    t.Rate = r.value(QStringLiteral("RATE")).toDouble();
    return t;
}

// Trimming also removes the carriage return of Windows line ends.
QStringList AddressLines(const QString& address) {
    QStringList lines;
    for (const QString& l : address.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l.trimmed();
    return lines;
}

// Spreads the cents that rounding the members lost or gained onto the largest of them, so
// they add up to target exactly.
void Settle(std::vector<Money*>& amounts, Money target) {
    // With members of 33.33, 33.33 and 33.33 and a target of 100.00, the first becomes 33.34. An
    // empty group stays as it is, so the caller must place its target elsewhere.
    if (amounts.empty()) return;
    Money sum;
    for (Money* m : amounts) sum += *m;
    // Size is compared without sign, so on a credit the big negative line takes the difference,
    // where a cent matters least. Among equals the first one wins.
    Money* largest = *std::max_element(amounts.begin(), amounts.end(), [](Money* a, Money* b) {
        return std::llabs(a->raw()) < std::llabs(b->raw());
    });
    *largest += target - sum;
}

}  // namespace

// Gaps in the data do not stop the work: they go into missing, so the user sees them in one go.
// Only an invoice that does not exist throws. While missing holds entries, the returned document
// may be incomplete and must not be sent.
TEInvDoc BuildEInvoice(const QSqlDatabase& db, qint64 arTranId, TEInvProfile profile, bool multiTax,
                       std::vector<TEInvMissing>& missing) {
    // The caller may reuse its list, so old entries go first.
    missing.clear();
    const QSqlRecord h = OneRow(db, QStringLiteral("SELECT * FROM AR_TRAN WHERE ID=?"), {arTranId});
    if (h.isEmpty()) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(arTranId));
    TEInvDoc doc;
    doc.Profile = profile;
    doc.Number = Str(h, "INVOICENO");
    const QString invWindow = QStringLiteral("Invoices (%1)").arg(doc.Number);
    // Window and field are shown to the user and should match the captions on screen.
    auto need = [&](const QString& window, const QString& field, const QString& why = {}) {
        missing.push_back({window, field, why});
    };
    if (doc.Number.isEmpty()) need(invWindow, QStringLiteral("Invoice No."));
    doc.IssueDate = h.value(QStringLiteral("INVOICEDATE")).toDate();
    if (!doc.IssueDate.isValid()) need(invWindow, QStringLiteral("Invoice Date"));
    // Type 2 is a credit note, code 381. Type 1 keeps the code TEInvDoc starts with, and other
    // types are reported.
    const int type = h.value(QStringLiteral("AR_TRANTYPE_ID")).toInt();
    if (type == 2) {
        doc.TypeCode = QStringLiteral("381");
    } else if (type != 1) {
        need(invWindow, QStringLiteral("Type"), QStringLiteral("only invoices and credit notes are e-invoices"));
    }
    doc.Note = Str(h, "REMARKS");
    doc.OrderReference = Str(h, "REF1");
    doc.PaymentTerms = Str(h, "TERM");

    // Seller: the business data the templates print.
    const QSqlRecord s = OneRow(db, QStringLiteral("SELECT * FROM SO_DOTEMPLATESETUP WHERE ID=(SELECT SO_DOTEMPLATE_ID FROM SYS WHERE ID=1)"), {});
    const QString company = QStringLiteral("Options - Company");
    doc.Seller.Name = Str(s, "NAME");
    doc.Seller.AddressLines = AddressLines(Str(s, "ADDRESS"));
    doc.Seller.PostCode = Str(s, "ZIPCODE");
    doc.Seller.City = Str(s, "CITY");
    doc.Seller.CountryCode = Str(s, "COUNTRYCODE").toUpper();
    // Spaces go because IsVatId refuses them: "DE 123 456 789" would otherwise be reported as
    // wrong.
    doc.Seller.VatId = Str(s, "VATID").remove(QLatin1Char(' ')).toUpper();
    doc.Seller.RegNo = Str(s, "REGNO");
    doc.Seller.Email = Str(s, "EMAIL");
    doc.Seller.Phone = Str(s, "PHONENO").isEmpty() ? Str(s, "MOBILENO") : Str(s, "PHONENO");
    doc.Seller.Url = Str(s, "URL");
    doc.Iban = Str(s, "IBAN");
    doc.Bic = Str(s, "BIC");
    if (doc.Seller.Name.isEmpty()) need(company, QStringLiteral("Name"));
    if (!IsCountryCode(doc.Seller.CountryCode)) need(company, QStringLiteral("Country Code"), QStringLiteral("two letters, ISO 3166"));
    // An empty VAT ID passes here. Whether one is needed depends on the tax category, which is
    // settled further down.
    if (!doc.Seller.VatId.isEmpty() && !IsVatId(doc.Seller.VatId))
        need(company, QStringLiteral("VAT ID"), QStringLiteral("starts with the country code"));

    // Buyer.
    const QSqlRecord c = OneRow(db, QStringLiteral("SELECT * FROM AR_ACCT WHERE ID=?"), {h.value(QStringLiteral("AR_ACCT_ID"))});
    const QString custWindow = QStringLiteral("Customers (%1)").arg(c.isEmpty() ? QStringLiteral("none chosen") : Str(c, "NAME"));
    if (c.isEmpty()) {
        need(invWindow, QStringLiteral("Customer"));
    } else {
        doc.Buyer.Name = Str(c, "NAME");
        doc.Buyer.AddressLines = AddressLines(Str(c, "ADDRESS"));
        doc.Buyer.PostCode = Str(c, "ZIPCODE");
        doc.Buyer.City = Str(c, "CITY");
        doc.Buyer.CountryCode = Str(c, "COUNTRYCODE").toUpper();
        doc.Buyer.VatId = Str(c, "VATID").remove(QLatin1Char(' ')).toUpper();
        doc.Buyer.Email = Str(c, "EMAIL");
        doc.BuyerReference = Str(c, "BUYERREF");
        if (doc.Buyer.Name.isEmpty()) need(custWindow, QStringLiteral("Customer Name"));
        if (!IsCountryCode(doc.Buyer.CountryCode)) need(custWindow, QStringLiteral("Country Code"), QStringLiteral("two letters, ISO 3166"));
        if (!doc.Buyer.VatId.isEmpty() && !IsVatId(doc.Buyer.VatId))
            need(custWindow, QStringLiteral("VAT ID"), QStringLiteral("starts with the country code"));
    }
    // XRechnung makes these fields mandatory on top of the common ones. Buyer address fields are
    // asked for only if a customer is chosen, since otherwise there is no window to complete them
    // in.
    if (profile == TEInvProfile::XRechnung) {
        if (doc.BuyerReference.isEmpty()) need(custWindow, QStringLiteral("Buyer Reference"), QStringLiteral("the Leitweg-ID of a public buyer"));
        if (doc.Seller.City.isEmpty()) need(company, QStringLiteral("City"));
        if (doc.Seller.PostCode.isEmpty()) need(company, QStringLiteral("Zip Code"));
        if (doc.Seller.Phone.isEmpty()) need(company, QStringLiteral("Phone"));
        if (doc.Seller.Email.isEmpty()) need(company, QStringLiteral("E-mail"));
        if (doc.Iban.isEmpty()) need(company, QStringLiteral("IBAN"));
        if (!c.isEmpty() && doc.Buyer.City.isEmpty()) need(custWindow, QStringLiteral("City"));
        if (!c.isEmpty() && doc.Buyer.PostCode.isEmpty()) need(custWindow, QStringLiteral("Zip Code"));
    }

    // Currency.
    const QSqlRecord cur = OneRow(db, QStringLiteral("SELECT * FROM SYS_CURRENCY WHERE ID=?"),
                                  {h.value(QStringLiteral("SYS_CURRENCY_ID")).isNull() ? QVariant(0) : h.value(QStringLiteral("SYS_CURRENCY_ID"))});
    // An invoice without a currency uses the currency row with ID 0.
    doc.Currency = Str(cur, "ISOCODE").toUpper();
    if (!IsCurrencyCode(doc.Currency))
        need(QStringLiteral("Options - Currencies (%1)").arg(Str(cur, "CNAME")), QStringLiteral("ISO Code"), QStringLiteral("three letters, ISO 4217"));

    // Taxes: the invoice's category for taxable lines; untaxed lines are exempt unless the
    // invoice's own category already has no tax.
    const bool inclusive = h.value(QStringLiteral("TAXINCLUSIVE")).toInt() == 1;
    const TTaxRow tax = ReadTax(db, h.value(QStringLiteral("SYS_TAX_ID")));
    // A second tax counts only with multiTax switched on and prices without tax; otherwise its
    // rate stays zero here.
    const bool second = multiTax && !inclusive && h.value(QStringLiteral("SYS_TAX_ID_1")).toLongLong() > 0;
    const TTaxRow tax1 = second ? ReadTax(db, h.value(QStringLiteral("SYS_TAX_ID_1"))) : TTaxRow();
    // Rates are percentages taken from the invoice, while category and reason come from the tax
    // table. A rate changed there later does not alter the figures of an existing invoice.
    const Money rate1 = Money::fromDouble(h.value(QStringLiteral("TAXRATE")).toDouble());
    const Money rate2 = second ? Money::fromDouble(h.value(QStringLiteral("TAXRATE1")).toDouble()) : Money();
    // The document shows both taxes as one: 5 % and 8 % are printed as 13 %.
    const Money rate = rate1 + rate2;
    // With the first tax at 0 % and a second one charged, the second names the category.
    const bool bySecond = second && tax1.Found && rate1.isZero() && !rate2.isZero();
    const TTaxRow& main = bySecond ? tax1 : tax;
    const QString taxWindow = QStringLiteral("Options - Tax Rates (%1)").arg(main.Found ? main.Name : QStringLiteral("none chosen"));
    QString catT = main.Found ? main.Category : QString();
    // A rate above zero with no category is taken as standard rated. A rate of zero could mean
    // several categories, so it stays empty and is asked for below.
    if (catT.isEmpty()) catT = rate.isZero() ? QString() : QStringLiteral("S");
    QString reasonT = main.Reason;
    // Only the first problem in this chain is reported, since the later tests assume a known
    // category. L and M pass with any rate; the remaining ones apart from S must have 0.
    if (catT.isEmpty()) {
        need(main.Found ? taxWindow : invWindow, main.Found ? QStringLiteral("VAT Category") : QStringLiteral("Tax"),
             QStringLiteral("a rate of 0 needs a category: Z, E, AE, K or O"));
    } else if (!VatCategoryCodes().contains(catT)) {
        need(taxWindow, QStringLiteral("VAT Category"), QStringLiteral("one of S, Z, E, AE, K, G, O, L, M"));
    } else if (catT == QLatin1String("S") && rate.raw() <= 0) {
        need(taxWindow, QStringLiteral("Tax Rate %"), QStringLiteral("standard rated needs a rate above 0"));
    } else if (catT != QLatin1String("S") && catT != QLatin1String("L") && catT != QLatin1String("M") && !rate.isZero()) {
        need(taxWindow, QStringLiteral("Tax Rate %"), QStringLiteral("category %1 has a rate of 0").arg(catT));
    }
    // The combined rate can carry one category only, so a second tax with a different one cannot
    // be expressed.
    if (second && !bySecond && !rate2.isZero() && tax1.Found && !tax1.Category.isEmpty() && tax1.Category != catT)
        need(QStringLiteral("Options - Tax Rates (%1)").arg(tax1.Name), QStringLiteral("VAT Category"),
             QStringLiteral("a second tax adds to the first one's category %1").arg(catT));
    if (VatCategoryNeedsReason(catT) && reasonT.isEmpty())
        need(taxWindow, QStringLiteral("Exemption Reason"), QStringLiteral("category %1 must say why no VAT is charged").arg(catT));
    // Without a customer the VAT ID is not asked for, as the missing customer is already on the
    // list.
    if ((catT == QLatin1String("AE") || catT == QLatin1String("K")) && doc.Buyer.VatId.isEmpty() && !c.isEmpty())
        need(custWindow, QStringLiteral("VAT ID"), QStringLiteral("category %1 needs the buyer's VAT ID").arg(catT));
    if (catT != QLatin1String("O") && !catT.isEmpty() && doc.Seller.VatId.isEmpty())
        need(company, QStringLiteral("VAT ID"), QStringLiteral("category %1 needs the seller's VAT ID").arg(catT));
    // K is a supply within the EU, for which the document must show when and where the goods were
    // delivered. The invoice date and the buyer's country are used for that.
    if (catT == QLatin1String("K")) {
        doc.DeliveryDate = doc.IssueDate;
        doc.DeliverToCountry = doc.Buyer.CountryCode;
    }
    QString catN = catT, reasonN = reasonT;
    Money rateN = rate;
    // Also true while the category is empty or unknown. Untaxed lines then share the invoice's
    // category and rate.
    const bool zeroInvoice = catT != QLatin1String("S") && catT != QLatin1String("L") && catT != QLatin1String("M");
    if (!zeroInvoice) {
        // On a taxed invoice, tax row 0 describes the untaxed lines, but only E or Z is accepted
        // from it and anything else becomes E. The default reason does no harm with Z, because the
        // writer prints none there.
        const TTaxRow none = ReadTax(db, 0);
        catN = none.Found && (none.Category == QLatin1String("E") || none.Category == QLatin1String("Z")) ? none.Category : QStringLiteral("E");
        reasonN = none.Found && !none.Reason.isEmpty() ? none.Reason : QStringLiteral("Exempt from VAT");
        rateN = Money();
    }

    // Lines, with the arithmetic of the stored totals.
    struct TSrc {
        QString ItemNo, Name, Unit;
        double Qty, Price, Disct;
        Money Amount;
        bool Taxable;
    };
    // calc receives each row, src only those with an amount. src and doc.Lines later run in
    // parallel by index.
    std::vector<TSrc> src;
    std::vector<TArTranLine> calc;
    {
        // The line's own columns are read by position, 0 to 6, because I.* behind them may repeat
        // a name. The left join keeps lines that have no product.
        QSqlQuery q = ExecSql(db, QStringLiteral(
            "SELECT L.IC_ITEM_ITEMNO,L.ITEMDESC,L.QTY,L.PRICE,L.DISCTRATE,L.AMOUNT,L.TAXABLE,I.* FROM AR_TRANITEM L "
            "LEFT JOIN IC_ITEM I ON I.ID=L.IC_ITEM_ID WHERE L.AR_TRAN_ID=? ORDER BY L.LINE,L.ID"), {arTranId});
        while (q.next()) {
            const QSqlRecord r = q.record();
            TArTranLine cl;
            cl.Qty = q.value(2).toDouble();
            cl.Price = q.value(3).toDouble();
            cl.DisctRate = q.value(4).toDouble();
            // A null amount leaves the field unset, which marks a text line, whereas a stored 0.00
            // is a real line.
            if (!q.value(5).isNull()) cl.Amount = Money::fromVariant(q.value(5));
            cl.Taxable = q.value(6).toInt();
            calc.push_back(cl);
            if (!cl.Amount) continue;  // a text line: in no sum
            TSrc l{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), Str(r, "UNITCODE").toUpper(),
                   cl.Qty, cl.Price, cl.DisctRate, *cl.Amount, cl.Taxable == 1};
            // C62 is the code for one piece and fits lines without a product or unit.
            if (l.Unit.isEmpty()) l.Unit = QStringLiteral("C62");
            if (!IsUnitCode(l.Unit))
                need(QStringLiteral("Products (%1)").arg(l.ItemNo), QStringLiteral("Unit Code"), QStringLiteral("UN/ECE rec. 20, C62 for pieces"));
            // src.size() + 1 is the LineId this line is about to get, as text lines are not
            // counted.
            if (l.Name.isEmpty() && l.ItemNo.isEmpty())
                need(invWindow, QStringLiteral("Items: Description"), QStringLiteral("line %1").arg(src.size() + 1));
            src.push_back(l);
        }
    }
    if (src.empty()) need(invWindow, QStringLiteral("Items"), QStringLiteral("an e-invoice has at least one line with an amount"));

    TArTranHeader hd;
    hd.TaxInclusive = inclusive;
    hd.TaxRate = rate1;
    hd.TaxRate1 = Money::fromDouble(h.value(QStringLiteral("TAXRATE1")).toDouble());
    hd.AmtAdd1 = Money::fromVariant(h.value(QStringLiteral("AMTADD1")));
    hd.AmtDeduct1 = Money::fromVariant(h.value(QStringLiteral("AMTDEDUCT1")));
    // Recomputes the totals from the lines with the same inputs the invoice holds. The document
    // relies on the stored figures, so they must be reproducible from what it lists.
    const TArTranTotals t = CalcArTranTotals(calc, hd, multiTax);
    TArTranTotals stored;
    stored.AmtGross = Money::fromVariant(h.value(QStringLiteral("AMTGROSS")));
    stored.AmtDisct = Money::fromVariant(h.value(QStringLiteral("AMTDISCT")));
    stored.AmtGoods = Money::fromVariant(h.value(QStringLiteral("AMTGOODS")));
    stored.AmtTax = Money::fromVariant(h.value(QStringLiteral("AMTTAX")));
    stored.AmtTax1 = Money::fromVariant(h.value(QStringLiteral("AMTTAX1")));
    stored.AmtTotal = Money::fromVariant(h.value(QStringLiteral("AMTTOTAL")));
    if (stored.AmtGoods != t.AmtGoods || stored.AmtTax != t.AmtTax || stored.AmtTax1 != t.AmtTax1 || stored.AmtTotal != t.AmtTotal)
        need(invWindow, QStringLiteral("Total"), QStringLiteral("the stored totals differ from the lines; save the invoice again"));

    Money sumN;  // untaxed lines, four decimals
    for (const TSrc& l : src)
        if (!l.Taxable) sumN += l.Amount;
    const Money add = hd.AmtAdd1, deduct = hd.AmtDeduct1;
    // Takes the tax out of inclusive amounts: at 19 % it is 1.19, and 119.00 becomes 100.00. For
    // net prices it is 1 and changes nothing.
    const long double divisor = inclusive ? 1.0L + rate1.toLongDouble() / 100.0L : 1.0L;
    Money basisT, basisN = Cents(sumN), taxTotal, grand = Cents(stored.AmtTotal);
    // With inclusive prices the charge and deduction contain tax as well, so they are brought to
    // net like the lines.
    Money chargeC = inclusive ? CentsOf(add.toLongDouble() / divisor) : Cents(add);
    Money allowC = inclusive ? CentsOf(deduct.toLongDouble() / divisor) : Cents(deduct);
    if (inclusive) {
        basisT = stored.AmtGoods + add - deduct - sumN;  // the rounded net base
        // The tax is what remains of the total, so bases and tax add up to the amount the customer
        // was billed: 119.00 less 100.00 leaves 19.00.
        taxTotal = grand - basisT - basisN;
    } else {
        // The whole is rounded before the untaxed part is taken off. Taxable 10.0050 and untaxed
        // 5.0050 give 15.01 less 5.01, so 10.00; rounding each alone would give 10.01 and a sum of
        // 15.02.
        basisT = Cents(stored.AmtGoods + add - deduct) - basisN;
        taxTotal = stored.AmtTax + stored.AmtTax1;
    }

    // Net amounts and prices of the lines.
    std::vector<Money*> groupT, groupN;
    doc.Lines.reserve(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        const TSrc& l = src[i];
        TEInvLine e;
        e.LineId = QString::number(i + 1);
        e.ItemNo = l.ItemNo;
        e.Name = l.Name;
        e.UnitCode = l.Unit;
        // Untaxed lines contain no tax even on an inclusive invoice and must not be divided.
        const bool netOfTax = inclusive && l.Taxable;
        const long double d = netOfTax ? divisor : 1.0L;
        long double price = l.Price / d, qty = l.Qty;
        // A price of -5.00 for 2 pieces becomes 5.00 for -2, and the product is still -10.00.
        if (price < 0) {  // prices are never negative in the document: the quantity carries the sign
            price = -price;
            qty = -qty;
        }
        e.Qty = MoneyFromRounded(std::roundl(qty * 10000.0L) / 10000.0L);
        const Money gross = MoneyFromRounded(std::roundl(price * 10000.0L) / 10000.0L);
        if (l.Disct != 0) {
            e.GrossPrice = gross;
            // The discount is applied to the unrounded price, so rounding happens once: 10.00 less
            // 15 % gives 8.50.
            e.NetPrice = MoneyFromRounded(std::roundl(price * (100.0L - l.Disct) / 100.0L * 10000.0L) / 10000.0L);
            // A discount above 100 % would give a negative price. Such a line shows a price of
            // zero and no gross price, while its amount stays as stored.
            if (e.NetPrice.raw() < 0) {
                e.GrossPrice.reset();
                e.NetPrice = Money();
            }
        } else {
            e.NetPrice = gross;
        }
        // Taken from the stored amount and not from quantity times price, so it follows the
        // invoice's own rounding.
        e.NetAmount = netOfTax ? CentsOf(l.Amount.toLongDouble() / d) : Cents(l.Amount);
        e.Category = l.Taxable ? catT : catN;
        e.Rate = l.Taxable ? rate : rateN;
        doc.Lines.push_back(e);
    }
    // The pointers are collected only now that Lines is complete, because growing the vector could
    // move its elements.
    for (size_t i = 0; i < src.size(); ++i) (src[i].Taxable ? groupT : groupN).push_back(&doc.Lines[i].NetAmount);
    // The taxable lines with the document's charge and allowance add up to the taxable base.
    if (!groupT.empty()) {
        // Lines plus charge less allowance must give the base. With a base of 105.00, a charge of
        // 10.00 and an allowance of 5.00, the lines have to come to 100.00.
        Settle(groupT, basisT - chargeC + allowC);
    } else if (!add.isZero()) {
        // With no taxable line to take the difference, the charge absorbs it, or below the
        // allowance if there is no charge.
        chargeC = basisT + allowC;
    } else if (!deduct.isZero()) {
        allowC = chargeC - basisT;
    }
    // Untaxed lines carry no charge or allowance, so they must meet their base directly.
    Settle(groupN, basisN);

    // Charge and deduction always take the invoice's own category and rate, even if all lines are
    // untaxed.
    if (!add.isZero()) doc.AllowancesCharges.push_back({true, chargeC, QStringLiteral("Additional charge"), catT, rate});
    if (!deduct.isZero()) doc.AllowancesCharges.push_back({false, allowC, QStringLiteral("Deduction"), catT, rate});

    // Breakdown per category and rate.
    std::map<std::pair<QString, int64_t>, TEInvTax> groups;
    // Finds the group for a category and rate or creates it. The raw rate is used as key because
    // it compares exactly. The first reason that is not empty is kept, and the reference stays
    // valid since map nodes do not move.
    auto group = [&](const QString& cat, Money r, const QString& reason) -> TEInvTax& {
        TEInvTax& g = groups[{cat, r.raw()}];
        g.Category = cat;
        g.Rate = r;
        if (g.ExemptReason.isEmpty()) g.ExemptReason = reason;
        return g;
    };
    for (const TEInvLine& l : doc.Lines) group(l.Category, l.Rate, l.Category == catT ? reasonT : reasonN).Basis += l.NetAmount;
    for (const TEInvAllowanceCharge& a : doc.AllowancesCharges)
        group(a.Category, a.Rate, reasonT).Basis += a.Charge ? a.Amount : -a.Amount;
    // The whole tax belongs to the invoice's category; other groups keep their initial tax. count
    // is asked first because the index operator would create an empty group.
    if (!catT.isEmpty() && groups.count({catT, rate.raw()})) groups[{catT, rate.raw()}].Tax = taxTotal;
    for (auto& [key, g] : groups) doc.Taxes.push_back(g);

    // The totals are summed from the settled cent amounts, so they match what the reader can add
    // up on the document. This must stay after the Settle calls.
    for (const TEInvLine& l : doc.Lines) doc.LineTotal += l.NetAmount;
    for (const TEInvAllowanceCharge& a : doc.AllowancesCharges) (a.Charge ? doc.ChargeTotal : doc.AllowanceTotal) += a.Amount;
    doc.TaxBasisTotal = doc.LineTotal + doc.ChargeTotal - doc.AllowanceTotal;
    doc.TaxTotal = taxTotal;
    doc.GrandTotal = doc.TaxBasisTotal + doc.TaxTotal;
    // No prepayment is entered by this function, so the full total is payable.
    doc.DuePayable = doc.GrandTotal;
    // The stored due date where the invoice has one, else the one its terms give.
    const QDate due = h.indexOf(QStringLiteral("DUEDATE")) >= 0 ? h.value(QStringLiteral("DUEDATE")).toDate() : QDate();
    // With neither a stored date nor a valid invoice date, the due date is left unset and the
    // writer leaves it out.
    if (due.isValid()) doc.DueDate = due;
    else if (doc.IssueDate.isValid()) doc.DueDate = DueDateFor(doc.IssueDate, doc.PaymentTerms);
    return doc;
}

// Builds the full document and throws it away, so the check applies the same rules as the real
// run. It throws DbError too if the invoice does not exist.
std::vector<TEInvMissing> EInvoiceMissing(const QSqlDatabase& db, qint64 arTranId, TEInvProfile profile, bool multiTax) {
    std::vector<TEInvMissing> missing;
    BuildEInvoice(db, arTranId, profile, multiTax, missing);
    return missing;
}
