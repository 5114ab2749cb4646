#pragma once
// The one reader of decimal text. The money type and the mask formatter both parse through it,
// so "-1,234.5", "12." and the driver's "1.5e+12" mean the same number everywhere.
#include <cstddef>
#include <optional>

// A decimal as its text shows it: value = 0.<digits> x 10^IntLen, the sign apart. The digits are
// those between Begin and End (which also hold the point and, where allowed, grouping commas),
// leading and trailing zeros included.
template <class Ch>
struct DecimalShape {
    bool Negative = false;
    int IntLen = 0;  // digits before the point, the exponent applied
    const Ch* Begin = nullptr;
    const Ch* End = nullptr;

    template <class F>
    void forEachDigit(F&& f) const {
        for (const Ch* p = Begin; p != End; ++p)
            if (*p >= Ch('0') && *p <= Ch('9')) f(static_cast<int>(*p - Ch('0')));
    }
};

// Reads "[-+]digits[.digits][e[-+]digits]" (the caller trims blanks); grouping: commas anywhere
// in the sign and digits are skipped. Anything else, or no digit at all, gives nothing.
template <class Ch>
std::optional<DecimalShape<Ch>> ScanDecimal(const Ch* s, std::size_t n, bool grouping) {
    std::size_t i = 0;
    const auto skipGroups = [&] { while (grouping && i < n && s[i] == Ch(',')) ++i; };
    DecimalShape<Ch> d;
    skipGroups();
    if (i < n && (s[i] == Ch('-') || s[i] == Ch('+'))) d.Negative = s[i++] == Ch('-');
    d.Begin = s + i;
    bool point = false, anyDigit = false;
    for (; i < n; ++i) {
        const Ch c = s[i];
        if (c >= Ch('0') && c <= Ch('9')) {
            anyDigit = true;
            if (!point) ++d.IntLen;
        } else if (c == Ch('.') && !point) {
            point = true;
        } else if (!(grouping && c == Ch(','))) {
            break;
        }
    }
    d.End = s + i;
    if (!anyDigit) return std::nullopt;
    if (i < n && (s[i] == Ch('e') || s[i] == Ch('E'))) {
        ++i;
        bool expNeg = false;
        if (i < n && (s[i] == Ch('-') || s[i] == Ch('+'))) expNeg = s[i++] == Ch('-');
        if (i >= n) return std::nullopt;
        long exp = 0;
        for (; i < n; ++i) {
            if (s[i] < Ch('0') || s[i] > Ch('9')) return std::nullopt;
            exp = exp * 10 + (s[i] - Ch('0'));
            if (exp > 100000) return std::nullopt;
        }
        d.IntLen += static_cast<int>(expNeg ? -exp : exp);
    }
    if (i != n) return std::nullopt;
    return d;
}
