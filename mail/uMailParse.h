#pragma once
// Reading a downloaded message with GMime: header texts as the mail store keeps them, the body
// the download stores, and attachments decoded straight into their own files.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

struct TMailHeaders {
    QString Subject;
    QString From;  // "name <address>" when named, else the address; several joined with ", "
    QString To;    // addresses joined with ", "
    QString Cc;
    QDateTime Date;  // local time; invalid without a readable Date header
};

struct TParsedMail {
    TMailHeaders Headers;
    QString Body;  // at most the cap given to ParseMailFile
    bool IsHtml = false;
    QStringList Attachments;  // full paths of the files written
};

// The headers of a message (a TOP answer or a whole message).
bool ParseMailHeaders(const QByteArray& raw, TMailHeaders& headers);
// Told the full path of each name an attachment file is about to be created under, before the
// file exists (the download notes it where a rerun finds it after a crash); a name found taken
// is told too, and the next one tried.
using TAttachmentCreated = std::function<void(const QString&)>;
// Parses the message in file path. Attachments with a file name are written into attachDir under
// a clean, unused name (never replacing a file); on failure the files it wrote are removed again.
bool ParseMailFile(const QString& path, const QString& attachDir, qsizetype bodyCap, TParsedMail& mail, QString& errText,
                   const TAttachmentCreated& created = {});
// The same for a message held in memory (a small one: large ones are read from their file).
bool ParseMailBytes(const QByteArray& raw, const QString& attachDir, qsizetype bodyCap, TParsedMail& mail, QString& errText,
                    const TAttachmentCreated& created = {});

// The base name a suggested attachment name becomes: no folders, separators or control
// characters, never "." or "..", at most 200 bytes; "attachment" when nothing is left.
QString SafeAttachmentName(const QString& suggested);
// Creates a new file for name inside dir, exclusively (a taken name gets " (n)" before its
// extension; a symbolic link is never followed). Returns the open descriptor, -1 on failure.
// creating hears of every name tried, before the file is made.
int CreateAttachmentFile(const QString& dir, const QString& name, QString& fullPath, QString& errText,
                         const TAttachmentCreated& creating = {});
// Writes the files made in dir (and the rest of its file system) to disk; done once before the
// rows naming them are committed, rather than once per file.
bool SyncAttachmentFolder(const QString& dir, QString& errText);
// The body text decoded from bytes in charset; an undeclared charset is read as GB2312 (through
// its superset GB18030) unless the bytes are valid UTF-8.
QString DecodeMailText(const QByteArray& bytes, const QByteArray& charset);
