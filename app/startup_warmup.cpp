#include "app/startup_warmup.h"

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

StartupWarmup::StartupWarmup() : thread_(read_fontconfig_configuration) {}

StartupWarmup::~StartupWarmup()
{
    if (thread_.joinable())
        thread_.join();
}
