// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/listings.h"

#include "store/record.h"
#include "store/vocabulary.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const QString kOther = vocabulary::genres.back().toString(); // "その他", the same in every family

// The name lines a scan found, turned into texts at the end by the table,
// which hands out dish names as strings it shares rather than copies.
class Found {
public:
    void add(qsizetype k)
    {
        // A name line before the table's start does not exist; skip it.
        if (k >= 0)
            lines_.push_back(k);
    }
    // The names into the result, and the lines they stand on.
    void fill(ListingResult& r, const LineTable& t)
    {
        r.dishes = t.copy_lines(lines_);
        r.name_lines = std::move(lines_);
    }

private:
    std::vector<qsizetype> lines_;
};

// Calls f(i) for every loaded line i from `first` on that stands directly
// below a line tagged `label`. The table knows where its labels stand, so
// the walk goes from label to label instead of comparing every line.
template <typename F> Q_ALWAYS_INLINE void for_each_below(const LineTable& t, LineTag label, qsizetype first, F f)
{
    const qsizetype n = t.line_count();
    const auto labels = t.label_lines(label);
    for (auto it = std::lower_bound(labels.begin(), labels.end(), first - 1); it != labels.end(); ++it) {
        const qsizetype i = *it + 1;
        if (i < n)
            f(i);
    }
}

// Whether a line reads a given text. The table tags the category words at
// load, so for them a byte comparison stands in for a text comparison and
// the scan never touches the text of lines that do not match.
class Reads {
public:
    explicit Reads(const QString& text) : text_(text), tag_(classify_line(text)) { }
    Q_ALWAYS_INLINE bool operator()(const LineTable& t, qsizetype i) const
    {
        return tag_ != LineTag::Other ? t.tag(i) == tag_ : t.line_reads(i, text_);
    }

private:
    const QString& text_;
    LineTag tag_;
};

// Line i holds the value of a family when it equals the value and stands
// below the family's label (the caller walks only such lines). "その他",
// which all families share, must also stand above the label of the next field.
Q_ALWAYS_INLINE bool holds_value(const LineTable& t, qsizetype i, const Reads& value, bool is_other,
                                 LineTag label_below)
{
    return value(t, i) && (!is_other || t.tag(i + 1) == label_below);
}
} // namespace

ListingResult list_all_dishes(const LineTable& table)
{
    ListingResult r;
    Found found;
    for (const qsizetype k : table.label_lines(LineTag::NameLabel))
        if (table.tag(k + 1) != LineTag::GenreLabel)
            found.add(k + 1);
    found.fill(r, table);
    return r;
}

ListingResult list_everything(const LineTable& table)
{
    ListingResult r;
    Found found;
    const qsizetype n = table.line_count();
    for (qsizetype k = 0; k < n; ++k) {
        const LineTag tag = table.tag(k);
        if ((tag == LineTag::NameLabel && table.tag(k + 1) != LineTag::GenreLabel)
            || (tag == LineTag::Eof && !table.raw_line(k + 1).isEmpty()))
            found.add(k + 1);
    }
    found.fill(r, table);
    return r;
}

ListingResult list_by_genre(const LineTable& table, const QString& genre)
{
    ListingResult r;
    Found found;
    r.filter.cur_genre = genre;
    const Reads reads_genre(genre);
    const bool other = genre == kOther;
    for_each_below(table, LineTag::GenreLabel, 0, [&](qsizetype i) {
        if (holds_value(table, i, reads_genre, other, LineTag::KindLabel))
            found.add(i - record_offset::genre);
    });
    found.fill(r, table);
    return r;
}

ListingResult list_by_kind(const LineTable& table, const FilterState& filter, const QString& kind)
{
    ListingResult r;
    Found found;
    r.filter.cur_genre = filter.cur_genre;
    r.filter.cur_kind = kind;
    const bool all_genres = filter.cur_genre == FilterState().cur_genre;
    const Reads reads_kind(kind), reads_genre(filter.cur_genre);
    const bool other = kind == kOther;
    for_each_below(table, LineTag::KindLabel, 5, [&](qsizetype i) {
        if (holds_value(table, i, reads_kind, other, LineTag::MethodLabel)
            && (all_genres || reads_genre(table, i - (record_offset::kind - record_offset::genre))))
            found.add(i - record_offset::kind);
    });
    found.fill(r, table);
    return r;
}

ListingResult list_by_method(const LineTable& table, const FilterState& filter, const QString& method)
{
    ListingResult r;
    Found found;
    r.filter.cur_genre = filter.cur_genre;
    r.filter.cur_kind = filter.cur_kind;
    r.filter.cur_method = method;
    const bool all_genres = filter.cur_genre == FilterState().cur_genre;
    const bool all_kinds = filter.cur_kind == FilterState().cur_kind;
    const Reads reads_method(method), reads_genre(filter.cur_genre), reads_kind(filter.cur_kind);
    const bool other = method == kOther;
    for_each_below(table, LineTag::MethodLabel, 5, [&](qsizetype i) {
        if (holds_value(table, i, reads_method, other, LineTag::CaloriesLabel)
            && (all_genres || reads_genre(table, i - (record_offset::method - record_offset::genre)))
            && (all_kinds || reads_kind(table, i - (record_offset::method - record_offset::kind))))
            found.add(i - record_offset::method);
    });
    found.fill(r, table);
    return r;
}

double calorie_upper_bound(QStringView text)
{
    // The default floating-point environment rounds to nearest, ties to even.
    return std::nearbyint(leading_value(text));
}

ListingResult list_by_calories(const LineTable& table, QStringView low_text, QStringView high_text)
{
    ListingResult r;
    Found found;
    const double cal_low = leading_value(low_text);
    const double cal_high = calorie_upper_bound(high_text);
    for_each_below(table, LineTag::CaloriesLabel, 10, [&](qsizetype i) {
        const double v = table.rec_values(i);
        if (v > cal_low && v <= cal_high)
            found.add(i - record_offset::calories);
    });
    found.fill(r, table);
    return r;
}
