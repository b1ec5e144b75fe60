// SPDX-License-Identifier: GPL-3.0-or-later
// Work on many independent items spread over the cores, for imports of
// thousands of recipes.
#pragma once

#include <QtGlobal>

#include <functional>

// How many threads work of n items is worth: one a core (at most 8), and one
// for a few hundred items or fewer, where starting threads costs more than
// it saves.
int worker_count(qsizetype n, qsizetype per_thread = 256);

// Calls run(begin, end) over consecutive slices of [0, n) on up to
// worker_count(n) threads, the calling one among them, and returns when
// all are done. Slices never overlap; each item is in exactly one.
void parallel_slices(qsizetype n, const std::function<void(qsizetype, qsizetype)>& run);
