// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks start as the program does where it matters to them.
#include "exchange/zip_archive.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    name_local_time_zone_once();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
