// SPDX-License-Identifier: GPL-3.0-or-later
// The 献立 window opened on the 3,000,000-line collection with a full week
// planned: the plan file read, its 84 dishes looked up, each day's calories
// summed and the grid filled. Goal: within 100 ms. Its floor is the list of
// every dish (what the main window shows at start), as for plan_open.
#include "bench/bench_app.h"
#include "bench/datagen.h"

#include "app/app_state.h"
#include "core/listings.h"
#include "plan/plan.h"
#include "plan/plan_file.h"
#include "plan_window/frmkondate.h"
#include "tests/common/scripted_dialogs.h"

#include <benchmark/benchmark.h>

#include <QTableWidget>

namespace {

constexpr qsizetype kLines = 3'000'000;

struct PlanWindowBench {
    ScriptedDialogs dialogs;
    AppState state;
    bool planned = false;
    PlanWindowBench()
    {
        bench_application();
        state.book.set_path(cached_bench_file(QStringLiteral("plan"), kLines).path);
        state.dialogs = &dialogs;
        state.book.load();
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        plan::OmakaseOptions options;
        options.seed = 1;
        planned = plan::omakase(week, state.book.table(), options).unfilled == 0
            && plan::write_plan_file(plan::plan_file_path(state.book.path()), week).ok;
    }
};

void plan_window_open(benchmark::State& st)
{
    PlanWindowBench b;
    if (!b.planned) {
        st.SkipWithError("plan not written");
        return;
    }
    QString first;
    for (auto _ : st) {
        auto* w = new frmKondate(b.state);
        first = w->grid()->item(0, 0)->text();
        delete w;
    }
    if (first.isEmpty())
        st.SkipWithError("plan not shown");
}

void plan_window_open_floor(benchmark::State& st)
{
    PlanWindowBench b;
    for (auto _ : st)
        benchmark::DoNotOptimize(list_all_dishes(b.state.book.table()));
}

} // namespace

BENCHMARK(plan_window_open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plan_window_open_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
