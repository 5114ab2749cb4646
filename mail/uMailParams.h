#pragma once
// The small records the mail code passes around by value.
#include <QDateTime>
#include <QString>
#include <QVariant>

// The mail every record window carries: which records a merged or composed mail belongs to and
// what the composer shows. A null key slot means "not set".
struct TMailParams {
    QVariant SYS_SHOP_ID, SO_ORDER_ID, AR_ACCT_ID, CB_TRAN_ID, SO_DO_ID, SYS_MAIL_ID, AP_ACCT_ID;
    QString SendTo, CCTo, Subject, Body, Attachment;
    bool IsHtml = false;
    bool ForEditing = false;
    int SysTreeViewIdSent = 0;

    void ClearKeys() { SYS_SHOP_ID = SO_ORDER_ID = AR_ACCT_ID = CB_TRAN_ID = SO_DO_ID = SYS_MAIL_ID = AP_ACCT_ID = QVariant(); }
};

// One mail account as a worker holds it. Passwd is the stored (protected) form; it is opened
// only when handed to the protocol client.
struct TMailAccount {
    int Id = 0;
    QString Email, Pop3, Smtp, Acct;
    QString Passwd;  // the stored form: never shown, never logged
    bool SmtpAuth = false;
    bool SSL = false;
    bool DefAcct = false;  // the default sending account
    int LoadOrder = 0;
    QDateTime LastDate;  // LASTDATE + LASTTIME to the second; invalid when never downloaded
};

// The fixed mail boxes.
namespace MailBox {
constexpr int Inbox = 44, Outbox = 45, Draft = 46, SentItems = 47, DeletedItems = 48, Received = 82;
}
