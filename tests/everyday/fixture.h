// SPDX-License-Identifier: GPL-3.0-or-later
// One main window over a data file of its own, for the tests of what a new
// user meets in the first hour.
#pragma once

#include "tests/common/main_window_env.h"
#include "tests/common/records.h"

// Started over the records given (the filter walk-through's by default).
struct MainEnv : MainWindowEnv {
    explicit MainEnv(const QStringList& records = abc_records()) : MainWindowEnv(file_bytes(records)) { start(); }
};
