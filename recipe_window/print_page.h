// SPDX-License-Identifier: GPL-3.0-or-later
// The printed recipe: one document in a fixed layout of rows placed in
// twips from the top-left of the printable area.
#pragma once

#include "core/recipe_view.h"

#include <QDateTime>
#include <QString>

class QPainter;
class QPrinter;

// A printer that writes a PDF file gets a printable area inside margins of
// 10 mm, as a real printer's would be.
void use_home_printer_margins(QPrinter& printer);

// "short date" + blank + "long time" in the Japanese formats
// ("2026/12/12 9:05:07").
QString general_date_text(const QDateTime& when);

// Draws the recipe onto a painter that is active on a paged device (a
// printer or a PDF writer) whose origin is the printable area's top-left.
// A body longer than the page goes on over further pages in the same font;
// a body line wider than the page wraps at the right edge. Returns false
// when the device refused a new page.
bool draw_recipe_page(QPainter& painter, const RecipeView& recipe, const QDateTime& printed_at);
