// SPDX-License-Identifier: GPL-3.0-or-later
// What the shopping window reads from the plan and beside the data file,
// kept apart from the window so it is tested without one: the planned
// dishes' 材料 lines with each slot's scale, and the user's corrections
// of the shop groups. QtCore only.
#pragma once

#include "plan/plan.h"
#include "shopping/food_table.h"
#include "shopping/shopping_list.h"
#include "store/atomic_replace.h"
#include "store/line_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace shopping_window {

// Which days of the week to shop for, first day first.
using DaySet = std::array<bool, plan::kDayCount>;
inline constexpr DaySet kAllDays = {true, true, true, true, true, true, true};

struct PlannedDishes {
    // One per filled slot of the meals switched on, day by day, meal by
    // meal, in serving order: a dish planned twice is there twice.
    QList<shopping::PlannedDish> dishes;
    // Dishes the collection no longer has (deleted or renamed), once each:
    // their lines cannot be listed, and the window says so.
    QStringList missing;
    // Dishes whose 分量 states no number of people, once each: listed as
    // written, ×1, which the window says too.
    QStringList unscaled;
};

// The dishes of the chosen days of plan, looked up in table (the plan is
// resolved against it here): each with its 材料 section's lines as stored
// and the ratio its slot's people ask for.
PlannedDishes planned_dishes(const plan::WeekPlan& plan, const LineTable& table, const DaySet& days = kAllDays);

// The 材料 section of the record whose name stands on name_line: the lines
// after its heading up to the next heading or the record's end.
QStringList ingredient_lines(const LineTable& table, qsizetype name_line);

// The user's corrections of the shop groups are kept beside the data file:
// kukudat2.txt keeps them in kukudat2.shopping.txt, UTF-8, one
// 「food<TAB>group」 a line.
QString overrides_file_path(const QString& data_path);

struct ReadOverrides {
    shopping::Overrides overrides;
    // Lines naming no group of ours, as written: kept in the file when it
    // is written again, so a hand edit with a slip is not lost.
    QStringList rejected;
    QString error; // in Japanese, when the file exists but cannot be read
};
ReadOverrides read_overrides_file(const QString& path);

// Writes the corrections (and the lines kept as written) through the
// store's replacement: a temporary file beside it, renamed over the old one
// only when whole.
WriteResult write_overrides_file(const QString& path, const shopping::Overrides& overrides,
                                 const QStringList& kept_lines = {});

// The name a correction is kept under for an item: the food it was grouped
// by (for a line listed as written, the food its name part names).
QString override_food(const shopping::Item& item);

} // namespace shopping_window
