// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/parallel.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int worker_count(qsizetype n, qsizetype per_thread)
{
#ifdef KUKU_PLAIN
    // The plain twin: everything on the calling thread.
    Q_UNUSED(n);
    Q_UNUSED(per_thread);
    return 1;
#endif
    const auto cores = qsizetype(qBound(1u, std::thread::hardware_concurrency(), 8u));
    return int(qBound(qsizetype(1), n / qMax(per_thread, qsizetype(1)), cores));
}

void parallel_slices(qsizetype n, const std::function<void(qsizetype, qsizetype)>& run)
{
    const int threads = worker_count(n);
    std::exception_ptr failure;
    std::mutex failure_mutex;
    // A thread must not let an exception out: that would end the program.
    auto slice = [&](int t) {
        try {
            run(n * t / threads, n * (t + 1) / threads);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    int started = 1;
    try {
        helpers.reserve(size_t(threads));
        for (; started < threads; ++started)
            helpers.emplace_back(slice, started);
    } catch (const std::exception&) {
        // Out of threads or memory: the calling thread does the rest.
    }
    slice(0);
    for (int t = started; t < threads; ++t)
        slice(t);
    for (std::thread& h : helpers)
        h.join();
    if (failure)
        std::rethrow_exception(failure);
}
