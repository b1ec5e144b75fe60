// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup_warmup.h"

#include <QFontDatabase>
#include <QStringList>

#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {
// fontconfig comes with QtGui; it is called by name so that this program
// needs no headers or link of its own for it.
void read_fontconfig_configuration()
{
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

// About what the splash and the main window take from the heap before the
// main window's first paint.
constexpr std::size_t kHeapBlock = 64 * 1024; // under malloc's least mmap threshold
constexpr std::size_t kHeapBlocks = 48; // 3 MB
constexpr std::uintptr_t kPage = 4096;

struct PageRange {
    char* from = nullptr;
    std::size_t length = 0;
};

// Grows the heap by blocks that come from its top, and keeps a small block
// (guard) above them so that the space is not handed back when they are
// freed: the next allocations of this thread are served from it.
PageRange grow_heap(void*& guard)
{
    std::array<void*, kHeapBlocks> blocks{};
    for (void*& block : blocks)
        block = std::malloc(kHeapBlock);
    guard = std::malloc(16);
    const bool all = guard && std::none_of(blocks.begin(), blocks.end(), [](void* b) { return !b; });
    const auto lowest
        = reinterpret_cast<std::uintptr_t>(*std::min_element(blocks.begin(), blocks.end(), std::less<void*>()));
    for (void* block : blocks)
        std::free(block);
    const std::uintptr_t from = (lowest + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(guard) & ~(kPage - 1);
    // Only when the blocks lay together below the guard, as they do in a
    // heap that has just begun.
    if (!all || from >= to || to - from > 2 * kHeapBlock * kHeapBlocks)
        return {};
    return {reinterpret_cast<char*>(from), to - from};
}
} // namespace

StartupWarmup::StartupWarmup()
{
    const PageRange heap = grow_heap(heap_guard_);
    thread_ = std::thread([heap, application = application_.get_future()]() mutable {
#ifdef MADV_POPULATE_WRITE
        if (heap.length)
            ::madvise(heap.from, heap.length, MADV_POPULATE_WRITE); // advice only: older kernels refuse it
#endif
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
    std::free(heap_guard_);
    heap_guard_ = nullptr;
}
