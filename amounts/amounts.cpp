// SPDX-License-Identifier: GPL-3.0-or-later
#include "amounts/amounts.h"

#include "amounts/reader.h"
#include "amounts/writer.h"
#include "store/record.h"

#include <cmath>
#include <tuple>

namespace amounts {

using namespace detail;

namespace {

QString note_for(Problem problem)
{
    switch (problem) {
    case Problem::BareNumber: return QStringLiteral("単位のない数があるため、書き換えていません");
    case Problem::BadNumber: return QStringLiteral("数を読み取れないため、書き換えていません");
    case Problem::TooMany: return QStringLiteral("分量が多すぎて読み取れないため、書き換えていません");
    case Problem::UnitWithoutNumber:
    case Problem::None: break;
    }
    return QStringLiteral("分量を読み取れないため、書き換えていません");
}

bool is_spoon(Unit u) { return u == Unit::Tbsp || u == Unit::Tsp || u == Unit::Cup; }
bool is_metric(Unit u) { return u == Unit::Ml || u == Unit::L || u == Unit::G || u == Unit::Kg || u == Unit::Cm; }

// How hard a number of spoons is to read: 2 (0), 1/2 (1), 1と1/2 or 12 (2).
int complexity(Rational v)
{
    if (v.is_whole())
        return v.n < 10 ? 0 : 2;
    return v.floor() == 0 ? 1 : 2;
}

// Where a spoon measure reads naturally, in ml.
bool allowed(Unit u, Rational ml)
{
    switch (u) {
    case Unit::Tsp: return ml < Rational::whole(15);
    case Unit::Tbsp: return Rational{15, 2} <= ml && ml < Rational::whole(200);
    case Unit::Cup: return Rational::whole(50) <= ml;
    default: return false;
    }
}

struct Choice {
    Unit unit = Unit::Tbsp;
    Rounded low, high;
};

// The spoon or cup that writes ml_low..ml_high best: exactly first, then
// within 5 %; among those, the line's own measure if its number is plain,
// else the simplest number.
bool choose_spoon(Unit original, Rational ml_low, Rational ml_high, Choice* out)
{
    bool found = false;
    std::tuple<bool, bool, bool, int, bool, double, int> best{};
    for (const Unit u : {Unit::Tsp, Unit::Tbsp, Unit::Cup}) {
        if (!allowed(u, ml_low) || !allowed(u, ml_high))
            continue;
        const Rational size = unit_size(u);
        const Rational vl = ml_low / size, vh = ml_high / size;
        const Rounded rl = round_to_grid(vl, Grid::Spoon);
        const Rounded rh = vh == vl ? rl : round_to_grid(vh, Grid::Spoon);
        if (!rl.ok || !rh.ok)
            continue;
        const bool exact = rl.value == vl && rh.value == vh;
        const bool fits = rl.mark == Mark::None && rh.mark == Mark::None;
        const double error = std::abs(rl.value.to_double() - vl.to_double()) / vl.to_double()
            + std::abs(rh.value.to_double() - vh.to_double()) / vh.to_double();
        // Among the ones that fit: the line's own measure when it writes a
        // plain number (大さじ２／３ stays), else the simplest; among the
        // others, the nearest.
        const int simple = complexity(rl.value) + complexity(rh.value);
        const bool own_plain = u == original && complexity(rl.value) <= 1 && complexity(rh.value) <= 1;
        const std::tuple<bool, bool, bool, int, bool, double, int> score{
            !exact, !fits, fits && !own_plain, fits ? simple : 0, fits && u != original, error, simple};
        if (!found || score < best) {
            found = true;
            best = score;
            *out = {u, rl, rh};
        }
    }
    if (found)
        return true;
    // Nowhere natural (a range across measures): the line's own measure.
    const Rational size = unit_size(original);
    out->unit = original;
    out->low = round_to_grid(ml_low / size, Grid::Spoon);
    out->high = round_to_grid(ml_high / size, Grid::Spoon);
    return out->low.ok && out->high.ok;
}

QStringView spoon_word(Unit u, QStringView original)
{
    const bool kanji = original.endsWith(u'匙');
    switch (u) {
    case Unit::Tbsp: return kanji ? u"大匙" : u"大さじ";
    case Unit::Tsp: return kanji ? u"小匙" : u"小さじ";
    default: return u"カップ";
    }
}

QChar mark_char(Mark m) { return m == Mark::Strong ? u'強' : m == Mark::Weak ? u'弱' : QChar(); }

bool is_egg(QStringView line, const Amount& a)
{
    if (a.unit != Unit::Counter)
        return false;
    const QStringView counter = line.sliced(a.unit_pos, a.unit_len);
    if (counter != u"個" && counter != u"つ" && counter != u"コ")
        return false;
    const QStringView before = line.first(a.begin);
    return (before.contains(u"卵") || before.contains(u"たまご") || before.contains(u"玉子")
            || before.contains(u"タマゴ"))
        && !before.contains(u"溶き");
}

// Amounts with no digits of their own (半個) are written with the line's
// digits, or full-width in a line spaced with a full-width space.
bool line_is_wide(QStringView line)
{
    for (const QChar c : line) {
        if (c >= u'０' && c <= u'９')
            return true;
        if (c >= u'0' && c <= u'9')
            return false;
    }
    return line.contains(u'　');
}

// 半分 scaled, with no counter to write: １つ, １つ半, ４分の１.
QString counterless(Rational v, const NumberStyle& style)
{
    NumberStyle whole = style;
    whole.decimal = false;
    const qint64 w = v.floor();
    const Rational f = v - Rational::whole(w);
    if (w == 0) {
        if (f == Rational{1, 2})
            return QStringLiteral("半分");
        return cook_number(Rational::whole(f.d), whole) + QStringLiteral("分の")
            + cook_number(Rational::whole(f.n), whole);
    }
    QString out = cook_number(Rational::whole(w), whole) + u'つ';
    if (f == Rational{1, 2})
        out += u'半';
    else if (f.n != 0)
        out = cook_number(v, whole) + u'つ';
    return out;
}

// Whole eggs: the nearest, with 強 or 弱 when it is not within 5 %.
Rounded round_whole(Rational v)
{
    const qint64 w = (v + Rational{1, 2}).floor();
    const Rational down = Rational::whole(v.floor());
    Rounded r{v - down == Rational{1, 2} ? down : Rational::whole(w), Mark::None, true};
    const Rational diff = r.value < v ? v - r.value : r.value - v;
    if (Rational{1, 20} < diff / v)
        r.mark = r.value < v ? Mark::Strong : Mark::Weak;
    return r;
}

// Two spoon or cup amounts joined by と: 大さじ１と小さじ１／２.
bool is_sum(QStringView line, const Amount& a, const Amount& b)
{
    return is_spoon(a.unit) && is_spoon(b.unit) && !a.range && !b.range && a.mark == Mark::None && a.end < line.size()
        && line[a.end] == u'と' && b.begin == a.end + 1;
}

enum class Fail { None, TooSmall, Egg, Overflow };

struct Written {
    Fail fail = Fail::None;
    Rational egg; // the egg count a halving asked for
};

// Appends amount a scaled by ratio to out, in the line's style.
Written write_amount(QString& out, QStringView line, const Amount& a, Rational ratio, bool wide_line)
{
    const Rational low = a.low * ratio, high = a.high * ratio;
    if (!low.valid() || !high.valid())
        return {Fail::Overflow, {}};
    if (low == a.low && high == a.high) {
        out += line.sliced(a.begin, a.end - a.begin);
        return {};
    }
    NumberStyle style = a.style;
    if (style.han_word)
        style.wide = wide_line;
    Unit unit = a.unit;
    Rational vl, vh;
    Mark mark = a.mark;
    if (is_metric(a.unit)) {
        vl = round_metric(low);
        vh = round_metric(high);
        if (!vl.valid() || !vh.valid())
            return {Fail::TooSmall, {}};
    } else {
        Rounded rl, rh;
        if (is_spoon(a.unit)) {
            Choice c;
            const Rational size = unit_size(a.unit);
            if (!choose_spoon(a.unit, low * size, high * size, &c))
                return {Fail::TooSmall, {}};
            unit = c.unit;
            rl = c.low;
            rh = c.high;
        } else {
            const Grid grid = a.unit == Unit::Go ? Grid::Spoon : Grid::Count;
            const bool egg = is_egg(line, a);
            // An egg is not split: below one the line stays as it is.
            if (egg && (low < Rational::whole(1) || high < Rational::whole(1)))
                return {Fail::Egg, low};
            rl = egg ? round_whole(low) : round_to_grid(low, grid);
            rh = high == low ? rl : egg ? round_whole(high) : round_to_grid(high, grid);
            if (!rl.ok || !rh.ok)
                return {Fail::TooSmall, {}};
        }
        vl = rl.value;
        vh = rh.value;
        // A range is a guess already: its ends are rounded without marks.
        if (mark == Mark::None && !a.range)
            mark = rl.mark;
    }
    // The reader takes seven digits at most; nothing larger is written.
    constexpr Rational kTooLarge{10'000'000, 1};
    if (kTooLarge <= vl || kTooLarge <= vh)
        return {Fail::Overflow, {}};
    const bool same_unit = unit == a.unit;
    // 半分 and ４分の１ have no counter; つ is written the way they are
    // (１つ半, ４分の３), never 3/4つ.
    const bool counterless_half = (a.style.han_word && a.unit_len == 0)
        || (a.unit == Unit::Counter && line.sliced(a.unit_pos, a.unit_len) == u"つ");
    // １個半: the line's 半 where the value has a half.
    const bool han
        = style.han_suffix && !a.range && vl.floor() >= 1 && vl - Rational::whole(vl.floor()) == Rational{1, 2};
    auto number = [&](Rational v) {
        if (counterless_half)
            out += counterless(v, style);
        else if (is_metric(unit))
            append_decimal_number(out, v, style);
        else
            append_cook_number(out, han ? Rational::whole(v.floor()) : v, style);
    };
    if (same_unit)
        out += line.sliced(a.begin, a.num_begin - a.begin); // 大さじ and its space
    else
        out += spoon_word(unit, line.sliced(a.unit_pos, a.unit_len));
    number(vl);
    if (a.range && !(vl == vh)) {
        out += QChar(a.range_sep);
        number(vh);
    }
    if (same_unit && !a.unit_before && !counterless_half)
        out += line.sliced(a.num_end, a.unit_pos + a.unit_len - a.num_end); // the space and ｇ
    if (a.hai)
        out += u'杯';
    if (han && !counterless_half)
        out += u'半';
    if (a.bun)
        out += u'分';
    if (mark != Mark::None)
        out += mark_char(mark);
    return {};
}

std::optional<Rational> ratio_of(Ratio ratio)
{
    const Rational r = Rational::make(ratio.num, ratio.den);
    if (!r.valid() || r.n <= 0)
        return std::nullopt;
    return r;
}

} // namespace

ScaledLine scale_line(QStringView line, Ratio ratio)
{
    const ReadLine read = read_line(line);
    if (read.sentence)
        return {line.toString(), LineOutcome::Text, {}};
    if (read.problem != Problem::None)
        return {line.toString(), LineOutcome::Unsure, note_for(read.problem)};
    if (read.count == 0)
        return {line.toString(), read.word_pos >= 0 ? LineOutcome::Unscalable : LineOutcome::Text, {}};
    const std::optional<Rational> r = ratio_of(ratio);
    if (!r)
        return {line.toString(), LineOutcome::Unsure, QStringLiteral("倍率が正しくないため、書き換えていません")};
    const bool wide = line_is_wide(line);
    QString out;
    out.reserve(line.size() + 8);
    qsizetype pos = 0;
    for (int k = 0; k < read.count; ++k) {
        Amount a = read.amounts[size_t(k)];
        // 大さじ１と小さじ１／２ is one amount, written as one when scaled.
        if (k + 1 < read.count && is_sum(line, a, read.amounts[size_t(k) + 1])) {
            const Amount& b = read.amounts[size_t(++k)];
            a.low = a.high = a.low + b.low * unit_size(b.unit) / unit_size(a.unit);
            a.end = b.end;
            a.hai = false;
            a.style.han_suffix = false;
            a.mark = b.mark;
            if (!a.low.valid())
                return {line.toString(), LineOutcome::Unsure, note_for(Problem::BadNumber)};
        }
        out += line.sliced(pos, a.begin - pos);
        const Written w = write_amount(out, line, a, *r, wide);
        switch (w.fail) {
        case Fail::None: break;
        case Fail::Egg: {
            NumberStyle style = a.style;
            if (style.han_word)
                style.wide = wide;
            const Rounded shown = round_to_grid(w.egg, Grid::Count);
            const QStringView counter = line.sliced(a.unit_pos, a.unit_len);
            QString amount = counter == u"つ" ? counterless(shown.value, style) : cook_number(shown.value, style);
            if (counter != u"つ")
                amount += counter;
            if (!(shown.value == w.egg) && shown.mark != Mark::None)
                amount += mark_char(shown.mark);
            return {line.toString(), LineOutcome::Kept,
                    QStringLiteral("卵は分けられないため、元の数のままにしています（計算では%1）").arg(amount)};
        }
        case Fail::TooSmall:
            return {line.toString(), LineOutcome::Unsure, QStringLiteral("少なすぎて量れないため、書き換えていません")};
        case Fail::Overflow: return {line.toString(), LineOutcome::Unsure, note_for(Problem::BadNumber)};
        }
        pos = a.end;
    }
    out += line.sliced(pos);
    // What is written must read again as the amounts it holds: next to what
    // the line says around them, a new measure or number can run into its
    // neighbours (「1　大さじ…」 becoming 「1　カップ…」 reads as one cup).
    // Such a line stays as written, said so, rather than be guessed.
    if (parse_line(out).outcome != LineOutcome::Scaled)
        return {line.toString(), LineOutcome::Unsure,
                QStringLiteral("書き換えると前後の文字と続いて読み違えるおそれがあるため、書き換えていません")};
    return {out, LineOutcome::Scaled, {}};
}

namespace {

// Whether text between two amounts leaves a bracket open: the second is
// inside it.
bool opens_bracket(QStringView between)
{
    int depth = 0;
    for (const QChar c : between) {
        if (c == u'（' || c == u'(' || c == u'［' || c == u'[')
            ++depth;
        else if ((c == u'）' || c == u')' || c == u'］' || c == u']') && depth > 0)
            --depth;
    }
    return depth > 0;
}

} // namespace

ParsedLine parse_line(QStringView line)
{
    ParsedLine out;
    const ReadLine read = read_line(line);
    out.name = name_part(line, read).toString();
    if (read.sentence) {
        out.name.clear();
        return out;
    }
    if (read.problem != Problem::None) {
        out.outcome = LineOutcome::Unsure;
        out.note = note_for(read.problem);
        return out;
    }
    if (read.count == 0) {
        if (read.word_pos >= 0) {
            out.outcome = LineOutcome::Unscalable;
            out.quantities.append(
                {{}, {}, QuantityKind::NotScalable, line.sliced(read.word_pos, read.word_len).toString()});
        }
        return out;
    }
    out.outcome = LineOutcome::Scaled;
    qsizetype previous_end = -1;
    for (int k = 0; k < read.count; ++k) {
        const Amount& a = read.amounts[size_t(k)];
        Quantity q;
        q.aside = previous_end >= 0 && opens_bracket(line.sliced(previous_end, a.begin - previous_end));
        previous_end = a.end;
        const Rational size = unit_size(a.unit);
        Rational low = a.low, high = a.high;
        if (k + 1 < read.count && is_sum(line, a, read.amounts[size_t(k) + 1])) {
            const Amount& b = read.amounts[size_t(++k)];
            low = high = low + b.low * unit_size(b.unit) / size;
            previous_end = b.end;
        }
        if (a.unit == Unit::Counter || a.unit == Unit::Cm) {
            q.kind = QuantityKind::Count;
            q.unit = line.sliced(a.unit_pos, a.unit_len).toString();
        } else {
            q.kind = (a.unit == Unit::G || a.unit == Unit::Kg) ? QuantityKind::Weight : QuantityKind::Volume;
            if (q.kind == QuantityKind::Weight)
                q.unit = QStringLiteral("g");
            else
                q.unit = a.unit == Unit::Go ? QStringLiteral("合") : QStringLiteral("ml");
            low = low * size;
            high = high * size;
        }
        if (!low.valid() || !high.valid()) {
            out.quantities.clear();
            out.outcome = LineOutcome::Unsure;
            out.note = note_for(Problem::BadNumber);
            return out;
        }
        q.low = {low.n, low.d};
        q.high = {high.n, high.d};
        out.quantities.append(q);
    }
    return out;
}

QString write_quantity(const Quantity& quantity)
{
    const Rational low = Rational::make(quantity.low.num, quantity.low.den);
    const Rational high = Rational::make(quantity.high.num, quantity.high.den);
    if (quantity.kind == QuantityKind::NotScalable || !low.valid() || !high.valid() || low.n <= 0)
        return quantity.unit;
    const NumberStyle plain;
    const bool range = !(low == high);
    QString out;
    auto both = [&](auto&& number) {
        number(low);
        if (range) {
            out += u'〜';
            number(high);
        }
    };
    auto metric = [&](Rational v) {
        const Rational r = round_metric(v);
        append_decimal_number(out, r.valid() ? r : v, plain);
    };
    switch (quantity.kind) {
    case QuantityKind::Volume: {
        if (quantity.unit == u"合") { // rice is measured in 合 at any amount
            const Rational size = unit_size(Unit::Go);
            Mark mark = Mark::None; // after the measure: １合強
            both([&](Rational v) {
                const Rounded r = round_to_grid(v / size, Grid::Spoon);
                append_cook_number(out, r.ok ? r.value : v / size, plain);
                if (r.ok && !range)
                    mark = r.mark;
            });
            out += u'合';
            if (mark != Mark::None)
                out += mark_char(mark);
            return out;
        }
        // The measure a cook would reach for first at that size stands in
        // for the line's own.
        const Unit own = low < Rational::whole(15) ? Unit::Tsp : low < Rational::whole(200) ? Unit::Tbsp : Unit::Cup;
        Choice c;
        if (choose_spoon(own, low, high, &c)) {
            out += spoon_word(c.unit, u"");
            both([&](Rational v) {
                const Rounded& r = v == low ? c.low : c.high;
                append_cook_number(out, r.value, plain);
                if (!range && r.mark != Mark::None)
                    out += mark_char(r.mark);
            });
            return out;
        }
        both(metric); // below a quarter of 小さじ
        out += QStringLiteral("ml");
        return out;
    }
    case QuantityKind::Weight:
        both(metric);
        out += u'g';
        return out;
    case QuantityKind::Count:
    case QuantityKind::NotScalable: break;
    }
    Mark mark = Mark::None; // after the counter: １本強
    both([&](Rational v) {
        const Rounded r = round_to_grid(v, Grid::Count);
        append_cook_number(out, r.ok ? r.value : v, plain);
        if (r.ok && !range)
            mark = r.mark;
    });
    out += quantity.unit;
    if (mark != Mark::None)
        out += mark_char(mark);
    return out;
}

namespace {

// A 分量 line's counts (＜４人分＞, ＜１０本分＞) scaled when they stay whole.
ScaledLine scale_servings_line(QStringView line, Rational ratio)
{
    const ReadLine read = read_line(line);
    QString out;
    qsizetype pos = 0;
    bool any = false;
    for (int k = 0; k < read.count; ++k) {
        const Amount& a = read.amounts[size_t(k)];
        const QStringView counter = line.sliced(a.unit_pos, a.unit_len);
        const bool yield = a.unit == Unit::Counter && (counter == u"人分" || counter == u"人前" || a.bun);
        if (!yield || a.style.han_word)
            continue;
        const Rational low = a.low * ratio, high = a.high * ratio;
        if (!low.valid() || !high.valid() || !low.is_whole() || !high.is_whole())
            return {line.toString(), LineOutcome::Kept, QStringLiteral("人数が整数にならないため、書き換えていません")};
        if (low == a.low && high == a.high) { // as written: ０３人分 stays
            out += line.sliced(pos, a.num_end - pos);
            pos = a.num_end;
            any = true;
            continue;
        }
        out += line.sliced(pos, a.num_begin - pos);
        append_cook_number(out, low, a.style);
        if (a.range) {
            out += QChar(a.range_sep);
            append_cook_number(out, high, a.style);
        }
        pos = a.num_end;
        any = true;
    }
    if (!any)
        return {line.toString(), LineOutcome::Text, {}};
    out += line.sliced(pos);
    // What is written must read again as the amounts it holds: next to what
    // the line says around them, a new measure or number can run into its
    // neighbours (「1　大さじ…」 becoming 「1　カップ…」 reads as one cup).
    // Such a line stays as written, said so, rather than be guessed.
    if (parse_line(out).outcome != LineOutcome::Scaled)
        return {line.toString(), LineOutcome::Unsure,
                QStringLiteral("書き換えると前後の文字と続いて読み違えるおそれがあるため、書き換えていません")};
    return {out, LineOutcome::Scaled, {}};
}

int kanji_numeral(QChar c)
{
    const qsizetype k = QStringView(u"一二三四五六七八九十").indexOf(c);
    return k < 0 ? 0 : int(k) + 1;
}

} // namespace

std::optional<int> servings_of(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QStringView rest = text.sliced(i);
        if (!rest.startsWith(u"人分") && !rest.startsWith(u"人前"))
            continue;
        // 二人分
        if (i > 0 && kanji_numeral(text[i - 1]) > 0 && (i < 2 || kanji_numeral(text[i - 2]) == 0))
            return kanji_numeral(text[i - 1]);
    }
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        const ReadLine read = read_line(line);
        for (int k = 0; k < read.count; ++k) {
            const Amount& a = read.amounts[size_t(k)];
            const QStringView counter = line.sliced(a.unit_pos, a.unit_len);
            if (a.unit == Unit::Counter && (counter == u"人分" || counter == u"人前") && a.low.is_whole()
                && a.low.n >= 1 && a.low.n <= 100000)
                return int(a.low.n);
        }
        start = end + 1;
    }
    return std::nullopt;
}

ScaledBody scale_body(QStringView body_text, Ratio ratio)
{
    ScaledBody out;
    const std::optional<Rational> r = ratio_of(ratio);
    const QStringList& headings = body_headings();
    // The heading a line is under: 分量 (0), 材料 (1), others, or none (-1).
    qsizetype section = -1;
    qsizetype start = 0;
    while (start <= body_text.size()) {
        qsizetype end = body_text.indexOf(u'\n', start);
        if (end < 0)
            end = body_text.size();
        QStringView line = body_text.sliced(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        start = end + 1;
        const qsizetype heading = headings.indexOf(line.trimmed().toString());
        ScaledLine scaled;
        if (heading >= 0) {
            section = heading;
            scaled = {line.toString(), LineOutcome::Text, {}};
        } else if (section == 0 && r) {
            scaled = scale_servings_line(line, *r);
        } else if (section == 1) {
            scaled = scale_line(line, ratio);
        } else {
            scaled = {line.toString(), LineOutcome::Text, {}};
        }
        out.lines.append(scaled.text);
        out.line_outcomes.append(scaled);
    }
    return out;
}

} // namespace amounts
