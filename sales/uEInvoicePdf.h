#pragma once
// Hybrid e-invoices (Factur-X / ZUGFeRD): the printed invoice as PDF/A-3b with its CII XML
// embedded as factur-x.xml, the Factur-X XMP extension schema, the sRGB output intent and every
// font embedded; and the way back: the XML embedded in a supplier's PDF.
#include "sales/uEInvoice.h"
#include <QByteArray>
#include <QString>

class TdmMain;
struct TPageJob;

inline const QString FacturXFileName = QStringLiteral("factur-x.xml");

// The hybrid PDF of a printed job and its XML. Throws DbError when the PDF cannot be made.
QByteArray FacturXPdf(const TPageJob& job, const QByteArray& xml);

// The embedded invoice XML of a PDF (factur-x.xml, zugferd-invoice.xml or xrechnung.xml); empty
// when there is none. Throws DbError when the bytes are not a readable PDF.
QByteArray EmbeddedInvoiceXml(const QByteArray& pdf);

// The print template invoices are printed with when none is named: the lowest invoice template.
// Throws DbError when there is none.
qint64 DefaultInvoiceTemplate(TdmMain& dm);

// Invoice arTranId as a hybrid PDF (templateId 0: the default template) or as an XML file of
// the profile, written whole or not at all. Throws DbError with the text a window shows: the
// list of fields to complete first (EInvoiceMissingText), or why the file could not be written.
void WriteFacturXPdf(TdmMain& dm, qint64 arTranId, qint64 templateId, const QString& fileName);
void WriteEInvoiceXml(TdmMain& dm, qint64 arTranId, TEInvProfile profile, const QString& fileName);
// The bytes themselves, for the mail merge and the benchmarks.
QByteArray FacturXPdfOf(TdmMain& dm, qint64 arTranId, qint64 templateId);
