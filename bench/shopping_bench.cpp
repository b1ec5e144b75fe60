// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list of a week: 21 meals of 4 dishes, each dish 12
// ingredient lines (1,008 lines), merged, grouped and written as text,
// against its floor, the same lines only read (amounts::parse_line). The
// goal: under 50 ms.
#include "amounts/amounts.h"
#include "shopping/shopping_list.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A week's dishes as a plan holds them: common foods in their several
// spellings and measures, 少々 and the like, a few lines the reader is
// unsure of, at 3 people for recipes of 2 or 4; the same seed gives the
// same week.
const QList<shopping::PlannedDish>& week()
{
    static const QList<shopping::PlannedDish> dishes = [] {
        const QStringList names{"玉ねぎ", "たまねぎ", "タマネギ", "にんじん", "じゃがいも", "キャベツ", "長ねぎ",
                                "しょうが", "にんにく", "鶏もも肉", "豚バラ肉", "合いびき肉", "鮭", "えび",
                                "卵", "牛乳", "バター", "木綿豆腐", "油揚げ", "しょうゆ", "醤油", "みりん",
                                "酒", "砂糖", "塩", "こしょう", "みそ", "ごま油", "サラダ油", "だし汁",
                                "薄力粉", "片栗粉", "いりごま", "（Ａ）しょうゆ", "玉ねぎ（みじん切り）",
                                "しめじ", "ほうれん草", "大根", "トマト水煮缶", "ピザ用チーズ"};
        const QStringList amounts{"大さじ２", "大さじ１と１／２", "小さじ１／２", "小さじ1", "カップ１",
                                  "1/2カップ", "２００ｍｌ", "150ml", "１５０ｇ", "200g", "１個", "1/2個",
                                  "２〜３個", "１本", "１／３本", "２枚（２５０ｇ）", "１丁（３００ｇ）",
                                  "1パック", "１かけ", "少々", "適量", "大さじ1と小さじ1/2", "５ｃｍ",
                                  "約３００ｇ", "小さじ１／２強", "1袋（200g）", "２切れ", "お好みで", "300"};
        std::mt19937 random(20261214);
        QList<shopping::PlannedDish> out;
        for (int dish = 0; dish < 21 * 4; ++dish) {
            shopping::PlannedDish d;
            d.name = QStringLiteral("料理%1").arg(dish + 1);
            d.ratio = random() % 2 ? amounts::Ratio{3, 2} : amounts::Ratio{3, 4};
            for (int k = 0; k < 12; ++k)
                d.lines << names[qsizetype(random() % names.size())] + u'　'
                        + amounts[qsizetype(random() % amounts.size())];
            out << d;
        }
        return out;
    }();
    return dishes;
}

void shopping_week(benchmark::State& state)
{
    const QList<shopping::PlannedDish>& dishes = week();
    for (auto _ : state) {
        const QList<shopping::Item> items = shopping::shopping_list(dishes);
        benchmark::DoNotOptimize(shopping::plain_text(items).size());
    }
}

// The floor: every line of the week read into its name and quantities.
void shopping_floor_parse(benchmark::State& state)
{
    const QList<shopping::PlannedDish>& dishes = week();
    for (auto _ : state) {
        qsizetype quantities = 0;
        for (const shopping::PlannedDish& dish : dishes)
            for (const QString& line : dish.lines)
                quantities += amounts::parse_line(line).quantities.size();
        benchmark::DoNotOptimize(quantities);
    }
}

} // namespace

BENCHMARK(shopping_week)->Unit(benchmark::kMillisecond);
BENCHMARK(shopping_floor_parse)->Unit(benchmark::kMillisecond);
