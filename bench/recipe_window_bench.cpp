// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe window against its floors: opening the last dish of a file
// (lookup, record, body text, controls filled) against the bare name lookup
// with the same controls filled, and a whole save from the window ("保存"
// with the confirmation answered, the saving notice, the file work) against
// reading the file twice and writing and flushing it once.
//
// The count of people changed on the last dish shown (the body scaled,
// marked and redrawn) stands beside showing that dish from memory: the
// goal is one frame, 16 ms.
//
// Names sort side by side: form3_open/N next to form3_open_floor/N,
// form3_save/N next to form3_save_floor/N, form3_scale/N next to
// form3_scale_floor/N.
#include "bench/bench_app.h"
#include "bench/datagen.h"

#include "controls/rich_text_box.h"
#include "controls/sscommand.h"
#include "app/app_state.h"
#include "recipe_window/form3.h"
#include "core/recipe_view.h"
#include "store/line_table.h"
#include "store/record.h"
#include "tests/common/scripted_dialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <map>
#include <unistd.h>
#include <memory>

namespace {
const BenchFile& recipe_bench_file(qsizetype lines) { return cached_bench_file(QStringLiteral("rw"), lines); }

QByteArray slurp(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void put_back(const QString& path, const QByteArray& bytes, bool sync)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.flush();
    if (sync)
        ::fsync(f.handle());
}

struct WindowBench {
    ScriptedDialogs dialogs;
    AppState state;
    Form3* form;
    explicit WindowBench(const BenchFile& f)
    {
        bench_application();
        state.book.set_path(f.path);
        state.dialogs = &dialogs;
        state.book.load();
        form = new Form3(state);
    }
    ~WindowBench() { delete form; }
};

void form3_open(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    WindowBench b(f);
    for (auto _ : st) {
        const std::optional<RecipeView> r = read_recipe(b.state.book.table(), f.last_dish);
        b.form->show_recipe(*r);
    }
    if (b.form->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->text() != f.last_dish)
        st.SkipWithError("last dish not shown");
}

// The least an opening must do: find the name line and fill the controls.
void form3_open_floor(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    WindowBench b(f);
    const RecipeView shown = *read_recipe(b.state.book.table(), f.last_dish);
    for (auto _ : st) {
        benchmark::DoNotOptimize(find_name_line(b.state.book.table(), f.last_dish));
        b.form->show_recipe(shown);
    }
}

// Two scaled counts in turn, so every step redraws a scaled body: the
// people stated where the reader finds them, else the factors ×2 and ×3.
void form3_scale(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    WindowBench b(f);
    b.form->show_recipe(*read_recipe(b.state.book.table(), f.last_dish));
    auto* people = b.form->findChild<QSpinBox*>(QStringLiteral("ScalePeople"));
    auto* factor = b.form->findChild<QComboBox*>(QStringLiteral("ScaleFactor"));
    const bool by_people = people->isVisibleTo(b.form);
    const int stated = people->value();
    bool twice = false;
    for (auto _ : st) {
        twice = !twice;
        if (by_people)
            people->setValue(stated * (twice ? 2 : 3));
        else
            factor->setCurrentIndex(twice ? 2 : 3);
    }
    if (b.form->shown_ratio().num == b.form->shown_ratio().den)
        st.SkipWithError("not scaled");
}

// The same dish shown as stored, from memory.
void form3_scale_floor(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    WindowBench b(f);
    const RecipeView shown = *read_recipe(b.state.book.table(), f.last_dish);
    for (auto _ : st)
        b.form->show_recipe(shown);
}

void form3_save(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    const QByteArray original = slurp(f.path);
    WindowBench b(f);
    b.form->start_new_recipe();
    b.form->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(QStringLiteral("ベンチ用の豚汁"));
    b.form->findChild<QComboBox*>(QStringLiteral("Combo3"))->setEditText(QStringLiteral("和食"));
    b.form->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("スープ類"));
    b.form->findChild<QComboBox*>(QStringLiteral("Combo2"))->setEditText(QStringLiteral("煮る"));
    b.form->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("180"));
    auto* save = b.form->findChild<SSCommand*>(QStringLiteral("SSCommand4"));
    for (auto _ : st) {
        st.PauseTiming();
        put_back(f.path, original, false);
        b.dialogs.messages.clear();
        st.ResumeTiming();
        save->click();
        if (b.dialogs.messages.size() != 1) {
            st.SkipWithError("save refused");
            break;
        }
    }
    put_back(f.path, original, false);
}

// The least a save must do: read the file twice, write and flush it once.
void form3_save_floor(benchmark::State& st)
{
    const BenchFile& f = recipe_bench_file(st.range(0));
    const QString copy = f.path + QStringLiteral(".floor");
    for (auto _ : st) {
        const QByteArray first = slurp(f.path);
        put_back(copy, first, true);
        benchmark::DoNotOptimize(slurp(f.path).constData());
    }
    QFile::remove(copy);
}

} // namespace

#define KUKU_RECIPE_PAIR(a, b, lines)                                                                                  \
    BENCHMARK(a)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();                                            \
    BENCHMARK(b)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();

KUKU_RECIPE_PAIR(form3_open, form3_open_floor, 30001)
KUKU_RECIPE_PAIR(form3_open, form3_open_floor, 1000000)
KUKU_RECIPE_PAIR(form3_open, form3_open_floor, 3000000)
KUKU_RECIPE_PAIR(form3_scale, form3_scale_floor, 3000000)
KUKU_RECIPE_PAIR(form3_save, form3_save_floor, 30001)
KUKU_RECIPE_PAIR(form3_save, form3_save_floor, 1000000)
