// SPDX-License-Identifier: GPL-3.0-or-later
#include "amounts/writer.h"

namespace amounts::detail {

namespace {

// Digits appended straight to the line being written: every amount has
// one or more numbers, and a temporary string for each costs more than the
// rest of the writing.
void append_digits(QString& out, qint64 v, bool wide, int min_width = 1)
{
    char16_t buf[24];
    int len = 0;
    quint64 u = quint64(v);
    do {
        buf[len++] = char16_t((wide ? u'０' : u'0') + u % 10);
        u /= 10;
    } while (u != 0 || len < min_width);
    while (len > 0)
        out += QChar(buf[--len]);
}

QChar vulgar_of(Rational f)
{
    if (f == Rational{1, 2})
        return u'½';
    if (f == Rational{1, 3})
        return u'⅓';
    if (f == Rational{2, 3})
        return u'⅔';
    if (f == Rational{1, 4})
        return u'¼';
    if (f == Rational{3, 4})
        return u'¾';
    if (f == Rational{1, 8})
        return u'⅛';
    return QChar();
}

// v as a decimal of at most places places, or an empty string.
// v as a decimal of at most places places appended; false when it has more.
bool append_decimal(QString& out, Rational v, int places, bool wide, bool comma)
{
    qint64 scale = 1;
    for (int k = 0; k <= places; ++k, scale *= 10) {
        const Rational scaled = v * Rational::whole(scale);
        if (!scaled.valid() || !scaled.is_whole())
            continue;
        const qint64 whole = scaled.n / scale, frac = scaled.n % scale;
        const qsizetype start = out.size();
        append_digits(out, whole, wide);
        if (comma) // 1,000: a comma before every third digit of the whole part
            for (qsizetype at = out.size() - 3; at > start; at -= 3)
                out.insert(at, wide ? u'，' : u',');
        if (k > 0) {
            out += wide ? u'．' : u'.';
            append_digits(out, frac, wide, k);
        }
        return true;
    }
    return false;
}

} // namespace

Rounded round_to_grid(Rational v, Grid grid)
{
    // Counted things go down to an eighth (キャベツ１／８個), spoons to a quarter.
    const qint64 least = grid == Grid::Count ? 3 : 6; // in 24ths
    if (!v.valid() || v.n <= 0 || v.n > (qint64(1) << 40) || v.d > (qint64(1) << 40))
        return {};
    // Grid points are whole 24ths t; v is n/d. Distances compare as
    // |24 n - t d| over the common 24 d, with no fractions reduced.
    const __int128 n24 = __int128(v.n) * 24;
    if (n24 * 3 < __int128(least) * 2 * v.d) // below two thirds of the least
        return {};
    static constexpr int kTwentyFourths[] = {0, 3, 6, 8, 12, 16, 18}; // 0, 1/8, 1/4, 1/3, 1/2, 2/3, 3/4
    // The nearest point lies in [w, w + 1]: w and w + 1 themselves are on
    // the grid from one up, so nothing beyond them can be nearer.
    const qint64 w = v.floor();
    qint64 best = -1;
    __int128 best_diff = 0;
    for (qint64 base = w; base <= w + 1; ++base) {
        for (const int f : kTwentyFourths) {
            if (base == w + 1 && f != 0)
                break;
            if (base < (grid == Grid::Spoon ? 3 : 1)) {
                if (f == 3 && grid == Grid::Spoon)
                    continue;
                if (f == 3 && base > 0)
                    continue;
            } else if (base < 10 ? (f != 0 && f != 12) : f != 0) {
                continue;
            }
            const qint64 t = base * 24 + f;
            if (t <= 0)
                continue;
            const __int128 diff = n24 > __int128(t) * v.d ? n24 - __int128(t) * v.d : __int128(t) * v.d - n24;
            if (best < 0 || diff < best_diff) {
                best = t;
                best_diff = diff;
            }
        }
    }
    if (best < least) // below the least: the least, a little less
        best = least;
    const __int128 diff = n24 > __int128(best) * v.d ? n24 - __int128(best) * v.d : __int128(best) * v.d - n24;
    Rounded r{Rational::make(best, 24), Mark::None, true};
    // Within 5 % needs no mark: diff / (24 d) <= n / (20 d).
    if (diff * 20 > n24)
        r.mark = __int128(best) * v.d < n24 ? Mark::Strong : Mark::Weak;
    return r;
}

Rational round_metric(Rational v)
{
    // Below a hundredth nothing is weighed or measured.
    if (!v.valid() || v.n <= 0 || v < Rational{1, 100})
        return Rational::invalid();
    // Exact with three significant figures or fewer: as it is.
    for (qint64 scale = 1; scale <= 1000; scale *= 10) {
        const Rational scaled = v * Rational::whole(scale);
        if (!scaled.valid() || !scaled.is_whole())
            continue;
        qint64 m = scaled.n;
        while (m % 10 == 0 && m > 0)
            m /= 10;
        if (m < 1000)
            return v;
        break;
    }
    // Else two significant figures: step is the power of ten below the
    // second digit.
    Rational step{1, 1};
    while (step.valid() && Rational::whole(100) * step <= v)
        step = step * Rational::whole(10);
    while (step.valid() && v < Rational::whole(10) * step)
        step = step / Rational::whole(10);
    if (!step.valid())
        return Rational::invalid();
    const Rational q = v / step;
    const qint64 rounded = (q + Rational{1, 2}).floor();
    return Rational::whole(rounded) * step;
}

void append_cook_number(QString& out, Rational v, const NumberStyle& style)
{
    const qint64 w = v.floor();
    const Rational f = v - Rational::whole(w);
    if (style.decimal && append_decimal(out, v, 2, style.wide, false))
        return;
    if (f.n == 0) {
        append_digits(out, w, style.wide);
        return;
    }
    const QChar vulgar = style.vulgar ? vulgar_of(f) : QChar();
    if (w != 0) {
        append_digits(out, w, style.wide);
        if (style.joiner == Joiner::Dot)
            out += u'・';
        else if (style.joiner == Joiner::To || vulgar.isNull())
            out += u'と';
    }
    if (!vulgar.isNull()) {
        out += vulgar;
    } else {
        append_digits(out, f.n, style.wide);
        out += style.any_slash ? (style.wide_slash ? u'／' : u'/') : (style.wide ? u'／' : u'/');
        append_digits(out, f.d, style.wide);
    }
}

QString cook_number(Rational v, const NumberStyle& style)
{
    QString out;
    append_cook_number(out, v, style);
    return out;
}

void append_decimal_number(QString& out, Rational v, const NumberStyle& style)
{
    if (!append_decimal(out, v, 6, style.wide, style.comma))
        out += QString::number(v.to_double());
}

} // namespace amounts::detail
