// SPDX-License-Identifier: GPL-3.0-or-later
// A week's meal plan: seven days from a chosen date, 朝・昼・夕 each with
// slots in the order of a Japanese meal (主食, 主菜, 副菜, 汁物), each slot a
// dish of the collection named as the data file names it. The plan keeps
// names, not positions, so it outlives any rewrite of the data file; what a
// name stands for is looked up again each time (resolve). QtCore only.
#pragma once

#include "amounts/amounts.h"
#include "store/line_table.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace plan {

enum class Meal { Breakfast, Lunch, Dinner };
inline constexpr int kMealCount = 3;
inline constexpr int kDayCount = 7;
// The slots of a meal, in the order they are served and listed.
enum class Course { Staple, Main, Side, Soup };
inline constexpr int kCourseCount = 4;

// 朝, 昼, 夕 and 主食, 主菜, 副菜, 汁物: what the plan file and the windows write.
QStringView meal_name(Meal meal);
QStringView course_name(Course course);
std::optional<Meal> meal_from_name(QStringView name);
std::optional<Course> course_from_name(QStringView name);

// What a slot's dish is in the collection the plan was last resolved against.
enum class DishStatus {
    Empty, // no dish chosen
    Found, // a record of that name is in the collection
    Missing, // no record of that name: deleted or renamed since
};

struct Slot {
    Course course = Course::Staple;
    QString dish; // the dish's name; empty for an empty slot
    // Set by resolve() and omakase(); not kept in the plan file.
    DishStatus status = DishStatus::Empty;
    qsizetype name_line = -1; // where the record's name stands when Found
    bool operator==(const Slot& o) const { return course == o.course && dish == o.dish; }
};

struct MealPlan {
    bool enabled = true; // a meal switched off keeps its slots, to come back
    int people = 0; // 0: as many as the week's
    QList<Slot> items; // in course order
    bool operator==(const MealPlan&) const = default;
};

struct DayPlan {
    std::array<MealPlan, kMealCount> meals;
    bool operator==(const DayPlan&) const = default;
};

struct WeekPlan {
    QDate start;
    int people = 2;
    // The daily target the user set, in kcal for everyone the week is
    // cooked for, as each day's total counts them (reference values of
    // energy.h summed over the household are a starting point); 0: none.
    int target = 0;
    std::array<DayPlan, kDayCount> days;

    MealPlan& meal(int day, Meal m) { return days[size_t(day)].meals[size_t(m)]; }
    const MealPlan& meal(int day, Meal m) const { return days[size_t(day)].meals[size_t(m)]; }
    // The people a meal is cooked for: its own number where set, else the week's.
    int people_for(int day, Meal m) const;
    bool operator==(const WeekPlan&) const = default;
};

// A week from start for people, every meal on with one empty slot per course.
WeekPlan new_week(QDate start, int people);

// Adds an empty slot of course to the meal after the last of its course, so
// the meal stays in serving order (a second 副菜 after the first); returns
// its index.
qsizetype add_slot(MealPlan& meal, Course course);

// Looks every dish of the plan up in table: each slot's status and name line.
// Where two records share a name, the last one counts, as the calories
// lookup has it.
void resolve(WeekPlan& plan, const LineTable& table);

// Which kinds (種別) of the collection each course is chosen from.
struct KindMapping {
    std::array<QStringList, kCourseCount> kinds;
    // 主食 from ご飯類・めん類, 主菜 from 肉料理・魚貝料理・たまご料理,
    // 副菜 from 野菜料理, 汁物 from スープ類.
    static KindMapping standard();
    const QStringList& of(Course c) const { return kinds[size_t(c)]; }
    QStringList& of(Course c) { return kinds[size_t(c)]; }
    bool operator==(const KindMapping&) const = default;
};

struct OmakaseOptions {
    KindMapping mapping = KindMapping::standard();
    bool allow_repeats = false; // a dish may come twice in the week
    std::optional<quint32> seed; // for a choice that can be repeated; random without
};

struct OmakaseResult {
    int filled = 0;
    // Empty slots of meals switched on that no dish could fill: the
    // collection has too few dishes of the course's kinds under the rules.
    int unfilled = 0;
};

// Fills the empty slots of the meals switched on with dishes of the
// collection, each course from its kinds: no dish twice in the week (unless
// allowed), and a meal's 主菜 never of the kind of the same meal's 主菜 the
// day before or the day after. Dishes already in the plan count for both
// rules. The plan is resolved against table first.
OmakaseResult omakase(WeekPlan& plan, const LineTable& table, const OmakaseOptions& options = {});

// The kind (種別) of the record whose name stands on name_line, or empty.
QString kind_of(const LineTable& table, qsizetype name_line);

// A dish's calories per person: the number its calories line starts with,
// or nothing when the line holds no number.
std::optional<double> dish_calories(const LineTable& table, qsizetype name_line);

struct DayCalories {
    double kcal = 0; // the dishes whose calories are known, times their people
    int dishes = 0; // the dishes of the day's meals switched on
    int unknown = 0; // of them, those with no number or no record: not in kcal
};

// A day's calories: each dish's calories per person times the people of its
// meal, over the meals switched on. The plan must have been resolved.
DayCalories day_calories(const WeekPlan& plan, int day, const LineTable& table);

// How much of a recipe a slot needs: the ratio for amounts::scale_body.
struct SlotScale {
    amounts::Ratio ratio; // people / the recipe's servings, in lowest terms
    std::optional<int> servings; // what the recipe's 分量 states
    // Without a stated number (「作りやすい分量」, no 分量 at all) the recipe
    // is kept as written, ×1: guessing a number of people would scale every
    // line of it by a figure nobody wrote.
    bool known() const { return servings.has_value(); }
};

// The number of people the 分量 section of the record on name_line states.
std::optional<int> recipe_servings(const LineTable& table, qsizetype name_line);

SlotScale scale_for(int people, std::optional<int> servings);
// The scale of the dish of a slot in a meal of the plan (resolved).
SlotScale slot_scale(const WeekPlan& plan, int day, Meal meal, const Slot& slot, const LineTable& table);

} // namespace plan
