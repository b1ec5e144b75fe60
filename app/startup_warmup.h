// Start-up work that can run beside the GUI thread before the main window's
// first paint. Today: fontconfig reading its configuration (some eighty
// files) while QApplication connects to the display; Qt asks for the same
// when it first lists the fonts and finds it done. Nothing drawn changes.
#pragma once

#include <thread>

class StartupWarmup {
public:
    // Before QApplication.
    StartupWarmup();
    // Joins the thread.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

private:
    std::thread thread_;
};
