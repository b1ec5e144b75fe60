// SPDX-License-Identifier: GPL-3.0-or-later
// Three recipes and a week planned from them, for the shopping list's
// tests: 肉じゃが for two, 豚汁 for four, 野菜炒め of no stated people, and
// a dish the collection no longer has.
#pragma once

#include "plan/plan.h"
#include "tests/common/records.h"

#include <QDate>
#include <QStringList>

inline const QDate kMonday(2026, 12, 14);

inline QStringList fixture_records()
{
    return record("肉じゃが", "和食", "肉料理", "煮る", "350",
                  {"分量", "＜２人分＞", "材料", "じゃがいも　３個", "玉ねぎ　１個", "牛肉　２００ｇ",
                   "しょうゆ　大さじ２", "作り方", "玉ねぎを切る。", "メモ", "注意"})
        + record("豚汁", "和食", "スープ類", "煮る", "150",
                 {"分量", "＜４人分＞", "材料", "豚バラ肉　１００ｇ", "たまねぎ　１／２個", "みそ　大さじ３",
                  "豆腐　１丁"})
        + record("野菜炒め", "中華", "野菜料理", "炒める", "200",
                 {"分量", "作りやすい分量", "材料", "キャベツ　１／４個", "豚バラ肉　１００ｇ", "塩　少々", "作り方",
                  "強火で炒める。"});
}

inline plan::Slot planned(plan::Course course, const QString& dish)
{
    return plan::Slot{course, dish, plan::DishStatus::Empty, -1};
}

// Two people. Day 1 夕: 肉じゃが, 豚汁. Day 2 夕 (for four): 野菜炒め, 豚汁;
// day 2 昼 is switched off and holds 肉じゃが. Day 3 朝: a deleted dish.
inline plan::WeekPlan fixture_plan()
{
    using plan::Course;
    using plan::Meal;
    plan::WeekPlan w;
    w.start = kMonday;
    w.people = 2;
    w.meal(0, Meal::Dinner).items = {planned(Course::Main, "肉じゃが"), planned(Course::Soup, "豚汁")};
    w.meal(1, Meal::Dinner).items = {planned(Course::Main, "野菜炒め"), planned(Course::Soup, "豚汁")};
    w.meal(1, Meal::Dinner).people = 4;
    w.meal(1, Meal::Lunch).items = {planned(Course::Main, "肉じゃが")};
    w.meal(1, Meal::Lunch).enabled = false;
    w.meal(2, Meal::Breakfast).items = {planned(Course::Main, "消えた料理"), planned(Course::Side, "")};
    return w;
}
