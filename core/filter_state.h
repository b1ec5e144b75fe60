// SPDX-License-Identifier: GPL-3.0-or-later
// The current genre, kind and method filter: shared by the listings, the
// hints and the windows for the whole run.
#pragma once

#include "store/vocabulary.h"

#include <QString>

struct FilterState {
    QString cur_genre = vocabulary::all_genres.toString();
    QString cur_kind = vocabulary::all_kinds.toString();
    QString cur_method = vocabulary::all_methods.toString();
    bool operator==(const FilterState&) const = default;
};
