#pragma once
// Reading a PDF back with poppler's tools, as a person opening the file would see it.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pdf_read {
inline QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
inline int Pages(const QString& file) {
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = re.match(Run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
// The text of one page (1-based), or of all pages with page 0; laid out as on the page.
inline QString Text(const QString& file, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return Run(QStringLiteral("pdftotext"), args << file << QStringLiteral("-"));
}
// "pdffonts" lines of the embedded fonts.
inline QString Fonts(const QString& file) { return Run(QStringLiteral("pdffonts"), {file}); }
inline QString PageSize(const QString& file) {
    static const QRegularExpression re(QStringLiteral("Page size:\\s+([^\\n]+)"));
    const QRegularExpressionMatch m = re.match(Run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}
}  // namespace pdf_read
