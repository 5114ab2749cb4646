#pragma once
// Sending the Outbox: every mail of box 45 goes out through the sending account's SMTP server
// (a fresh libcurl connection per mail) and, once accepted, moves to its own sent box. Runs on
// the caller's connection (the worker's own for job 3, the data module's for the wizard) and
// reports through log lines only.
#include "mail/uMailParams.h"
#include "mail/uMailSettings.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TMailJobContext;

inline const QString NoSendAccountText = QStringLiteral(
    "Default \"Sending\" mail server account not setup, please setup at "
    "[System]->[Options]->[Mail Accounts]->[Accounts]");
inline const QString MissingAttachmentText = QStringLiteral("Cannot find attachment file");
inline const QString SmtpConnectFailedText =
    QStringLiteral("Connect to mail serverFailed (not connected or incorrect account/password), Error:  ");
inline const QString EmptyReceiverText = QStringLiteral("Receiver list is empty");

// The first account with DEFACCT = 1, if any.
std::optional<TMailAccount> LoadDefaultSendAccount(const QSqlDatabase& db);

// One mail as it goes out.
struct TOutgoingMail {
    QString SenderName;  // display name of From
    QString From;        // address of From and the envelope sender (the account's login)
    QString Receiver;    // To, an address list
    QString CcList;      // Cc, an address list
    QString Subject;
    QString Body;        // goes out as text/plain, GB2312 when it fits, else UTF-8
    QString Attachment;  // file paths, one per line
    QString MessageId;   // "<left@right>", the mail's own from the Outbox; empty: a new one
};

// The words of a log line about a mail the server may have received although the program could
// not learn so: it stays in the Outbox and goes again with the same Message-ID.
QString PossiblySentText(const QString& messageId);
// The same for an attempt that was under way when the program ended (seen at the next run).
QString InterruptedSendText(const QDateTime& started, const QString& messageId);

class TMailSend {
public:
    using TLog = std::function<void(const QString&)>;
    // account: the sending account (nullopt: none set up; the run logs that and ends).
    TMailSend(const QSqlDatabase& db, const TMailSettings& settings, std::optional<TMailAccount> account, TLog log,
              std::function<bool()> stopRequested = {});

    // Every Outbox mail in ID order; false when a mail failed or no account is set up. progress
    // (optional) gets (done, count) before the first mail and after each one.
    bool SendOutboxMails(const std::function<void(int, int)>& progress = {});
    // Builds and sends one mail; true exactly when errText stays empty. A mail naming an
    // attachment file that does not exist is not sent at all. delivered (optional): on a failure,
    // whether the whole message had gone to the server before the connection broke.
    bool SendOneMail(const TOutgoingMail& mail, QString& errText, bool* handedOver = nullptr);
    // The mail moves to its sent box (Sent Items when none is recorded).
    void MoveMailToSentBox(qint64 mailId);

    int SentCount() const { return FSent; }

    // The raw message (CRLF lines) of mail, attachments streamed from their files, written into
    // the open file fd. Content ids are the line numbers of the attachment list. False with
    // errText when it cannot be built (missing file, bad address list).
    static bool BuildMessage(const TOutgoingMail& mail, int fd, QStringList& recipients, QString& errText);

private:
    QSqlDatabase FDb;
    TMailSettings FSettings;
    std::optional<TMailAccount> FAccount;
    TLog FLog;
    std::function<bool()> FStop;
    int FSent = 0, FFailed = 0;
};

// Job 3 of the mail worker: the run's account when it is for one (the wizard's), else the default
// sending account.
void RunMailSendJob(TMailJobContext& ctx);
