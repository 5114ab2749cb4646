/*
 * Turns one invoice into a PDF/A-3 file that carries its own XML, and takes such XML out of a
 * received PDF. The invoice is built and checked as a document, then laid out with a print
 * template, both inside one database transaction. After the commit the rendered PDF is opened with
 * qpdf, given matching Info and XMP metadata, and the XML is attached. Files are written only from
 * finished bytes, so a failure while building leaves the target as it was.
 */
#include "sales/uEInvoicePdf.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uPage.h"
#include "core/uTransaction.h"
#include "templates/uDoPrint.h"
#include "templates/uDoTemplate.h"
#include <QDateTime>
#include <QSaveFile>
#include <QSqlQuery>
// qpdf's own smart pointers are not used here; this says so and silences its transition note.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFExc.hh>
#include <memory>

namespace {

// Title and producer are free text inside XML elements: a bare ampersand or angle bracket would
// make the whole packet ill-formed.
QString XmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// The XMP packet: PDF/A-3b identification, the Info dictionary's values again, and the
// Factur-X extension schema with its four properties.
QByteArray Xmp(const QString& title, const QString& producer, const QString& date) {
    QString x;
    x += QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    x += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                        "<pdfaid:part>3</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n");
    // The fx namespace URI here and the one in the extension schema below must agree character for
    // character; otherwise the four values count as undeclared properties, which PDF/A does not
    // allow.
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
                        "<fx:DocumentType>INVOICE</fx:DocumentType>\n<fx:DocumentFileName>%1</fx:DocumentFileName>\n"
                        "<fx:Version>1.0</fx:Version>\n<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n</rdf:Description>\n")
             .arg(FacturXFileName);
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n</rdf:Description>\n")
             .arg(XmlEscaped(title));
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                        "<pdf:Producer>%1</pdf:Producer>\n</rdf:Description>\n").arg(XmlEscaped(producer));
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                        "<xmp:CreatorTool>Invoice</xmp:CreatorTool>\n<xmp:CreateDate>%1</xmp:CreateDate>\n"
                        "<xmp:ModifyDate>%1</xmp:ModifyDate>\n</rdf:Description>\n").arg(date);
    // Describes one fx property for the extension schema. A property added to the fx block above
    // also needs a prop call below.
    auto prop = [](const char* name, const char* description) {
        return QStringLiteral("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>%1</pdfaProperty:name>"
                              "<pdfaProperty:valueType>Text</pdfaProperty:valueType>"
                              "<pdfaProperty:category>external</pdfaProperty:category>"
                              "<pdfaProperty:description>%2</pdfaProperty:description></rdf:li>\n")
            .arg(QLatin1String(name), QLatin1String(description));
    };
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                        "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
                        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
                        "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
                        "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>\n"
                        "<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n<pdfaSchema:property><rdf:Seq>\n");
    x += prop("DocumentFileName", "Name of the embedded XML invoice");
    x += prop("DocumentType", "INVOICE");
    x += prop("Version", "Version of the standard");
    x += prop("ConformanceLevel", "Conformance level of the XML");
    x += QStringLiteral("</rdf:Seq></pdfaSchema:property>\n</rdf:li></rdf:Bag></pdfaExtension:schemas>\n</rdf:Description>\n");

    x += QStringLiteral("</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    // One line: readers that scan the packet line by line see every declaration at once.
    x.remove(QLatin1Char('\n'));
    return x.toUtf8();
}

std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace

// Renders the job to plain PDF bytes, then edits that PDF as an object tree and writes it to
// memory. The XML is embedded as given, with no check that it belongs to the pages.
QByteArray FacturXPdf(const TPageJob& job, const QByteArray& xml) {
    QByteArray base;
    QString error;
    if (!PdfBytes(job, base, true, &error)) throw DbError(error);
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        // qpdf reads from this buffer without copying it, so base must outlive q and stay
        // unchanged until the writer is done.
        q.processMemoryFile("invoice.pdf", base.constData(), size_t(base.size()));
        QPDFObjectHandle root = q.getRoot();
        // One clock reading serves the Info dictionary, the XMP and the attachment. PDF/A wants
        // Info and XMP dates to agree, and two readings could fall in different seconds.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Quoted parts are literal text: 31 January 2025, 09:45:00 UTC gives D:20250131094500Z.
        const QString pdfDate = now.toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"));
        const QString xmpDate = now.toString(Qt::ISODate);
        const QString producer = QStringLiteral("Invoice with qpdf");

        // The Info dictionary and the XMP say the same.
        QPDFObjectHandle trailer = q.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // An absent key comes back as a null object, so this covers a missing and a malformed
        // entry alike. The new dictionary is indirect because the trailer must refer to Info by
        // reference.
        if (!info.isDictionary()) {
            info = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(Std(job.Title)));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Invoice"));
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(Std(producer)));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(Std(pdfDate)));
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(Std(pdfDate)));
        QPDFObjectHandle meta = QPDFObjectHandle::newStream(&q, Xmp(job.Title, producer, xmpDate).toStdString());
        meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        root.replaceKey("/Metadata", meta);

        // The XML as an associated file, the alternative form of the document's content.
        QPDFEFStreamObjectHelper ef = QPDFEFStreamObjectHelper::createEFStream(q, xml.toStdString());
        ef.setSubtype("text/xml").setCreationDate(Std(pdfDate)).setModDate(Std(pdfDate));
        QPDFFileSpecObjectHelper fs = QPDFFileSpecObjectHelper::createFileSpec(q, Std(FacturXFileName), ef);
        fs.setDescription("Factur-X invoice");
        QPDFObjectHandle fileEntry = fs.getObjectHandle();
        fileEntry.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
        // The name tree makes the file show up among the attachments; the AF array below ties the
        // same file specification to the document as a whole, which PDF/A-3 requires.
        QPDFEmbeddedFileDocumentHelper(q).replaceEmbeddedFile(Std(FacturXFileName), fs);
        QPDFObjectHandle af = QPDFObjectHandle::newArray();
        af.appendItem(fileEntry);
        root.replaceKey("/AF", af);

        QPDFWriter w(q);
        w.setOutputMemory();
        w.setMinimumPDFVersion("1.7");
        w.write();
        const std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
        // Copies the bytes, so the result stays valid after the writer's buffer is released.
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        throw DbError(QStringLiteral("Cannot make the e-invoice PDF: %1").arg(QString::fromStdString(e.what())));
    }
}

// Goes through the attachments in name order and returns the first with an accepted name; the
// order of the accepted names does not rank them. A matching file with no content gives the same
// empty result as no match.
QByteArray EmbeddedInvoiceXml(const QByteArray& pdf) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("received.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFEmbeddedFileDocumentHelper files(q);
        for (const auto& [name, entry] : files.getEmbeddedFiles()) {
            // The name in the file specification and the key in the name tree may differ. Either
            // may match, and case is ignored, so Factur-X.XML is found too.
            const QString n = QString::fromStdString(entry->getFilename()).toLower();
            const QString key = QString::fromStdString(name).toLower();
            for (const char* wanted : {"factur-x.xml", "zugferd-invoice.xml", "xrechnung.xml"}) {
                if (n != QLatin1String(wanted) && key != QLatin1String(wanted)) continue;
                const std::shared_ptr<Buffer> data = entry->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
                return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
            }
        }
        return {};
    } catch (const std::exception& e) {
        throw DbError(QStringLiteral("Cannot read the PDF: %1").arg(QString::fromStdString(e.what())));
    }
}

qint64 DefaultInvoiceTemplate(TdmMain& dm) {
    // MIN without GROUP BY gives one row even when nothing matches, with a null in it, so the null
    // test is what detects a missing template.
    QSqlQuery t = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT MIN(ID) FROM SO_DOTEMPLATE WHERE DOCTYPE=?"), {DocTypeInvoice});
    if (!t.next() || t.value(0).isNull()) throw DbError(QStringLiteral("There is no invoice template"));
    return t.value(0).toLongLong();
}

namespace {

TEInvDoc CheckedDoc(TdmMain& dm, qint64 arTranId, TEInvProfile profile) {
    std::vector<TEInvMissing> missing;
    TEInvDoc doc = BuildEInvoice(dm.SQLConn_Main(), arTranId, profile, dm.Curr_MultiTax, missing);
    if (!missing.empty()) throw DbError(EInvoiceMissingText(doc.Number, missing));
    return doc;
}

void SaveWhole(const QString& fileName, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit. After a failed open, a
    // short write or a failed commit, an existing file keeps its old content.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DbError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

}  // namespace

QByteArray FacturXPdfOf(TdmMain& dm, qint64 arTranId, qint64 templateId) {
    // The XML and the pages read in one transaction: both see the same invoice, and the reads
    // share one commit instead of one each.
    TTransaction tr(dm.SQLConn_Main());
    // Comes before the template work, so an invoice with missing fields fails here with its list
    // and no page is laid out.
    const TEInvDoc doc = CheckedDoc(dm, arTranId, TEInvProfile::FacturX);
    TDoPrintJob job(dm);
    if (!dm.Curr_User_Name.isEmpty()) job.UserName = dm.Curr_User_Name;
    if (templateId <= 0) templateId = DefaultInvoiceTemplate(dm);
    if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    // A template ID given by the caller may be of another document type, and its pages would then
    // not show the invoice the XML describes.
    if (job.Template().DocType != DocTypeInvoice)
        throw DbError(QStringLiteral("Template %1 (%2) does not print invoices").arg(templateId).arg(job.Template().Name));
    job.OrderInStr = QString::number(arTranId);
    TPageJob pages = job.BuildPages(true);
    // No database call follows in this method, so making the PDF does not keep the transaction
    // open.
    tr.commit();
    // The title ends up in both Info and XMP; number 1042 without a title from the pages gives
    // Invoice 1042.
    if (pages.Title.isEmpty()) pages.Title = QStringLiteral("Invoice %1").arg(doc.Number);
    return FacturXPdf(pages, WriteCiiXml(doc));
}

void WriteFacturXPdf(TdmMain& dm, qint64 arTranId, qint64 templateId, const QString& fileName) {
    SaveWhole(fileName, FacturXPdfOf(dm, arTranId, templateId));
}

// Needs no template and lays out no pages. The caller picks the profile here, whereas the hybrid
// PDF is fixed to FacturX.
void WriteEInvoiceXml(TdmMain& dm, qint64 arTranId, TEInvProfile profile, const QString& fileName) {
    SaveWhole(fileName, WriteCiiXml(CheckedDoc(dm, arTranId, profile)));
}
