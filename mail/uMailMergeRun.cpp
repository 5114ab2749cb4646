#include "mail/uMailMergeRun.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "mail/uMailParse.h"
#include "mail/uMailStore.h"
#include "sales/uEInvoicePdf.h"
#include "templates/uDoPrint.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

QString GetMailToPDFFileName(const QString& invoiceNo) {
    // The number is the user's text: separators become "_" so that it stays one name inside
    // the folder; what else a file name cannot hold goes as with attachment names.
    QString no = invoiceNo;
    // Replaced before SafeAttachmentName, which would cut at the last separator: A/12 becomes
    // SI_A_12.PDF here, but would otherwise shrink to 12.PDF.
    for (QChar& c : no)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) c = QLatin1Char('_');
    return GetEmailAttachPath() + SafeAttachmentName(QStringLiteral("SI_") + no + QStringLiteral(".PDF"));
}

// FMerge gets no reporter of its own, so format errors are shown through Prompt and do not reach
// the memo.
TMailMergeRun::TMailMergeRun(TdmMain& dm, TMergeView view, qint64 templateId, qint64 printTemplateId)
    : FDm(dm), FView(view), FTemplateId(templateId), FPrintTemplateId(printTemplateId),
      FMerge(dm.SQLConn_Main(), dm.Curr_User_Name) {}

void TMailMergeRun::MailMergeOneRecToParams(qint64 rowId, TMailParams& p, qint64& orderId, QString& orderMailType,
                                            const QString& mailType) {
    orderId = -1;
    orderMailType.clear();
    p.ClearKeys();
    p.SendTo.clear();
    p.CCTo.clear();
    p.Attachment.clear();
    p.IsHtml = false;
    p.ForEditing = false;
    const QSqlDatabase db = FDm.SQLConn_Main();
    QString invoiceNo;
    bool eInvoice = false;  // the customer takes e-invoices: the Factur-X PDF instead of the plain one
    switch (FView) {
    case TMergeView::Invoice: {
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT T.ID, T.AR_ACCT_ID, T.INVOICENO, A.EMAIL, A.EINVOICE FROM AR_TRAN T "
                                                 "LEFT JOIN AR_ACCT A ON A.ID = T.AR_ACCT_ID WHERE T.ID = ?"),
                              {rowId});
        if (q.next()) {
            p.SO_ORDER_ID = q.value(0);
            p.AR_ACCT_ID = q.value(1);
            invoiceNo = q.value(2).toString();
            p.SendTo = q.value(3).toString();
            orderId = q.value(0).toLongLong();
            orderMailType = mailType;
            eInvoice = q.value(4).toInt() == 1;
        }
        break;
    }
    case TMergeView::Customer:
    case TMergeView::Supplier: {
        const bool customer = FView == TMergeView::Customer;
        QSqlQuery q = ExecSql(db, customer ? QStringLiteral("SELECT ID, EMAIL FROM AR_ACCT WHERE ID = ?")
                                           : QStringLiteral("SELECT ID, EMAIL FROM AP_ACCT WHERE ID = ?"),
                              {rowId});
        if (q.next()) {
            (customer ? p.AR_ACCT_ID : p.AP_ACCT_ID) = q.value(0);
            p.SendTo = q.value(1).toString();
        }
        break;
    }
    case TMergeView::Mail: {
        // A reply: to the mail's sender, copying its copy list.
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID, SENDER, CCLIST, ISHTML FROM SYS_MAIL WHERE ID = ?"), {rowId});
        if (q.next()) {
            p.SYS_MAIL_ID = q.value(0);
            p.SendTo = q.value(1).toString();
            p.CCTo = q.value(2).toString();
            p.IsHtml = IntToBool(q.value(3));
        }
        break;
    }
    }
    // A record deleted since it was chosen: no mail to nobody, no invoice mail without its invoice.
    if (FView == TMergeView::Invoice && orderId < 0) throw DbError(MissingDocumentsText(DocTypeInvoice, {rowId}));
    if (!FMerge.LoadMailTemplate(p, FTemplateId))
        throw DbError(QStringLiteral("Cannot find mail template ID:%1").arg(FTemplateId));
    if (FView == TMergeView::Invoice && FPrintTemplateId >= 0 && orderId >= 0) {
        const QString file = GetMailToPDFFileName(invoiceNo);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (eInvoice)
            WriteFacturXPdf(FDm, orderId, FPrintTemplateId, file);
        else
            TemplateToPdf(FDm, FPrintTemplateId, QString::number(orderId), file, FDm.Curr_User_Name);
        // Never a mail without its invoice.
        if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
            throw DbError(QStringLiteral("The PDF file was not written: ") + file);
        p.Attachment = file;
    }
}

void TMailMergeRun::GenerateMails(const QList<qint64>& rowIds, const QString& login, QStringList& memo) {
    for (qint64 id : rowIds) {
        // A fresh record per row, so a failed row passes nothing on to the next.
        TMailParams p;
        qint64 orderId = -1;
        QString mailType, err;
        bool ok = false;
        try {
            MailMergeOneRecToParams(id, p, orderId, mailType);
            const QDateTime now = QDateTime::currentDateTime();
            qint64 newId = 0;
            ok = InsertMail(FDm.SQLConn_Main(), login, p.SendTo, QString(), p.Subject, p.Body, p.Attachment, MailBox::Outbox,
                            MailBox::SentItems, true, true, now, now, false, false, QString(), newId, err);
        } catch (const DbError& e) {
            // Only DbError is turned into a memo line; any other exception ends the whole run.
            err = e.message();
        }
        if (ok) {
            // The counters belong to the object, so a second call adds to the totals of the first.
            ++FOk;
            memo << GeneratedOkText + p.SendTo;
        } else {
            ++FFailed;
            memo << GeneratedFailedText + p.SendTo + QLatin1Char(' ') + err;
        }
    }
    // Three rows with one failure give five memo lines, the last reading "Total generation
    // succeeded 2, failed 1".
    memo << QString() << GenerationTotalText.arg(FOk).arg(FFailed);
}
