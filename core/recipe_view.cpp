// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recipe_view.h"

#include "store/record.h"

std::optional<RecipeView> read_recipe(const LineTable& table, QStringView dish)
{
    // find_name_line gives line_count() or more when no line matches, which becomes nothing here.
    const qsizetype n = find_name_line(table, dish);
    if (n >= table.line_count())
        return std::nullopt;
    return recipe_at_line(table, n);
}

RecipeView recipe_at_line(const LineTable& table, qsizetype n)
{
    RecipeView v;
    // Each field sits at a fixed offset from the name line. The body is extracted from the table
    // and then assembled into one text.
    v.name = table.rec_lines(n);
    v.genre = table.rec_lines(n + record_offset::genre);
    v.kind = table.rec_lines(n + record_offset::kind);
    v.method = table.rec_lines(n + record_offset::method);
    v.calories = table.rec_lines(n + record_offset::calories);
    v.body_text = assemble_recipe_text(extract_body(table, n));
    return v;
}
