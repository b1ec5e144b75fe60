// SPDX-License-Identifier: GPL-3.0-or-later
// A stored recipe as the recipe window shows it.
#pragma once

#include "store/line_table.h"

#include <QString>

#include <optional>

struct RecipeView {
    QString name;
    QString genre;
    QString kind;
    QString method;
    QString calories;
    QString body_text; // assembled, CR LF line breaks
    bool operator==(const RecipeView&) const = default;
};

// The record whose name line is the first line equal to dish, or nothing
// when no line of the table equals it.
std::optional<RecipeView> read_recipe(const LineTable& table, QStringView dish);

// The record whose name stands on line n (a line a listing gave).
RecipeView recipe_at_line(const LineTable& table, qsizetype n);
