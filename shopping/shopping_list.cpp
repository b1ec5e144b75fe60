// SPDX-License-Identifier: GPL-3.0-or-later
#include "shopping/shopping_list.h"

#include "amounts/rational.h"
#include "store/search_fold.h"

#include <QHash>

#include <algorithm>

namespace shopping {

using amounts::LineOutcome;
using amounts::ParsedLine;
using amounts::Quantity;
using amounts::QuantityKind;
using amounts::detail::Rational;

namespace {

// Paired by position: kClose[k] closes kOpen[k]. closing() and food_name() index one array by a
// position found in the other, so both arrays must keep the same order.
constexpr char16_t kOpen[] = u"（(【［[〔＜<〈《「";
constexpr char16_t kClose[] = u"）)】］]〕＞>〉》」";

bool is_gap(QChar c) { return c.isSpace() || c == u'　'; }

// Where the bracket opened at text[at] closes, or -1.
qsizetype closing(QStringView text, qsizetype at)
{
    // A character that opens no bracket gives -1. Otherwise the result is the first matching
    // closer after at.
    const qsizetype kind = QStringView(kOpen).indexOf(text[at]);
    if (kind < 0)
        return -1;
    const qsizetype end = text.indexOf(QChar(kClose[kind]), at + 1);
    return end;
}

// A note that says how the food is cut, prepared or used: the same food
// is bought.
bool is_preparation(QStringView note)
{
    static const char16_t* const kWords[]
        = {u"切",   u"おろし", u"みじん",   u"刻", u"用",   u"室温", u"戻", u"溶",   u"下味",
           u"好み", u"あれば", u"なくても", u"皮", u"種",   u"芯",   u"筋", u"ゆで", u"水気",
           u"解凍", u"ほぐ",   u"ちぎ",     u"粗", u"つぶ", u"むき", u"抜"};
    // A digit anywhere counts, as in 「（2cm角）」; so does any listed word as a substring, as in
    // 「（みじん切り）」 through 切.
    for (const QChar c : note)
        if (c.isDigit())
            return true;
    for (const char16_t* w : kWords)
        if (note.contains(QStringView(w)))
            return true;
    return false;
}

bool is_label_letter(QChar c)
{
    // Only ASCII and full-width Latin letters count, as used for recipe labels like Ａ.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'Ａ' && c <= u'Ｚ')
        || (c >= u'ａ' && c <= u'ｚ');
}

// A line under 材料 that names no food: 「【たれ】」, 「Ａ」, 「合わせ調味料：」.
bool is_heading(QStringView name_part, QStringView food)
{
    // The tests run in order: an empty food; a name part ending in a colon; a lone label letter; a
    // food wholly in one bracket pair; an exact heading word. Example: food_name keeps 【たれ】 whole,
    // because nothing follows the bracket, and the bracket test then drops it.
    if (food.isEmpty())
        return true;
    if (name_part.endsWith(u'：') || name_part.endsWith(u':'))
        return true;
    if (food.size() == 1 && is_label_letter(food[0]))
        return true;
    if (closing(food, 0) == food.size() - 1) // wholly in brackets
        return true;
    static const char16_t* const kHeadings[] = {u"合わせ調味料", u"調味料", u"たれ",       u"下味", u"付け合わせ",
                                                u"つけあわせ",   u"飾り",   u"トッピング", u"衣",   u"生地"};
    for (const char16_t* h : kHeadings)
        if (food == QStringView(h))
            return true;
    return false;
}

// One cache entry per name part. shown is the name cleaned by food_name, key is its table fold,
// which is the item's identity, and group comes from the table.
struct Food {
    QString key;
    QString shown;
    Group group = Group::Other;
};

// One measure of an item: a kind, and for counts the counter.
struct Bucket {
    QuantityKind kind = QuantityKind::Count;
    QString counter_key; // folded: ｃｍ and cm meet
    QString counter; // as shown
    // The scaled range. For kinds other than Count, counter_key stays empty and counter carries
    // the unit.
    Rational low, high;
};

// 少々 (or, with no word, a bare name) and the dishes that need it.
struct Word {
    QString word;
    QStringList dishes;
};

// An item while its lines are still being added. Each bucket and each word becomes one part of its
// amount in finish().
struct Building {
    Item item;
    QList<Bucket> buckets;
    QList<Word> words;
};

class ListBuilder {
public:
    explicit ListBuilder(const FoodTable& table) : table_(table) { }

    void add_dish(const PlannedDish& dish)
    {
        // The ratio must be valid and above zero. Otherwise every line gets an invalid ratio, and
        // each line with amounts is listed as written.
        const Rational ratio = Rational::make(dish.ratio.num, dish.ratio.den);
        const bool ratio_ok = ratio.valid() && ratio.n > 0;
        for (const QString& line : dish.lines)
            add_line(dish.name, line, ratio_ok ? ratio : Rational::invalid());
    }

    QList<Item> finish()
    {
        // Buckets come first, in the order first met, then words, each with its dishes in
        // parentheses. An empty word, from a bare name, reads 分量なし, for example 分量なし（カレー、サラダ）.
        // Items listed as written keep the dish name as their amount.
        QList<Item> out;
        out.reserve(items_.size());
        for (Building& b : items_) {
            QStringList parts;
            for (const Bucket& bucket : b.buckets) {
                Quantity q;
                q.kind = bucket.kind;
                q.low = {bucket.low.n, bucket.low.d};
                q.high = {bucket.high.n, bucket.high.d};
                q.unit = bucket.counter;
                parts << amounts::write_quantity(q);
            }
            for (const Word& w : b.words)
                parts << (w.word.isEmpty() ? QStringLiteral("分量なし") : w.word) + u'（' + w.dishes.join(u'、')
                        + u'）';
            if (!b.item.as_written)
                b.item.amount = parts.join(u'＋');
            out.append(std::move(b.item));
        }
        // The sort is stable, so items are ordered by Group while keeping first-seen order within
        // each group.
        std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.group < b.group; });
        return out;
    }

private:
    const Food& food_of(const QString& name_part)
    {
        // Keyed by the raw name part, so cleaning, folding and the group search run once per
        // distinct spelling. The reference returned points into the QHash, and a later insert
        // there can move it.
        auto it = foods_.find(name_part);
        if (it == foods_.end()) {
            Food f;
            f.shown = food_name(name_part);
            f.key = table_.fold(f.shown);
            f.group = table_.group_of(f.shown);
            it = foods_.insert(name_part, f);
        }
        return *it;
    }

    // An index, not a reference: a line written as it is may add an item
    // while this one is being filled.
    qsizetype item_for(const Food& food)
    {
        // Items merge by folded key, so 玉ねぎ in one dish and たまねぎ in another become one item, named
        // as first met.
        auto at = index_.constFind(food.key);
        if (at != index_.cend())
            return *at;
        index_.insert(food.key, items_.size());
        Building& b = items_.emplace_back();
        b.item.key = food.key;
        b.item.name = food.shown;
        b.item.group = food.group;
        return items_.size() - 1;
    }

    void add_as_written(const QString& dish, const QString& line, const QString& name_part)
    {
        // Keyed by a '?', the dish and the folded line. The same line in two dishes makes two
        // items, and a repeat within one dish is dropped. The group comes from the cleaned food
        // name, or from the whole line when cleaning leaves nothing.
        const QString written = line.trimmed();
        const QString key = u'?' + dish + u'\n' + table_.fold(written);
        if (index_.contains(key))
            return; // the same line twice in one dish
        index_.insert(key, items_.size());
        Building& b = items_.emplace_back();
        b.item.key = key;
        b.item.name = written;
        b.item.amount = dish;
        b.item.as_written = true;
        const QString food = food_name(name_part);
        b.item.group = table_.group_of(food.isEmpty() ? written : food);
    }

    static void add_word(Building& b, const QString& word, const QString& dish)
    {
        // Words keep first-seen order, and each lists a dish once.
        auto w = std::find_if(b.words.begin(), b.words.end(), [&](const Word& x) { return x.word == word; });
        if (w == b.words.end())
            w = b.words.insert(b.words.end(), Word{word, {}});
        if (!w->dishes.contains(dish))
            w->dishes.append(dish);
    }

    static bool add_quantity(Building& b, const Quantity& q, Rational ratio)
    {
        // When scaling gives an invalid Rational, the quantity is refused, and add_line lists the
        // line as written.
        const Rational low = Rational::make(q.low.num, q.low.den) * ratio;
        const Rational high = Rational::make(q.high.num, q.high.den) * ratio;
        if (!low.valid() || !high.valid())
            return false;
        const QString counter_key = q.kind == QuantityKind::Count ? fold_for_search(q.unit) : QString();
        // 半分 has no counter of its own: it is half of whatever the other
        // lines count the food in.
        auto counts_with = [&](const Bucket& bucket) {
            // The kind must match, and other kinds then always merge. Counts merge when their
            // folded counters are equal; two different counters never merge. A count with no
            // counter joins an empty or counted bucket only while no bucket already has the same
            // key. Example: 玉ねぎ１個 then 半分 gives 1½ 個. With 半分 first, the bucket has no counter,
            // and the later 個 joins it and names it.
            if (bucket.kind != q.kind)
                return false;
            if (bucket.counter_key == counter_key || q.kind != QuantityKind::Count)
                return true;
            if (!counter_key.isEmpty() && !bucket.counter_key.isEmpty())
                return false;
            // The first count of the food with a counter takes it.
            return std::none_of(b.buckets.begin(), b.buckets.end(), [&](const Bucket& other) {
                return other.kind == QuantityKind::Count && other.counter_key == counter_key;
            });
        };
        // The quantity goes into the first bucket that accepts it. If that sum is invalid, the
        // next bucket is tried, and failing all of them a new bucket is made.
        for (Bucket& bucket : b.buckets) {
            if (!counts_with(bucket))
                continue;
            const Rational l = bucket.low + low, h = bucket.high + high;
            if (!l.valid() || !h.valid())
                continue; // too large to add: side by side
            bucket.low = l;
            bucket.high = h;
            // A bucket started without a counter takes the first one merged into it, in NFKC form,
            // so ｃｍ shows as cm.
            if (bucket.counter_key.isEmpty() && !counter_key.isEmpty()) {
                bucket.counter_key = counter_key;
                bucket.counter = q.unit.normalized(QString::NormalizationForm_KC);
            }
            // Rice stays in 合 while every line measured it so; else ml,
            // written in cups.
            if (q.kind == QuantityKind::Volume && bucket.counter != q.unit)
                bucket.counter = QStringLiteral("ml");
            return true;
        }
        b.buckets.append({q.kind, counter_key, q.unit.normalized(QString::NormalizationForm_KC), low, high});
        return true;
    }

    void add_line(const QString& dish, const QString& line, Rational ratio)
    {
        if (line.trimmed().isEmpty())
            return;
        ParsedLine parsed = amounts::parse_line(line);
        // 「Ａ　しょうゆ　大さじ１」: the reader's name part is the label; the
        // food follows it.
        if (parsed.outcome != LineOutcome::Text && parsed.name.size() == 1 && is_label_letter(parsed.name[0])) {
            const QStringView rest = QStringView(line).trimmed().sliced(1);
            if (!rest.isEmpty() && is_gap(rest[0]))
                parsed = amounts::parse_line(rest);
        }
        // Text lines become bare-name words unless they are headings. Unsure and Kept lines are
        // listed as written. Only Unscalable and Scaled lines go on to be summed.
        switch (parsed.outcome) {
        case LineOutcome::Text: {
            // A sentence (「※…」) is not a food; a bare name is, with no amount.
            if (parsed.name.isEmpty())
                return;
            const Food& food = food_of(parsed.name);
            if (is_heading(parsed.name, food.shown))
                return;
            add_word(items_[item_for(food)], QString(), dish);
            return;
        }
        case LineOutcome::Unsure:
        case LineOutcome::Kept: add_as_written(dish, line, parsed.name); return;
        case LineOutcome::Unscalable:
        case LineOutcome::Scaled: break;
        }
        // With no usable dish ratio there is nothing to multiply by, so the line is listed as
        // written.
        if (!ratio.valid()) {
            add_as_written(dish, line, parsed.name);
            return;
        }
        // 「にんにく・しょうが　各１片」: each of them.
        QStringList names{parsed.name};
        // The name is split at ・ only when 各 appears after it. Each name then receives the full
        // amounts.
        if (line.indexOf(u'各', parsed.name.size()) >= 0 && parsed.name.contains(u'・'))
            names = parsed.name.split(u'・', Qt::SkipEmptyParts);
        for (const QString& name : names) {
            const Food& food = food_of(name);
            // A name that folds to nothing has no item to merge into.
            if (food.key.isEmpty()) {
                add_as_written(dish, line, name);
                continue;
            }
            const qsizetype at = item_for(food);
            // A NotScalable quantity adds its unit as a word, such as 少々. Aside quantities are
            // skipped. A refused quantity lists the whole line as written, and add_as_written
            // keeps it to once per dish.
            for (const Quantity& q : parsed.quantities) {
                if (q.kind == QuantityKind::NotScalable)
                    add_word(items_[at], q.unit, dish);
                else if (!q.aside && !add_quantity(items_[at], q, ratio))
                    add_as_written(dish, line, name);
            }
        }
    }

    const FoodTable& table_;
    // foods_ caches foods by raw name part. index_ maps both folded food keys and '?' written-line
    // keys to positions in items_.
    QHash<QString, Food> foods_; // by name part as written
    QHash<QString, qsizetype> index_; // item by key
    QList<Building> items_;
};

} // namespace

QString food_name(QStringView name_part)
{
    // The front is stripped repeatedly of three things: decorative marks; a leading bracket that
    // has text after it, so 【A】しょうゆ gives しょうゆ; and a label letter followed by a gap or separator,
    // when more than two characters remain.
    QStringView s = name_part.trimmed();
    static const QStringView kMarks = u"☆★◎○●◆◇■□▲△▼▽・*＊◯♪";
    for (bool again = true; again && !s.isEmpty();) {
        again = false;
        if (kMarks.contains(s.front())) {
            s = s.sliced(1).trimmed();
            again = true;
            continue;
        }
        // This applies only when text follows the bracket; a name wholly in brackets is kept for
        // is_heading.
        if (const qsizetype end = closing(s, 0); end > 0 && end + 1 < s.size()) {
            s = s.sliced(end + 1).trimmed();
            again = true;
            continue;
        }
        // 「Ａ　しょうゆ」, 「a.しょうゆ」: a letter that labels a group of the recipe.
        if (s.size() > 2 && is_label_letter(s[0]) && (is_gap(s[1]) || QStringView(u"・：:.．)）").contains(s[1]))) {
            s = s.sliced(2).trimmed();
            again = true;
        }
    }
    // Trailing bracketed notes that read as preparation are removed, one after another.
    // 玉ねぎ（1/2個）（みじん切り） gives 玉ねぎ, while 鶏肉（もも） stays whole, because もも is no preparation word.
    while (!s.isEmpty()) {
        const qsizetype close = QStringView(kClose).indexOf(s.back());
        if (close < 0)
            break;
        const qsizetype open = s.lastIndexOf(QChar(kOpen[close]));
        // An opener at position 0, or none found, stops the loop, so a name that is wholly a
        // bracket pair is kept.
        if (open <= 0 || !is_preparation(s.sliced(open + 1, s.size() - open - 2)))
            break;
        s = s.first(open).trimmed();
    }
    return s.toString();
}

QString Item::text() const
{
    // As-written items show the line with the dish name in parentheses. Other items show the name,
    // followed by the amount after an ideographic space when there is one.
    if (as_written)
        return name + u'（' + amount + u'）';
    return amount.isEmpty() ? name : name + u'　' + amount;
}

QList<Item> shopping_list(const QList<PlannedDish>& dishes, const FoodTable& table)
{
    // Dishes are read in the order given, so within a group, items keep the order in which their
    // food first appears.
    ListBuilder builder(table);
    for (const PlannedDish& dish : dishes)
        builder.add_dish(dish);
    return builder.finish();
}

QString plain_text(const QList<Item>& items, const QSet<QString>& at_home)
{
    // Items whose key is in at_home are left out. A 【group】 header is written whenever the group
    // changes, with a blank line between groups. Items must therefore arrive sorted by group, as
    // shopping_list gives them, or a group's header repeats. When every item is at home, the
    // result is empty.
    QString out;
    int group = -1;
    for (const Item& item : items) {
        if (at_home.contains(item.key))
            continue;
        if (int(item.group) != group) {
            if (!out.isEmpty())
                out += u'\n';
            group = int(item.group);
            out += u'【' + group_title(item.group) + QStringLiteral("】\n");
        }
        out += u'・' + item.text() + u'\n';
    }
    return out;
}

} // namespace shopping
