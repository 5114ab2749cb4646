// GLib names a struct member "signals": its headers come before any Qt header.
#include <gmime/gmime.h>
#include "mail/uMailSend.h"
#include "core/DbError.h"
#include "mail/uMailDownload.h"
#include "mail/uMailNet.h"
#include "mail/uMailPassword.h"
#include "mail/uMailStore.h"
#include "mail/uMailThread.h"
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUrl>
#include <curl/curl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {
// Start-up of libcurl and GMime, which both need it before their first use. It is not undone,
// since the libraries stay in use until the process ends.
struct Globals {
    Globals() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_mime_init();
    }
};
// A function-local static is built once even when several threads arrive together.
void ensureGlobals() { static Globals g; }

// Takes over one GObject reference and drops it at the end of the scope, so the early returns in
// BuildMessage release what was built so far. It adds no reference of its own; pass it only a
// reference the caller owns.
template <class T>
struct GRef {
    T* p = nullptr;
    explicit GRef(T* x = nullptr) : p(x) {}
    ~GRef() {
        if (p) g_object_unref(p);
    }
    // A copy would drop the same reference twice.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return p; }
};

// Header texts never carry a line break: merged or downloaded data could add headers otherwise.
QByteArray oneLine(const QString& s) {
    QString t = s;
    // The pair goes first so that a CRLF becomes one space and not two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.trimmed().toUtf8();
}

// The body in GB2312 when every character fits, else nullopt.
std::optional<QByteArray> toGb2312(const QString& text) {
    QByteArray in = text.toUtf8();
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == iconv_t(-1)) return std::nullopt;
    // Ample room: GB2312 needs at most two bytes for a character and UTF-8 at least one, so the
    // output cannot run full and a failure below means the text did not fit the charset.
    QByteArray out(in.size() * 2 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // One character that GB2312 lacks gives up the whole conversion; the caller then sends UTF-8
    // instead of a text with gaps.
    if (r == size_t(-1) || srcLeft != 0) return std::nullopt;
    // dstLeft counts the unused bytes: "ab" gets a buffer of 20, leaves 18 and is cut to 2.
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// A host name or an address literal only: nothing of the account row may change the URL.
QByteArray urlHost(const QString& host) {
    // International names become their ASCII form first, so the pattern below only has to know
    // ASCII. An empty result is the refusal, for "host:25" too: the port comes from the settings.
    const QByteArray ace = QUrl::toAce(host.trimmed());
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._\\-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (ace.isEmpty() || !hostName.match(QString::fromLatin1(ace)).hasMatch()) return QByteArray();
    return ace;
}

// Flattens the list into bare addresses for the SMTP envelope, going down into groups, whose
// members may be groups again. Domains come out in ASCII form. The list keeps ownership of its
// entries.
void collect(InternetAddressList* list, QStringList& out) {
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char* addr = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr && *addr) out << QString::fromUtf8(addr);
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            collect(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
        }
    }
}

// Appends the parsed addresses of text to the message's list of that type.
bool addAddresses(GMimeMessage* msg, GMimeAddressType type, const QString& text, QStringList& recipients) {
    const QByteArray line = oneLine(text);
    // An empty list is no error here; whether the mail has any recipient is decided later in
    // SendOneMail.
    if (line.isEmpty()) return true;
    InternetAddressList* parsed = internet_address_list_parse(nullptr, line.constData());
    if (!parsed) return false;
    // Appending takes references to the entries, so the parsed list itself is still ours to
    // release below.
    internet_address_list_append(g_mime_message_get_addresses(msg, type), parsed);
    const int before = int(recipients.size());
    collect(parsed, recipients);
    g_object_unref(parsed);
    // Text that parses but names no mailbox, such as a group without members, counts as invalid.
    // Recipients gathers over both calls, To and then Cc, hence the comparison with the size
    // before.
    return recipients.size() > before;
}

// The attachment list as numbered lines; blank lines keep their number but name no file.
QList<QPair<int, QString>> attachmentLines(const QString& text) {
    QList<QPair<int, QString>> out;
    // CRLF must come first among the alternatives, or each one would count as two breaks and shift
    // the line numbers that become content ids. "a", a blank line and "b" give 1 for a and 3 for
    // b.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) out.append({i + 1, lines[i].trimmed()});
    return out;
}

// The message file as curl reads it; at its end the whole mail has gone to the server.
struct TUpload {
    // Borrowed: the file must stay open until the transfer has ended.
    QFile* File = nullptr;
    qint64 Size = 0;
    qint64 Read = 0;
    // Judged by the bytes libcurl has fetched, not by any answer of the server. SendOneMail asks
    // it after a failure to tell whether the mail may have arrived.
    bool AllRead() const { return Read >= Size; }
};

// The libcurl read callback. Returning 0 tells libcurl the mail is complete, so a read error must
// abort instead, or a cut-off mail would go out as a whole one.
size_t readFile(char* buffer, size_t size, size_t count, void* upload) {
    auto* u = static_cast<TUpload*>(upload);
    const qint64 n = u->File->read(buffer, qint64(size * count));
    if (n > 0) u->Read += n;
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}
}  // namespace

// For a failure seen in this run, after SendOneMail reported the whole mail as handed over.
QString PossiblySentText(const QString& messageId) {
    return QStringLiteral("(possibly sent: the connection broke after the whole mail had gone to the server; it stays in the "
                          "Outbox and goes again with the same Message-ID %1)").arg(messageId);
}

// For a mail whose SENDSTARTED is still set from an earlier attempt, because that run was killed
// or its mail was handed over without a good end.
QString InterruptedSendText(const QDateTime& started, const QString& messageId) {
    return QStringLiteral("An attempt to send it began %1 and its end is not known: the server may have it already. It goes "
                          "again with the same Message-ID %2").arg(MailLogTime(started), messageId);
}

std::optional<TMailAccount> LoadDefaultSendAccount(const QSqlDatabase& db) {
    // With several default accounts the lowest LOADORDER wins, then the lowest ID.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID FROM SYS_MAILACCT WHERE DEFACCT = 1 ORDER BY LOADORDER, ID"));
    if (!q.next()) return std::nullopt;
    const int id = q.value(0).toInt();
    // Closes this cursor before the next query runs on the same connection.
    q.finish();
    const QList<TMailAccount> a = LoadMailAccounts(db, id);
    if (a.isEmpty()) return std::nullopt;
    return a.first();
}

// An empty account is accepted here: SendOutboxMails then refuses the run, and SendOneMail stops
// at the missing server name.
TMailSend::TMailSend(const QSqlDatabase& db, const TMailSettings& settings, std::optional<TMailAccount> account, TLog log,
                     std::function<bool()> stopRequested)
    : FDb(db), FSettings(settings), FAccount(std::move(account)), FLog(std::move(log)), FStop(std::move(stopRequested)) {
    ensureGlobals();
}

// Writes the mail as MIME to fd, a multipart/related with the text first and the attachments after
// it, and fills recipients with the envelope addresses. The caller keeps fd. errText must be empty
// on entry, because the attachment check appends to it and takes any text as a failure.
bool TMailSend::BuildMessage(const TOutgoingMail& mail, int fd, QStringList& recipients, QString& errText) {
    ensureGlobals();
    recipients.clear();
    // Every file first: a mail that would go out without one of its attachments is not sent.
    const QList<QPair<int, QString>> files = attachmentLines(mail.Attachment);
    // Runs through the whole list before giving up, so the error names each missing file at once.
    for (const auto& [line, path] : files)
        if (!QFileInfo(path).isFile()) errText += QLatin1Char(' ') + MissingAttachmentText + QLatin1Char(' ') + path;
    if (!errText.isEmpty()) return false;

    GRef<GMimeMessage> msg(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_FROM, oneLine(mail.SenderName).constData(),
                               oneLine(mail.From).constData());
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), now);
    g_date_time_unref(now);
    g_mime_message_set_subject(msg.get(), oneLine(mail.Subject).constData(), "utf-8");
    {
        // The mail's own id goes out on every attempt, so a resend is recognisable as one.
        QByteArray own = oneLine(mail.MessageId);
        // GMime adds the angle brackets itself, so a stored "<a@b>" is passed on as "a@b".
        if (own.startsWith('<') && own.endsWith('>')) own = own.mid(1, own.size() - 2);
        static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9.-]+$"));
        if (!own.isEmpty() && idForm.match(QString::fromLatin1(own)).hasMatch()) {
            g_mime_message_set_message_id(msg.get(), own.constData());
        } else {
            // Only for a mail without a usable id: one is generated in the sender's domain, or
            // under "localhost" when the sender has no @. It differs from one attempt to the next.
            const QByteArray from = oneLine(mail.From);
            const qsizetype at = from.indexOf('@');
            char* id = g_mime_utils_generate_message_id(at >= 0 ? from.mid(at + 1).constData() : "localhost");
            g_mime_message_set_message_id(msg.get(), id);
            g_free(id);
        }
    }
    // An empty receiver list passes; a filled one that yields no address refuses the mail before
    // anything is written.
    if (!addAddresses(msg.get(), GMIME_ADDRESS_TYPE_TO, mail.Receiver, recipients) && !oneLine(mail.Receiver).isEmpty()) {
        errText = SmtpConnectFailedText + QStringLiteral("invalid receiver list: ") + mail.Receiver;
        return false;
    }
    if (!addAddresses(msg.get(), GMIME_ADDRESS_TYPE_CC, mail.CcList, recipients) && !oneLine(mail.CcList).isEmpty()) {
        errText = SmtpConnectFailedText + QStringLiteral("invalid copy list: ") + mail.CcList;
        return false;
    }

    GRef<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", "text/html");

    // The text part: GB2312 as the installed base expects, UTF-8 when that would lose characters.
    {
        // One character outside GB2312 switches the whole text to UTF-8, and the charset parameter
        // below must name the same choice.
        const std::optional<QByteArray> gb = toGb2312(mail.Body);
        const QByteArray bytes = gb ? *gb : mail.Body.toUtf8();
        GRef<GMimePart> text(g_mime_part_new_with_type("text", "plain"));
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(text.get()), "charset", gb ? "GB2312" : "UTF-8");
        // The memory stream copies the bytes, so they may go out of scope before the message is
        // written.
        GRef<GMimeStream> mem(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
        // The wrapper's encoding describes the data as it is now, not encoded; base64 is set on
        // the part and applied when the message is written.
        GRef<GMimeDataWrapper> wrap(g_mime_data_wrapper_new_with_stream(mem.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(text.get(), wrap.get());
        g_mime_part_set_content_encoding(text.get(), GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(related.get(), GMIME_OBJECT(text.get()));
    }

    static const QMimeDatabase mimeDb;
    for (const auto& [line, path] : files) {
        GError* gerr = nullptr;
        // Opened again although checked above, since a file can vanish in between. Its content is
        // read only when the message is written below, so the stream stays open until then, held
        // by the part.
        GMimeStream* fs = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &gerr);
        if (!fs) {
            errText += QLatin1Char(' ') + MissingAttachmentText + QLatin1Char(' ') + path;
            if (gerr) g_error_free(gerr);
            return false;
        }
        GRef<GMimeStream> file(fs);
        // Judged by the file name alone, without reading the content. An unknown extension gives
        // application/octet-stream.
        const QStringList type = mimeDb.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().split(QLatin1Char('/'));
        GRef<GMimePart> part(g_mime_part_new_with_type(type.value(0, QStringLiteral("application")).toLatin1().constData(),
                                                        type.value(1, QStringLiteral("octet-stream")).toLatin1().constData()));
        GRef<GMimeDataWrapper> wrap(g_mime_data_wrapper_new_with_stream(file.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), wrap.get());
        g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
        // The bare file name only, so local folders do not go out with the mail.
        g_mime_part_set_filename(part.get(), QFileInfo(path).fileName().toUtf8().constData());
        g_mime_part_set_content_id(part.get(), QByteArray::number(line).constData());
        g_mime_multipart_add(related.get(), GMIME_OBJECT(part.get()));
    }
    g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(related.get()));

    // SMTP requires CRLF line ends, and the file is uploaded as it stands.
    GMimeFormatOptions* opts = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
    GRef<GMimeStream> out(g_mime_stream_fs_new(fd));
    // Otherwise releasing the stream would close the descriptor, which belongs to the caller's
    // temporary file.
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(out.get()), FALSE);
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(msg.get()), opts, out.get());
    const bool flushed = g_mime_stream_flush(out.get()) == 0;
    g_mime_format_options_free(opts);
    // A failed flush counts like a failed write, so a message cut short by a full disk is not
    // sent.
    if (written < 0 || !flushed) {
        errText = SmtpConnectFailedText + QStringLiteral("cannot write the message: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

// Builds the mail in a temporary file, then checks recipients, server name and password before
// libcurl starts. Returns true only when the transfer ended well. handedOver matters only after a
// failure: it stays false on each exit before the transfer, which tells SendOutboxMails that the
// server cannot have the mail.
bool TMailSend::SendOneMail(const TOutgoingMail& mail, QString& errText, bool* handedOver) {
    errText.clear();
    if (handedOver) *handedOver = false;
    QTemporaryFile file;
    if (!file.open()) {
        errText = SmtpConnectFailedText + QStringLiteral("cannot create a temporary file");
        return false;
    }
    QStringList recipients;
    if (!BuildMessage(mail, file.handle(), recipients, errText)) return false;
    if (recipients.isEmpty()) {
        errText = EmptyReceiverText;
        return false;
    }
    // BuildMessage wrote through the bare descriptor and left its position at the end; without the
    // rewind libcurl would read nothing.
    file.seek(0);
    const qint64 size = file.size();

    // Without an account the name is empty and the method ends here, which is why FAccount can be
    // used unchecked further down.
    const QByteArray host = urlHost(FAccount ? FAccount->Smtp : QString());
    if (host.isEmpty()) {
        errText = SmtpConnectFailedText + QStringLiteral("invalid server name: ") + (FAccount ? FAccount->Smtp : QString());
        return false;
    }
    QByteArray password;
    if (FAccount && !FAccount->Passwd.isEmpty()) {
        QString err;
        if (!OpenMailPassword(FSettings.KeyFile, FAccount->Passwd, password, err)) {
            errText = SmtpConnectFailedText + err;
            return false;
        }
    }
    // An account without a password sends without login. This one flag decides both the login and
    // whether TLS is compulsory.
    const bool withPassword = !password.isEmpty();

    CURL* c = curl_easy_init();
    if (!c) {
        WipeBytes(password);
        errText = SmtpConnectFailedText + QStringLiteral("cannot start the mail client");
        return false;
    }
    // libcurl writes into this buffer during the transfer, so it must outlive the handle. It
    // starts empty, and an empty one falls back to the general error text below.
    char errBuf[CURL_ERROR_SIZE] = {};
    const QByteArray url = QByteArrayLiteral("smtp://") + host + ':' + QByteArray::number(FSettings.SmtpPort);
    const QByteArray from = '<' + oneLine(mail.From) + '>';
    // libcurl does not copy this list, unlike the string options, so it may be freed only after
    // the handle is cleaned up.
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients) rcpt = curl_slist_append(rcpt, ('<' + r.toUtf8() + '>').constData());
    const QByteArray user = oneLine(FAccount->Acct);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    TUpload upload{&file, size, 0};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // The size known in advance lets libcurl announce it to a server that supports the SIZE
    // extension.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    // The password travels only inside TLS: without STARTTLS from the server the mail fails.
    curl_easy_setopt(c, CURLOPT_USE_SSL, withPassword ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    // Without a password TLS is used when the server offers it, and the mail goes unencrypted when
    // it does not.
    if (withPassword) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());  // libcurl keeps its own copy
    }
    // Applies to optional TLS too: once encryption starts, a certificate that fails the check or
    // names another host ends the transfer.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(FSettings.CAFile);
    // With no file set, libcurl uses its built-in choice of certificate authorities.
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    ApplyMailTimeouts(c, FSettings.Timeouts);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errBuf);
    TMailTransfer transfer;
    const CURLcode rc = CURLcode(transfer.Perform(c, FStop));
    transfer.Close();
    WipeBytes(password);
    curl_easy_cleanup(c);
    curl_slist_free_all(rcpt);
    // A failed read in readFile ends with the same code, so the stop request is asked again before
    // the failure is reported as a stop.
    if (rc == CURLE_ABORTED_BY_CALLBACK && FStop && FStop())
        errText = SmtpConnectFailedText + MailStoppedText();
    else if (rc != CURLE_OK)
        errText = SmtpConnectFailedText + QString::fromUtf8(*errBuf ? errBuf : curl_easy_strerror(rc)).trimmed();
    // True when the whole file had been fetched before the failure: the server may have the mail
    // although no good end was seen.
    if (rc != CURLE_OK && handedOver) *handedOver = upload.AllRead();
    return errText.isEmpty();
}

// Box and SENDSTARTED change in one statement, so a sent mail is never left marked as an attempt
// still open.
void TMailSend::MoveMailToSentBox(qint64 mailId) {
    // A mail without a recorded sent box would vanish from every box: Sent Items takes it.
    ExecSql(FDb, QStringLiteral("UPDATE SYS_MAIL SET SYS_TREEVIEW_ID = COALESCE(SYS_TREEVIEW_ID_SENT, %1), SENDSTARTED = NULL "
                                "WHERE ID = ?")
                     .arg(MailBox::SentItems),
            {mailId});
}

// Sends the Outbox in ID order. One failed mail does not hold up the rest, but makes the result
// false, as a missing account does. A stop request alone does not.
bool TMailSend::SendOutboxMails(const std::function<void(int, int)>& progress) {
    if (!FAccount) {
        FLog(NoSendAccountText);
        return false;
    }
    // The ids are read in full first, so the list does not shift while mails are moved out of the
    // Outbox below.
    QList<qint64> ids;
    {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT ID FROM SYS_MAIL WHERE SYS_TREEVIEW_ID = ? ORDER BY ID"),
                              {MailBox::Outbox});
        while (q.next()) ids << q.value(0).toLongLong();
    }
    // The total is fixed here: three mails report 0, 1, 2, 3 of 3, and a mail found gone still
    // counts as done.
    if (progress) progress(0, int(ids.size()));
    int done = 0;
    bool ok = true;
    for (qint64 id : ids) {
        // Between mails only: a mail that went out is always moved before the run may end.
        if (FStop && FStop()) break;
        TOutgoingMail m;
        bool present = false;
        QDateTime interrupted;  // an earlier attempt whose end is not known
        {
            // Another workstation may have sent or moved it since the list was read.
            QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT SENDER, RECEIVER, CCLIST, SUBJECT, BODY, ATTACHMENT, MESSAGEID, "
                                                      "SENDSTARTED FROM SYS_MAIL WHERE ID = ? AND SYS_TREEVIEW_ID = ?"),
                                  {id, MailBox::Outbox});
            if (q.next()) {
                present = true;
                m.SenderName = q.value(0).toString();
                m.Receiver = q.value(1).toString();
                m.CcList = q.value(2).toString();
                m.Subject = q.value(3).toString();
                m.Body = q.value(4).toString();
                m.Attachment = q.value(5).toString();
                m.MessageId = q.value(6).toString();
                interrupted = q.value(7).toDateTime();
            }
        }
        if (present && m.MessageId.isEmpty()) {
            // Queued before mails had ids: the queue's trigger gives it one now, kept from here on.
            ExecSql(FDb, QStringLiteral("UPDATE SYS_MAIL SET MESSAGEID = NULL WHERE ID = ? AND MESSAGEID IS NULL"), {id});
            // Read back because the id is made in the database. Had another workstation set one
            // first, the update above changes nothing and that id is used.
            QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT MESSAGEID FROM SYS_MAIL WHERE ID = ?"), {id});
            if (q.next()) m.MessageId = q.value(0).toString();
        }
        if (present) {
            // The sender address is the account's login name; the row supplies only the display
            // name.
            m.From = FAccount->Acct;
            const QString head = MailLogTime() + QLatin1Char(' ');
            const QString tail = QStringLiteral(" [") + MailHeaderLine(m.Receiver) + QStringLiteral("] ") + QStringLiteral("Subject: ") +
                                 QStringLiteral(" [") + MailHeaderLine(m.Subject) + QStringLiteral("]");
            QString err;
            // Checked before SENDSTARTED is written, so a mail without receiver is not marked as
            // attempted.
            if (m.Receiver.trimmed().isEmpty()) {
                FLog(head + QStringLiteral("Sending failed") + tail + EmptyReceiverText);
                ++FFailed;
                ok = false;
            } else {
                if (interrupted.isValid()) FLog(head + QStringLiteral("Possibly sent") + tail + InterruptedSendText(interrupted, m.MessageId));
                // Written before the server hears of it: a run killed meanwhile leaves it behind.
                ExecSql(FDb, QStringLiteral("UPDATE SYS_MAIL SET SENDSTARTED = ? WHERE ID = ?"), {QDateTime::currentDateTime(), id});
                bool handedOver = false;
                // Three outcomes. Sent: the mail leaves the Outbox. Failed before the whole mail
                // was fetched: SENDSTARTED is cleared and the next run starts afresh. Failed after
                // that: SENDSTARTED stays, and the next run logs the mail as possibly sent before
                // trying again.
                if (SendOneMail(m, err, &handedOver)) {
                    // Moved before it is logged and counted, to keep the time short in which a
                    // crash would leave a sent mail in the Outbox.
                    MoveMailToSentBox(id);
                    FLog(head + QStringLiteral("Sent ok") + tail);
                    ++FSent;
                } else {
                    if (handedOver) err += QLatin1Char(' ') + PossiblySentText(m.MessageId);
                    else ExecSql(FDb, QStringLiteral("UPDATE SYS_MAIL SET SENDSTARTED = NULL WHERE ID = ?"), {id});
                    FLog(head + QStringLiteral("Sending failed") + tail + err);
                    ++FFailed;
                    ok = false;
                }
            }
        }
        if (progress) progress(++done, int(ids.size()));
    }
    return ok;
}

// Job 3 of the worker: the wizard's account when the run is for one, else the default one.
void RunMailSendJob(TMailJobContext& ctx) {
    std::optional<TMailAccount> account;
    if (ctx.AccountId > 0) {
        const QList<TMailAccount> a = LoadMailAccounts(ctx.Db, ctx.AccountId);
        // An id that finds no account does not fall back to the default one; the account stays
        // empty and the run is reported as failed.
        if (!a.isEmpty()) account = a.first();
    } else {
        account = LoadDefaultSendAccount(ctx.Db);
    }
    TMailSend s(ctx.Db, ctx.Settings, account, ctx.Log, ctx.StopRequested);
    // Only ever sets the flag, so a failure noted earlier in the context is kept.
    if (!s.SendOutboxMails()) ctx.Failed = true;
}
