// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword search at 3,000,000 lines against its floor: one plain
// QString::indexOf scan, for the rarer of the two words, of a folded copy of
// the whole text made beforehand. Also what the first search costs in time
// and memory.
//
// Names sort side by side: kw_search/<case> next to kw_floor/<case>.
#include "bench/datagen.h"

#include "core/keyword_listing.h"
#include "store/keyword_search.h"
#include "store/line_table.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qsizetype kLines = 3'000'000;

// Two words as a user types them, in the scripts and widths the generated
// recipes do not use: "ﾎﾟﾃﾄ" (some dish names hold ポテト) and "ばたー" (an
// ingredient line of many records reads バター).
const QString kTwoWords = QStringLiteral("ﾎﾟﾃﾄ ばたー");
// Two words that most records hold, so the second is looked for often.
const QString kTwoCommon = QStringLiteral("しょうゆ みりん");
// A word every record holds: the longest list of names the search returns.
const QString kEveryRecord = QStringLiteral("材料");

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Shared {
    QTemporaryDir dir;
    BenchFile file;
    LineTable table;
    // Measured before any other keyword search of the run.
    double first_search_ms = 0;
    double retained_bytes_per_line = 0; // after the first search, its result dropped
    double with_result_bytes_per_line = 0; // while the largest result is held
    QString folded; // the floor's folded copy: every line, '\n' between

    Shared()
    {
        file = make_bench_file(dir.filePath(QStringLiteral("kw")), kLines);
        if (!load_lines(table, file.path).ok())
            throw std::runtime_error("cannot load bench file");
        // As at start-up: every dish listed once, so the table holds its names.
        list_all_dishes(table);

        const size_t before = heap_in_use();
        QElapsedTimer t;
        t.start();
        {
            const ListingResult r = list_by_keywords(table, kTwoWords);
            first_search_ms = double(t.nsecsElapsed()) / 1e6;
        }
        retained_bytes_per_line = (double(heap_in_use()) - double(before)) / double(table.line_count());
        {
            const ListingResult r = list_by_keywords(table, kEveryRecord);
            with_result_bytes_per_line = (double(heap_in_use()) - double(before)) / double(table.line_count());
        }

        // Line by line: QString::normalized of one huge text moves its tail
        // at every character that changes length, and never ends.
        for (qsizetype i = 0; i < table.line_count(); ++i) {
            folded += fold_for_search(table.rec_lines(i));
            folded += u'\n';
        }
        folded.squeeze();
    }
};

Shared& shared()
{
    static const std::unique_ptr<Shared> s = std::make_unique<Shared>();
    return *s;
}

void report(benchmark::State& state, const Shared& s, double found)
{
    state.counters["lines"] = double(s.table.line_count());
    state.counters["found"] = found;
    state.counters["first_search_ms"] = s.first_search_ms;
    state.counters["retained_B_per_line"] = s.retained_bytes_per_line;
    state.counters["with_result_B_per_line"] = s.with_result_bytes_per_line;
}

void kw_search(benchmark::State& state, const QString& typed)
{
    Shared& s = shared();
    qsizetype found = 0;
    for (auto _ : state) {
        const ListingResult r = list_by_keywords(s.table, typed);
        found = r.dishes.size();
        benchmark::DoNotOptimize(found);
    }
    report(state, s, double(found));
}

void kw_floor(benchmark::State& state, const QString& typed)
{
    Shared& s = shared();
    // The rarer word: the one with fewer hits in the folded copy.
    QString rarer;
    qsizetype fewest = -1;
    for (const QString& w : search_words(typed)) {
        qsizetype hits = 0;
        for (qsizetype at = s.folded.indexOf(w); at >= 0; at = s.folded.indexOf(w, at + w.size()))
            ++hits;
        if (fewest < 0 || hits < fewest) {
            fewest = hits;
            rarer = w;
        }
    }
    qsizetype hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (qsizetype at = s.folded.indexOf(rarer); at >= 0; at = s.folded.indexOf(rarer, at + rarer.size()))
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    report(state, s, double(hits));
}

} // namespace

BENCHMARK_CAPTURE(kw_search, two_words, kTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kw_floor, two_words, kTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kw_search, two_common, kTwoCommon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kw_floor, two_common, kTwoCommon)->Unit(benchmark::kMillisecond);
