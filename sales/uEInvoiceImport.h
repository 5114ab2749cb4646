#pragma once
// Receiving e-invoices: a supplier's Factur-X / ZUGFeRD PDF or CII XML read into the document
// model, checked against the norm's rules that the import relies on (reported by their rule
// ids), and kept as a purchase with its lines and the document's totals; the original file is
// kept under UserData and named by the purchase.
#include "sales/uEInvoice.h"
#include <QString>
#include <QStringList>
#include <functional>

class TdmMain;

// Reads a CII XML. Broken lists the rules the document breaks ("BR-CO-15: ..."); a document
// that is not CII at all gives one entry with the id "XML".
TEInvDoc ReadCiiXml(const QByteArray& xml, QStringList& broken);
// The norm's rules on a document as read: mandatory fields, decimals, the totals and the VAT
// breakdown.
QStringList CheckEInvoiceRules(const TEInvDoc& doc);

struct TEInvImportOptions {
    bool CreateSupplier = false;  // make the supplier when no supplier has the seller's VAT ID
    // Asked when no supplier has the seller's VAT ID (the windows' confirmation); unset: use
    // CreateSupplier.
    std::function<bool(const TEInvParty& seller)> ConfirmCreateSupplier;
};

struct TEInvImportResult {
    bool Ok = false;
    QString Error;            // why nothing was imported
    QStringList BrokenRules;  // the rules the document breaks
    qint64 BatchId = 0;
    QString BatchNo;
    qint64 SupplierId = 0;
    bool SupplierCreated = false;
    QString StoredFile;       // the kept original, under UserData
    TEInvDoc Doc;
    // The purchase's own sums of its lines, next to the document's.
    Money ComputedGoods, ComputedTax, ComputedTotal;
    QString Summary() const;
};

// Imports fileName (PDF or XML) as a purchase in one transaction. Nothing is written when the
// document is invalid, the supplier is unknown and not to be created, or the same document
// (seller and number) was imported before.
TEInvImportResult ImportEInvoice(TdmMain& dm, const QString& fileName, const TEInvImportOptions& options = {});

// The folder the originals are kept in, with a trailing separator.
QString GetEInvoicePath();
