// SPDX-License-Identifier: GPL-3.0-or-later
// The listings behind the main window's filters and searches: plain scans of
// the line table, each giving the dishes to show and the new filter state.
#pragma once

#include "core/filter_state.h"
#include "store/line_table.h"

#include <QString>
#include <QStringList>

#include <vector>

// Dish names in table order, duplicates and empty texts kept.
using DishListing = QStringList;

struct ListingResult {
    DishListing dishes;
    FilterState filter;
    // The line each dish's name stands on, beside dishes: what a record is
    // read from when two records share a name.
    std::vector<qsizetype> name_lines;
};

// Every name line that follows a "料理名" label (the start-up list and "戻る").
ListingResult list_all_dishes(const LineTable& table);
// "全表示": as list_all_dishes, plus the line after any "EOF" line unless empty.
ListingResult list_everything(const LineTable& table);

// The category filters combine from the top down: a genre starts afresh, a
// kind narrows within filter.cur_genre, a method within genre and kind.
// A value line counts only where it stands as that field of a record (its
// family's label directly above it), and each record is listed at most once.
ListingResult list_by_genre(const LineTable& table, const QString& genre);
ListingResult list_by_kind(const LineTable& table, const FilterState& filter, const QString& kind);
ListingResult list_by_method(const LineTable& table, const FilterState& filter, const QString& method);

// The upper calorie bound as typed: rounded to the nearest integer, halves to
// even. Kept in a double so "40000" or "1e9" mean what they say.
double calorie_upper_bound(QStringView text);

// Dishes whose calories line (below a "カロリー" label) is above the low
// bound and at most the rounded high bound. Resets the filter to all.
ListingResult list_by_calories(const LineTable& table, QStringView low_text, QStringView high_text);
