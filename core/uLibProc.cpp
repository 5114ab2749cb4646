/*
 * Holds the stateless text, INI, SQL and date helpers, plus two process-wide values: the program
 * folder and the phonetic-search flag. The data folders are all built from the program folder, so
 * setting it moves them together. SQL text is built from names that pass one name check and from
 * values that are quoted or bound; a bad name or number is thrown as DbError before a statement
 * exists.
 */
#include "core/uLibProc.h"
#include "core/DbError.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <atomic>

namespace {
// Empty means the folder of the running program is used.
QString g_exePath;
// Atomic, so that threads may read the flag while another sets it.
std::atomic<int> g_pinyin{0};

QString withSeparator(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
}  // namespace

QString GetExePath() {
    if (!g_exePath.isEmpty()) return g_exePath;
    return withSeparator(QCoreApplication::applicationDirPath());
}

void SetExePath(const QString& dir) {
    // Made absolute at once, so a later change of the working directory does not move it; an empty
    // dir restores the default.
    g_exePath = dir.isEmpty() ? QString() : withSeparator(QDir(dir).absolutePath());
}

QString ExpandExePath(const QString& text) {
    const QString exe = GetExePath();
    QString out;
    out.reserve(text.size() + exe.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('.') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char('\\') || text[i + 1] == QLatin1Char('/'))) {
            out += exe;
            // Skips the separator too, since the folder brings its own: with /opt/om/ the text
            // .\main.fdb becomes /opt/om/main.fdb.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement) {
    // An empty pattern is found at every position without moving on, so the loop would never end.
    if (pattern.isEmpty()) return text;
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from, Qt::CaseSensitive);
        if (at < 0) break;
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        // The search goes on behind the match in the original text, so inserted text is not
        // searched again: a to aa turns aba into aabaa.
        from = at + pattern.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

// The first match wins, with section and key compared without regard to case. A key that is
// present but empty returns the empty text; the default is for a missing key or an unreadable
// file.
QString ReadIniString(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue) {
    // A plain line reader: QSettings would interpret backslashes in values such as ".\main.fdb".
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return defaultValue;
    QString current;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Only the first equals sign divides, so a value may contain more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (current.compare(section, Qt::CaseInsensitive) == 0 &&
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return defaultValue;
}

// Edits the file as a list of lines: an existing key is replaced or removed where it stands, a new
// one goes to the end of its section, and a missing section is appended. A missing file counts as
// empty and is created.
bool WriteIniString(const QString& fileName, const QString& section, const QString& key, const QString& value) {
    QStringList lines;
    {
        QFile f(fileName);
        // A file that exists but cannot be read stops here; going on would replace it with just
        // the new entry.
        if (f.exists() && !f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        if (f.isOpen()) lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    }
    // The final line break yields an empty last item; kept, it would add a blank line at each
    // save.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString entry = key + QLatin1Char('=') + value;
    QString current;
    qsizetype sectionEnd = -1;  // after the last line of the section
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            if (current.compare(section, Qt::CaseInsensitive) == 0) sectionEnd = i + 1;
            continue;
        }
        if (current.compare(section, Qt::CaseInsensitive) != 0) continue;
        // Blank lines do not move the end, so a new key lands right under the section's last text
        // and before the gap to the next header.
        if (!line.isEmpty()) sectionEnd = i + 1;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')) ||
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isEmpty()) lines.removeAt(i);
        else lines[i] = entry;
        done = true;
    }
    if (!done && !value.isEmpty()) {
        if (sectionEnd < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']');
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, entry);
    }
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit();
}

QString GetDbGridsPath() { return GetExePath() + QStringLiteral("UserData/DbGrids/"); }
QString GetTemplateImagesPath() { return GetExePath() + QStringLiteral("UserData/Images/InvoiceTemplates/"); }
QString GetEmailAttachPath() { return GetExePath() + QStringLiteral("UserData/EmailAttach/"); }

bool EnsureUserDataFolders() {
    bool ok = true;
    // mkpath stands before ok, so the remaining folders are still tried after one has failed.
    for (const QString& p : {GetDbGridsPath(), GetTemplateImagesPath(), GetEmailAttachPath()})
        ok = QDir().mkpath(p) && ok;
    return ok;
}

int PinyinFlag() { return g_pinyin.load(); }
void SetPinyinFlag(int value) { g_pinyin.store(value); }

QString QuotedStr(const QString& s) {
    QString out = s;
    // O'Brien becomes 'O''Brien'.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString BuildWhereClause(const QStringList& conditions) {
    QString out;
    // Rounds up to whole pairs: 4 items give 2 pairs, and so do 3, where value() supplies an empty
    // text for the missing last one.
    const qsizetype pairs = conditions.isEmpty() ? 0 : (conditions.size() - 1) / 2 + 1;
    for (qsizetype i = 0; i < pairs; ++i) {
        const QString col = conditions.value(2 * i);
        const QString val = conditions.value(2 * i + 1);
        out += col + QLatin1String(" = ");
        if (val.contains(QLatin1Char('\\')))
            out += QuotedStr(val.mid(1));
        else
            out += val;
        out += QLatin1String(" AND ");
    }
    // Takes off the last " AND ", which is five characters long.
    if (!out.isEmpty()) out.chop(5);
    return out;
}

// Column names cannot be bound and are therefore checked, while values go to binds in the order of
// their question marks. The caller must bind them in that same order, after any it has already put
// in the list.
QString BuildWhereClauseBound(const QStringList& conditions, QVariantList& binds) {
    QStringList parts;
    const qsizetype pairs = conditions.isEmpty() ? 0 : (conditions.size() - 1) / 2 + 1;
    for (qsizetype i = 0; i < pairs; ++i) {
        const QString col = CheckSqlName(conditions.value(2 * i));
        const QString val = conditions.value(2 * i + 1);
        parts << col + QLatin1String(" = ?");
        if (val.contains(QLatin1Char('\\'))) {
            binds << val.mid(1);
        } else {
            // Whole numbers are tried first, so a large key keeps all its digits instead of
            // passing through a double. 12 is bound as an integer, 1.5 as a double, and an empty
            // or other text is refused.
            bool isInt = false;
            const qlonglong n = val.trimmed().toLongLong(&isInt);
            if (isInt) binds << n;
            else {
                bool isNum = false;
                const double d = val.trimmed().toDouble(&isNum);
                if (!isNum) throw DbError(QStringLiteral("Not a number: ") + val);
                binds << d;
            }
        }
    }
    return parts.join(QLatin1String(" AND "));
}

namespace {
// [A-Za-z_][A-Za-z0-9_$]{0,62}: checked by hand, since every statement a save builds asks.
bool isPlainSqlName(QStringView s) {
    if (s.isEmpty() || s.size() > 63) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool more = (c >= u'0' && c <= u'9') || c == u'$';
        // Digits and $ are good only after the first character; letters outside ASCII fail
        // everywhere.
        if (!letter && (i == 0 || !more)) return false;
    }
    return true;
}
}  // namespace

bool IsSqlName(const QString& name) {
    if (isPlainSqlName(name)) return true;
    // Three characters are the least: two quotes around one letter. The inner part obeys the plain
    // rule, so it cannot hold a further quote.
    return name.size() >= 3 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) &&
           isPlainSqlName(QStringView(name).mid(1, name.size() - 2));
}

const QString& CheckSqlName(const QString& name) {
    if (!IsSqlName(name)) throw DbError(QStringLiteral("Invalid table or column name: ") + name);
    return name;
}

QString QuoteSqlName(const QString& name) {
    CheckSqlName(name);
    // Names with lower-case letters stay unquoted, because quotes would make their case count in
    // the database.
    if (name.startsWith(QLatin1Char('"')) || name != name.toUpper()) return name;
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// An empty string counts as no value, but a number 0 does have one.
bool VarHasValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) return !v.toString().isEmpty();
    return true;
}

// Only 1 is true: null, an empty text, 2 and any text that is no number are all false.
bool IntToBool(const QVariant& v) {
    if (!VarHasValue(v)) return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok && n == 1;
}

// An empty text gives no items at all, while a,,b gives three with an empty one in the middle.
QStringList SplitCommaList(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1Char(','), from);
        if (at < 0) {
            out << text.mid(from);
            break;
        }
        out << text.mid(from, at - from).trimmed();
        from = at + 1;
    }
    return out;
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so weeks start on Monday: a Wednesday goes
// back 2 days, a Sunday 6.
QDate StartOfCurrentWeek(const QDate& today) { return today.addDays(-(today.dayOfWeek() - 1)); }
QDate StartOfCurrentMonth(const QDate& today) { return today.addDays(-(today.day() - 1)); }

bool IsWebAddress(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !u.host().isEmpty();
}

// Qt stores a character beyond the 16-bit range as two units, so each low half is taken off again:
// one emoji has size 2 and counts 1.
qsizetype DbCharCount(const QString& s) {
    qsizetype n = s.size();
    for (QChar c : s)
        if (c.isLowSurrogate()) --n;
    return n;
}

QString DbCharLeft(const QString& s, qsizetype n) {
    qsizetype units = 0;
    // Steps by 2 only over a complete pair; a lone half counts as one. For a, an emoji and b with
    // n = 2, units becomes 1 and then 3, so the emoji stays whole.
    for (qsizetype chars = 0; units < s.size() && chars < n; ++chars)
        units += s[units].isHighSurrogate() && units + 1 < s.size() && s[units + 1].isLowSurrogate() ? 2 : 1;
    return s.left(units);
}
