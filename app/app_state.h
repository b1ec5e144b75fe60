// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows share for the whole run.
#pragma once

#include "core/filter_state.h"
#include "book/recipe_book.h"

#include <QString>

class Dialogs;
class QPrinter;

struct AppState {
    // The collection and its file: the one owner of both.
    RecipeBook book;
    FilterState filter;
    qsizetype dish_count = 0;
    // The installed sample recipes, offered when there is no data file yet
    // (empty: none to offer).
    QString sample_path;
    // One printer for set-up and printing, so what the user confirms in the
    // set-up dialog is what printing uses.
    QPrinter* printer = nullptr;
    Dialogs* dialogs = nullptr;
};
