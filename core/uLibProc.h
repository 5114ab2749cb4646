#pragma once
// General routines shared by every subsystem: paths, INI reading, text helpers, flags, dates.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Folder of the program file, with its trailing separator. Tests and invoice-cli --dir may
// point it elsewhere with SetExePath.
QString GetExePath();
void SetExePath(const QString& dir);

// Every ".\" (and, on this platform, "./") becomes the program folder.
QString ExpandExePath(const QString& text);
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);
QString ReadIniString(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue);
// Sets key of section in the file (an empty value removes the key), keeping every other line,
// comment and value as it is; the file is replaced whole. False when it cannot be written.
bool WriteIniString(const QString& fileName, const QString& section, const QString& key, const QString& value);

// The three per-installation folders under UserData, each with a trailing separator.
QString GetDbGridsPath();
QString GetTemplateImagesPath();
QString GetEmailAttachPath();
// Creates the UserData folders that are missing; false when one cannot be made.
bool EnsureUserDataFolders();

// The process-wide phonetic-search switch: 1 = on, 0 = off.
int PinyinFlag();
void SetPinyinFlag(int value);

// Q(x): x as an SQL string literal, inner quotes doubled.
QString QuotedStr(const QString& s);
// Condition list -> "COL = value AND ..."; a value holding a backslash is a string value whose
// first character is dropped and the rest quoted.
QString BuildWhereClause(const QStringList& conditions);
// The same conditions with every value bound: "COL = ? AND ...", values appended to binds.
QString BuildWhereClauseBound(const QStringList& conditions, QVariantList& binds);
// True for a plain SQL name (letters, digits, _ and $, not starting with a digit) or a double-quoted
// reserved word; table and column names must pass it before they reach SQL text.
bool IsSqlName(const QString& name);
// Throws DbError for a name that fails IsSqlName.
const QString& CheckSqlName(const QString& name);
// A checked column name ready for SQL text: upper-case names are double-quoted so that columns
// named like reserved words (GROUP, LEFT, ACTION, TYPE) work in every statement.
QString QuoteSqlName(const QString& name);

bool VarHasValue(const QVariant& v);
bool IntToBool(const QVariant& v);
inline bool IntToBool(int v) { return v == 1; }
inline int BoolToInt(bool b) { return b ? 1 : 0; }
QStringList SplitCommaList(const QString& text);
QDate StartOfCurrentWeek(const QDate& today = QDate::currentDate());
QDate StartOfCurrentMonth(const QDate& today = QDate::currentDate());

// Accepts only http and https addresses, so a value from the database cannot start a program.
bool IsWebAddress(const QString& url);

// Texts counted as the database counts a column's characters: by code point, so one emoji is one.
qsizetype DbCharCount(const QString& s);
// The first n such characters of s (a pair of surrogates is never split).
QString DbCharLeft(const QString& s, qsizetype n);
// Told when a pasted text was cut to its column's size. %1: the field, %2: its size.
inline const QString TextCutToFitText = QStringLiteral("%1 holds at most %2 characters: the pasted text was cut to fit.");
