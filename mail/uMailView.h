#pragma once
// The rules of the mail view that need no widgets: what the HTML view shows, which files it may
// read, and which attachments may be opened without asking.
#include <QString>
#include <QStringList>

// The body with a declared "charset=utf-8" named GB2312 instead (the five characters eight
// positions after the first "charset"), as the mail view shows it.
QString MailBodyForHtmlView(const QString& body);
// The lines of an ATTACHMENT value (CRLF or LF separated), empty ones left out.
QStringList AttachmentLines(const QString& attachment);
// True when path, with every link resolved, is a file inside folder.
bool FileInsideFolder(const QString& path, const QString& folder);
// True for a file the system would run rather than show: a program, script or installer.
bool FileWouldRun(const QString& path);
// Largest picture or style file the HTML view reads from the attachment folder.
constexpr qint64 MailViewResourceCap = 8 * 1024 * 1024;
