#pragma once
// Invoices as structured electronic invoices of the European norm, in the UN/CEFACT Cross
// Industry Invoice syntax: the Factur-X / ZUGFeRD "EN 16931" profile (embedded in a hybrid PDF)
// and XRechnung (the same data with the German public buyers' extra fields). One document model
// serves both directions: an invoice of ours is turned into it and written as XML; a supplier's
// XML is read into it, checked and imported as a purchase (uEInvoiceImport.h).
#include "core/Money.h"
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QSqlDatabase;

enum class TEInvProfile { FacturX, XRechnung };

// VAT category codes (UNTDID 5305 as the norm restricts them).
inline const QStringList& VatCategoryCodes() {
    static const QStringList codes = {"S", "Z", "E", "AE", "K", "G", "O", "L", "M"};
    return codes;
}
// Categories whose rate is 0 and whose breakdown must give an exemption reason.
bool VatCategoryNeedsReason(const QString& category);

struct TEInvParty {
    QString Name;
    QStringList AddressLines;  // up to three
    QString City, PostCode, CountryCode;
    QString VatId;   // with its country prefix
    QString RegNo;   // legal registration (company register)
    QString Email, Phone, Url;
    QString ContactName;
};

struct TEInvLine {
    QString LineId;
    QString ItemNo;        // seller's item number
    QString Name;
    Money Qty;             // billed quantity (four decimals)
    QString UnitCode = QStringLiteral("C62");
    std::optional<Money> GrossPrice;  // before the price discount, when there is one
    Money NetPrice;                   // per unit, net of VAT, never negative
    Money NetAmount;                  // line net amount, cents
    QString Category;
    Money Rate;  // percent
};

struct TEInvAllowanceCharge {
    bool Charge = false;
    Money Amount;  // cents
    QString Reason;
    QString Category;
    Money Rate;
};

struct TEInvTax {
    QString Category;
    Money Rate;
    Money Basis, Tax;  // cents
    QString ExemptReason;
};

struct TEInvDoc {
    TEInvProfile Profile = TEInvProfile::FacturX;
    QString GuidelineId;  // as read; written from Profile
    QString Number;
    QString TypeCode = QStringLiteral("380");
    QDate IssueDate;
    QString Note;
    QString BuyerReference;
    QString OrderReference;
    QString Currency;
    TEInvParty Seller, Buyer;
    QString Iban, Bic;
    QString PaymentTerms;
    QDate DueDate;
    QDate DeliveryDate;      // written for intra-community supplies
    QString DeliverToCountry;
    std::vector<TEInvLine> Lines;
    std::vector<TEInvAllowanceCharge> AllowancesCharges;
    std::vector<TEInvTax> Taxes;
    Money LineTotal, ChargeTotal, AllowanceTotal, TaxBasisTotal, TaxTotal, GrandTotal, PrepaidTotal, DuePayable;
};

// The CII XML of a document (UTF-8).
QByteArray WriteCiiXml(const TEInvDoc& doc);

// Something the invoice lacks for an e-invoice: the window and field to complete, and why.
struct TEInvMissing {
    QString Window;  // "Options - Company", "Customers (Acme Ltd)", ...
    QString Field;
    QString Why;
    QString Text() const;
};

// An invoice of ours as an e-invoice document. Missing lists everything to complete first
// (the document is then not to be written); an invoice that does not exist throws DbError.
// The amounts equal the stored invoice to the cent: line amounts are rounded to cents and the
// cents the rounding loses or gains go to the largest line of their tax category.
TEInvDoc BuildEInvoice(const QSqlDatabase& db, qint64 arTranId, TEInvProfile profile, bool multiTax,
                       std::vector<TEInvMissing>& missing);
// Just the list of what to complete (empty: the invoice can go out as an e-invoice).
std::vector<TEInvMissing> EInvoiceMissing(const QSqlDatabase& db, qint64 arTranId, TEInvProfile profile, bool multiTax);
// The same, as one text for a message box or stderr: a heading and one line per field.
QString EInvoiceMissingText(const QString& invoiceNo, const std::vector<TEInvMissing>& missing);

// Checks a text's shape: ISO 3166 country, VAT identifier with its country prefix, ISO 4217
// currency code, UN/ECE rec. 20 unit code.
bool IsCountryCode(const QString& code);
bool IsVatId(const QString& id);
bool IsCurrencyCode(const QString& code);
bool IsUnitCode(const QString& code);
