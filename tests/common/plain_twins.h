// SPDX-License-Identifier: GPL-3.0-or-later
// The plain twins of the fast paths: what each one must give, written the
// simplest way (line by line, text by text, nothing kept). The unit tests,
// the fuzz target and the benchmarks' floors compare the fast code with
// these; where they differ, the twin is the one to believe.
#pragma once

#include "core/listings.h"
#include "store/keyword_search.h"
#include "store/line_table.h"
#include "store/vocabulary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plain {

inline QString line(const LineTable& t, qsizetype k) { return t.rec_lines(k); }

// LineTable::find_line: the first line from `from` on (line_count() included,
// which reads empty) that reads text; -1 when none does.
inline qsizetype find_line(const LineTable& t, QStringView text, qsizetype from = 0)
{
    for (qsizetype k = qMax<qsizetype>(from, 0); k <= t.line_count(); ++k)
        if (line(t, k) == text)
            return k;
    return -1;
}

// compose_file: every line but those reading "EOF", its bytes as read and
// CR LF after it, an empty first line when none is left, the record, "EOF".
inline QByteArray compose_file(const LineTable& t, QByteArrayView record)
{
    QByteArray out;
    bool any = false;
    for (qsizetype k = 0; k < t.line_count(); ++k) {
        if (line(t, k) == vocabulary::end_of_file)
            continue;
        out += t.raw_line(k);
        out += "\r\n";
        any = true;
    }
    if (!any)
        out += "\r\n";
    return out + record.toByteArray() + "EOF\r\n";
}

// A fresh table of the same bytes: what any reload must equal.
inline LineTable fresh_load(QByteArrayView bytes)
{
    LineTable t;
    t.assign(bytes.toByteArray());
    return t;
}

// A name line: the line after a "料理名" label that is not followed by
// "ジャンル" (such a label names no dish).
inline bool names_dish(const LineTable& t, qsizetype label)
{
    return line(t, label) == vocabulary::name_label && line(t, label + 1) != vocabulary::genre_label;
}

inline DishListing names_at(const LineTable& t, const std::vector<qsizetype>& lines)
{
    DishListing out;
    for (const qsizetype k : lines)
        out << line(t, k);
    return out;
}

inline std::vector<qsizetype> all_dishes(const LineTable& t)
{
    std::vector<qsizetype> out;
    for (qsizetype k = 0; k < t.line_count(); ++k)
        if (names_dish(t, k))
            out.push_back(k + 1);
    return out;
}

inline std::vector<qsizetype> everything(const LineTable& t)
{
    std::vector<qsizetype> out;
    for (qsizetype k = 0; k < t.line_count(); ++k)
        if (names_dish(t, k) || (line(t, k) == vocabulary::end_of_file && !line(t, k + 1).isEmpty()))
            out.push_back(k + 1);
    return out;
}

// Line i holds value as the field below label; "その他", which every family
// has, only where the next field's label follows it.
inline bool holds(const LineTable& t, qsizetype i, QStringView label, const QString& value, QStringView next_label)
{
    return i >= 1 && i < t.line_count() && line(t, i - 1) == label && line(t, i) == value
        && (value != vocabulary::genres.back() || line(t, i + 1) == next_label);
}

inline std::vector<qsizetype> by_genre(const LineTable& t, const QString& genre)
{
    std::vector<qsizetype> out;
    for (qsizetype i = 2; i < t.line_count(); ++i)
        if (holds(t, i, vocabulary::genre_label, genre, vocabulary::kind_label))
            out.push_back(i - 2);
    return out;
}

inline std::vector<qsizetype> by_kind(const LineTable& t, const FilterState& f, const QString& kind)
{
    const bool all_genres = f.cur_genre == vocabulary::all_genres;
    std::vector<qsizetype> out;
    for (qsizetype i = 5; i < t.line_count(); ++i)
        if (holds(t, i, vocabulary::kind_label, kind, vocabulary::method_label)
            && (all_genres || line(t, i - 2) == f.cur_genre))
            out.push_back(i - 4);
    return out;
}

inline std::vector<qsizetype> by_method(const LineTable& t, const FilterState& f, const QString& method)
{
    const bool all_genres = f.cur_genre == vocabulary::all_genres;
    const bool all_kinds = f.cur_kind == vocabulary::all_kinds;
    std::vector<qsizetype> out;
    for (qsizetype i = 6; i < t.line_count(); ++i)
        if (holds(t, i, vocabulary::method_label, method, vocabulary::calories_label)
            && (all_genres || line(t, i - 4) == f.cur_genre) && (all_kinds || line(t, i - 2) == f.cur_kind))
            out.push_back(i - 6);
    return out;
}

inline std::vector<qsizetype> by_calories(const LineTable& t, QStringView low, QStringView high)
{
    const double lo = leading_value(low), hi = calorie_upper_bound(high);
    std::vector<qsizetype> out;
    for (qsizetype i = 10; i < t.line_count(); ++i) {
        if (line(t, i - 1) != vocabulary::calories_label)
            continue;
        const double v = leading_value(line(t, i));
        if (v > lo && v <= hi)
            out.push_back(i - 8);
    }
    return out;
}

// find_records_with_words: the name lines of the records (from a dish's
// label to the next "料理名" or "EOF" line) of which some line, folded,
// holds each word.
inline std::vector<qsizetype> records_with_words(const LineTable& t, const QStringList& folded_words)
{
    std::vector<qsizetype> out;
    for (qsizetype k = 0; k < t.line_count(); ++k) {
        if (!names_dish(t, k))
            continue;
        qsizetype end = k + 1;
        while (end < t.line_count() && line(t, end) != vocabulary::name_label
               && line(t, end) != vocabulary::end_of_file)
            ++end;
        bool all = true;
        for (const QString& w : folded_words) {
            bool found = false;
            for (qsizetype j = k; j < end && !found; ++j)
                found = fold_for_search(line(t, j)).contains(w);
            all = all && found;
        }
        if (all)
            out.push_back(k + 1);
    }
    return out;
}

} // namespace plain
