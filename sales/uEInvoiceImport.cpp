/*
 * Turns a supplier's invoice file, plain CII XML or a PDF that carries it, into a purchase in the
 * database. ImportEInvoice takes the bytes and gives the XML to ReadCiiXml, which builds a node
 * tree, copies it into a TEInvDoc and ends by calling CheckEInvoiceRules on the result. One broken
 * rule is enough to stop the import before the database is touched. After that the supplier is
 * found or created, the original file is stored, and the purchase and its lines are written in one
 * transaction. Failures come back as text in the result's Error, with Ok set only at the very end.
 */
#include "sales/uEInvoiceImport.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "mail/uMailParse.h"
#include "sales/uEInvoicePdf.h"
#include "sales/uLibRounding.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

const QString kRam = QStringLiteral("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
// ReadCiiXml compares the root's namespace with this whole string, so a document whose CII version
// differs in the last number is refused before a field is read.
const QString kRsm = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");

// A small element tree of the document, names without their namespace prefixes.
struct TNode {
    // Ns is kept for each node but compared only at the root; below it, elements are found by
    // local name alone. Text holds the characters directly inside the element, not those of its
    // children.
    QString Name, Ns, Text;
    // Keyed by the attribute's local name, so two attributes differing only in prefix would share
    // one entry, the later one winning.
    QHash<QString, QString> Attrs;
    // Each node owns its children, so the plain pointers that Kid, All and At return are valid
    // only while the root is alive.
    std::vector<std::unique_ptr<TNode>> Kids;
    // Gives the first child of that name in document order, or null; where an element may repeat,
    // use All.
    const TNode* Kid(const QString& name) const {
        for (const auto& k : Kids)
            if (k->Name == name) return k.get();
        return nullptr;
    }
    // Keeps document order, which is how the invoice lines later get their numbers. The vector is
    // empty, not an error, when there is no such child.
    std::vector<const TNode*> All(const QString& name) const {
        std::vector<const TNode*> out;
        for (const auto& k : Kids)
            if (k->Name == name) out.push_back(k.get());
        return out;
    }
    // The node at a path of child names ("A/B/C"); null when a step is missing.
    const TNode* At(const QString& path) const {
        // Each step takes the first child of its name and does not go back: for "A/B", if the
        // first A has no B, the result is null even when a second A has one.
        const TNode* n = this;
        for (const QString& step : path.split(QLatin1Char('/'))) {
            n = n ? n->Kid(step) : nullptr;
            if (!n) return nullptr;
        }
        return n;
    }
    // A missing node and an empty one both give an empty string. Callers that must tell the two
    // apart, as for amounts, ask At or Kid instead.
    QString TextAt(const QString& path) const {
        const TNode* n = At(path);
        return n ? n->Text.trimmed() : QString();
    }
};

// Builds the tree in one pass, with the stack holding the path of open elements and its last entry
// being the parent of whatever comes next. Returns null and fills error when the text is not well
// formed or has no element at all; a half-read tree is never returned.
std::unique_ptr<TNode> ParseTree(const QByteArray& xml, QString& error) {
    QXmlStreamReader r(xml);
    std::unique_ptr<TNode> root;
    std::vector<TNode*> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            auto node = std::make_unique<TNode>();
            node->Name = r.name().toString();
            node->Ns = r.namespaceUri().toString();
            for (const QXmlStreamAttribute& a : r.attributes()) node->Attrs.insert(a.name().toString(), a.value().toString());
            // The plain pointer is taken before the node is moved into its owner. The node itself
            // stays where it is when Kids grows, because the vector holds pointers, so the stack
            // entry stays valid.
            TNode* raw = node.get();
            if (stack.empty()) {
                if (root) break;
                root = std::move(node);
            } else {
                stack.back()->Kids.push_back(std::move(node));
            }
            stack.push_back(raw);
        } else if (r.isEndElement()) {
            if (!stack.empty()) stack.pop_back();
        } else if (r.isCharacters() && !stack.empty()) {
            // The reader may deliver one text in several pieces, so they are appended. Line breaks
            // and indentation between child elements land here as well, which is why readers of
            // Text trim it.
            stack.back()->Text += r.text();
        }
    }
    // atEnd() is also true after an error, so the loop ends the same way for a complete and for a
    // broken document; only this test separates them. A file cut off in the middle ends up here.
    if (r.hasError()) {
        error = QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return nullptr;
    }
    if (!root) error = QStringLiteral("no document element");
    return root;
}

// An amount as written; nullopt when missing or not a number.
std::optional<Money> Num(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    return Money::parse(t);
}
// Counts the characters after the point as written, trailing zeros included: "12.340" has 3 and so
// breaks a limit of 2, "5." and "5" have 0.
int Decimals(const QString& text) {
    const qsizetype dot = text.trimmed().indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(text.trimmed().size() - dot - 1);
}

// Reads the eight-digit form, so "20240131" is 31 January 2024 and "2024-01-31" gives an invalid
// date. A null node or one without a date child gives an invalid date too; for the issue date this
// surfaces as BR-03.
QDate Date102(const TNode* n) {
    if (!n) return {};
    const TNode* s = n->Kid(QStringLiteral("DateTimeString"));
    if (!s) s = n->Kid(QStringLiteral("DateString"));
    return s ? QDate::fromString(s->Text.trimmed(), QStringLiteral("yyyyMMdd")) : QDate();
}

// A missing party gives an empty TEInvParty instead of an error; the rules then report its absent
// name and country (BR-06 and BR-09 for the seller, BR-07 and BR-11 for the buyer).
TEInvParty ReadParty(const TNode* p) {
    TEInvParty party;
    if (!p) return party;
    party.Name = p->TextAt(QStringLiteral("Name"));
    party.RegNo = p->TextAt(QStringLiteral("SpecifiedLegalOrganization/ID"));
    party.ContactName = p->TextAt(QStringLiteral("DefinedTradeContact/PersonName"));
    party.Phone = p->TextAt(QStringLiteral("DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber"));
    party.Email = p->TextAt(QStringLiteral("DefinedTradeContact/EmailURIUniversalCommunication/URIID"));
    // The contact person's address comes first; the party's own electronic address is used only
    // when there is none.
    if (party.Email.isEmpty()) party.Email = p->TextAt(QStringLiteral("URIUniversalCommunication/URIID"));
    if (const TNode* a = p->Kid(QStringLiteral("PostalTradeAddress"))) {
        party.PostCode = a->TextAt(QStringLiteral("PostcodeCode"));
        // Empty address lines are left out, so AddressLines holds no gaps: with LineOne and
        // LineThree filled, it has two entries.
        for (const char* l : {"LineOne", "LineTwo", "LineThree"})
            if (!a->TextAt(QLatin1String(l)).isEmpty()) party.AddressLines << a->TextAt(QLatin1String(l));
        party.City = a->TextAt(QStringLiteral("CityName"));
        party.CountryCode = a->TextAt(QStringLiteral("CountryID"));
    }
    // A party may have several tax registrations; only one with scheme VA is a VAT ID.
    // Registrations under another scheme are passed over, leaving VatId empty if no VA entry
    // exists.
    for (const TNode* t : p->All(QStringLiteral("SpecifiedTaxRegistration")))
        if (const TNode* id = t->Kid(QStringLiteral("ID")); id && id->Attrs.value(QStringLiteral("schemeID")) == QLatin1String("VA"))
            party.VatId = id->Text.trimmed();
    return party;
}

}  // namespace

// Returns the document as far as it could be read, and every finding in broken. Use the amounts
// only when broken is empty: otherwise a field may hold zero for unreadable text or the marker
// value for a missing one.
TEInvDoc ReadCiiXml(const QByteArray& xml, QStringList& broken) {
    broken.clear();
    TEInvDoc doc;
    QString error;
    const std::unique_ptr<TNode> root = ParseTree(xml, error);
    if (!root) {
        broken << QStringLiteral("XML: the file is not well-formed XML (%1)").arg(error);
        return doc;
    }
    if (root->Name != QLatin1String("CrossIndustryInvoice") || root->Ns != kRsm) {
        broken << QStringLiteral("XML: the document is not a Cross Industry Invoice (CII D16B)");
        return doc;
    }
    QStringList bad;  // values that are there but no numbers, dates or known codes
    // Reads one amount below base. A missing node, or a null base, gives zero silently, so where a
    // field is required its presence must be tested separately. Text that is no number also gives
    // zero but is reported; too many decimals are reported while the value is still returned. A
    // negative maxDecimals switches the decimals test off, as done for rates.
    auto amount = [&](const TNode* base, const QString& path, const char* rule, int maxDecimals = 2) -> Money {
        const TNode* n = base ? base->At(path) : nullptr;
        if (!n) return Money();
        const std::optional<Money> m = Num(n->Text);
        if (!m) {
            bad << QStringLiteral("XML: %1 is not a number: %2").arg(path, n->Text.trimmed());
            return Money();
        }
        if (maxDecimals >= 0 && Decimals(n->Text) > maxDecimals)
            bad << QStringLiteral("%1: the allowed maximum number of decimals for %2 is %3").arg(QLatin1String(rule), path).arg(maxDecimals);
        return *m;
    };
    doc.GuidelineId = root->TextAt(QStringLiteral("ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID"));
    // The search is case-sensitive. Any other guideline leaves the profile at its FacturX default.
    if (doc.GuidelineId.contains(QLatin1String("xrechnung"))) doc.Profile = TEInvProfile::XRechnung;
    const TNode* ed = root->Kid(QStringLiteral("ExchangedDocument"));
    doc.Number = ed ? ed->TextAt(QStringLiteral("ID")) : QString();
    // Overwrites the struct's default of "380", so a document without a type code ends with an
    // empty one and fails BR-04 instead of passing as an ordinary invoice.
    doc.TypeCode = ed ? ed->TextAt(QStringLiteral("TypeCode")) : QString();
    doc.IssueDate = Date102(ed ? ed->Kid(QStringLiteral("IssueDateTime")) : nullptr);
    doc.Note = ed ? ed->TextAt(QStringLiteral("IncludedNote/Content")) : QString();
    const TNode* tx = root->Kid(QStringLiteral("SupplyChainTradeTransaction"));
    const TNode* agreement = tx ? tx->Kid(QStringLiteral("ApplicableHeaderTradeAgreement")) : nullptr;
    const TNode* settlement = tx ? tx->Kid(QStringLiteral("ApplicableHeaderTradeSettlement")) : nullptr;
    if (agreement) {
        doc.BuyerReference = agreement->TextAt(QStringLiteral("BuyerReference"));
        doc.Seller = ReadParty(agreement->Kid(QStringLiteral("SellerTradeParty")));
        doc.Buyer = ReadParty(agreement->Kid(QStringLiteral("BuyerTradeParty")));
        doc.OrderReference = agreement->TextAt(QStringLiteral("BuyerOrderReferencedDocument/IssuerAssignedID"));
    }
    if (tx) {
        // An absent transaction leaves Lines empty, which BR-16 reports.
        for (const TNode* li : tx->All(QStringLiteral("IncludedSupplyChainTradeLineItem"))) {
            TEInvLine l;
            l.LineId = li->TextAt(QStringLiteral("AssociatedDocumentLineDocument/LineID"));
            l.ItemNo = li->TextAt(QStringLiteral("SpecifiedTradeProduct/SellerAssignedID"));
            l.Name = li->TextAt(QStringLiteral("SpecifiedTradeProduct/Name"));
            const TNode* q = li->At(QStringLiteral("SpecifiedLineTradeDelivery/BilledQuantity"));
            l.Qty = amount(li, QStringLiteral("SpecifiedLineTradeDelivery/BilledQuantity"), "", 4);
            // Replaces the default unit "C62" even when the attribute is absent, so that BR-23 can
            // see the unit is missing.
            l.UnitCode = q ? q->Attrs.value(QStringLiteral("unitCode")) : QString();
            if (!q) l.UnitCode = QString();
            // GrossPrice stays unset when the document has none; a zero here would look like a
            // stated price of nothing.
            if (li->At(QStringLiteral("SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/ChargeAmount")))
                l.GrossPrice = amount(li, QStringLiteral("SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/ChargeAmount"), "", 4);
            l.NetPrice = amount(li, QStringLiteral("SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount"), "", 4);
            l.NetAmount = amount(li, QStringLiteral("SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"), "BR-DEC-23");
            l.Category = li->TextAt(QStringLiteral("SpecifiedLineTradeSettlement/ApplicableTradeTax/CategoryCode"));
            l.Rate = amount(li, QStringLiteral("SpecifiedLineTradeSettlement/ApplicableTradeTax/RateApplicablePercent"), "", -1);
            // Missing fields of a line are reported by the rules below.
            if (!li->At(QStringLiteral("SpecifiedLineTradeDelivery/BilledQuantity"))) l.Qty = Money::fromRaw(INT64_MIN / 2);
            // amount() gives zero for an absent field, which could not be told from a real zero
            // such as a free item. Quantity, net amount and net price therefore get a marker value
            // when absent. It must stay equal to "missing" in CheckEInvoiceRules, which turns it
            // into BR-22, BR-24 and BR-26.
            if (!li->At(QStringLiteral("SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount")))
                l.NetAmount = Money::fromRaw(INT64_MIN / 2);
            if (!li->At(QStringLiteral("SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount")))
                l.NetPrice = Money::fromRaw(INT64_MIN / 2);
            doc.Lines.push_back(l);
        }
    }
    // Without a settlement the currency and the VAT breakdown stay empty, so BR-05 and BR-CO-18
    // still reject the document although the totals below are never looked at.
    if (settlement) {
        doc.Currency = settlement->TextAt(QStringLiteral("InvoiceCurrencyCode"));
        doc.Iban = settlement->TextAt(QStringLiteral("SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID"));
        doc.Bic = settlement->TextAt(QStringLiteral("SpecifiedTradeSettlementPaymentMeans/PayeeSpecifiedCreditorFinancialInstitution/BICID"));
        doc.PaymentTerms = settlement->TextAt(QStringLiteral("SpecifiedTradePaymentTerms/Description"));
        doc.DueDate = Date102(settlement->At(QStringLiteral("SpecifiedTradePaymentTerms/DueDateDateTime")));
        for (const TNode* t : settlement->All(QStringLiteral("ApplicableTradeTax"))) {
            TEInvTax tax;
            tax.Category = t->TextAt(QStringLiteral("CategoryCode"));
            tax.Rate = amount(t, QStringLiteral("RateApplicablePercent"), "", -1);
            tax.Basis = amount(t, QStringLiteral("BasisAmount"), "BR-DEC-19");
            tax.Tax = amount(t, QStringLiteral("CalculatedAmount"), "BR-DEC-20");
            tax.ExemptReason = t->TextAt(QStringLiteral("ExemptionReason"));
            // Tested on the node, because an absent amount was read as zero above and a zero basis
            // or tax is a legitimate value.
            if (!t->Kid(QStringLiteral("BasisAmount"))) bad << QStringLiteral("BR-45: Each VAT breakdown shall have a VAT category taxable amount");
            if (!t->Kid(QStringLiteral("CalculatedAmount"))) bad << QStringLiteral("BR-46: Each VAT breakdown shall have a VAT category tax amount");
            doc.Taxes.push_back(tax);
        }
        for (const TNode* a : settlement->All(QStringLiteral("SpecifiedTradeAllowanceCharge"))) {
            TEInvAllowanceCharge ac;
            ac.Charge = a->TextAt(QStringLiteral("ChargeIndicator/Indicator")) == QLatin1String("true");
            // The indicator has to be read before this line, since it decides which rule number a
            // surplus decimal is reported under.
            ac.Amount = amount(a, QStringLiteral("ActualAmount"), ac.Charge ? "BR-DEC-05" : "BR-DEC-01");
            ac.Reason = a->TextAt(QStringLiteral("Reason"));
            // Either a reason or a reason code satisfies BR-33 and BR-38, so the code steps in for
            // an absent text.
            if (ac.Reason.isEmpty()) ac.Reason = a->TextAt(QStringLiteral("ReasonCode"));
            ac.Category = a->TextAt(QStringLiteral("CategoryTradeTax/CategoryCode"));
            ac.Rate = amount(a, QStringLiteral("CategoryTradeTax/RateApplicablePercent"), "", -1);
            doc.AllowancesCharges.push_back(ac);
        }
        // sum may be null; amount() then yields zero for each total, and BR-12 is reported below.
        const TNode* sum = settlement->Kid(QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation"));
        doc.LineTotal = amount(sum, QStringLiteral("LineTotalAmount"), "BR-DEC-09");
        // Charges, allowances, prepaid and rounding amounts are optional, and zero is the right
        // reading when they are absent. The four totals that must be present are checked by node
        // further down.
        doc.ChargeTotal = amount(sum, QStringLiteral("ChargeTotalAmount"), "BR-DEC-11");
        doc.AllowanceTotal = amount(sum, QStringLiteral("AllowanceTotalAmount"), "BR-DEC-10");
        doc.TaxBasisTotal = amount(sum, QStringLiteral("TaxBasisTotalAmount"), "BR-DEC-12");
        doc.TaxTotal = amount(sum, QStringLiteral("TaxTotalAmount"), "BR-DEC-13");
        doc.GrandTotal = amount(sum, QStringLiteral("GrandTotalAmount"), "BR-DEC-14");
        doc.PrepaidTotal = amount(sum, QStringLiteral("TotalPrepaidAmount"), "BR-DEC-16");
        doc.DuePayable = amount(sum, QStringLiteral("DuePayableAmount"), "BR-DEC-18");
        // The rounding amount has no field in TEInvDoc, so BR-CO-16 is checked in this method and
        // not in CheckEInvoiceRules. With a total of 119.00, 19.00 prepaid and no rounding, the
        // amount due must be exactly 100.00.
        const Money rounding = amount(sum, QStringLiteral("RoundingAmount"), "BR-DEC-17");
        if (!sum) bad << QStringLiteral("BR-12: An Invoice shall have the Sum of Invoice line net amount");
        else {
            if (!sum->Kid(QStringLiteral("LineTotalAmount"))) bad << QStringLiteral("BR-12: An Invoice shall have the Sum of Invoice line net amount (BT-106)");
            if (!sum->Kid(QStringLiteral("TaxBasisTotalAmount"))) bad << QStringLiteral("BR-13: An Invoice shall have the Invoice total amount without VAT (BT-109)");
            if (!sum->Kid(QStringLiteral("GrandTotalAmount"))) bad << QStringLiteral("BR-14: An Invoice shall have the Invoice total amount with VAT (BT-112)");
            if (!sum->Kid(QStringLiteral("DuePayableAmount"))) bad << QStringLiteral("BR-15: An Invoice shall have the Amount due for payment (BT-115)");
            if (doc.DuePayable != doc.GrandTotal - doc.PrepaidTotal + rounding)
                bad << QStringLiteral("BR-CO-16: Amount due for payment (BT-115) = Invoice total amount with VAT (BT-112) - Paid amount (BT-113) + Rounding amount (BT-114)");
        }
    }
    // Reading problems come first, then the rules. An unreadable amount was read as zero, so it
    // can appear twice: as itself and as a sum that no longer adds up.
    broken = bad + CheckEInvoiceRules(doc);
    return doc;
}

// Works on the document alone, with no database or XML, and collects all violations instead of
// stopping at the first. An empty list means that the rules checked here hold.
QStringList CheckEInvoiceRules(const TEInvDoc& doc) {
    QStringList out;
    auto rule = [&](bool ok, const char* id, const char* text) {
        if (!ok) out << QStringLiteral("%1: %2").arg(QLatin1String(id), QLatin1String(text));
    };
    // The marker ReadCiiXml stores for an absent quantity, price or net amount; the two places
    // must use the same value.
    const Money missing = Money::fromRaw(INT64_MIN / 2);
    // GuidelineId is filled by reading only, so a document with the XRechnung profile passes
    // without one.
    rule(!doc.GuidelineId.isEmpty() || doc.Profile == TEInvProfile::XRechnung, "BR-01", "An Invoice shall have a guideline identifier (BT-24)");
    rule(!doc.Number.isEmpty(), "BR-02", "An Invoice shall have an Invoice number (BT-1)");
    rule(doc.IssueDate.isValid(), "BR-03", "An Invoice shall have an Invoice issue date (BT-2)");
    rule(!doc.TypeCode.isEmpty(), "BR-04", "An Invoice shall have an Invoice type code (BT-3)");
    rule(!doc.Currency.isEmpty(), "BR-05", "An Invoice shall have an Invoice currency code (BT-5)");
    rule(!doc.Seller.Name.isEmpty(), "BR-06", "An Invoice shall contain the Seller name (BT-27)");
    rule(!doc.Buyer.Name.isEmpty(), "BR-07", "An Invoice shall contain the Buyer name (BT-44)");
    rule(!doc.Seller.CountryCode.isEmpty(), "BR-09", "The Seller postal address (BG-5) shall contain a Seller country code (BT-40)");
    rule(!doc.Buyer.CountryCode.isEmpty(), "BR-11", "The Buyer postal address shall contain a Buyer country code (BT-55)");
    rule(!doc.Lines.empty(), "BR-16", "An Invoice shall have at least one Invoice line (BG-25)");
    rule(!doc.Taxes.empty(), "BR-CO-18", "An Invoice shall at least have one VAT breakdown group (BG-23)");
    Money lineSum, charges, allowances;
    for (const TEInvLine& l : doc.Lines) {
        rule(!l.LineId.isEmpty(), "BR-21", "Each Invoice line (BG-25) shall have an Invoice line identifier (BT-126)");
        rule(l.Qty != missing, "BR-22", "Each Invoice line (BG-25) shall have an Invoiced quantity (BT-129)");
        rule(!l.UnitCode.isEmpty(), "BR-23", "An Invoice line (BG-25) shall have an Invoiced quantity unit of measure code (BT-130)");
        rule(l.NetAmount != missing, "BR-24", "Each Invoice line (BG-25) shall have an Invoice line net amount (BT-131)");
        rule(!l.Name.isEmpty(), "BR-25", "Each Invoice line (BG-25) shall contain the Item name (BT-153)");
        rule(l.NetPrice != missing, "BR-26", "Each Invoice line (BG-25) shall contain the Item net price (BT-146)");
        // The marker is itself negative; without the first test a missing price would be reported
        // as BR-26 and as BR-27.
        rule(l.NetPrice == missing || l.NetPrice.raw() >= 0, "BR-27", "The Item net price (BT-146) shall NOT be negative");
        rule(!l.GrossPrice || l.GrossPrice->raw() >= 0, "BR-28", "The Item gross price (BT-148) shall NOT be negative");
        rule(!l.Category.isEmpty(), "BR-CO-4", "Each Invoice line (BG-25) shall be categorized with an Invoiced item VAT category code (BT-151)");
        // Adding the marker would wreck the sum and bring up BR-CO-10 as a false second error.
        if (l.NetAmount != missing) lineSum += l.NetAmount;
    }
    for (const TEInvAllowanceCharge& a : doc.AllowancesCharges) {
        (a.Charge ? charges : allowances) += a.Amount;
        rule(!a.Reason.isEmpty(), a.Charge ? "BR-38" : "BR-33", "Each document level allowance or charge shall have a reason or a reason code");
        rule(!a.Category.isEmpty(), a.Charge ? "BR-37" : "BR-32", "Each document level allowance or charge shall have a VAT category code");
    }
    // The sums are compared exactly, to the last digit. Example: lines of 100.00 and 50.00, an
    // allowance of 10.00 and a charge of 5.00 need a line total of 150.00 and a total without VAT
    // of 145.00; with 27.55 tax the grand total must be 172.55.
    rule(doc.LineTotal == lineSum, "BR-CO-10", "Sum of Invoice line net amount (BT-106) = Σ Invoice line net amount (BT-131)");
    rule(doc.AllowanceTotal == allowances, "BR-CO-11", "Sum of allowances on document level (BT-107) = Σ Document level allowance amount (BT-92)");
    rule(doc.ChargeTotal == charges, "BR-CO-12", "Sum of charges on document level (BT-108) = Σ Document level charge amount (BT-99)");
    rule(doc.TaxBasisTotal == doc.LineTotal - doc.AllowanceTotal + doc.ChargeTotal, "BR-CO-13",
         "Invoice total amount without VAT (BT-109) = Σ Invoice line net amount (BT-131) - Sum of allowances on document level (BT-107) + Sum of charges on document level (BT-108)");
    Money taxSum;
    for (const TEInvTax& t : doc.Taxes) taxSum += t.Tax;
    rule(doc.TaxTotal == taxSum, "BR-CO-14", "Invoice total VAT amount (BT-110) = Σ VAT category tax amount (BT-117)");
    rule(doc.GrandTotal == doc.TaxBasisTotal + doc.TaxTotal, "BR-CO-15",
         "Invoice total amount with VAT (BT-112) = Invoice total amount without VAT (BT-109) + Invoice total VAT amount (BT-110)");
    // Each breakdown's base is the sum of its lines, allowances and charges; its tax the base
    // times the rate (the norm allows a unit either way for the rounding of the parts).
    std::map<std::pair<QString, int64_t>, Money> bases;
    // The rate is part of the key as its raw integer, so equal rates meet exactly, with no
    // floating-point comparison. Category O is filed under rate 0 whatever the document states,
    // and the lookups below must do the same. Two S lines of 60.00 and 40.00 and an S allowance of
    // 10.00, all at 19 %, give one base of 90.00.
    for (const TEInvLine& l : doc.Lines)
        if (l.NetAmount != missing) bases[{l.Category, l.Category == QLatin1String("O") ? 0 : l.Rate.raw()}] += l.NetAmount;
    for (const TEInvAllowanceCharge& a : doc.AllowancesCharges)
        bases[{a.Category, a.Category == QLatin1String("O") ? 0 : a.Rate.raw()}] += a.Charge ? a.Amount : -a.Amount;
    for (const TEInvTax& t : doc.Taxes) {
        // An empty category borrows S only for the rule numbers in the messages and the reason
        // test; the lookup of the base uses the category as it stands.
        const QString c = t.Category.isEmpty() ? QStringLiteral("S") : t.Category;
        const auto it = bases.find({t.Category, t.Category == QLatin1String("O") ? 0 : t.Rate.raw()});
        // A breakdown that no line, allowance or charge belongs to is measured against zero, so it
        // passes only with a zero basis.
        const Money base = it == bases.end() ? Money() : it->second;
        if (t.Basis != base)
            out << QStringLiteral("BR-%1-08: the VAT category taxable amount (BT-116) of category %1 at %2 % differs from its lines, allowances and charges")
                       .arg(c, t.Rate.toString(2));
        // For a basis of 100.00 at 19 % the expected tax is 19.00: 19.99 passes, 20.00 does not,
        // as the difference must stay below one whole currency unit.
        const long double expected = t.Basis.toLongDouble() * t.Rate.toLongDouble() / 100.0L;
        if (std::fabs(double(std::fabs(double(t.Tax.toLongDouble())) - std::fabs(double(expected)))) >= 1.0)
            out << QStringLiteral("BR-%1-09: the VAT category tax amount (BT-117) of category %1 is not its taxable amount times its rate").arg(c);
        if (VatCategoryNeedsReason(c) && t.ExemptReason.isEmpty())
            out << QStringLiteral("BR-%1-10: a VAT breakdown of category %1 shall have an exemption reason").arg(c);
    }
    // The opposite direction: the loop above starts from the breakdowns, so lines whose category
    // and rate have none would go unnoticed without this one.
    for (const auto& [key, base] : bases) {
        bool found = false;
        for (const TEInvTax& t : doc.Taxes)
            found = found || (t.Category == key.first && (key.first == QLatin1String("O") || t.Rate.raw() == key.second));
        if (!found)
            out << QStringLiteral("BR-CO-?: lines of category %1 at %2 % have no VAT breakdown")
                       .arg(key.first, Money::fromRaw(key.second).toString(2))
                       .replace(QLatin1String("BR-CO-?"), key.first == QLatin1String("S") ? QStringLiteral("BR-S-01") : QStringLiteral("BR-%1-01").arg(key.first));
    }
    // The line rules carry no line number, so ten lines without a name would give ten equal texts;
    // one is kept.
    out.removeDuplicates();
    return out;
}

// --- Import ------------------------------------------------------------------------------------
QString GetEInvoicePath() { return GetExePath() + QStringLiteral("UserData/EInvoices/"); }

// The placeholders are filled in three rounds, each taking the lowest numbers left: %1 to %4, then
// the line count as %5, then %6 to %12. Adding a value in the middle means renumbering the text
// and keeping that order.
QString TEInvImportResult::Summary() const {
    return QStringLiteral("Purchase %1 from %2: e-invoice %3 of %4, %5 lines; document net %6, tax %7, total %8; computed net %9, tax %10, total %11%12")
        .arg(BatchNo, Doc.Seller.Name, Doc.Number, Doc.IssueDate.toString(Qt::ISODate))
        .arg(Doc.Lines.size())
        .arg(Doc.TaxBasisTotal.toString(2), Doc.TaxTotal.toString(2), Doc.GrandTotal.toString(2), ComputedGoods.toString(2),
             ComputedTax.toString(2), ComputedTotal.toString(2), SupplierCreated ? QStringLiteral(" (new supplier)") : QString());
}

namespace {

// Returns the preferred folder if it exists for this table, else the lowest-numbered one that has
// a parent, else 0. MIN over no rows still returns a row, holding NULL, hence the isNull test.
qint64 FolderOf(const QSqlDatabase& db, const QString& table, qint64 preferred) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID FROM SYS_TREEVIEW WHERE TABLENAME=? AND ID=?"), {table, preferred});
    if (q.next()) return preferred;
    QSqlQuery f = ExecSql(db, QStringLiteral("SELECT MIN(ID) FROM SYS_TREEVIEW WHERE TABLENAME=? AND PARENTID>0"), {table});
    return f.next() && !f.value(0).isNull() ? f.value(0).toLongLong() : 0;
}

// Gives the amount as text with four decimals, for a parameter wrapped in CAST(? AS
// NUMERIC(18,4)), so it reaches the database without passing through a double.
QVariant MoneyParam(Money m) { return m.toString(4); }

}  // namespace

// Tests come in order of cost and consequence: file, rules, supplier, duplicate, and only then the
// transaction with its writes. A DbError raised from the supplier lookup onwards is caught here
// and returned as Error. On refused rules Doc and BrokenRules stay filled for the caller to show.
TEInvImportResult ImportEInvoice(TdmMain& dm, const QString& fileName, const TEInvImportOptions& options) {
    TEInvImportResult r;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        r.Error = QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString());
        return r;
    }
    const QByteArray bytes = f.readAll();
    // bytes stays untouched beside xml, because what gets stored later is the original file, the
    // whole PDF included, and not the extracted XML.
    QByteArray xml = bytes;
    // Decided by the content, so a PDF with a wrong file extension is still recognised.
    const bool pdf = bytes.startsWith("%PDF-");
    if (pdf) {
        try {
            xml = EmbeddedInvoiceXml(bytes);
        } catch (const DbError& e) {
            r.Error = e.message();
            return r;
        }
        if (xml.isEmpty()) {
            r.BrokenRules << QStringLiteral("PDF: the PDF holds no embedded factur-x.xml (nor zugferd-invoice.xml, xrechnung.xml)");
            r.Error = QStringLiteral("%1 is not an e-invoice: nothing was imported").arg(QFileInfo(fileName).fileName());
            return r;
        }
    }
    r.Doc = ReadCiiXml(xml, r.BrokenRules);
    if (!r.BrokenRules.isEmpty()) {
        r.Error = QStringLiteral("%1 breaks %2 rule(s) of the e-invoice norm: nothing was imported")
                      .arg(QFileInfo(fileName).fileName()).arg(r.BrokenRules.size());
        return r;
    }
    const TEInvDoc& doc = r.Doc;
    const QSqlDatabase db = dm.SQLConn_Main();
    // Brought to the same form as the SQL expression below, without spaces and in capitals: "de
    // 123 456 789" finds a supplier stored as "DE 123456789". Changing one side alone would make
    // known suppliers look new.
    const QString vat = QString(doc.Seller.VatId).remove(QLatin1Char(' ')).toUpper();
    try {
        // The supplier, by VAT ID.
        if (!vat.isEmpty()) {
            QSqlQuery s = ExecSql(db, QStringLiteral("SELECT ID FROM AP_ACCT WHERE UPPER(REPLACE(VATID,' ',''))=? ORDER BY ID"), {vat});
            // If several suppliers share the VAT ID, the one with the lowest ID is taken.
            if (s.next()) r.SupplierId = s.value(0).toLongLong();
        }
        if (r.SupplierId == 0) {
            // When the callback is set it alone decides, and CreateSupplier is ignored. The
            // question is asked before the transaction is opened, so none is held while a user
            // thinks.
            const bool create = options.ConfirmCreateSupplier ? options.ConfirmCreateSupplier(doc.Seller) : options.CreateSupplier;
            if (!create) {
                r.Error = vat.isEmpty() ? QStringLiteral("The e-invoice names no seller VAT ID, and no supplier was chosen to be created: nothing was imported")
                                        : QStringLiteral("No supplier has the VAT ID %1 (%2): nothing was imported").arg(vat, doc.Seller.Name);
                return r;
            }
        }
        // The same document twice: seller and number.
        auto seen = [&](qint64 supplier) {
            QSqlQuery d = ExecSql(db, QStringLiteral("SELECT BATCHNO FROM IC_BATCH WHERE AP_ACCT_ID=? AND SUPPLIERINVNO=?"), {supplier, doc.Number});
            return d.next() ? d.value(0).toString() : QString();
        };
        // A supplier yet to be created has no purchases, so there is nothing to look up for it.
        if (r.SupplierId > 0) {
            const QString before = seen(r.SupplierId);
            if (!before.isEmpty()) {
                r.Error = QStringLiteral("E-invoice %1 of %2 was imported before, as purchase %3: nothing was imported")
                              .arg(doc.Number, doc.Seller.Name, before);
                return r;
            }
        }
        // Computed next to the document's: the lines with the document's charges and allowances,
        // the tax of each breakdown from its base and rate.
        for (const TEInvLine& l : doc.Lines) r.ComputedGoods += l.NetAmount;
        // Given the rules checked before, this sum always equals the document's total without VAT;
        // only the computed tax, and the total with it, can differ.
        for (const TEInvAllowanceCharge& a : doc.AllowancesCharges) r.ComputedGoods += a.Charge ? a.Amount : -a.Amount;
        // Each breakdown is rounded on its own before adding: 33.33 at 19 % is 6.3327 and counts
        // as 6.33. The result may differ from the document's tax, as BR-CO-14 ties that only to
        // the stated amounts; Summary shows both.
        for (const TEInvTax& t : doc.Taxes)
            r.ComputedTax += Money::fromDouble(RoundMoney(2, double(t.Basis.toLongDouble() * t.Rate.toLongDouble() / 100.0L)));
        r.ComputedTotal = r.ComputedGoods + r.ComputedTax;

        // Supplier, purchase and lines share this transaction, so a failure in the lines does not
        // leave a new supplier behind.
        TTransaction tr(db);
        if (r.SupplierId == 0) {
            r.SupplierId = dm.GetTableNextKey(QStringLiteral("AP_ACCT"));
            const QString nick = dm.GetNextTableNo(QStringLiteral("AP_ACCT"));
            // The VAT ID is stored in the normalised form, which the lookup above finds at the
            // next invoice.
            ExecSql(db, QStringLiteral("INSERT INTO AP_ACCT (ID,SYS_TREEVIEW_ID,NICKNAME,NAME,ADDRESS,ZIPCODE,CITY,COUNTRYCODE,VATID,"
                                       "EMAIL,PHONENO,CONTACT,CREATEDATE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {r.SupplierId, FolderOf(db, QStringLiteral("AP_ACCT"), 310), nick, doc.Seller.Name.left(200),
                     doc.Seller.AddressLines.join(QLatin1Char('\n')), doc.Seller.PostCode.left(20), doc.Seller.City.left(100),
                     doc.Seller.CountryCode.left(2), vat.left(40), doc.Seller.Email.left(200), doc.Seller.Phone.left(40),
                     doc.Seller.ContactName.left(100), QDate::currentDate()});
            r.SupplierCreated = true;
        }
        // Stays null for a currency code the table does not know; the purchase is then written
        // without a currency and the import goes on.
        QVariant currency;
        QSqlQuery c = ExecSql(db, QStringLiteral("SELECT ID FROM SYS_CURRENCY WHERE ISOCODE=? ORDER BY ID"), {doc.Currency});
        if (c.next()) currency = c.value(0);
        // Key and number are drawn before the file is written, since the file name begins with the
        // purchase number.
        r.BatchId = dm.GetTableNextKey(QStringLiteral("IC_BATCH"));
        r.BatchNo = dm.GetNextTableNo(QStringLiteral("IC_BATCH"));
        // For a credit note the amounts are stored as the document gives them; the batch type and
        // the factor of -1 carry the difference.
        const bool credit = doc.TypeCode == QLatin1String("381");
        // The original, kept beside the program's other files under a clean name of its own.
        QString stored, err;
        const QString dir = GetEInvoicePath();
        // Purchase number 1001 and invoice R-77 from an XML file suggest "1001 R-77.xml". The path
        // really used comes back in stored, so use that one from here on.
        const QString suggested = QStringLiteral("%1 %2%3").arg(r.BatchNo, doc.Number, pdf ? QStringLiteral(".pdf") : QStringLiteral(".xml"));
        const int fd = CreateAttachmentFile(dir, suggested, stored, err);
        if (fd < 0) throw DbError(err);
        qsizetype written = 0;
        // write() may take fewer bytes than offered, so the loop continues from where it stopped.
        // An error or zero ends it, leaving written short, which the next test notices.
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n <= 0) break;
            written += n;
        }
        // The data is forced to disk before the database commits, so that a committed purchase
        // does not refer to a file whose content was lost in a crash. With a short write fsync is
        // not even tried.
        const bool fileOk = written == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        r.StoredFile = stored;
        // Clears only the path in the result; stored keeps its value, which the error message
        // below still needs.
        auto dropFile = [&] { QFile::remove(stored); r.StoredFile.clear(); };
        if (!fileOk) {
            dropFile();
            throw DbError(QStringLiteral("Cannot write %1").arg(stored));
        }
        // The file is not part of the database transaction, so a failure in here, the commit
        // included, must remove it by hand.
        try {
            // The totals are the supplier's own, not the computed ones. The file's path is stored
            // relative to the program's folder, so it remains valid when that folder is moved as a
            // whole.
            ExecSql(db, QStringLiteral("INSERT INTO IC_BATCH (ID,SYS_TREEVIEW_ID,BATCHNO,BATCHDATE,BATCHDESC,IC_BATCHTYPE_ID,IC_BATCHTYPE_FACTOR,"
                                       "AP_ACCT_ID,SYS_USER_ID,REMARKS,SUPPLIERINVNO,SYS_CURRENCY_ID,AMTGOODS,AMTTAX,AMTTOTAL,EINVOICEFILE) "
                                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,CAST(? AS NUMERIC(18,4)),CAST(? AS NUMERIC(18,4)),CAST(? AS NUMERIC(18,4)),?)"),
                    {r.BatchId, FolderOf(db, QStringLiteral("IC_BATCH"), credit ? 211 : 210), r.BatchNo, doc.IssueDate,
                     QStringLiteral("%1 %2 of %3").arg(credit ? QStringLiteral("Credit note") : QStringLiteral("Invoice"), doc.Number, doc.Seller.Name).left(200),
                     credit ? 2 : 1, credit ? -1 : 1, r.SupplierId, dm.Curr_User_ID, doc.Note, doc.Number.left(40), currency,
                     MoneyParam(doc.TaxBasisTotal), MoneyParam(doc.TaxTotal), MoneyParam(doc.GrandTotal),
                     QDir(GetExePath()).relativeFilePath(stored)});
            QSqlQuery line(db);
            // Prepared once and executed for each line. Values are bound by position, so the list
            // in add must keep the order of these columns.
            line.prepare(QStringLiteral("INSERT INTO IC_BATCHITEM (ID,IC_BATCH_ID,LINE,ITEMDESC,QTY,UNITCODE,PRICE,AMOUNT,VATCATEGORY,TAXRATE) "
                                        "VALUES (?,?,?,?,?,?,?,CAST(? AS NUMERIC(18,4)),?,?)"));
            int no = 0;
            auto add = [&](const QString& desc, Money qty, const QString& unit, Money price, Money amount, const QString& cat, Money rate) {
                const QVariantList v = {dm.GetTableNextKey(QStringLiteral("IC_BATCHITEM")), r.BatchId, ++no, desc.left(500), qty.toDouble(),
                                        unit.left(3), price.toDouble(), MoneyParam(amount), cat.left(2), rate.toDouble()};
                for (int i = 0; i < v.size(); ++i) line.bindValue(i, v[i]);
                ThrowIfFailed(line, line.exec());
            };
            for (const TEInvLine& l : doc.Lines)
                add(l.ItemNo.isEmpty() ? l.Name : l.ItemNo + QStringLiteral(" ") + l.Name, l.Qty, l.UnitCode, l.NetPrice, l.NetAmount, l.Category, l.Rate);
            // Allowances and charges become purchase lines of quantity 1, so the line amounts add
            // up to the stored net total. An allowance of 10.00 is written with price and amount
            // -10.00, a charge with positive ones.
            for (const TEInvAllowanceCharge& a : doc.AllowancesCharges)
                add(a.Reason, Money::fromInt(1), QStringLiteral("C62"), a.Charge ? a.Amount : -a.Amount, a.Charge ? a.Amount : -a.Amount,
                    a.Category, a.Rate);
            tr.commit();
        } catch (const DbError&) {
            // Removes the file and passes the error on to the outer handler, which puts it into
            // words.
            dropFile();
            throw;
        }
    } catch (const DbError& e) {
        // Another workstation may have imported the same document a moment before.
        r.Error = e.message().contains(QLatin1String("UX_IC_BATCH_SUPPLIERINV"))
                      ? QStringLiteral("E-invoice %1 of %2 was imported before: nothing was imported").arg(doc.Number, doc.Seller.Name)
                      : e.message();
        // The numbers drawn for the purchase are withdrawn from the result, as no such purchase
        // exists. The supplier's ID is withdrawn only if it was created in this run; one found by
        // VAT ID stays in the result.
        r.BatchId = 0;
        r.BatchNo.clear();
        if (r.SupplierCreated) r.SupplierId = 0, r.SupplierCreated = false;
        return r;
    }
    r.Ok = true;
    return r;
}
