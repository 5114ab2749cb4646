// GLib names a struct member "signals": its headers come before any Qt header.
#include <gmime/gmime.h>
#include "mail/uMailParse.h"
#include "mail/uMailStore.h"
#include <QDir>
#include <QHash>
#include <mutex>
#include <QFile>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// One set of options for the whole process, built on first use. The static initialiser runs once
// even when several threads arrive together, and g_mime_init must come before any other GMime
// call, which is why the parse functions call this before they create a stream.
GMimeParserOptions* parserOptions() {
    static GMimeParserOptions* options = [] {
        g_mime_init();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // 8-bit headers without a declared charset: UTF-8 when they are valid UTF-8, else GB18030.
        const char* fallback[] = {"UTF-8", "GB18030", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        // Loose mode accepts encoded words, parameters and addresses that break the standards, as
        // many real mails do; strict parsing would leave such headers undecoded or incomplete.
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        return o;
    }();
    return options;
}

// Owns one GObject reference and drops it at the end of the scope, on early returns too. Use it
// only for objects the caller owns: part contents, address lists and the like are borrowed from
// the message and must stay plain pointers, or they would be released twice.
template <class T>
struct GPtr {
    T* p = nullptr;
    explicit GPtr(T* x = nullptr) : p(x) {}
    ~GPtr() { if (p) g_object_unref(p); }
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
};

// Null gives a null string. The source is not freed, so a string that GMime hands over to the
// caller still needs g_free.
QString utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

void addresses(InternetAddressList* list, bool withName, QStringList& out) {
    if (!list) return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            // A group is flattened: its members are added in place and the group's own name is
            // lost.
            addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), withName, out);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
        const QString addr = utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
        const QString name = utf8(internet_address_get_name(a)).trimmed();
        // With withName a mailbox becomes "Name <address>", and the bare address when it has no
        // name.
        out << (withName && !name.isEmpty() ? name + QStringLiteral(" <") + addr + QLatin1Char('>') : addr);
    }
}

void readHeaders(GMimeMessage* m, TMailHeaders& h) {
    // Decoded words may hold line breaks: none reaches a stored row or a log line.
    h.Subject = MailHeaderLine(utf8(g_mime_message_get_subject(m)));
    QStringList from, to, cc;
    addresses(g_mime_message_get_from(m), true, from);
    addresses(g_mime_message_get_to(m), false, to);
    addresses(g_mime_message_get_cc(m), false, cc);
    h.From = MailHeaderLine(from.join(QStringLiteral(", ")));
    h.To = MailHeaderLine(to.join(QStringLiteral(", ")));
    h.Cc = MailHeaderLine(cc.join(QStringLiteral(", ")));
    h.Date = QDateTime();
    if (GDateTime* d = g_mime_message_get_date(m))
        // Local time through the C library: a machine without time-zone data then reads UTC
        // instead of giving no date at all (a mail without a date is passed over).
        h.Date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(d));
}

// The decoded content of a part, read in pieces and at most cap bytes (flat memory).
QByteArray decodedContent(GMimeObject* part, qsizetype cap) {
    QByteArray out;
    if (!GMIME_IS_PART(part)) return out;
    GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(part));
    if (!w) return out;
    GMimeStream* raw = g_mime_data_wrapper_get_stream(w);
    if (!raw) return out;
    // The stream belongs to the part and keeps its position. A blank top-level text is read once
    // by parseMailStream and may be read again by visit, which would find nothing without the
    // reset.
    g_mime_stream_reset(raw);
    GPtr<GMimeStream> filtered(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding enc = g_mime_data_wrapper_get_encoding(w);
    // Only these three encodings change the bytes; content in any other encoding is passed on as
    // it is.
    if (enc == GMIME_CONTENT_ENCODING_BASE64 || enc == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        enc == GMIME_CONTENT_ENCODING_UUENCODE) {
        GPtr<GMimeFilter> f(g_mime_filter_basic_new(enc, FALSE));
        // The filter stream takes its own reference, so f may go out of scope before the reading
        // starts.
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.p), f.p);
    }
    char buf[65536];
    while (out.size() < cap) {
        const ssize_t n = g_mime_stream_read(filtered.p, buf, sizeof buf);
        if (n <= 0) break;
        // The last piece is cut to the room left: with cap 100000 and full reads, the second one
        // adds only 34464 of its 65536 bytes. An error in the middle ends the loop and keeps what
        // was read.
        out.append(buf, qsizetype(std::min<qsizetype>(n, cap - out.size())));
    }
    return out;
}

QString partText(GMimeObject* part, qsizetype cap) {
    // Bytes: up to four per character of the cap, so the cap in characters is still reached.
    const QByteArray bytes = decodedContent(part, cap * 4);
    // A part without a charset parameter gives an empty name here, and DecodeMailText then judges
    // by the bytes.
    QString text = DecodeMailText(bytes, QByteArray(g_mime_object_get_content_type_parameter(part, "charset")));
    // With cap 100 up to 400 bytes are read; plain ASCII would give 400 characters, so the text is
    // cut back to 100.
    if (text.size() > cap) text.truncate(cap);
    return text;
}

struct TWalk {
    QString attachDir;
    qsizetype cap = 0;
    QString body;
    QStringList files;
    QString err;
    const TAttachmentCreated* created = nullptr;
};

bool saveAttachment(GMimeObject* part, const QString& name, TWalk& w) {
    QString path;
    const int fd = CreateAttachmentFile(w.attachDir, name, path, w.err, w.created ? *w.created : TAttachmentCreated());
    if (fd < 0) return false;
    w.files << path;
    GPtr<GMimeStream> out(g_mime_stream_fs_new(fd));  // owns fd
    gint64 written = 0;
    if (GMIME_IS_PART(part)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        written = content ? g_mime_data_wrapper_write_to_stream(content, out.p) : 0;
    } else if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        written = inner ? g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.p) : 0;
    }
    if (written < 0) {
        w.err = QStringLiteral("Cannot write the attachment ") + path;
        return false;
    }
    // Not synced file by file: the download makes a batch's files durable at once before its
    // commit (SyncAttachmentFolder). Their writing to disk starts now, so that sync finds little
    // left to wait for.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool isAttachment(GMimeObject* part) {
    // Counts attached messages, parts marked as attachments and everything that is not text, such
    // as an inline image. A multipart gives false, but visit has already dealt with it before
    // asking.
    if (GMIME_IS_MESSAGE_PART(part)) return true;
    if (!GMIME_IS_PART(part)) return false;
    if (g_mime_part_is_attachment(GMIME_PART(part))) return true;
    return !GMIME_IS_TEXT_PART(part);
}

QString fileNameOf(GMimeObject* part) {
    if (GMIME_IS_PART(part)) return utf8(g_mime_part_get_filename(GMIME_PART(part)));
    // A message part is no GMimePart, so the name is looked up by hand: first the disposition's
    // filename, then the content type's name.
    const char* n = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!n) n = g_mime_object_get_content_type_parameter(part, "name");
    return utf8(n);
}

// Every part in order: named attachments are saved, HTML text is appended to the body.
bool visit(GMimeObject* part, TWalk& w) {
    if (GMIME_IS_MULTIPART(part)) {
        GMimeMultipart* mp = GMIME_MULTIPART(part);
        const int n = g_mime_multipart_get_count(mp);
        // The first failure ends the walk at every level, since the whole mail is then given up.
        for (int i = 0; i < n; ++i)
            if (!visit(g_mime_multipart_get_part(mp, i), w)) return false;
        return true;
    }
    if (isAttachment(part)) {
        const QString name = fileNameOf(part);
        // An attachment without a name is passed over and does not count as a failure.
        return name.isEmpty() || saveAttachment(part, name, w);
    }
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    QString type;
    if (ct) {
        // This call returns a new string that the caller must free, unlike the borrowed ones
        // elsewhere.
        gchar* t = g_mime_content_type_get_mime_type(ct);
        type = utf8(t);
        g_free(t);
    }
    // Several HTML parts share one cap: with 100 characters allowed and 70 used, the next part may
    // add 30. Other text types add nothing here.
    if (type.contains(QStringLiteral("text/html"), Qt::CaseInsensitive) && w.body.size() < w.cap)
        w.body += partText(part, w.cap - w.body.size());
    return true;
}
}  // namespace

QString DecodeMailText(const QByteArray& bytes, const QByteArray& charsetIn) {
    if (bytes.isEmpty()) return QString();
    QByteArray charset = charsetIn.trimmed().toLower();
    if (charset.isEmpty()) {
        // Valid UTF-8 is tested first because other encodings rarely pass that check by chance,
        // while GB18030 would accept many UTF-8 texts and garble them.
        if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr)) return QString::fromUtf8(bytes);
        charset = "gb18030";
    }
    // GB18030 extends these older Chinese sets, so characters beyond the declared one are decoded
    // as well.
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk" || charset == "cp936") charset = "gb18030";
    if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return QString::fromUtf8(bytes);
    gsize written = 0;
    GError* error = nullptr;
    // Null comes back for a charset the converter does not know or for bytes that are invalid in
    // it; the "?" only stands in for characters that have no UTF-8 form.
    gchar* out = g_convert_with_fallback(bytes.constData(), bytes.size(), "UTF-8", charset.constData(), "?", nullptr,
                                         &written, &error);
    if (!out) {
        if (error) g_error_free(error);
        // An unknown charset: the bytes as UTF-8 when they are, else the Chinese default.
        if (charset != "gb18030") return DecodeMailText(bytes, QByteArray());
        // Reached only with gb18030, which also ends the recursion above after one step. Latin-1
        // gives a character for every byte, so this cannot fail.
        return QString::fromLatin1(bytes);
    }
    // The length is passed along so that a zero byte inside the text does not cut it short.
    QString s = QString::fromUtf8(out, qsizetype(written));
    g_free(out);
    return s;
}

bool ParseMailHeaders(const QByteArray& raw, TMailHeaders& headers) {
    // Must come first, since it initialises GMime for the calls below.
    GMimeParserOptions* options = parserOptions();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.p, options));
    // headers is left unchanged when no message could be built.
    if (!msg.p) return false;
    readHeaders(msg.p, headers);
    return true;
}

namespace {
bool parseMailStream(GMimeStream* stream, const QString& attachDir, qsizetype bodyCap, TParsedMail& mail, QString& errText,
                     const TAttachmentCreated& created) {
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_persist_stream(parser.p, TRUE);  // parts stay in the stream, not copied
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.p, parserOptions()));
    if (!msg.p) {
        errText = QStringLiteral("The message cannot be read as MIME");
        return false;
    }
    readHeaders(msg.p, mail.Headers);
    GMimeObject* top = g_mime_message_get_mime_part(msg.p);
    TWalk w;
    w.attachDir = attachDir;
    w.cap = bodyCap;
    w.created = &created;
    bool done = false;
    if (top && !GMIME_IS_MULTIPART(top) && !isAttachment(top)) {
        const QString text = partText(top, bodyCap);
        if (!text.trimmed().isEmpty()) {
            w.body = text;
            done = true;
        }
    }
    if (!done && top && !visit(top, w)) {
        for (const QString& f : std::as_const(w.files)) QFile::remove(f);  // only files made just now
        errText = w.err;
        return false;
    }
    mail.Body = w.body;
    mail.Attachments = w.files;
    mail.IsHtml = MailBodyIsHtml(mail.Body);
    return true;
}
}  // namespace

bool ParseMailFile(const QString& path, const QString& attachDir, qsizetype bodyCap, TParsedMail& mail, QString& errText,
                   const TAttachmentCreated& created) {
    errText.clear();
    mail = TParsedMail();
    parserOptions();  // initialises GMime
    GError* error = nullptr;
    GPtr<GMimeStream> stream(g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error));
    if (!stream.p) {
        errText = QStringLiteral("Cannot read the downloaded message: ") + (error ? utf8(error->message) : QString());
        if (error) g_error_free(error);
        return false;
    }
    return parseMailStream(stream.p, attachDir, bodyCap, mail, errText, created);
}

bool ParseMailBytes(const QByteArray& raw, const QString& attachDir, qsizetype bodyCap, TParsedMail& mail, QString& errText,
                    const TAttachmentCreated& created) {
    errText.clear();
    mail = TParsedMail();
    parserOptions();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    return parseMailStream(stream.p, attachDir, bodyCap, mail, errText, created);
}

QString SafeAttachmentName(const QString& suggested) {
    QString name = suggested;
    // Both separators count on every platform, because the name comes from the sender's system:
    // "C:\docs\a.pdf" becomes "a.pdf".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    QString clean;
    for (QChar c : std::as_const(name)) {
        const char16_t u = c.unicode();
        // Drops control characters, both Unicode line separators and characters with a meaning in
        // paths.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || c == QLatin1Char(':') || c == QLatin1Char('/') ||
            c == QLatin1Char('\\') || c == QChar(0x2028) || c == QChar(0x2029))
            continue;
        clean += c;
    }
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.'))) clean.remove(0, 1);  // no hidden files, never "." or ".."
    clean = clean.trimmed();
    // A name made only of dots or dropped characters ends up here.
    if (clean.isEmpty()) clean = QStringLiteral("attachment");
    // File systems allow 255 bytes; room is left for " (n)".
    while (clean.toUtf8().size() > 200) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        // The extension is kept while the stem shrinks, if it has at most 16 characters with its
        // dot. That is at most 48 bytes, so the limit is met before the stem runs out.
        const QString ext = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        QString stem = clean.left(clean.size() - ext.size());
        // One UTF-16 unit per round: 100 Chinese characters plus ".pdf" are 304 bytes and end as
        // 65 characters plus ".pdf", 199 bytes.
        stem.chop(1);
        // Removes the first half of a surrogate pair whose second half was just cut off.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
        clean = stem + ext;
    }
    return clean;
}

bool SyncAttachmentFolder(const QString& dir, QString& errText) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs writes out the whole file system that holds the folder, so one call covers every file
    // of a batch.
    if (fd < 0 || ::syncfs(fd) != 0) {
        errText = QStringLiteral("Cannot write the attachments to disk: ") + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

int CreateAttachmentFile(const QString& dir, const QString& name, QString& fullPath, QString& errText,
                         const TAttachmentCreated& creating) {
    QDir().mkpath(dir);
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        errText = QStringLiteral("Cannot open the attachment folder %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    const QString base = SafeAttachmentName(name);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString ext = dot > 0 ? base.mid(dot) : QString();
    // Where the numbering of a name went on last time: a name that comes with every mail (an
    // invoice.pdf) does not try all its taken numbers again.
    static std::mutex hintLock;
    static QHash<QString, int> nextNumber;
    const QString hintKey = dir + QLatin1Char('/') + base;
    int fd = -1;
    QString chosen;
    int tries = 0;
    for (int i = 0; tries < 10000 && fd < 0; ++tries) {
        chosen = i == 0 ? base : QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(ext);
        // Told before the file exists: a run killed in between leaves no file its journal lacks.
        if (creating) creating(QDir(dir).absoluteFilePath(chosen));
        // O_EXCL: an existing name, a symbolic link included, is never opened.
        fd = ::openat(dirFd, QFile::encodeName(chosen).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
        if (fd < 0 && i == 0) {
            std::lock_guard lock(hintLock);
            i = std::max(1, nextNumber.value(hintKey, 1));
        } else if (fd < 0) {
            ++i;
        } else if (i > 0) {
            std::lock_guard lock(hintLock);
            if (nextNumber.size() > 1000) nextNumber.clear();
            nextNumber.insert(hintKey, i + 1);
        }
    }
    const int savedErrno = errno;
    ::close(dirFd);
    if (fd < 0) {
        errText = QStringLiteral("Cannot create the attachment %1: %2").arg(base, QString::fromLocal8Bit(std::strerror(savedErrno)));
        return -1;
    }
    fullPath = QDir(dir).absoluteFilePath(chosen);
    return fd;
}
