// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/parallel.h"

#include <thread>
#include <vector>

int worker_count(qsizetype n, qsizetype per_thread)
{
    // hardware_concurrency() may report 0; the bound turns that into 1 and caps larger core counts
    // at 8.
    const auto cores = qsizetype(qBound(1u, std::thread::hardware_concurrency(), 8u));
    return int(qBound(qsizetype(1), n / qMax(per_thread, qsizetype(1)), cores));
}

void parallel_slices(qsizetype n, const std::function<void(qsizetype, qsizetype)>& run)
{
    const int threads = worker_count(n);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] { run(n * t / threads, n * (t + 1) / threads); });
    // The calling thread runs the first slice itself. The bounds n*t/threads meet end to end, so n
    // = 10 on 3 threads gives 0–3, 3–6 and 6–10.
    run(0, n / threads);
    for (std::thread& h : helpers)
        h.join();
}
