// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/leading_value.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

// Maps a character to its ASCII number form, full-width forms included.
inline char16_t number_char(char16_t c)
{
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return char16_t(u'0' + (c - u'\uFF10'));
    switch (c) {
    case u'\uFF0B': return u'+';
    case u'\uFF0D': return u'-';
    case u'\uFF0E': return u'.';
    default: return c;
    }
}

inline bool skipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
inline bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

double leading_value(QStringView text)
{
    // Most lines begin with kana, kanji or a letter: answer those at once.
    if (text.isEmpty())
        return 0.0;
    const char16_t first = number_char(text.front().unicode());
    if (!digit(first) && !skipped(first) && first != u'+' && first != u'-' && first != u'.')
        return 0.0;

    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    auto next = [&]() -> char16_t {
        while (p < end && skipped(*p))
            ++p;
        return p < end ? number_char(*p) : u'\0';
    };

    std::string num; // ASCII form of what was read; short strings stay inline
    char16_t c = next();
    if (c == u'+' || c == u'-') {
        if (c == u'-')
            num += '-';
        ++p;
        c = next();
    }
    bool any_digit = false;
    bool point = false;
    for (;; ++p, c = next()) {
        if (digit(c)) {
            num += char(c);
            any_digit = true;
        } else if (c == u'.' && !point) {
            point = true;
            num += '.';
        } else {
            break;
        }
    }
    if (!any_digit)
        return 0.0;
    if (c == u'E' || c == u'e') {
        // An exponent counts only when digits follow it.
        const size_t mantissa = num.size();
        ++p;
        char16_t e = next();
        num += 'e';
        if (e == u'+' || e == u'-') {
            num += char(e);
            ++p;
            e = next();
        }
        bool exp_digit = false;
        for (; digit(e); ++p, e = next()) {
            num += char(e);
            exp_digit = true;
        }
        if (!exp_digit)
            num.resize(mantissa);
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::strtod(num.c_str(), nullptr); // gives ±HUGE_VAL or 0 like a plain reader
    return value;
}
