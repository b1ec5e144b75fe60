// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of amounts over 1,000,000 generated ingredient lines against
// its floor, a plain scan of the same characters (each line's code units
// summed). amounts_scale reads and writes every line at 2→5 people, as the
// recipe window does; amounts_parse reads every line into its name and
// quantities, as a shopping list would. The goal: 1,000,000 lines a second
// on one core. "per_line" is the time per line.
#include "amounts/amounts.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

constexpr qsizetype kLines = 1'000'000;

// Lines as 材料 sections hold them: names, measures before and after the
// number, counters, fractions, ranges, full- and half-width, notes in
// brackets, 少々 and the like; the same seed gives the same lines.
const QStringList& bench_lines()
{
    static const QStringList lines = [] {
        const QStringList names{"砂糖", "しょうゆ", "みりん", "酒", "塩", "だし汁", "牛乳", "サラダ油",
                                "玉ねぎ", "にんじん", "じゃがいも", "鶏もも肉", "豚ひき肉", "卵", "キャベツ",
                                "木綿豆腐", "しめじ", "長ねぎ", "にんにく", "バター", "薄力粉", "水",
                                "ごま油", "片栗粉", "トマト水煮缶", "ベーコン", "（たれ）しょうゆ", "Ａ 砂糖"};
        const QStringList amounts{"大さじ２", "大さじ１と１／２", "小さじ１／２", "小さじ1", "カップ１",
                                  "1/2カップ", "２００ｍｌ", "300ml", "１５０ｇ", "200g", "１個", "1/2個",
                                  "２〜３個", "１本", "１／３本", "２枚（２５０ｇ）", "１丁（３００ｇ）",
                                  "1パック", "１かけ", "少々", "適量", "大さじ1と小さじ1/2", "1.5合",
                                  "約３００ｇ", "小さじ１／２強", "1袋（200g）", "２切れ", "お好みで"};
        const QStringList gaps{"　", " ", "　"};
        std::mt19937 random(20261213);
        QStringList out;
        out.reserve(kLines);
        for (qsizetype i = 0; i < kLines; ++i)
            out << names[qsizetype(random() % names.size())] + gaps[qsizetype(random() % gaps.size())]
                       + amounts[qsizetype(random() % amounts.size())];
        return out;
    }();
    return lines;
}

void set_per_line(benchmark::State& state)
{
    state.counters["per_line"] = benchmark::Counter(
        double(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void amounts_scale(benchmark::State& state)
{
    const QStringList& lines = bench_lines();
    for (auto _ : state) {
        qsizetype written = 0;
        for (const QString& line : lines)
            written += amounts::scale_line(line, {5, 2}).text.size();
        benchmark::DoNotOptimize(written);
    }
    set_per_line(state);
}

void amounts_parse(benchmark::State& state)
{
    const QStringList& lines = bench_lines();
    for (auto _ : state) {
        qsizetype quantities = 0;
        for (const QString& line : lines)
            quantities += amounts::parse_line(line).quantities.size();
        benchmark::DoNotOptimize(quantities);
    }
    set_per_line(state);
}

// The floor: every code unit of every line read once.
void amounts_floor_scan(benchmark::State& state)
{
    const QStringList& lines = bench_lines();
    for (auto _ : state) {
        quint64 sum = 0;
        for (const QString& line : lines) {
            for (const QChar c : line)
                sum += c.unicode();
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
    set_per_line(state);
}

} // namespace

BENCHMARK(amounts_scale)->Unit(benchmark::kMillisecond);
BENCHMARK(amounts_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(amounts_floor_scan)->Unit(benchmark::kMillisecond);
