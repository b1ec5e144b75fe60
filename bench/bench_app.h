// SPDX-License-Identifier: GPL-3.0-or-later
// The one application object the window benchmarks share.
#pragma once

#include <QApplication>

// Made at the first call and kept for the run: offscreen unless a platform
// is set, with the program's font substitutions, and without the offscreen
// platform's note at every raise() (it says nothing about the timings).
QApplication& bench_application();
