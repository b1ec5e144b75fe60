// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/keyword_listing.h"

#include "store/keyword_search.h"

ListingResult list_by_keywords(const LineTable& table, QStringView typed)
{
    const QStringList words = search_words(typed);
    // With no words typed, the result is the start-up listing, whose filter is at its defaults.
    if (words.isEmpty())
        return list_all_dishes(table);
    ListingResult r;
    r.name_lines = find_records_with_words(table, words);
    // The names are read from the table at the lines found, and the filter is left at all.
    r.dishes = table.copy_lines(r.name_lines);
    return r;
}
