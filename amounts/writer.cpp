// SPDX-License-Identifier: GPL-3.0-or-later
#include "amounts/writer.h"

namespace amounts::detail {

namespace {

constexpr Rational kFractions[] = {{0, 1}, {1, 4}, {1, 3}, {1, 2}, {2, 3}, {3, 4}};

bool on_grid(Rational p, Grid grid)
{
    if (p.n <= 0)
        return false;
    const qint64 w = p.floor();
    const Rational f = p - Rational::whole(w);
    if (w < (grid == Grid::Spoon ? 3 : 1)) {
        for (const Rational g : kFractions)
            if (f == g)
                return true;
        return false;
    }
    if (w < 10)
        return f.n == 0 || f == Rational{1, 2};
    return f.n == 0;
}

Rational abs_diff(Rational a, Rational b) { return a < b ? b - a : a - b; }

void append_digits(QString& out, qint64 v, bool wide)
{
    const QString digits = QString::number(v);
    for (const QChar c : digits)
        out += wide ? QChar(char16_t(c.unicode() - u'0' + u'０')) : c;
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
QString decimal_text(Rational v, int places, bool wide)
{
    qint64 scale = 1;
    for (int k = 0; k <= places; ++k, scale *= 10) {
        const Rational scaled = v * Rational::whole(scale);
        if (!scaled.valid() || !scaled.is_whole())
            continue;
        QString out;
        const qint64 whole = scaled.n / scale, frac = scaled.n % scale;
        append_digits(out, whole, wide);
        if (k > 0) {
            out += wide ? u'．' : u'.';
            QString f = QString::number(frac).rightJustified(k, u'0');
            for (const QChar c : f)
                out += wide ? QChar(char16_t(c.unicode() - u'0' + u'０')) : c;
        }
        return out;
    }
    return {};
}

} // namespace

Rounded round_to_grid(Rational v, Grid grid)
{
    // Below a sixth of the smallest measure nothing honest can be written.
    // Counted things go down to an eighth (キャベツ１／８個), spoons to a quarter.
    const Rational least = grid == Grid::Count ? Rational{1, 8} : Rational{1, 4};
    if (!v.valid() || v.n <= 0 || v < least * Rational{2, 3})
        return {};
    if (v < least)
        return {least, Mark::Weak, true};
    if (grid == Grid::Count && v < Rational{1, 4}) {
        const Rounded r = v * Rational::whole(16) < Rational::whole(3) ? Rounded{least, Mark::None, true}
                                                                         : Rounded{{1, 4}, Mark::None, true};
        Rounded out = r;
        const Rational d = r.value < v ? v - r.value : r.value - v;
        if (!(r.value == v) && Rational{1, 20} < d / v)
            out.mark = r.value < v ? Mark::Strong : Mark::Weak;
        return out;
    }
    // The nearest grid point among those around v; a tie goes down.
    const qint64 w = v.floor();
    Rational best = Rational::invalid(), best_diff;
    for (qint64 base = qMax<qint64>(0, w - 1); base <= w + 1; ++base) {
        for (const Rational f : kFractions) {
            const Rational p = Rational::whole(base) + f;
            if (!p.valid() || !on_grid(p, grid))
                continue;
            const Rational d = abs_diff(p, v);
            if (!best.valid() || d < best_diff) {
                best = p;
                best_diff = d;
            }
        }
    }
    if (!best.valid())
        return {};
    Rounded r{best, Mark::None, true};
    // Within 5 % needs no mark.
    if (!(best == v) && Rational{1, 20} < best_diff / v)
        r.mark = best < v ? Mark::Strong : Mark::Weak;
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

QString cook_number(Rational v, const NumberStyle& style)
{
    const qint64 w = v.floor();
    const Rational f = v - Rational::whole(w);
    if (style.decimal) {
        const QString d = decimal_text(v, 2, style.wide);
        if (!d.isEmpty())
            return d;
    }
    QString out;
    if (f.n == 0) {
        append_digits(out, w, style.wide);
        return out;
    }
    QString frac;
    const QChar vulgar = style.vulgar ? vulgar_of(f) : QChar();
    if (!vulgar.isNull()) {
        frac += vulgar;
    } else {
        const QChar slash = style.any_slash ? (style.wide_slash ? u'／' : u'/') : (style.wide ? u'／' : u'/');
        append_digits(frac, f.n, style.wide);
        frac += slash;
        append_digits(frac, f.d, style.wide);
    }
    if (w == 0)
        return frac;
    append_digits(out, w, style.wide);
    if (style.joiner == Joiner::Dot)
        out += u'・';
    else if (style.joiner == Joiner::To || vulgar.isNull())
        out += u'と';
    out += frac;
    return out;
}

QString decimal_number(Rational v, const NumberStyle& style)
{
    QString d = decimal_text(v, 6, style.wide);
    if (d.isEmpty())
        d = QString::number(v.to_double());
    if (style.comma) {
        // 1,000: a comma before every third digit of the whole part.
        qsizetype point = d.indexOf(style.wide ? u'．' : u'.');
        if (point < 0)
            point = d.size();
        for (qsizetype k = point - 3; k > 0; k -= 3)
            d.insert(k, style.wide ? u'，' : u',');
    }
    return d;
}

} // namespace amounts::detail
