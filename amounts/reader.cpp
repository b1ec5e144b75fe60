// SPDX-License-Identifier: GPL-3.0-or-later
#include "amounts/reader.h"

namespace amounts::detail {

namespace {

// A digit's value, or -1; wide tells a full-width one.
int digit_at(QStringView s, qsizetype i, bool* wide = nullptr)
{
    if (i >= s.size())
        return -1;
    const char16_t c = s[i].unicode();
    if (c >= u'0' && c <= u'9') {
        if (wide)
            *wide = false;
        return c - u'0';
    }
    if (c >= u'０' && c <= u'９') {
        if (wide)
            *wide = true;
        return c - u'０';
    }
    return -1;
}

char16_t at(QStringView s, qsizetype i) { return i < s.size() ? s[i].unicode() : 0; }

bool is_slash(char16_t c) { return c == u'/' || c == u'／' || c == u'⁄'; }
bool is_point(char16_t c) { return c == u'.' || c == u'．'; }
bool is_comma(char16_t c) { return c == u',' || c == u'，'; }
bool is_range(char16_t c)
{
    return c == u'〜' || c == u'～' || c == u'~' || c == u'-' || c == u'－' || c == u'‐' || c == u'−' || c == u'–';
}
bool is_space(char16_t c) { return c == u' ' || c == u'　' || c == u'\t'; }

// ½ and its kin.
Rational vulgar(char16_t c)
{
    switch (c) {
    case u'½': return {1, 2};
    case u'⅓': return {1, 3};
    case u'⅔': return {2, 3};
    case u'¼': return {1, 4};
    case u'¾': return {3, 4};
    case u'⅕': return {1, 5};
    case u'⅖': return {2, 5};
    case u'⅗': return {3, 5};
    case u'⅘': return {4, 5};
    case u'⅙': return {1, 6};
    case u'⅚': return {5, 6};
    case u'⅛': return {1, 8};
    case u'⅜': return {3, 8};
    case u'⅝': return {5, 8};
    case u'⅞': return {7, 8};
    default: return Rational::invalid();
    }
}

bool starts_number(QStringView s, qsizetype i) { return digit_at(s, i) >= 0 || vulgar(at(s, i)).valid(); }

bool starts_with_at(QStringView s, qsizetype i, QStringView word)
{
    // The first character decides almost always; the call compares the rest.
    return i + word.size() <= s.size() && s[i] == word[0] && s.sliced(i, word.size()) == word;
}

// A latin letter, full-width folded to ASCII lower case; 0 when not one.
char16_t latin(char16_t c)
{
    if (c >= u'Ａ' && c <= u'Ｚ')
        c = char16_t(c - u'Ａ' + u'a');
    else if (c >= u'ａ' && c <= u'ｚ')
        c = char16_t(c - u'ａ' + u'a');
    else if (c >= u'A' && c <= u'Z')
        c = char16_t(c - u'A' + u'a');
    return (c >= u'a' && c <= u'z') ? c : 0;
}

struct UnitWord {
    QStringView text;
    Unit unit;
};

// Measures written before the number (大さじ２) as well as after it (２カップ).
constexpr UnitWord kPrefixUnits[] = {
    {u"大さじ", Unit::Tbsp}, {u"小さじ", Unit::Tsp}, {u"大匙", Unit::Tbsp},
    {u"小匙", Unit::Tsp},    {u"カップ", Unit::Cup},
};

// Words after a number. Longer words first where one begins another.
constexpr UnitWord kSuffixUnits[] = {
    {u"カップ", Unit::Cup},  {u"合", Unit::Go},        {u"キログラム", Unit::Kg}, {u"グラム", Unit::G},
    {u"ミリリットル", Unit::Ml}, {u"リットル", Unit::L}, {u"㏄", Unit::Ml},      {u"㎖", Unit::Ml},
    {u"㎏", Unit::Kg},       {u"ℓ", Unit::L},
    {u"人分", Unit::Counter}, {u"人前", Unit::Counter},  {u"パック", Unit::Counter}, {u"切れ", Unit::Counter},
    {u"かけ", Unit::Counter}, {u"個", Unit::Counter},    {u"本", Unit::Counter},    {u"枚", Unit::Counter},
    {u"片", Unit::Counter},  {u"切", Unit::Counter},     {u"尾", Unit::Counter},    {u"丁", Unit::Counter},
    {u"袋", Unit::Counter},  {u"束", Unit::Counter},     {u"把", Unit::Counter},    {u"株", Unit::Counter},
    {u"玉", Unit::Counter},  {u"房", Unit::Counter},     {u"缶", Unit::Counter},    {u"杯", Unit::Counter},
    {u"粒", Unit::Counter},  {u"膳", Unit::Counter},     {u"つ", Unit::Counter},    {u"匹", Unit::Counter},
    {u"コ", Unit::Counter},  {u"箱", Unit::Counter},
};

// Latin units after a number, folded to lower case: "ml", "ｍｌ", "mL".
struct LatinUnit {
    const char* text;
    Unit unit;
};
constexpr LatinUnit kLatinUnits[] = {
    {"kg", Unit::Kg}, {"ml", Unit::Ml}, {"cc", Unit::Ml}, {"cm", Unit::Cm}, {"g", Unit::G}, {"l", Unit::L},
};

// Words after a number that make it no amount: a time, a temperature, a
// cut (４等分, ２ｃｍ角), a strength (３倍濃縮).
constexpr QStringView kNotAmounts[] = {
    u"倍", u"等分", u"%", u"％", u"℃", u"度", u"分", u"秒", u"時間", u"号", u"年", u"月", u"日",
    u"回", u"番", u"段", u"人", u"mm", u"ｍｍ", u"枚目", u"本目", u"切り",
};

// Words after a length that make it a size, not an amount (２ｃｍ角).
constexpr QStringView kSizeWords[] = {u"角", u"幅", u"長", u"四方", u"厚", u"大", u"程度の"};

constexpr QStringView kUnscalable[] = {
    u"少々", u"少量", u"少し", u"ひとつまみ", u"ふたつまみ", u"適量", u"適宜", u"適当",
    u"お好み", u"好みで", u"好きなだけ", u"数滴", u"ひとふり", u"少許",
};

bool is_kanji_numeral(char16_t c)
{
    switch (c) {
    case u'一': case u'二': case u'三': case u'四': case u'五':
    case u'六': case u'七': case u'八': case u'九': case u'十':
        return true;
    default:
        return false;
    }
}

// The length of an unscalable word (少々 …) at k, or 0.
qsizetype unscalable_at(QStringView s, qsizetype k)
{
    switch (at(s, k)) {
    case u'少': case u'ひ': case u'ふ': case u'適': case u'お': case u'好': case u'数':
        break;
    default:
        return 0;
    }
    for (const QStringView w : kUnscalable)
        if (starts_with_at(s, k, w))
            return w.size();
    return 0;
}

// A unit word at i, or nothing; len gets its length.
const UnitWord* prefix_unit_at(QStringView s, qsizetype i)
{
    // Every line is tried at every character: most begin no measure.
    const char16_t c = at(s, i);
    if (c != u'大' && c != u'小' && c != u'カ')
        return nullptr;
    for (const UnitWord& u : kPrefixUnits)
        if (starts_with_at(s, i, u.text))
            return &u;
    return nullptr;
}

bool suffix_unit_at(QStringView s, qsizetype i, Unit* unit, qsizetype* len)
{
    for (const UnitWord& u : kSuffixUnits)
        if (starts_with_at(s, i, u.text)) {
            *unit = u.unit;
            *len = u.text.size();
            return true;
        }
    for (const LatinUnit& u : kLatinUnits) {
        qsizetype k = 0;
        while (u.text[k] && latin(at(s, i + k)) == char16_t(u.text[k]))
            ++k;
        if (u.text[k] == 0 && latin(at(s, i + k)) == 0) {
            *unit = u.unit;
            *len = k;
            return true;
        }
    }
    return false;
}

bool any_word_at(QStringView s, qsizetype i, const QStringView* words, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        if (starts_with_at(s, i, words[k]))
            return true;
    return false;
}

// One number at i: 2, 1.5, 1/2, 1と1/2, 1・1/2, ½, 1½, 1,000. Returns the
// end, or i when no number is there; a number too large or 1/0 is invalid.
qsizetype read_quantity(QStringView s, qsizetype i, Rational* value, NumberStyle* style)
{
    const Rational v0 = vulgar(at(s, i));
    if (v0.valid()) {
        *value = v0;
        style->vulgar = true;
        return i + 1;
    }
    bool wide = false;
    if (digit_at(s, i, &wide) < 0)
        return i;
    style->wide = wide;
    // Seven digits and three decimals at most: no amount is larger, and
    // products stay far inside 64 bits.
    qint64 whole = 0;
    qsizetype j = i;
    int digits = 0;
    for (int d; (d = digit_at(s, j)) >= 0; ++j, ++digits)
        if (digits < 18) // more are refused below; none may overflow first
            whole = whole * 10 + d;
    // 1,000: a comma followed by exactly three digits.
    while (is_comma(at(s, j)) && digit_at(s, j + 1) >= 0 && digit_at(s, j + 2) >= 0 && digit_at(s, j + 3) >= 0
           && digit_at(s, j + 4) < 0) {
        for (int k = 1; k <= 3 && digits < 15; ++k)
            whole = whole * 10 + digit_at(s, j + k);
        digits += 3;
        j += 4;
        style->comma = true;
    }
    if (digits > 7) {
        *value = Rational::invalid();
        while (digit_at(s, j) >= 0)
            ++j;
        return j;
    }
    if (is_point(at(s, j)) && digit_at(s, j + 1) >= 0) {
        ++j;
        qint64 frac = 0, scale = 1;
        int places = 0;
        for (int d; (d = digit_at(s, j)) >= 0; ++j, ++places) {
            if (places < 4) {
                frac = frac * 10 + d;
                scale *= 10;
            }
        }
        if (places > 4) {
            *value = Rational::invalid();
            return j;
        }
        style->decimal = true;
        *value = Rational::make(__int128(whole) * scale + frac, scale);
        return j;
    }
    // A fraction: numerator / denominator.
    auto fraction_at = [&](qsizetype k, Rational* out) -> qsizetype {
        qint64 num = 0;
        qsizetype m = k;
        int nd = 0;
        for (int d; (d = digit_at(s, m)) >= 0 && nd < 8; ++m, ++nd)
            num = num * 10 + d;
        if (nd == 0 || nd > 4 || !is_slash(at(s, m)) || digit_at(s, m + 1) < 0)
            return k;
        const char16_t slash = at(s, m);
        ++m;
        qint64 den = 0;
        nd = 0;
        for (int d; (d = digit_at(s, m)) >= 0; ++m, ++nd)
            den = nd < 5 ? den * 10 + d : den;
        *out = nd > 4 ? Rational::invalid() : Rational::make(num, den);
        style->any_slash = true;
        style->wide_slash = slash == u'／';
        return m;
    };
    Rational frac;
    const qsizetype after_fraction = fraction_at(i, &frac);
    if (after_fraction != i) {
        *value = frac;
        return after_fraction;
    }
    *value = Rational::whole(whole);
    // A mixed number: 1と1/2, 1・1/2, 1½.
    const char16_t joiner = at(s, j);
    if (joiner == u'と' || joiner == u'・') {
        const qsizetype end = fraction_at(j + 1, &frac);
        if (end != j + 1) {
            style->joiner = joiner == u'と' ? Joiner::To : Joiner::Dot;
            *value = *value + frac;
            return end;
        }
        const Rational v = vulgar(at(s, j + 1));
        if (v.valid()) {
            style->joiner = joiner == u'と' ? Joiner::To : Joiner::Dot;
            style->vulgar = true;
            *value = *value + v;
            return j + 2;
        }
    }
    const Rational v = vulgar(joiner);
    if (v.valid()) {
        style->joiner = Joiner::None;
        style->vulgar = true;
        *value = *value + v;
        return j + 1;
    }
    return j;
}

// A number or a range of two at i; returns the end, or i.
qsizetype read_number(QStringView s, qsizetype i, Amount* a)
{
    qsizetype j = read_quantity(s, i, &a->low, &a->style);
    if (j == i)
        return i;
    a->high = a->low;
    a->range = false;
    if (is_range(at(s, j)) && starts_number(s, j + 1)) {
        NumberStyle second = a->style;
        Rational high;
        const qsizetype k = read_quantity(s, j + 1, &high, &second);
        if (k != j + 1) {
            a->range = true;
            a->range_sep = at(s, j);
            a->high = high;
            a->style.decimal = a->style.decimal || second.decimal;
            a->style.any_slash = a->style.any_slash || second.any_slash;
            a->style.wide_slash = a->style.wide_slash || second.wide_slash;
            a->style.vulgar = a->style.vulgar || second.vulgar;
            a->style.comma = a->style.comma || second.comma;
            if (second.joiner != Joiner::To)
                a->style.joiner = second.joiner;
            j = k;
        }
    }
    return j;
}

qsizetype read_mark(QStringView s, qsizetype i, Amount* a)
{
    if (at(s, i) == u'強') {
        a->mark = Mark::Strong;
        return i + 1;
    }
    if (at(s, i) == u'弱') {
        a->mark = Mark::Weak;
        return i + 1;
    }
    return i;
}

} // namespace

Rational unit_size(Unit unit)
{
    switch (unit) {
    case Unit::Tbsp: return {15, 1};
    case Unit::Tsp: return {5, 1};
    case Unit::Cup: return {200, 1};
    case Unit::Go: return {180, 1};
    case Unit::Ml: return {1, 1};
    case Unit::L: return {1000, 1};
    case Unit::G: return {1, 1};
    case Unit::Kg: return {1000, 1};
    case Unit::Cm:
    case Unit::Counter: return {0, 1};
    }
    return {0, 1};
}

ReadLine read_line(QStringView s)
{
    ReadLine out;
    const qsizetype n = s.size();
    qsizetype first = 0;
    while (first < n && is_space(at(s, first)))
        ++first;
    if (first < n && (at(s, first) == u'※' || at(s, first) == u'＊' || at(s, first) == u'*'))
        out.sentence = true;
    // The name part ends at the first gap after it begins.
    qsizetype sep = first;
    while (sep < n && !is_space(at(s, sep)))
        ++sep;
    out.name_end = sep;

    // An amount found; false when the line holds more than it can.
    auto push = [&out](const Amount& a) {
        if (out.count == kMaxAmounts) {
            out.problem = Problem::TooMany;
            return false;
        }
        if (out.count == 0 && a.begin < out.name_end)
            out.name_end = a.begin;
        // Two amounts with nothing between (大さじ1〜2半分) are one the reader
        // does not know, and written scaled they would run together.
        if (out.count > 0 && out.amounts[size_t(out.count - 1)].end == a.begin)
            out.problem = Problem::UnitWithoutNumber;
        out.amounts[size_t(out.count++)] = a;
        return true;
    };
    bool have_unit_without_number = false;
    qsizetype i = first;
    while (i < n) {
        const char16_t c = at(s, i);
        if (c == u'。')
            out.sentence = true;
        const UnitWord* u = prefix_unit_at(s, i);
        if (!u && !starts_number(s, i) && c != u'半') {
            ++i;
            continue;
        }
        Amount a;
        a.begin = i;
        if (u) {
            // 大さじ２, カップ１と１／２, 大さじ１杯半
            qsizetype j = i + u->text.size();
            if (is_space(at(s, j)) && starts_number(s, j + 1))
                ++j;
            const qsizetype k = read_number(s, j, &a);
            a.num_begin = j;
            a.num_end = k;
            if (k != j && (!a.low.valid() || !a.high.valid())) {
                out.problem = Problem::BadNumber;
                return out;
            }
            if (k == j) {
                if (i >= sep)
                    have_unit_without_number = true;
                i = j;
                continue;
            }
            a.unit = u->unit;
            a.unit_pos = i;
            a.unit_len = u->text.size();
            a.unit_before = true;
            j = k;
            if (at(s, j) == u'杯') {
                a.hai = true;
                ++j;
            }
            if (at(s, j) == u'半' && !a.range && a.low.is_whole()) {
                a.low = a.high = a.low + Rational{1, 2};
                a.style.han_suffix = true;
                ++j;
            }
            j = read_mark(s, j, &a);
            a.end = j;
        } else if (starts_number(s, i) || (c == u'半' && at(s, i + 1) != u'熟')) {
            qsizetype j;
            if (c == u'半') {
                // A 半 right after a number of the name (「1〜2半分」) is no
                // half of its own: written scaled, the two would run together.
                if (i > 0 && (starts_number(s, i - 1) || is_range(at(s, i - 1)) || is_slash(at(s, i - 1)))) {
                    out.problem = Problem::BareNumber;
                    return out;
                }
                // 半分, 半個, 半玉: a half with no digits.
                a.low = a.high = Rational{1, 2};
                a.style.han_word = true;
                j = i + 1;
                a.num_begin = i;
                a.num_end = j;
                const char16_t next = at(s, j + 1);
                // 半分に切る: a cut, not an amount.
                if (at(s, j) == u'分' && next != u'に' && next != u'の' && next != u'を' && next != u'で') {
                    ++j;
                    a.num_end = j;
                    a.unit = Unit::Counter;
                    a.unit_pos = j;
                    a.unit_len = 0;
                    a.end = read_mark(s, j, &a);
                    if (!push(a))
                        return out;
                    i = a.end;
                    continue;
                }
            } else {
                j = read_number(s, i, &a);
                a.num_begin = i;
                a.num_end = j;
                if (!a.low.valid() || !a.high.valid()) {
                    out.problem = Problem::BadNumber;
                    return out;
                }
                // ４分の１: a part of one, as a half is written 半分.
                if (!a.range && a.low.is_whole() && at(s, j) == u'分' && at(s, j + 1) == u'の'
                    && digit_at(s, j + 2) >= 0) {
                    NumberStyle part_style;
                    Rational part;
                    const qsizetype k = read_quantity(s, j + 2, &part, &part_style);
                    if (part.valid() && part.is_whole() && part.n > 0 && a.low.n > 0) {
                        a.low = a.high = part / a.low;
                        a.style.han_word = true;
                        a.num_end = k;
                        a.unit = Unit::Counter;
                        a.unit_pos = k;
                        a.unit_len = 0;
                        a.end = read_mark(s, k, &a);
                        if (!push(a))
                            return out;
                        i = a.end;
                        continue;
                    }
                }
            }
            qsizetype unit_at = j;
            if (is_space(at(s, unit_at)) && !a.style.han_word)
                ++unit_at;
            Unit unit;
            qsizetype len = 0;
            const bool has_unit = suffix_unit_at(s, unit_at, &unit, &len);
            const qsizetype after = unit_at + len;
            bool is_amount = has_unit;
            if (has_unit && unit == Unit::Counter) {
                const char16_t next = at(s, after);
                // ４つに切る, 2枚目, ６枚切り: a cut or a place, not an amount.
                if (next == u'に' || next == u'目' || next == u'切')
                    is_amount = false;
            }
            // A length is an amount only as the line's first (大根　５ｃｍ),
            // and never a size (２ｃｍ角, 1cm幅に切る).
            if (has_unit && unit == Unit::Cm
                && (out.count > 0 || at(s, after) == u'に' || at(s, after) == u'の'
                    || any_word_at(s, after, kSizeWords, std::size(kSizeWords))))
                is_amount = false;
            if (a.style.han_word && (!has_unit || unit != Unit::Counter))
                is_amount = false;
            if (!is_amount) {
                const bool known = any_word_at(s, j, kNotAmounts, std::size(kNotAmounts))
                                   || (has_unit && (unit == Unit::Counter || unit == Unit::Cm)) || a.style.han_word;
                // A number in the name (３倍濃縮めんつゆ, 7分づき米) is part of it;
                // one among the amounts with no unit is not read by guess.
                if (!known && i >= sep && !a.style.han_word)
                    out.problem = Problem::BareNumber;
                i = qMax(j, i + 1);
                continue;
            }
            a.unit = unit;
            a.unit_pos = unit_at;
            a.unit_len = len;
            j = after;
            if (unit == Unit::Cup && at(s, j) == u'杯') {
                a.hai = true;
                ++j;
            }
            if (at(s, j) == u'半' && at(s, j + 1) != u'分' && unit != Unit::Ml && unit != Unit::G
                && unit != Unit::L && unit != Unit::Kg && unit != Unit::Cm && !a.range && a.low.is_whole() && !a.style.han_word) {
                // １個半, ２カップ半
                a.low = a.high = a.low + Rational{1, 2};
                a.style.han_suffix = true;
                ++j;
            }
            if (unit == Unit::Counter && at(s, j) == u'分') {
                a.bun = true;
                ++j;
            }
            a.end = read_mark(s, j, &a);
        } else {
            ++i;
            continue;
        }
        if (!push(a))
            return out;
        i = a.end;
    }
    if (have_unit_without_number)
        out.problem = Problem::UnitWithoutNumber;
    // 少々 and the like matter only to a line with no amount.
    for (qsizetype k = first; out.count == 0 && k < n && out.word_pos < 0; ++k)
        if (const qsizetype len = unscalable_at(s, k)) {
            out.word_pos = k;
            out.word_len = len;
        }
    // 「卵　一個」, 「しょうが　ひとかけ」: an amount not in digits.
    if (out.problem == Problem::None && out.word_pos < 0) {
        for (qsizetype k = sep; k < n; ++k) {
            const char16_t c = at(s, k);
            Unit unit;
            qsizetype len;
            if (is_kanji_numeral(c) && suffix_unit_at(s, k + 1, &unit, &len)) {
                out.problem = Problem::UnitWithoutNumber;
                break;
            }
            if (((c == u'ひ' && at(s, k + 1) == u'と') || (c == u'ふ' && at(s, k + 1) == u'た'))
                && unscalable_at(s, k) == 0) {
                if (suffix_unit_at(s, k + 2, &unit, &len) && unit == Unit::Counter) {
                    out.problem = Problem::UnitWithoutNumber;
                    break;
                }
            }
        }
    }
    return out;
}

QStringView name_part(QStringView line, const ReadLine& read)
{
    QStringView name = line.first(qMin(read.name_end, line.size()));
    while (!name.isEmpty() && (is_space(name.back().unicode()) || name.back() == u'…' || name.back() == u'・'
                               || name.back() == u'：' || name.back() == u':'))
        name.chop(1);
    while (!name.isEmpty() && is_space(name.front().unicode()))
        name = name.sliced(1);
    return name;
}

} // namespace amounts::detail
