/*
 * Turns numbers, money, dates, times and numeric text into display text under a mask: 1234.5 under
 * "#,##0.00" gives "1,234.50". Finite numbers first become an exact Decimal, so rounding works on
 * decimal digits and not on binary fractions. formatDecimal then picks the mask's positive,
 * negative or zero section, shownValue rounds to its places and render walks its tokens. Dates and
 * times take a separate path, where appendDateTime reads the mask letter by letter and calls
 * itself for the shared formats. Parsed number masks stay in a per-thread cache.
 */
#include "core/MaskFormat.h"
#include <QHash>
#include <memory>
#include "core/DecimalText.h"
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Exact decimal values
// ---------------------------------------------------------------------------------------------

// value = 0.<digits> x 10^intLen, i.e. intLen digits (or implied zeros) stand before the point.
struct Decimal {
    bool neg = false;
    std::string digits;  // no leading or trailing zeros; empty means zero
    // May exceed the number of digits or be negative: 1200 is "12" with 4, and 0.05 is "5" with
    // -1.
    int intLen = 0;

    bool isZero() const { return digits.empty(); }

    // Restores the rule on digits after they change. A dropped leading zero lowers intLen so the
    // value stays the same, while a trailing zero can go freely: "00750" with 3 becomes "75" with
    // 1, still 7.5.
    void normalize() {
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        intLen -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        // Zero has a single form without a sign, so a negative zero cannot print a minus.
        if (digits.empty()) { intLen = 0; neg = false; }
    }

    // Positions outside the stored digits read as '0'. That supplies the implied zeros on both
    // sides, so callers need no bounds check of their own.
    char digitAt(int i) const {  // i-th digit counted from the first digit before the point
        return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
    }
    std::string intDigits() const {
        std::string s;
        for (int i = 0; i < intLen; ++i) s += digitAt(i);
        return s;
    }
    char fracDigit(int j) const { return digitAt(intLen + j); }
};

Decimal makeDecimal(bool neg, std::string digits, int intLen) {
    Decimal d;
    d.neg = neg;
    d.digits = std::move(digits);
    d.intLen = intLen;
    d.normalize();
    return d;
}

// The value is magnitude / 10^decimals. With four decimals, 12345 gets intLen 1 and means 1.2345,
// and 50 gets intLen -2 and means 0.005.
Decimal fromUnsigned(bool neg, uint64_t magnitude, int decimals) {
    std::string s = std::to_string(magnitude);
    const int len = static_cast<int>(s.size());
    return makeDecimal(neg, std::move(s), len - decimals);
}

// Negating the lowest int64 directly would overflow, so one is added before the sign change and
// given back in unsigned arithmetic.
uint64_t magnitudeOf(int64_t v) {
    return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
}

// Half away from zero at `decimals` places; the sign plays no part, so it is symmetric.
Decimal roundTo(Decimal d, int decimals) {
    // The number of stored digits that survive. It is negative when even the first digit lies
    // beyond the place after the last kept one, as 0.0009 does at two places; that is under half a
    // unit and becomes zero.
    const int keep = d.intLen + decimals;
    if (keep >= static_cast<int>(d.digits.size())) return d;
    if (keep < 0) return Decimal();
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            // The carry ran past the first digit, so the number gains a place: 9.996 at two places
            // becomes 10. This also serves keep == 0, where no digit is left: 0.005 becomes "1"
            // with intLen -1, which is 0.01.
            d.digits.insert(d.digits.begin(), '1');
            ++d.intLen;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    // A carry leaves trailing zeros that must go again: 1.996 at two places ends as "200" and is
    // stored as "2".
    d.normalize();
    return d;
}

// The shortest text of a double reads the same way as typed text.
std::optional<Decimal> parseDecimal(std::string_view s) {
    // Grouping is off, so "1,234" is refused instead of being read as 1234.
    const auto d = ScanDecimal(s.data(), s.size(), false);
    if (!d) return std::nullopt;
    std::string digits;
    d->forEachDigit([&](int x) { digits += static_cast<char>('0' + x); });
    return makeDecimal(d->Negative, std::move(digits), d->IntLen);
}

// The shortest decimal that reads back as the same double: what the value was meant to be.
template <typename F>
Decimal fromFloating(F value) {
    char buf[64];
    // Scientific form keeps the text short for huge and tiny values alike, so the buffer is
    // enough. 1234.5 is written as 1.2345e+03, and the scan adds the exponent to reach intLen 4.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return parseDecimal(std::string_view(buf, static_cast<size_t>(res.ptr - buf))).value_or(Decimal());
}

// minDigits pads with zeros and does not cut: 5 with a minimum of 2 gives "05", while 123 stays
// "123".
QString exponentText(int exp, bool alwaysSign, int minDigits) {
    QString s;
    if (exp < 0) s += QLatin1Char('-');
    else if (alwaysSign) s += QLatin1Char('+');
    return s + QString::number(std::abs(exp)).rightJustified(minDigits, QLatin1Char('0'));
}

// Empty mask: plain digits, scientific only where plain text would be absurdly long.
QString generalText(const Decimal& d) {
    if (d.isZero()) return QStringLiteral("0");
    QString s = d.neg ? QStringLiteral("-") : QString();
    const int n = static_cast<int>(d.digits.size());
    // The exponent is intLen - 1 because the digits stand after the point in 0.<digits>, while the
    // text puts the first one before it. So 1E20 is still written out in full, and 1E21 becomes
    // "1E+21".
    if (d.intLen > 21 || d.intLen < -17) {
        s += QLatin1Char(d.digits[0]);
        if (n > 1) s += QLatin1Char('.') + QString::fromLatin1(d.digits.data() + 1, n - 1);
        return s + QLatin1Char('E') + exponentText(d.intLen - 1, true, 1);
    }
    s += d.intLen > 0 ? QString::fromStdString(d.intDigits()) : QStringLiteral("0");
    // Digits remain after the integer part. For 0.05, n is 1 and intLen is -1, so two places are
    // written, the first of them an implied zero.
    if (n > d.intLen) {
        s += QLatin1Char('.');
        for (int j = 0; j < n - d.intLen; ++j) s += QLatin1Char(d.fracDigit(j));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Number masks
// ---------------------------------------------------------------------------------------------

struct Token {
    enum Kind { Literal, IntDigit, FracDigit, Point, Exponent } kind;
    QString text;           // Literal
    QChar expChar;          // Exponent: 'E' or 'e' as written
    bool expPlus = false;   // E+ always signs the exponent, E- only when negative
    int expDigits = 0;
};

// One parsed section of a number mask. The places count every 0 and # on their side of the point,
// and the minimums say how many of them must print even when the value has no digit there.
// "#,##0.0#" gives intPlaces 4, minInt 1, fracPlaces 2 and minFrac 1.
struct Section {
    std::vector<Token> tokens;
    bool grouping = false;
    bool scientific = false;
    int intPlaces = 0, minInt = 0, fracPlaces = 0, minFrac = 0;
    bool hasDigits() const { return intPlaces + fracPlaces > 0; }
};

// Splits at semicolons outside quotes and returns one to three sections, an empty mask giving one
// empty section. ParsedMask relies on that upper limit for its arrays.
QStringList splitSections(const QString& mask) {
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            if (out.size() == 3) return out;  // a fourth section is ignored
            continue;
        }
        // Quote marks are kept in the section text, since parseSection needs them to tell literals
        // from mask characters.
        cur += c;
    }
    out << cur;
    return out;
}

// Reads the section once from left to right, with phase deciding what a character means: a 0 is an
// integer place before the point, a fraction place after it, and plain text once an exponent has
// been read.
Section parseSection(const QString& text) {
    Section s;
    enum { InInt, InFrac, AfterExp } phase = InInt;
    int firstIntZero = -1;
    auto literal = [&](const QString& t) {
        if (!s.tokens.empty() && s.tokens.back().kind == Token::Literal) s.tokens.back().text += t;
        else s.tokens.push_back({Token::Literal, t, {}, false, 0});
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = text.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text.
            const qsizetype stop = end < 0 ? n : end;
            if (stop > i + 1) literal(text.mid(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && phase != AfterExp) {
            if (phase == InInt) {
                if (c == QLatin1Char('0') && firstIntZero < 0) firstIntZero = s.intPlaces;
                ++s.intPlaces;
                s.tokens.push_back({Token::IntDigit, {}, {}, false, 0});
            } else {
                ++s.fracPlaces;
                // The last 0 decides, so a # before it prints as well: "0.#0" needs two fraction
                // digits.
                if (c == QLatin1Char('0')) s.minFrac = s.fracPlaces;
                s.tokens.push_back({Token::FracDigit, {}, {}, false, 0});
            }
        } else if (c == QLatin1Char('.')) {
            if (phase == InInt) {
                phase = InFrac;
                s.tokens.push_back({Token::Point, {}, {}, false, 0});
            }  // later points are ignored
        } else if (c == QLatin1Char(',')) {
            // Where the comma stands among the integer places does not matter; it switches on
            // groups of three for the whole section.
            if (phase == InInt) s.grouping = true;  // never printed itself
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && phase != AfterExp && i + 1 < n &&
                   (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
            // An E counts as an exponent just when a sign follows it; otherwise it is literal
            // text.
            Token t{Token::Exponent, {}, c, text[i + 1] == QLatin1Char('+'), 0};
            i += 2;
            while (i < n && (text[i] == QLatin1Char('0') || text[i] == QLatin1Char('#'))) {
                ++t.expDigits;
                ++i;
            }
            // The loop's own ++i would otherwise skip the character after the exponent.
            --i;
            // "E+" without places still shows one digit.
            t.expDigits = qBound(1, t.expDigits, 4);
            s.tokens.push_back(t);
            s.scientific = true;
            phase = AfterExp;
        } else {
            literal(QString(c));
        }
    }
    // Places from the first 0 onwards are required: "#,##0" has four places with its first 0 at
    // index 3, so minInt is 1, while "0##" gives 3.
    s.minInt = firstIntZero < 0 ? 0 : s.intPlaces - firstIntZero;
    // Only fraction places: the integer digits still need a home, just before the point.
    if (s.intPlaces == 0 && s.fracPlaces > 0) {
        for (size_t k = 0; k < s.tokens.size(); ++k)
            if (s.tokens[k].kind == Token::Point) {
                // minInt stays 0, so under ".00" the value 0.5 prints as ".50" and 12.5 as
                // "12.50".
                s.tokens.insert(s.tokens.begin() + static_cast<ptrdiff_t>(k), Token{Token::IntDigit, {}, {}, false, 0});
                s.intPlaces = 1;
                break;
            }
    }
    return s;
}

// The magnitude as the section will show it: rounded, and for scientific masks scaled so the
// integer places are filled.
struct Shown {
    Decimal mantissa;
    int exponent = 0;
};

// Works on the magnitude; the sign is settled in formatDecimal. Zero skips the scaling, as it has
// no first digit to place, and keeps exponent 0.
Shown shownValue(const Section& s, Decimal v) {
    v.neg = false;
    Shown r;
    if (!s.scientific || v.isZero()) {
        r.mantissa = roundTo(v, s.fracPlaces);
        return r;
    }
    // Setting intLen to the number of integer places moves the point, and the exponent takes up
    // the difference. Under "0.00E+00", 12345 has intLen 5, so the exponent is 4 and the mantissa
    // 1.2345 rounds to 1.23, giving "1.23E+04".
    const int ip = std::max(1, s.intPlaces);
    r.exponent = v.intLen - ip;
    v.intLen = ip;
    r.mantissa = roundTo(v, s.fracPlaces);
    if (r.mantissa.intLen > ip) {  // 9.999 became 10.00
        r.exponent += r.mantissa.intLen - ip;
        r.mantissa.intLen = ip;
    }
    return r;
}

// Expects a value already rounded by shownValue. The minus goes before everything, leading
// literals included: -5 under "$0.00" prints "-$5.00".
QString render(const Section& s, const Shown& v, bool minus) {
    QString out;
    if (minus) out += QLatin1Char('-');
    // A section without digit places prints its literals alone, whatever the value.
    if (!s.hasDigits()) {
        for (const Token& t : s.tokens)
            if (t.kind == Token::Literal) out += t.text;
        return out;
    }
    std::string intStr = v.mantissa.intDigits();
    if (static_cast<int>(intStr.size()) < s.minInt) intStr.insert(0, static_cast<size_t>(s.minInt) - intStr.size(), '0');
    const int len = static_cast<int>(intStr.size());
    // Optional fraction places print up to the last one that holds a digit other than zero: under
    // "0.0##", 1.5 stays "1.5" and 1.25 shows two places.
    int fracShown = s.minFrac;
    for (int j = s.fracPlaces - 1; j >= fracShown; --j)
        if (v.mantissa.fracDigit(j) != '0') { fracShown = j + 1; break; }

    // Counting positions from the units lets the comma follow a digit whose position is a multiple
    // of three, whatever the length of the number.
    auto emitInt = [&](int pos) {  // pos 0 = units
        out += QLatin1Char(intStr[static_cast<size_t>(len - 1 - pos)]);
        if (s.grouping && pos > 0 && pos % 3 == 0) out += QLatin1Char(',');
    };
    int intIdx = 0, fracIdx = 0;
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::IntDigit: {
            const int pos = s.intPlaces - 1 - intIdx;
            // 1234567 under "#,##0" has seven digits for four places: the first token writes
            // positions 6, 5 and 4, then its own position 3, giving "1,234,567".
            if (intIdx == 0)  // digits beyond the mask's places all go at its first place
                for (int p = len - 1; p > pos; --p) emitInt(p);
            // A place beyond the number's digits prints nothing. Required places do have a digit,
            // because intStr was padded to minInt.
            if (pos < len) emitInt(pos);
            ++intIdx;
            break;
        }
        case Token::FracDigit:
            if (fracIdx < fracShown) out += QLatin1Char(v.mantissa.fracDigit(fracIdx));
            ++fracIdx;
            break;
        case Token::Point:
            // With no fraction digit to show, the point goes too: 2 under "0.##" prints "2".
            if (fracShown > 0) out += QLatin1Char('.');
            break;
        case Token::Exponent:
            out += t.expChar + exponentText(v.exponent, t.expPlus, t.expDigits);
            break;
        }
    }
    return out;
}

// A mask split and parsed once: grids and reports format thousands of values with a handful of masks.
struct ParsedMask {
    int count = 0;
    bool empty[3] = {true, true, true};
    Section sec[3];
};

// Returns a shared pointer so that a parsed mask stays alive for its user even if the cache is
// cleared. One cache per thread means no lock is needed.
std::shared_ptr<const ParsedMask> parsedMask(const QString& mask) {
    static thread_local QHash<QString, std::shared_ptr<const ParsedMask>> cache;
    if (auto it = cache.constFind(mask); it != cache.constEnd()) return *it;
    // Keeps masks built at run time from growing the cache without end; dropped ones are simply
    // parsed again.
    if (cache.size() > 256) cache.clear();
    auto pm = std::make_shared<ParsedMask>();
    const QStringList sections = splitSections(mask);
    pm->count = static_cast<int>(sections.size());
    for (int i = 0; i < pm->count; ++i) {
        pm->empty[i] = sections[i].isEmpty();
        if (!pm->empty[i]) pm->sec[i] = parseSection(sections[i]);
    }
    cache.insert(mask, pm);
    return pm;
}

// An empty mask, or an empty section where the first one is needed, falls back to general text.
QString formatDecimal(const QString& mask, const Decimal& value) {
    if (mask.isEmpty()) return generalText(value);
    const std::shared_ptr<const ParsedMask> pm = parsedMask(mask);
    int idx = 0;
    bool minus = value.neg && !value.isZero();
    // An empty second section, as in "0.00;;", leaves negatives to the first one with a minus in
    // front.
    if (minus && pm->count >= 2 && !pm->empty[1]) {
        idx = 1;
        minus = false;  // the negative section writes its own sign
    }
    if (pm->empty[idx]) return generalText(value);
    const Section& sec = pm->sec[idx];
    const Shown shown = shownValue(sec, value);
    // The test comes after rounding, so a small value counts as zero if it would show as zero:
    // -0.001 under "0.00;(0.00)" prints "0.00" and not "(0.00)".
    if (!shown.mantissa.isZero()) return render(sec, shown, minus);

    // Rounds to zero: the zero section, else the first one, and never a minus sign.
    const int zi = pm->count >= 3 && !pm->empty[2] ? 2 : 0;
    if (pm->empty[zi]) return generalText(Decimal());
    return render(pm->sec[zi], Shown(), false);
}

// ---------------------------------------------------------------------------------------------
// Date masks
// ---------------------------------------------------------------------------------------------

const char* const ShortDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const LongDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// The zero day of the classic date-time value; a bare time lies on it.
const QDate ZeroDate(1899, 12, 30);

QString num(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

bool startsWithCI(const QString& text, qsizetype at, const char* word) {
    // mid() stops at the end of the text, so a tail that is too short just fails to match.
    return text.mid(at, qsizetype(qstrlen(word))).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// After an h: is the hour shown on a 12-hour clock? Looks ahead to the first unquoted 'a' or 'h'.
bool twelveHourAhead(const QString& mask, qsizetype from) {
    QChar quote;
    for (qsizetype p = from; p < mask.size(); ++p) {
        const QChar c = mask[p];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            // The first a settles it, even if it starts none of the markers. A second h met
            // earlier ends the search too, so in "hh hh am/pm" the first hour stays on the 24-hour
            // clock.
            return startsWithCI(mask, p, "am/pm") || startsWithCI(mask, p, "a/p") || startsWithCI(mask, p, "ampm");
        } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            return false;
        }
    }
    return false;
}

// Appends d and t to out as the mask asks. The date must be valid, because month and weekday index
// the name tables. depth stops shared formats that refer to each other from recursing for ever: at
// depth 2 a letter that stands for a whole format adds nothing.
void appendDateTime(QString& out, const QString& mask, const QDate& d, const QTime& t, int depth) {
    QChar last;  // the previous format letter, upper case
    const qsizetype n = mask.size();
    qsizetype i = 0;
    // Length of the run of one letter starting at i, ignoring case. It leaves i alone, so each
    // case has to advance i itself.
    auto runOf = [&](QChar c) {
        qsizetype k = i;
        while (k < n && mask[k].toUpper() == c.toUpper()) ++k;
        return int(k - i);
    };
    while (i < n) {
        const QChar c = mask[i];
        QChar u = c.toUpper();
        if (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) {
            // An m whose previous letter was h means minutes, so "hh:mm" works. Separators and
            // quoted text do not reset last, but the minutes do: in "hh:mm mm" the second mm is
            // the month.
            if (u == QLatin1Char('M') && last == QLatin1Char('H')) u = QLatin1Char('N');
            last = u;
        }
        switch (u.unicode()) {
        case 'Y': {
            const int cnt = runOf(c);
            // One or two letters give the year within the century, more give four digits: 2007
            // prints as "07" or "2007".
            out += cnt <= 2 ? num(d.year() % 100, 2) : num(d.year(), 4);
            i += cnt;
            break;
        }
        case 'M': {
            const int cnt = runOf(c);
            const int m = d.month();
            if (cnt == 1) out += QString::number(m);
            else if (cnt == 2) out += num(m, 2);
            else if (cnt == 3) out += QLatin1String(ShortMonthNames[m - 1]);
            else out += QLatin1String(LongMonthNames[m - 1]);
            i += cnt;
            break;
        }
        case 'D': {
            const int cnt = runOf(c);
            const int wd = d.dayOfWeek();
            if (cnt == 1) out += QString::number(d.day());
            else if (cnt == 2) out += num(d.day(), 2);
            else if (cnt == 3) out += QLatin1String(ShortDayNames[wd - 1]);
            else if (cnt == 4) out += QLatin1String(LongDayNames[wd - 1]);
            else if (depth < 2) appendDateTime(out, cnt == 5 ? ShortDateFormat : LongDateFormat, d, t, depth + 1);
            i += cnt;
            break;
        }
        case 'H': {
            const int cnt = runOf(c);
            int h = t.hour();
            if (twelveHourAhead(mask, i + cnt)) {
                // Midnight and noon both leave 0 here and show as 12, while 13 shows as 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += cnt == 1 ? QString::number(h) : num(h, 2);
            i += cnt;
            break;
        }
        case 'N': {
            const int cnt = runOf(c);
            out += cnt == 1 ? QString::number(t.minute()) : num(t.minute(), 2);
            i += cnt;
            break;
        }
        case 'S': {
            const int cnt = runOf(c);
            out += cnt == 1 ? QString::number(t.second()) : num(t.second(), 2);
            i += cnt;
            break;
        }
        case 'Z': {
            const int cnt = runOf(c);
            out += cnt < 3 ? QString::number(t.msec()) : num(t.msec(), 3);
            i += cnt;
            break;
        }
        case 'T': {
            const int cnt = runOf(c);
            if (depth < 2) appendDateTime(out, cnt == 1 ? ShortTimeFormat : LongTimeFormat, d, t, depth + 1);
            i += cnt;
            break;
        }
        case 'C': {
            const int cnt = runOf(c);
            if (depth < 2) {
                appendDateTime(out, ShortDateFormat, d, t, depth + 1);
                // A time of exactly midnight is left out, so a pure date shows without a row of
                // zeros.
                if (t != QTime(0, 0)) {
                    out += QLatin1Char(' ');
                    appendDateTime(out, LongTimeFormat, d, t, depth + 1);
                }
            }
            i += cnt;
            break;
        }
        case 'A': {
            const bool pm = t.hour() >= 12;
            if (startsWithCI(mask, i, "am/pm")) {  // the case follows the mask's own letters
                // Skips "am/" to reach the second half of the marker. Noon counts as pm.
                out += mask.mid(pm ? i + 3 : i, 2);
                i += 5;
            } else if (startsWithCI(mask, i, "a/p")) {
                out += mask[pm ? i + 2 : i];
                i += 3;
            } else if (startsWithCI(mask, i, "ampm")) {
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        }
        case '"':
        case '\'': {
            const qsizetype end = mask.indexOf(c, i + 1);
            // An unclosed quote copies the rest of the mask, and i then passes n, which ends the
            // loop.
            const qsizetype stop = end < 0 ? n : end;
            out += mask.mid(i + 1, stop - i - 1);
            i = stop + 1;
            break;
        }
        default:  // '/', ':', '-', blanks and any other letter are copied
            out += c;
            ++i;
            break;
        }
    }
}

QString formatDateParts(const QString& mask, const QDate& d, const QTime& t) {
    QString out;
    appendDateTime(out, mask, d, t, 0);
    return out;
}

}  // namespace

QString FormatFloat(const QString& mask, double value) {
    // NaN and infinity have no decimal digits, so they are answered here and the mask is ignored.
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return formatDecimal(mask, fromFloating(value));
}

QString FormatMoney(const QString& mask, Money value) {
    // The raw value counts ten-thousandths, hence four decimals: raw 12345 is 1.2345.
    return formatDecimal(mask, fromUnsigned(value.raw() < 0, magnitudeOf(value.raw()), 4));
}

QString FormatInteger(const QString& mask, qint64 value) {
    return formatDecimal(mask, fromUnsigned(value < 0, magnitudeOf(value), 0));
}

std::optional<QString> FormatDecimalText(const QString& mask, const QString& text) {
    // Characters outside Latin-1 turn into '?', which the scan refuses, so such text gives no
    // result.
    const QByteArray latin = text.trimmed().toLatin1();
    const auto d = parseDecimal(std::string_view(latin.constData(), size_t(latin.size())));
    if (!d) return std::nullopt;
    return formatDecimal(mask, *d);
}

QString FormatDateTime(const QString& mask, const QDateTime& value) {
    // An invalid date would break the name lookups in appendDateTime, so it gives empty text here,
    // as in the functions below.
    if (!value.isValid()) return {};
    return formatDateParts(mask.isEmpty() ? ShortDateFormat + QLatin1Char(' ') + LongTimeFormat : mask,
                           value.date(), value.time());
}

QString FormatDate(const QString& mask, const QDate& value) {
    if (!value.isValid()) return {};
    return formatDateParts(mask.isEmpty() ? ShortDateFormat : mask, value, QTime(0, 0));
}

QString FormatTime(const QString& mask, const QTime& value) {
    if (!value.isValid()) return {};
    // Date letters in a time mask print the zero day.
    return formatDateParts(mask.isEmpty() ? LongTimeFormat : mask, ZeroDate, value);
}

// Picks the formatter by the type stored in the variant. A null or invalid value gives empty text,
// not a formatted zero.
QString FormatValue(const QString& mask, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    // Money is a registered custom type without a constant of its own, so the switch below could
    // not catch it.
    if (value.userType() == qMetaTypeId<Money>()) return FormatMoney(mask, value.value<Money>());
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FormatInteger(mask, value.toLongLong());
    case QMetaType::ULongLong:
        // Values above the signed 64-bit range would not survive toLongLong, so the magnitude is
        // passed unsigned.
        return formatDecimal(mask, fromUnsigned(false, value.toULongLong(), 0));
    case QMetaType::Double:
        return FormatFloat(mask, value.toDouble());
    case QMetaType::Float: {
        const float f = value.toFloat();
        // fromFloating would turn NaN or infinity into zero, since their text does not parse.
        if (!std::isfinite(f)) return FormatFloat(mask, double(f));
        return formatDecimal(mask, fromFloating(f));  // shortest as a float, not as the widened double
    }
    case QMetaType::QDate:
        return FormatDate(mask, value.toDate());
    case QMetaType::QTime:
        return FormatTime(mask, value.toTime());
    case QMetaType::QDateTime:
        return FormatDateTime(mask, value.toDateTime());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // Text is formatted when it reads as a number and is otherwise returned as it is: under
        // "0.00", "12.5" becomes "12.50" and "abc" stays. Without a mask it is not parsed at all,
        // so "00123" keeps its zeros.
        if (!mask.isEmpty())
            if (auto s = FormatDecimalText(mask, value.toString())) return *s;
        return value.toString();
    default:
        return value.toString();
    }
}
