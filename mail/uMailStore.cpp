/*
 * Writes mail rows to SYS_MAIL and fits their texts to the column sizes first. Insert and
 * UpdateMail pass each text through CutChars and the attachment list through CutAttachmentList,
 * then write in a transaction and turn a DbError into false plus a text. InsertMail is a
 * TMailWriter used for a single row. The two functions at the end only look at or clean text and
 * touch no database.
 */
#include "mail/uMailStore.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QSqlQuery>

// Counts characters, not UTF-16 units. Take "a", an emoji of two units and "b", four units in all:
// max 2 moves pos to 1 and then 3 and returns the first three units with *cut true; max 3 reaches
// the end and returns everything uncut.
QString CutChars(const QString& text, int max, bool* cut) {
    if (cut) *cut = false;
    if (text.size() <= max) return text;  // fewer UTF-16 units than max: fewer characters too
    qsizetype pos = 0;
    int chars = 0;
    while (pos < text.size() && chars < max) {
        // A surrogate without its partner counts as one character, so malformed text still moves
        // the loop forward.
        pos += (text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) ? 2 : 1;
        ++chars;
    }
    if (pos >= text.size()) return text;
    if (cut) *cut = true;
    return text.left(pos);
}

// A list that fits comes back unchanged. Otherwise lines are added until one does not fit, and the
// rest are dropped, even shorter ones. Each line counts with its CR LF: of three paths of 3998
// characters, two make exactly 8000 and stay, the third goes. A first path that is too long by
// itself leaves an empty list.
QString CutAttachmentList(const QString& lines) {
    bool cut = false;
    CutChars(lines, MailAttachmentMax, &cut);
    if (!cut) return lines;
    // Drop whole paths rather than keep a broken one.
    QString out;
    for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString next = out + line + QStringLiteral("\r\n");
        bool over = false;
        CutChars(next, MailAttachmentMax, &over);
        if (over) break;
        out = next;
    }
    return out;
}

struct TMailWriter::TStatements {
    QSqlQuery Gen, Insert;
    explicit TStatements(const QSqlDatabase& db) : Gen(db), Insert(db) {}
};

TMailWriter::TMailWriter(const QSqlDatabase& db) : FDb(db) {}
// Defined here because unique_ptr can destroy TStatements only where that type is complete.
TMailWriter::~TMailWriter() = default;

// On false, newId may already hold a number drawn for the row that was not stored, so callers must
// go by the return value.
bool TMailWriter::Insert(const QString& sender, const QString& receiver, const QString& ccList, const QString& subject,
                         const QString& body, const QString& attachment, int boxId, int sentBoxId, bool readFlag,
                         bool responseFlag, const QDateTime& receiveDate, const QDateTime& receiveTime, bool isHtml,
                         bool isNotification, const QString& siteOrderNo, qint64& newId, QString& errText) {
    errText.clear();
    newId = 0;
    try {
        TTransaction tx(FDb);
        // Prepared at the first mail and kept for the next ones. FSt is set only after both
        // prepares succeed, so a failure leaves it empty and the next call tries again.
        if (!FSt) {
            auto st = std::make_unique<TStatements>(FDb);
            ThrowIfFailed(st->Gen, st->Gen.prepare(QStringLiteral("SELECT GEN_ID(SYS_MAIL_ID_GEN, 1) FROM SYS")));
            ThrowIfFailed(st->Insert, st->Insert.prepare(QStringLiteral(
                "INSERT INTO SYS_MAIL( ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SENDER, RECEIVER, CCLIST, "
                "SUBJECT, BODY, ATTACHMENT, READFLAG, RESPONSEFLAG, RECEIVEDATE, RECEIVETIME, BODYTRUNCATED, "
                "ISHTML, ISNOTIFICATION, SITEORDERNO) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")));
            FSt = std::move(st);
        }
        // A Firebird generator is not rolled back with the transaction: a failed insert leaves a
        // gap in the IDs.
        ThrowIfFailed(FSt->Gen, FSt->Gen.exec());
        if (FSt->Gen.next()) newId = FSt->Gen.value(0).toLongLong();
        // Closes the cursor but keeps the statement prepared for the next mail.
        FSt->Gen.finish();
        bool truncated = false;
        const QString storedBody = CutChars(body, MailBodyMax, &truncated);
        // Bound by position, so the order must match the column list above: 17 columns, 17 values.
        // Only a shortened body is recorded, in BODYTRUNCATED; the other texts are cut without a
        // mark. The date comes from receiveDate alone and the time from receiveTime alone.
        const QVariantList values{newId, boxId, sentBoxId, CutChars(sender, MailSenderMax), CutChars(receiver, MailReceiverMax),
                                  CutChars(ccList, MailCcMax), CutChars(subject, MailSubjectMax), storedBody,
                                  CutAttachmentList(attachment), BoolToInt(readFlag), BoolToInt(responseFlag), receiveDate.date(),
                                  receiveTime.time(), BoolToInt(truncated), BoolToInt(isHtml), BoolToInt(isNotification),
                                  CutChars(siteOrderNo, 40)};
        for (int i = 0; i < values.size(); ++i) FSt->Insert.bindValue(i, values[i]);
        ThrowIfFailed(FSt->Insert, ExecWatched(FSt->Insert));
        tx.commit();
        return true;
    } catch (const DbError& e) {
        errText = QStringLiteral("Error inserting new [%1] record:").arg(QStringLiteral("Mails")) + e.message();
        return false;
    }
}

bool InsertMail(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& ccList,
                const QString& subject, const QString& body, const QString& attachment, int boxId, int sentBoxId,
                bool readFlag, bool responseFlag, const QDateTime& receiveDate, const QDateTime& receiveTime,
                bool isHtml, bool isNotification, const QString& siteOrderNo, qint64& newId, QString& errText) {
    TMailWriter w(db);
    return w.Insert(sender, receiver, ccList, subject, body, attachment, boxId, sentBoxId, readFlag, responseFlag,
                    receiveDate, receiveTime, isHtml, isNotification, siteOrderNo, newId, errText);
}

// Replaces the contents and the box of an existing mail and stamps it with the present time. Its
// sent box, read and response flags, notification mark and order number are not touched.
bool UpdateMail(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& ccList,
                const QString& subject, const QString& body, const QString& attachment, qint64 mailId, int boxId,
                bool isHtml, QString& errText) {
    errText.clear();
    try {
        TTransaction tx(db);
        bool truncated = false;
        const QString storedBody = CutChars(body, MailBodyMax, &truncated);
        // Taken once for both columns, so date and time cannot fall on different sides of
        // midnight.
        const QDateTime now = QDateTime::currentDateTime();
        ExecSql(db,
                              QStringLiteral("UPDATE SYS_MAIL SET SYS_TREEVIEW_ID=?, SENDER=?, RECEIVER=?, CCLIST=?, SUBJECT=?, "
                                             "BODY=?, BODYTRUNCATED=?, ATTACHMENT=?, RECEIVEDATE=?, RECEIVETIME=?, ISHTML=? WHERE ID=?"),
                              {boxId, CutChars(sender, MailSenderMax), CutChars(receiver, MailReceiverMax),
                               CutChars(ccList, MailCcMax), CutChars(subject, MailSubjectMax), storedBody,
                               BoolToInt(truncated), CutAttachmentList(attachment), now.date(), now.time(),
                               BoolToInt(isHtml), mailId});
        tx.commit();
        return true;
    } catch (const DbError& e) {
        errText = QStringLiteral("Error updating record(Mail)") + e.message();
        return false;
    }
}

// A rough test on the text alone: "a<br>b" counts as plain, while a single "</b>" anywhere makes
// the body HTML.
bool MailBodyIsHtml(const QString& body) {
    return body.contains(QStringLiteral("<html")) || body.contains(QStringLiteral("</"));
}

// Replaces one for one, so the length stays the same: a CR LF becomes two spaces, and a tab
// becomes one.
QString MailHeaderLine(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return out;
}
