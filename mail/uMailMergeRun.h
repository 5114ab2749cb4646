#pragma once
// A template merged for rows of a record window (main thread, the data module's connection):
// one row fills the composer's record, several rows become one Outbox mail each, an invoice
// optionally with its PDF made through a print template.
#include "mail/uMailMerge.h"
#include "mail/uMailParams.h"
#include <QList>
#include <QString>
#include <QStringList>

class TdmMain;

// The record window a merge starts from.
enum class TMergeView { Invoice, Customer, Supplier, Mail };

inline const QString GeneratedOkText = QStringLiteral("Email has been generated and saved to outbox for: ");
inline const QString GeneratedFailedText = QStringLiteral("Email generation failed for: ");
inline const QString GenerationTotalText = QStringLiteral("Total generation succeeded %1, failed %2");

// Attachment folder + "SI_" + the invoice number made a safe file base name + ".PDF".
QString GetMailToPDFFileName(const QString& invoiceNo);

class TMailMergeRun {
public:
    // templateId: the SYS_MAILTEMPLATE row; printTemplateId >= 0: invoices get their PDF from it.
    TMailMergeRun(TdmMain& dm, TMergeView view, qint64 templateId, qint64 printTemplateId = -1);

    // Fills p for the row with this key, merges the template and, for an invoice with a print
    // template, writes its PDF and makes it the one attachment. orderId and orderMailType are
    // the invoice's ID and mailType (the chosen menu item's caption) for an invoice, -1 and
    // empty otherwise. Throws DbError on database errors and when the PDF was not written.
    void MailMergeOneRecToParams(qint64 rowId, TMailParams& p, qint64& orderId, QString& orderMailType,
                                 const QString& mailType = QString());

    // One Outbox mail per row in the order given, from login, each on its own: a row that fails
    // is reported in the memo and the others go on. memo gets one line per row, an empty line
    // and the totals.
    void GenerateMails(const QList<qint64>& rowIds, const QString& login, QStringList& memo);
    int Succeeded() const { return FOk; }
    int Failed() const { return FFailed; }

private:
    TdmMain& FDm;
    TMergeView FView;
    qint64 FTemplateId;
    qint64 FPrintTemplateId;
    TMailMerge FMerge;
    int FOk = 0, FFailed = 0;
};
