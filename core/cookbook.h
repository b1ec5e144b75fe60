// SPDX-License-Identifier: GPL-3.0-or-later
// What a printed cookbook says besides the recipes: the listing it was made
// from, and its contents, worked out without a window.
#pragma once

#include "core/filter_state.h"

#include <QList>
#include <QString>

// How the main window's list was last filled.
struct ListingSource {
    enum class Kind { Everything, Filters, Calories, Keywords };
    ListingSource() = default;
    explicit ListingSource(Kind k) : kind(k) { }
    Kind kind = Kind::Everything;
    FilterState filter;    // Filters: the three captions
    QString low, high;     // Calories: the bounds as typed
    QString words;         // Keywords: as typed
};

// The listing's name on the contents page: "和食・肉料理・全調理法",
// "カロリー 200〜500", "キーワード：豚肉 しょうゆ", or "全表示".
QString listing_caption(const ListingSource& source);

// One dish of the cookbook, as the contents needs it.
struct ContentsDish {
    QString name;
    QString genre;
    QString kind;
    int page = 0; // where its recipe starts, counted from 1
};

struct ContentsRow {
    enum class Level { Genre, Kind, Dish };
    Level level;
    QString text;
    int page = 0;  // dishes only
    int dish = -1; // dishes only: its place in the list given
};

// The contents: the dishes under genre headings and, within each, kind
// headings, both in the vocabulary's order (values outside it after, in
// the order they first come); dishes within a heading in the book's order.
// A family the listing is narrowed to one value of gets no headings.
QList<ContentsRow> contents_rows(const QList<ContentsDish>& dishes, const ListingSource& source);
