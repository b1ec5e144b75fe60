// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword search's listing: the dishes whose record holds every word
// typed, with the filters back to all, as after the calorie search.
#pragma once

#include "core/listings.h"

#include <QStringView>

// Words are separated by spaces, half or full width; no words lists every
// dish. Matching folds width, kana and case (store/keyword_search.h).
ListingResult list_by_keywords(const LineTable& table, QStringView typed);
