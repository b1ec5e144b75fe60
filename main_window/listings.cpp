#include "main_window/listings.h"

#include "store/record.h"

#include <cmath>

namespace {
const QString kNameLabel = QStringLiteral("料理名");
const QString kGenreLabel = QStringLiteral("ジャンル");
const QString kKindLabel = QStringLiteral("種別");
const QString kMethodLabel = QStringLiteral("調理法");
const QString kCaloriesLabel = QStringLiteral("カロリー");
const QString kEof = QStringLiteral("EOF");
const QString kOther = QStringLiteral("その他");

// Line i holds the value of a family when it equals the value and stands
// below the family's label. "その他", which all families share, must also
// stand above the label of the next field.
// Exact equality, with the cheap tests first: most lines differ from the
// text sought in length or in their first character, and a scan of a large
// table spends its time here.
Q_ALWAYS_INLINE bool same(QStringView line, const QString& text)
{
    return line.size() == text.size() && (text.isEmpty() || (line.front() == text.front() && line == text));
}

Q_ALWAYS_INLINE bool holds_value(const LineTable& t, qsizetype i, const QString& value, const QString& label_above,
                 const QString& label_below)
{
    if (!same(t.rec_lines(i), value) || !same(t.rec_lines(i - 1), label_above))
        return false;
    return value != kOther || same(t.rec_lines(i + 1), label_below);
}

void append_line(DishListing& out, const LineTable& t, qsizetype k)
{
    // A name line before the table's start does not exist; skip it.
    if (k >= 0)
        out.append(t.rec_lines(k).toString());
}
} // namespace

ListingResult list_all_dishes(const LineTable& table)
{
    ListingResult r;
    const qsizetype n = table.line_count();
    for (qsizetype k = 0; k < n; ++k)
        if (same(table.rec_lines(k), kNameLabel) && !same(table.rec_lines(k + 1), kGenreLabel))
            append_line(r.dishes, table, k + 1);
    return r;
}

ListingResult list_everything(const LineTable& table)
{
    ListingResult r;
    const qsizetype n = table.line_count();
    for (qsizetype k = 0; k < n; ++k) {
        const QStringView line = table.rec_lines(k);
        const QStringView next = table.rec_lines(k + 1);
        if ((same(line, kNameLabel) && !same(next, kGenreLabel)) || (same(line, kEof) && !next.isEmpty()))
            append_line(r.dishes, table, k + 1);
    }
    return r;
}

ListingResult list_by_genre(const LineTable& table, const QString& genre)
{
    ListingResult r;
    r.filter.cur_genre = genre;
    const qsizetype n = table.line_count();
    for (qsizetype i = 0; i < n; ++i)
        if (holds_value(table, i, genre, kGenreLabel, kKindLabel))
            append_line(r.dishes, table, i - 2);
    return r;
}

ListingResult list_by_kind(const LineTable& table, const FilterState& filter, const QString& kind)
{
    ListingResult r;
    r.filter.cur_genre = filter.cur_genre;
    r.filter.cur_kind = kind;
    const bool all_genres = filter.cur_genre == FilterState().cur_genre;
    const qsizetype n = table.line_count();
    for (qsizetype i = 5; i < n; ++i)
        if (holds_value(table, i, kind, kKindLabel, kMethodLabel)
            && (all_genres || same(table.rec_lines(i - 2), filter.cur_genre)))
            append_line(r.dishes, table, i - 4);
    return r;
}

ListingResult list_by_method(const LineTable& table, const FilterState& filter, const QString& method)
{
    ListingResult r;
    r.filter.cur_genre = filter.cur_genre;
    r.filter.cur_kind = filter.cur_kind;
    r.filter.cur_method = method;
    const bool all_genres = filter.cur_genre == FilterState().cur_genre;
    const bool all_kinds = filter.cur_kind == FilterState().cur_kind;
    const qsizetype n = table.line_count();
    for (qsizetype i = 5; i < n; ++i)
        if (holds_value(table, i, method, kMethodLabel, kCaloriesLabel)
            && (all_genres || same(table.rec_lines(i - 4), filter.cur_genre))
            && (all_kinds || same(table.rec_lines(i - 2), filter.cur_kind)))
            append_line(r.dishes, table, i - 6);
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
    const double cal_low = leading_value(low_text);
    const double cal_high = calorie_upper_bound(high_text);
    const qsizetype n = table.line_count();
    for (qsizetype i = 10; i < n; ++i) {
        const double v = table.rec_values(i);
        if (v > cal_low && v <= cal_high && same(table.rec_lines(i - 1), kCaloriesLabel))
            append_line(r.dishes, table, i - 8);
    }
    return r;
}
