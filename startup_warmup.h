// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up work that can run beside the GUI thread before the main window's
// first paint, on a thread of its own. Nothing drawn changes.
// - fontconfig reads its configuration (some eighty files) while
//   QApplication connects to the display;
// - once QApplication exists, Qt's font database is filled from fontconfig's
//   list of every installed font, while the windows are being built. Qt
//   keeps one database for all threads, under a lock, and fills it the
//   first time any thread asks.
// (Growing the heap beforehand and making its pages present in one call was
// tried too: within the noise of a start-up, about 1 ms in 110, so it went.)
#pragma once

#include <cstddef>
#include <future>
#include <thread>

class StartupWarmup {
public:
    // Before QApplication.
    StartupWarmup();
    // Joins the thread.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

    // QApplication has been made.
    void application_ready();
    // Once the main window is up, and before QApplication goes: the thread
    // is done.
    void finish();

private:
    std::promise<bool> application_;
    std::thread thread_;
};
