// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up work that can run beside the GUI thread before the main window's
// first paint, on a thread of its own. Nothing drawn changes.
// - fontconfig reads its configuration (some eighty files) while
//   QApplication connects to the display;
// - once QApplication exists, Qt's font database is filled from fontconfig's
//   list of every installed font, while the windows are being built. Qt
//   keeps one database for all threads, under a lock, and fills it the
//   first time any thread asks;
// - the heap the first windows take is grown beforehand and its pages made
//   present in one call: on virtual machines every first touch of a page is
//   a trap of some microseconds, and the GUI thread would take hundreds.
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
    // is done and what is left of the heap grown beforehand may go back to
    // the system.
    void finish();

private:
    std::promise<bool> application_;
    void* heap_guard_ = nullptr;
    std::thread thread_;
};
