// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/plan.h"

#include "store/line_tags.h"
#include "store/record.h"
#include "store/vocabulary.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <numeric>
#include <unordered_map>
#include <vector>

namespace plan {

namespace {
// Listed in enum order, so the name functions index these arrays by the enum's value and the
// lookups below return the index as the enum.
constexpr std::array<QStringView, kMealCount> kMealNames = {u"朝", u"昼", u"夕"};
constexpr std::array<QStringView, kCourseCount> kCourseNames = {u"主食", u"主菜", u"副菜", u"汁物"};

// Offsets from a kind value line to the lines a record has around it.
constexpr qsizetype kKindToName = record_offset::kind;

// Sums each UTF-16 unit's width as cp932_byte_width gives it, so a wanted name can be bucketed by
// the length its raw name line would have.
qsizetype byte_width(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += qsizetype(cp932_byte_width(c.unicode()));
    return n;
}

// Whether a calories line starts with a number at all: leading_value reads
// 0 both for 「0」 and for 「不明」, and only the first is a known zero.
bool starts_with_number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-' || text[i] == u'＋' || text[i] == u'－'))
        ++i;
    auto digit = [&](qsizetype k) {
        return k < text.size() && ((text[k] >= u'0' && text[k] <= u'9') || (text[k] >= u'０' && text[k] <= u'９'));
    };
    if (i < text.size() && (text[i] == u'.' || text[i] == u'．'))
        ++i;
    return digit(i);
}
} // namespace

QStringView meal_name(Meal meal) { return kMealNames[size_t(meal)]; }
QStringView course_name(Course course) { return kCourseNames[size_t(course)]; }

// A linear scan of three names; any other text, including an empty one, gives nothing.
std::optional<Meal> meal_from_name(QStringView name)
{
    for (int i = 0; i < kMealCount; ++i)
        if (kMealNames[size_t(i)] == name)
            return Meal(i);
    return std::nullopt;
}

std::optional<Course> course_from_name(QStringView name)
{
    for (int i = 0; i < kCourseCount; ++i)
        if (kCourseNames[size_t(i)] == name)
            return Course(i);
    return std::nullopt;
}

// Zero or a negative number on the meal falls back to the week's count.
int WeekPlan::people_for(int day, Meal m) const
{
    const int own = meal(day, m).people;
    return own > 0 ? own : people;
}

// Every meal of every day gets one slot per course in Course order, each Empty with no name line.
WeekPlan new_week(QDate start, int people)
{
    WeekPlan w;
    w.start = start;
    w.people = people;
    for (DayPlan& d : w.days)
        for (MealPlan& m : d.meals)
            for (int c = 0; c < kCourseCount; ++c)
                m.items.append(Slot{Course(c), {}, DishStatus::Empty, -1});
    return w;
}

// Precondition: items are already in course order. The walk passes every slot of the same or an
// earlier course. Example: with [Staple, Main, Side, Soup], adding Side stops at the Soup and
// inserts at index 3.
qsizetype add_slot(MealPlan& meal, Course course)
{
    qsizetype at = 0;
    while (at < meal.items.size() && int(meal.items[at].course) <= int(course))
        ++at;
    meal.items.insert(at, Slot{course, {}, DishStatus::Empty, -1});
    return at;
}

// Every wanted name starts at -1, so a name no line reads as ends Missing.
void resolve(WeekPlan& plan, const LineTable& table)
{
    // One walk over the name lines for all the plan's names at once; a name
    // line is decoded only when its byte length is that of a wanted name.
    QHash<QString, qsizetype> found;
    for (const DayPlan& d : plan.days)
        for (const MealPlan& m : d.meals)
            for (const Slot& s : m.items)
                if (!s.dish.isEmpty())
                    found.insert(s.dish, -1);
    if (!found.isEmpty()) {
        // A name that only one byte sequence reads as is compared as those
        // bytes: decoding every name line of a wanted length took 15 times
        // the walk itself on the generated collection (plan_open, 37 ms
        // against 12). The others are decoded where the byte length fits.
        QHash<QByteArray, QString> by_bytes;
        std::unordered_map<qsizetype, QStringList> by_width;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            // Names with a single byte sequence are matched by a hash of the raw line. The rest
            // wait in buckets keyed by byte width and are decoded only where a raw line has that
            // length.
            if (const std::optional<QByteArray> bytes = only_encoding(it.key()))
                by_bytes.insert(*bytes, it.key());
            else
                by_width[byte_width(it.key())].append(it.key());
        }
        const qsizetype n = table.line_count();
        for (const quint32 label : table.label_lines(LineTag::NameLabel)) {
            const qsizetype line = qsizetype(label) + 1;
            // A name label directly followed by a genre label has no name line to read, as the
            // listings also skip it.
            if (line >= n || table.tag(line) == LineTag::GenreLabel)
                continue;
            const QByteArrayView raw = table.raw_line(line);
            if (!by_bytes.isEmpty()) {
                const auto hit = by_bytes.constFind(QByteArray::fromRawData(raw.data(), raw.size()));
                if (hit != by_bytes.cend())
                    found[*hit] = line;
            }
            if (by_width.empty())
                continue;
            const auto bucket = by_width.find(raw.size());
            if (bucket == by_width.end())
                continue;
            for (const QString& name : bucket->second)
                if (table.line_reads(line, name))
                    found[name] = line;
        }
    }
    for (DayPlan& d : plan.days)
        for (MealPlan& m : d.meals)
            for (Slot& s : m.items) {
                // Statuses are recomputed for every slot, so a slot Found before becomes Missing
                // once its record has gone.
                s.name_line = s.dish.isEmpty() ? -1 : found.value(s.dish, -1);
                s.status = s.dish.isEmpty() ? DishStatus::Empty
                                            : (s.name_line >= 0 ? DishStatus::Found : DishStatus::Missing);
            }
}

// Picks by position in vocabulary::kinds, whose order the inline comment gives. Staple takes k[0]
// and k[4]; Main takes k[2], k[1] and k[6] in that order.
KindMapping KindMapping::standard()
{
    KindMapping m;
    const auto& k = vocabulary::kinds; // ご飯類 魚貝料理 肉料理 野菜料理 めん類 スープ類 たまご料理 デザート その他
    m.of(Course::Staple) = {k[0].toString(), k[4].toString()};
    m.of(Course::Main) = {k[2].toString(), k[1].toString(), k[6].toString()};
    m.of(Course::Side) = {k[3].toString()};
    m.of(Course::Soup) = {k[5].toString()};
    return m;
}

// The line before the kind value must be tagged as the kind label; a -1 name line or a mismatch
// gives an empty kind.
QString kind_of(const LineTable& table, qsizetype name_line)
{
    if (name_line < 0 || table.tag(name_line + record_offset::kind - 1) != LineTag::KindLabel)
        return {};
    return table.rec_lines(name_line + record_offset::kind);
}

namespace {
// The records of the kinds the mapping names, found in one walk over the
// kind labels: a kind value counts where the record's labels stand around
// it, as the listings have it.
class Pool {
public:
    // by_tag maps a line tag's value to the index of the wanted kind with that tag, and kinds
    // tagged Other are compared as text. If two kinds share a tag, the later index wins.
    Pool(const LineTable& table, const QStringList& kinds) : kinds_(kinds), lines_(size_t(kinds.size()))
    {
        std::array<int, 256> by_tag;
        by_tag.fill(-1);
        std::vector<int> untagged; // kinds outside the vocabulary: compared as text
        for (int i = 0; i < kinds.size(); ++i) {
            const LineTag t = classify_line(kinds[i]);
            if (t == LineTag::Other)
                untagged.push_back(i);
            else
                by_tag[size_t(t)] = i;
        }
        const qsizetype n = table.line_count();
        for (const quint32 label : table.label_lines(LineTag::KindLabel)) {
            const qsizetype i = qsizetype(label) + 1;
            const qsizetype name = i - kKindToName;
            // A kind value counts only inside a full record frame: a name label, a genre label,
            // the kind label, and a method label right after the value.
            if (i >= n || name < 0 || table.tag(name + record_offset::label) != LineTag::NameLabel
                || table.tag(name + record_offset::genre - 1) != LineTag::GenreLabel
                || table.tag(i + 1) != LineTag::MethodLabel)
                continue;
            int k = by_tag[size_t(table.tag(i))];
            if (k < 0)
                for (const int u : untagged)
                    if (table.line_reads(i, kinds_[u])) {
                        k = u;
                        break;
                    }
            if (k >= 0)
                lines_[size_t(k)].push_back(quint32(name));
        }
    }
    const QStringList& kinds() const { return kinds_; }
    const std::vector<quint32>& lines(int kind) const { return lines_[size_t(kind)]; }

private:
    QStringList kinds_;
    std::vector<std::vector<quint32>> lines_;
};

// Removes duplicates while keeping the order of first appearance, so a kind mapped to two courses
// gets one pool entry.
QStringList all_kinds(const KindMapping& m)
{
    QStringList out;
    for (const QStringList& ks : m.kinds)
        for (const QString& k : ks)
            if (!out.contains(k))
                out.append(k);
    return out;
}
} // namespace

OmakaseResult omakase(WeekPlan& plan, const LineTable& table, const OmakaseOptions& options)
{
    OmakaseResult result;
    resolve(plan, table);
    const Pool pool(table, all_kinds(options.mapping));
    // A given seed repeats the same choices for the same plan and table; without one, a fresh
    // global random value is used.
    QRandomGenerator rng(options.seed ? *options.seed : QRandomGenerator::global()->generate());

    // Dishes already in the plan, Missing ones included, block reuse. Only Found 主菜 give a kind
    // for the neighbouring-day rule.
    QSet<QString> used;
    // The kinds of each meal's 主菜, by day: what the next and the last day's
    // same meal must not repeat.
    std::array<std::array<QStringList, kMealCount>, kDayCount> main_kinds;
    for (int d = 0; d < kDayCount; ++d)
        for (int m = 0; m < kMealCount; ++m)
            for (const Slot& s : plan.meal(d, Meal(m)).items) {
                if (!s.dish.isEmpty())
                    used.insert(s.dish);
                if (s.course == Course::Main && s.status == DishStatus::Found)
                    main_kinds[size_t(d)][size_t(m)].append(kind_of(table, s.name_line));
            }

    for (int d = 0; d < kDayCount; ++d)
        for (int m = 0; m < kMealCount; ++m) {
            MealPlan& meal = plan.meal(d, Meal(m));
            if (!meal.enabled)
                continue;
            for (Slot& slot : meal.items) {
                if (!slot.dish.isEmpty())
                    continue;
                // The kinds this slot may take, as indexes into the pool.
                std::vector<int> kinds;
                for (const QString& k : options.mapping.of(slot.course)) {
                    // A 主菜 kind is skipped when the same meal the day before or after already has
                    // it; this checks days on both sides, since later days may already be filled.
                    if (slot.course == Course::Main
                        && ((d > 0 && main_kinds[size_t(d - 1)][size_t(m)].contains(k))
                            || (d + 1 < kDayCount && main_kinds[size_t(d + 1)][size_t(m)].contains(k))))
                        continue;
                    const int i = int(pool.kinds().indexOf(k));
                    // Only kinds with at least one record go in, each once, keeping the mapping's
                    // order.
                    if (i >= 0 && !pool.lines(i).empty() && std::find(kinds.begin(), kinds.end(), i) == kinds.end())
                        kinds.push_back(i);
                }
                size_t total = 0;
                for (const int k : kinds)
                    total += pool.lines(k).size();
                // Maps a flat index over the chosen kinds' lists laid end to end. Example: list
                // sizes 3 and 5 with r = 4 give the second kind, at index 1.
                auto at = [&](size_t r, int* kind) {
                    for (const int k : kinds) {
                        if (r < pool.lines(k).size()) {
                            *kind = k;
                            return qsizetype(pool.lines(k)[r]);
                        }
                        r -= pool.lines(k).size();
                    }
                    return qsizetype(-1);
                };
                // A record with an empty name is never chosen. Otherwise the name must be unused
                // unless repeats are allowed.
                auto acceptable = [&](qsizetype line, QString* name) {
                    *name = table.rec_lines(line);
                    return !name->isEmpty() && (options.allow_repeats || !used.contains(*name));
                };
                qsizetype chosen = -1;
                int chosen_kind = -1;
                QString name;
                if (total > 0) {
                    // A few random draws find a fresh dish in any collection
                    // worth the name; a walk from a random place settles the
                    // small ones, so a slot stays empty only when no dish fits.
                    for (int tries = 0; tries < 32 && chosen < 0; ++tries) {
                        int k = -1;
                        const qsizetype line = at(size_t(rng.bounded(quint64(total))), &k);
                        if (acceptable(line, &name)) {
                            chosen = line;
                            chosen_kind = k;
                        }
                    }
                    const size_t start = size_t(rng.bounded(quint64(total)));
                    for (size_t j = 0; j < total && chosen < 0; ++j) {
                        int k = -1;
                        const qsizetype line = at((start + j) % total, &k);
                        if (acceptable(line, &name)) {
                            chosen = line;
                            chosen_kind = k;
                        }
                    }
                }
                if (chosen < 0) {
                    ++result.unfilled;
                    continue;
                }
                slot.dish = name;
                slot.name_line = chosen;
                slot.status = DishStatus::Found;
                used.insert(name);
                // The new 主菜's kind is recorded at once, so the next day's same meal avoids it.
                if (slot.course == Course::Main)
                    main_kinds[size_t(d)][size_t(m)].append(pool.kinds()[chosen_kind]);
                ++result.filled;
            }
        }
    return result;
}

// rec_values reads 0 both for 「0」 and for text with no number; starts_with_number tells a real
// zero from no number.
std::optional<double> dish_calories(const LineTable& table, qsizetype name_line)
{
    if (name_line < 0)
        return std::nullopt;
    const qsizetype line = name_line + record_offset::calories;
    const double v = table.rec_values(line);
    if (v != 0 || starts_with_number(table.rec_lines(line)))
        return v;
    return std::nullopt;
}

// Slots that are not Found, and Found dishes without a number, count as unknown and add nothing to
// kcal.
DayCalories day_calories(const WeekPlan& plan, int day, const LineTable& table)
{
    DayCalories r;
    for (int m = 0; m < kMealCount; ++m) {
        const MealPlan& meal = plan.meal(day, Meal(m));
        if (!meal.enabled)
            continue;
        const int people = plan.people_for(day, Meal(m));
        for (const Slot& s : meal.items) {
            if (s.dish.isEmpty())
                continue;
            ++r.dishes;
            const std::optional<double> kcal
                = s.status == DishStatus::Found ? dish_calories(table, s.name_line) : std::nullopt;
            if (kcal)
                r.kcal += *kcal * people;
            else
                ++r.unknown;
        }
    }
    return r;
}

// Finds the first cell equal to the 分量 heading, then scans the following cells up to the next
// heading or the terminator. The first cell giving a positive servings number wins.
std::optional<int> recipe_servings(const LineTable& table, qsizetype name_line)
{
    if (name_line < 0)
        return std::nullopt;
    const BodyLines body = extract_body(table, name_line);
    const QStringList& headings = body_headings();
    const QString& servings_heading = headings.first(); // 分量
    // The body's last cell is the record's terminator, not the body.
    const qsizetype end = body.cells.size() - 1;
    qsizetype i = body.cells.indexOf(servings_heading);
    if (i < 0 || i >= end)
        return std::nullopt;
    for (++i; i < end && !headings.contains(body.cells[i]); ++i)
        if (const std::optional<int> n = amounts::servings_of(body.cells[i]); n && *n > 0)
            return n;
    return std::nullopt;
}

// Example: 4 people and a recipe for 6 give gcd 2 and the ratio 2/3. With no servings or no
// people, the default SlotScale is returned and known() is false.
SlotScale scale_for(int people, std::optional<int> servings)
{
    SlotScale s;
    if (!servings || *servings <= 0 || people <= 0)
        return s;
    s.servings = servings;
    const int g = std::gcd(people, *servings);
    s.ratio = {people / g, *servings / g};
    return s;
}

// Only a Found slot has a name line to read a recipe from; any other slot gets the default scale.
SlotScale slot_scale(const WeekPlan& plan, int day, Meal meal, const Slot& slot, const LineTable& table)
{
    if (slot.status != DishStatus::Found)
        return {};
    return scale_for(plan.people_for(day, meal), recipe_servings(table, slot.name_line));
}

} // namespace plan
