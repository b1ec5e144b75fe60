// The listings behind the main window's filters and searches: plain scans of
// the line table, each giving the dishes to show and the new filter state.
#pragma once

#include "store/line_table.h"

#include <QString>
#include <QStringList>

struct FilterState {
    QString cur_genre = QStringLiteral("全ジャンル");
    QString cur_kind = QStringLiteral("全種別");
    QString cur_method = QStringLiteral("全調理法");
    bool operator==(const FilterState&) const = default;
};

// Dish names in table order, duplicates and empty texts kept.
using DishListing = QStringList;

struct ListingResult {
    DishListing dishes;
    FilterState filter;
};
