// SPDX-License-Identifier: GPL-3.0-or-later
// The week's plan on the 3,000,000-line collection, each case beside its
// floor. plan_omakase fills an empty week (21 meals, 84 slots) from the
// collection, the walk over its kinds included; its floor is one listing by
// kind (肉料理) over the same table. Goal: under 50 ms. plan_open reads a
// full week's plan file and looks its 84 dishes up, as the plan window does
// when it opens (within 100 ms in all); its floor is the list of every
// dish, what the main window shows at start.
#include "bench/datagen.h"

#include "core/listings.h"
#include "plan/plan.h"
#include "plan/plan_file.h"
#include "store/line_table.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qsizetype kLines = 3'000'000;

const LineTable& plan_table()
{
    static const LineTable table = [] {
        LineTable t;
        load_lines(t, cached_bench_file(QStringLiteral("plan"), kLines).path);
        return t;
    }();
    return table;
}

void plan_omakase(benchmark::State& state)
{
    const LineTable& table = plan_table();
    quint32 seed = 1;
    int unfilled = 0;
    for (auto _ : state) {
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        plan::OmakaseOptions options;
        options.seed = seed++;
        unfilled += plan::omakase(week, table, options).unfilled;
        benchmark::DoNotOptimize(week);
    }
    if (unfilled > 0)
        state.SkipWithError("slots left empty");
}

void plan_omakase_floor(benchmark::State& state)
{
    const LineTable& table = plan_table();
    const QString kind = QStringLiteral("肉料理");
    for (auto _ : state)
        benchmark::DoNotOptimize(list_by_kind(table, FilterState(), kind));
}

void plan_open(benchmark::State& state)
{
    const LineTable& table = plan_table();
    plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
    plan::OmakaseOptions options;
    options.seed = 1;
    plan::omakase(week, table, options);
    const QString path = plan::plan_file_path(cached_bench_file(QStringLiteral("plan"), kLines).path);
    if (!plan::write_plan_file(path, week).ok) {
        state.SkipWithError("plan not written");
        return;
    }
    int missing = 0;
    for (auto _ : state) {
        plan::ReadPlan read = plan::read_plan_file(path);
        plan::resolve(read.plan, table);
        for (const plan::DayPlan& d : read.plan.days)
            for (const plan::MealPlan& m : d.meals)
                for (const plan::Slot& s : m.items)
                    missing += s.status == plan::DishStatus::Missing;
        benchmark::DoNotOptimize(read);
    }
    if (missing > 0)
        state.SkipWithError("dishes not found");
}

void plan_open_floor(benchmark::State& state)
{
    const LineTable& table = plan_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(list_all_dishes(table));
}

} // namespace

BENCHMARK(plan_omakase)->Unit(benchmark::kMillisecond);
BENCHMARK(plan_omakase_floor)->Unit(benchmark::kMillisecond);
BENCHMARK(plan_open)->Unit(benchmark::kMillisecond);
BENCHMARK(plan_open_floor)->Unit(benchmark::kMillisecond);
