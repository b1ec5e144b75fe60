// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against its floors: a filter click and the calorie search
// end to end (scan of the table and refill of List1) against filling List1
// with the same entries, and start-up to the first painted window with a
// full data file against an empty one.
//
// Names sort side by side: mw_filter/N next to mw_filter_floor/N, and
// mw_startup/full next to mw_startup/empty.
#include "bench/bench_app.h"
#include "bench/datagen.h"

#include "../tests/common/scripted_dialogs.h"
#include "controls/fonts.h"
#include "app/app_state.h"
#include "main_window/form1.h"
#include "core/listings.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include "controls/dish_list.h"
#include <QStyledItemDelegate>
#include <QPrinter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {
const BenchFile& bench_file(qsizetype lines) { return cached_bench_file(QStringLiteral("mw"), lines); }

// A main window over a loaded bench file, listing every dish.
struct Window {
    ScriptedDialogs dialogs;
    QPrinter printer;
    AppState state;
    std::unique_ptr<Form1> form;

    explicit Window(const QString& path)
    {
        state.dialogs = &dialogs;
        state.printer = &printer;
        state.book.set_path(path);
        state.book.load();
        form = std::make_unique<Form1>(state);
        form->list_all_dishes();
        form->show();
        QCoreApplication::processEvents();
    }
    template <typename T> T* get(const char* name) const { return form->findChild<T*>(QLatin1String(name)); }
};

// The floor: List1 emptied and filled with the entries of a listing.
void fill_list(DishList* list, const DishListing& dishes) { list->set_texts(dishes); }

void mw_filter(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    auto* button = w.get<QAbstractButton>("SSCommand1"); // 和食
    for (auto _ : state)
        button->click();
    state.counters["dishes"] = double(w.state.dish_count);
}

void mw_filter_floor(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    const DishListing dishes = list_by_genre(w.state.book.table(), QStringLiteral("和食")).dishes;
    auto* list = w.get<DishList>("List1");
    for (auto _ : state)
        fill_list(list, dishes);
    state.counters["dishes"] = double(dishes.size());
}

// Every dish listed again, as "戻る" from the recipe window does.
void mw_list_all(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    for (auto _ : state)
        w.form->list_all_dishes();
    state.counters["dishes"] = double(w.state.dish_count);
}

void mw_list_all_floor(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    const DishListing dishes = list_all_dishes(w.state.book.table()).dishes;
    auto* list = w.get<DishList>("List1");
    for (auto _ : state)
        fill_list(list, dishes);
    state.counters["dishes"] = double(dishes.size());
}

// A click on "和食" until List1 has laid its entries out, each shown whole
// (what the user waits for before the list is drawn); row_by_row: the same
// with every row sized to its own name, the plain way that measures each.
void mw_filter_laid_out(benchmark::State& state, bool row_by_row)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    auto* button = w.get<QAbstractButton>("SSCommand1"); // 和食
    auto* list = w.get<DishList>("List1");
    if (row_by_row) {
        list->setItemDelegate(new QStyledItemDelegate(list));
        list->setUniformItemSizes(false);
    }
    for (auto _ : state) {
        button->click();
        list->doItemsLayout();
    }
    state.counters["dishes"] = double(w.state.dish_count);
}

void mw_calories(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    auto* button = w.get<QAbstractButton>("SSCommand25"); // 0 to 500 kcal
    for (auto _ : state)
        button->click();
    state.counters["dishes"] = double(w.state.dish_count);
}

void mw_calories_floor(benchmark::State& state)
{
    bench_application();
    Window w(bench_file(state.range(0)).path);
    const DishListing dishes = list_by_calories(w.state.book.table(), u"0", u"500").dishes;
    auto* list = w.get<DishList>("List1");
    for (auto _ : state)
        fill_list(list, dishes);
    state.counters["dishes"] = double(dishes.size());
}

// Counts paint events of a window's central area.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Start-up in the process, from Form1's construction to its first paint,
// with a fresh table (fresh pages) each time: 0 lines is an empty file. The
// cost a line is (time with N lines − time with 0) / N.
void mw_startup(benchmark::State& state)
{
    bench_application();
    static QTemporaryDir empty_dir;
    const QString empty_path = empty_dir.filePath(QStringLiteral("kukudat2.txt"));
    QFile(empty_path).open(QIODevice::WriteOnly); // 0 bytes: an empty table
    const QString path = state.range(0) > 0 ? bench_file(state.range(0)).path : empty_path;
    ScriptedDialogs dialogs;
    for (auto _ : state) {
        auto s = std::make_unique<AppState>();
        s->dialogs = &dialogs;
        s->book.set_path(path);
        auto form = std::make_unique<Form1>(*s);
        PaintWatch watch;
        form->centralWidget()->installEventFilter(&watch);
        form->start_up();
        form->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Closing and freeing is no part of the start-up.
        state.PauseTiming();
        form.reset();
        s.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// What start-up with the full file adds to the empty one is mostly this read
// (a fresh table each time, as at start-up).
void mw_startup_load_part(benchmark::State& state)
{
    const QString path = cached_bench_file(QStringLiteral("mw"), 30001).path;
    for (auto _ : state) {
        auto table = std::make_unique<LineTable>();
        load_lines(*table, path);
        benchmark::DoNotOptimize(table->line_count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(mw_filter)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_filter_floor)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mw_filter_laid_out, whole, false)->Arg(30001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mw_filter_laid_out, row_by_row, true)->Arg(30001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_list_all)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_list_all_floor)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_calories)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_calories_floor)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_startup)->Arg(0)->Arg(301)->Arg(30001)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(mw_startup_load_part)->Unit(benchmark::kMillisecond);
