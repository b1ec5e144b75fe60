// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup_warmup.h"

#include <QFontDatabase>
#include <QStringList>

#include <dlfcn.h>

namespace {
// fontconfig comes with QtGui; it is called by name so that this program
// needs no headers or link of its own for it.
void read_fontconfig_configuration()
{
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace

StartupWarmup::StartupWarmup()
{
    thread_ = std::thread([application = application_.get_future()]() mutable {
        read_fontconfig_configuration();
        if (application.get())
            QFontDatabase::families();
    });
}

StartupWarmup::~StartupWarmup() { finish(); }

void StartupWarmup::application_ready()
{
    try {
        application_.set_value(true);
    } catch (const std::future_error&) {
        // Already told, or finished.
    }
}

void StartupWarmup::finish()
{
    try {
        application_.set_value(false);
    } catch (const std::future_error&) {
    }
    if (thread_.joinable())
        thread_.join();
}
