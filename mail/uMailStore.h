#pragma once
// The only writers of SYS_MAIL rows. Both run on the caller's connection, inside its
// transaction when one is open, and report database errors as false plus a text.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <memory>

// Longest texts the columns hold, in characters.
constexpr int MailBodyMax = 16000;
constexpr int MailSenderMax = 500, MailReceiverMax = 500, MailCcMax = 500, MailSubjectMax = 300,
              MailAttachmentMax = 8000;

// A body is HTML when it holds "<html" or "</" (exact case), for downloaded and merged mail alike.
bool MailBodyIsHtml(const QString& body);
// A header text on one line: every CR and LF (and other control character) becomes a space, so
// nothing from outside adds a header or a log line.
QString MailHeaderLine(const QString& text);

// The first max characters of text (a surrogate pair counts as one and is never split);
// *cut tells whether anything was dropped.
QString CutChars(const QString& text, int max, bool* cut = nullptr);
// The attachment list cut to whole lines that fit the column.
QString CutAttachmentList(const QString& lines);

bool InsertMail(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& ccList,
                const QString& subject, const QString& body, const QString& attachment, int boxId, int sentBoxId,
                bool readFlag, bool responseFlag, const QDateTime& receiveDate, const QDateTime& receiveTime,
                bool isHtml, bool isNotification, const QString& siteOrderNo, qint64& newId, QString& errText);

// InsertMail for many mails in one transaction: its two statements prepared once. A statement
// prepared inside a transaction ends with it, so a writer lives no longer than the unit open
// when it first writes.
class TMailWriter {
public:
    explicit TMailWriter(const QSqlDatabase& db);
    ~TMailWriter();
    TMailWriter(const TMailWriter&) = delete;
    TMailWriter& operator=(const TMailWriter&) = delete;
    bool Insert(const QString& sender, const QString& receiver, const QString& ccList, const QString& subject,
                const QString& body, const QString& attachment, int boxId, int sentBoxId, bool readFlag,
                bool responseFlag, const QDateTime& receiveDate, const QDateTime& receiveTime, bool isHtml,
                bool isNotification, const QString& siteOrderNo, qint64& newId, QString& errText);

private:
    struct TStatements;
    QSqlDatabase FDb;
    std::unique_ptr<TStatements> FSt;
};

bool UpdateMail(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& ccList,
                const QString& subject, const QString& body, const QString& attachment, qint64 mailId, int boxId,
                bool isHtml, QString& errText);
