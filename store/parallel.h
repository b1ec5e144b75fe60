// SPDX-License-Identifier: GPL-3.0-or-later
// Work on many independent items spread over the cores: imports and saves
// of thousands of recipes.
#pragma once

#include <QtGlobal>

#include <functional>

// How many threads work of n items is worth: one a core (at most 8), and one
// for per_thread items or fewer, where starting threads costs more than it
// saves. The plain build (KUKU_PLAIN) uses the calling thread alone.
int worker_count(qsizetype n, qsizetype per_thread = 256);

// Calls run(begin, end) over consecutive slices of [0, n) on up to
// worker_count(n) threads, the calling one among them, and returns when all
// are done. Each item is in exactly one slice. A slice whose thread cannot
// be started runs on the calling thread; an exception thrown by run is
// thrown again here once every slice has ended.
void parallel_slices(qsizetype n, const std::function<void(qsizetype, qsizetype)>& run);
