// SPDX-License-Identifier: GPL-3.0-or-later
// The week's plan: おまかせ under its rules, the day's calories with dishes
// of unknown calories, the plan file read back exactly and against a
// collection that lost a dish, and each dish's scale for the people.
#include "plan/energy.h"
#include "plan/plan.h"
#include "plan/plan_file.h"
#include "store/record.h"
#include "tests/common/records.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace plan;

// Registered so a KindMapping can be a column in a data-driven test.
Q_DECLARE_METATYPE(plan::KindMapping)

namespace {
const QDate kMonday(2026, 12, 14);

// count dishes of kind, named prefix1 .. prefixN.
QStringList dishes(const QString& prefix, const QString& kind, int count, const QString& calories = "200")
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out += record(prefix + QString::number(i), "和食", kind, "煮る", calories);
    return out;
}

// Plenty of every kind the standard mapping draws from.
QStringList plenty()
{
    return dishes("飯", "ご飯類", 15) + dishes("麺", "めん類", 15) + dishes("肉", "肉料理", 15)
        + dishes("魚", "魚貝料理", 15) + dishes("卵", "たまご料理", 15) + dishes("野菜", "野菜料理", 30)
        + dishes("汁", "スープ類", 30) + dishes("菓子", "デザート", 5);
}

// Counts empty slots only in meals that are switched on, because omakase leaves disabled meals
// alone and the test compares against this count.
int empty_slots_on(const WeekPlan& w)
{
    int n = 0;
    for (int d = 0; d < kDayCount; ++d)
        for (int m = 0; m < kMealCount; ++m)
            if (w.meal(d, Meal(m)).enabled)
                for (const Slot& s : w.meal(d, Meal(m)).items)
                    n += s.dish.isEmpty();
    return n;
}

// People 0 means the meal follows the week's number of people, as day_calories_people_and_unknowns
// shows with the week's 2.
MealPlan one_meal(const QList<Slot>& items, int people = 0, bool enabled = true)
{
    MealPlan m;
    m.items = items;
    m.people = people;
    m.enabled = enabled;
    return m;
}

// Status starts Empty and the line at -1; resolve sets both from the collection.
Slot dish(Course c, const QString& name) { return Slot{c, name, DishStatus::Empty, -1}; }
} // namespace

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void omakase_rules_data();
    void omakase_rules();
    void omakase_repeatable_by_seed();
    void calories_line_data();
    void calories_line();
    void day_calories_people_and_unknowns();
    void file_round_trip();
    void file_refuses_what_it_cannot_keep_data();
    void file_refuses_what_it_cannot_keep();
    void plan_against_changed_collection();
    void servings_and_ratio_data();
    void servings_and_ratio();
    void reference_energy();
};

void TestPlan::omakase_rules_data()
{
    QTest::addColumn<QStringList>("collection");
    QTest::addColumn<KindMapping>("mapping");
    QTest::addColumn<bool>("allow_repeats");
    QTest::addColumn<bool>("dinner_on_day1_by_hand"); // 肉1 as 夕's 主菜 on day 2
    QTest::addColumn<int>("unfilled");

    // The week has 20 meals on (4日目's 昼 is off): 20 slots of each course.
    const KindMapping standard = KindMapping::standard();
    QTest::newRow("plenty: every slot filled") << plenty() << standard << false << false << 0;
    // The hand-placed 肉1 fills one slot before omakase runs, so it drops out of both the empty
    // count and the later filled + unfilled total.
    QTest::newRow("a dish by hand kept and counted") << plenty() << standard << false << true << 0;
    // 3 soups for 20 汁物 slots: each once, 17 slots left empty and counted.
    const QStringList few_soups = dishes("飯", "ご飯類", 15) + dishes("麺", "めん類", 15) + dishes("肉", "肉料理", 15)
        + dishes("魚", "魚貝料理", 15) + dishes("卵", "たまご料理", 15) + dishes("野菜", "野菜料理", 30)
        + dishes("汁", "スープ類", 3);
    QTest::newRow("too few soups") << few_soups << standard << false << false << 17;
    QTest::newRow("too few soups, repeats asked") << few_soups << standard << true << false << 0;
    // One main kind: a meal's 主菜 can be filled only every other day
    // (days 1, 3, 5, 7), so days 2, 4 and 6 stay empty: 3 x 3 meals, one off.
    KindMapping meat_only = standard;
    meat_only.of(Course::Main) = {QStringLiteral("肉料理")};
    QTest::newRow("one main kind: every other day") << plenty() << meat_only << false << false << 8;
    // With 夕 of day 2 by hand, 夕 of days 1 and 3 stay empty too: 夕 is
    // filled on days 4 and 6 only, 朝 and 昼 on days 1, 3, 5 and 7.
    QTest::newRow("one main kind, a dish by hand on day 2") << plenty() << meat_only << false << true << 9;
    // A changed mapping is followed: 副菜 from the 5 デザート, 主食 from the
    // 15 ご飯類 alone, 汁物 from the 15 めん類: 15 + 5 + 5 slots left.
    KindMapping changed = standard;
    changed.of(Course::Side) = {QStringLiteral("デザート")};
    changed.of(Course::Soup) = {QStringLiteral("めん類")};
    changed.of(Course::Staple) = {QStringLiteral("ご飯類")};
    QTest::newRow("changed mapping") << plenty() << changed << false << false << 25;
    // With no records nothing can be filled: 20 meals times the 4 slots of a new meal (主食, 主菜, 副菜,
    // 汁物) leaves 80.
    QTest::newRow("empty collection") << QStringList() << standard << false << false << 80;
}

void TestPlan::omakase_rules()
{
    QFETCH(QStringList, collection);
    QFETCH(KindMapping, mapping);
    QFETCH(bool, allow_repeats);
    QFETCH(bool, dinner_on_day1_by_hand);
    QFETCH(int, unfilled);

    const LineTable table = table_of_records(collection);
    WeekPlan w = new_week(kMonday, 2);
    // Day index 3 is 4日目; its 昼 must come back untouched and its slots are not counted as
    // unfilled.
    w.meal(3, Meal::Lunch).enabled = false; // a meal switched off stays as it is
    if (dinner_on_day1_by_hand)
        w.meal(1, Meal::Dinner).items[1].dish = QStringLiteral("肉1");
    // Counted after the by-hand dish and the switched-off meal, so it is exactly what omakase has
    // to fill.
    const int empty_before = empty_slots_on(w);

    OmakaseOptions options;
    options.mapping = mapping;
    options.allow_repeats = allow_repeats;
    options.seed = 7;
    const OmakaseResult r = omakase(w, table, options);

    QCOMPARE(r.unfilled, unfilled);
    // Every empty slot in an enabled meal is either filled or counted, none lost and none counted
    // twice.
    QCOMPARE(r.filled + r.unfilled, empty_before);
    QCOMPARE(empty_slots_on(w), r.unfilled);
    for (const Slot& s : w.meal(3, Meal::Lunch).items)
        QVERIFY(s.dish.isEmpty());
    if (dinner_on_day1_by_hand)
        QCOMPARE(w.meal(1, Meal::Dinner).items[1].dish, QStringLiteral("肉1"));

    QSet<QString> seen;
    for (int d = 0; d < kDayCount; ++d)
        for (int m = 0; m < kMealCount; ++m)
            for (const Slot& s : w.meal(d, Meal(m)).items) {
                if (s.dish.isEmpty())
                    continue;
                // Beyond being filled, each dish must resolve in the table, come from a kind the
                // mapping allows for its course, and appear once unless repeats were asked for.
                QCOMPARE(s.status, DishStatus::Found);
                const QString kind = kind_of(table, s.name_line);
                QVERIFY2(mapping.of(s.course).contains(kind), qPrintable(s.dish + u' ' + kind));
                QVERIFY2(allow_repeats || !seen.contains(s.dish), qPrintable(s.dish));
                seen.insert(s.dish);
                // For 主菜, the kind must differ from the 主菜 in the same meal of the day before; day
                // 0 has no day before, so it is skipped.
                if (s.course != Course::Main || d == 0)
                    continue;
                for (const Slot& before : w.meal(d - 1, Meal(m)).items)
                    if (before.course == Course::Main && !before.dish.isEmpty())
                        QVERIFY2(kind_of(table, before.name_line) != kind,
                                 qPrintable(QStringLiteral("day %1 meal %2: %3").arg(d).arg(m).arg(kind)));
            }
}

void TestPlan::omakase_repeatable_by_seed()
{
    const LineTable table = table_of_records(plenty());
    // Each run starts from a fresh week with default options apart from the seed, so only the seed
    // can make two runs differ.
    auto run = [&](quint32 seed) {
        WeekPlan w = new_week(kMonday, 2);
        OmakaseOptions o;
        o.seed = seed;
        omakase(w, table, o);
        return w;
    };
    // Equal seeds must give the same whole plan, compared with WeekPlan's ==; seeds 11 and 12 must
    // give different ones.
    QCOMPARE(run(11), run(11));
    QVERIFY(run(11) != run(12));
}

void TestPlan::calories_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("kcal");
    QTest::newRow("number") << "350" << true << 350.0;
    QTest::newRow("full-width with unit") << "２５０ｋｃａｌ" << true << 250.0;
    // A zero must be told apart from an unknown value, because unknowns are counted separately in
    // the day's totals.
    QTest::newRow("zero is known") << "0" << true << 0.0;
    QTest::newRow("spaced zero") << "　0.0" << true << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("word") << "不明" << false << 0.0;
    // A unit after the number is accepted, but a word in front of it makes the line unknown.
    QTest::newRow("word before number") << "約300" << false << 0.0;
}

void TestPlan::calories_line()
{
    QFETCH(QString, line);
    QFETCH(bool, known);
    QFETCH(double, kcal);
    const LineTable table = table_of_records(record("料理", "和食", "肉料理", "焼く", line));
    // The dish is looked up by name and its calorie line read; an empty optional means unknown.
    const std::optional<double> v = dish_calories(table, find_name_line(table, u"料理"));
    QCOMPARE(v.has_value(), known);
    if (known)
        QCOMPARE(*v, kcal);
}

void TestPlan::day_calories_people_and_unknowns()
{
    const LineTable table = table_of_records(
        record("ご飯", "和食", "ご飯類", "その他", "250") + record("焼き魚", "和食", "魚貝料理", "焼く", "180")
        + record("煮物", "和食", "野菜料理", "煮る", "不明") + record("味噌汁", "和食", "スープ類", "煮る", "40"));
    WeekPlan w = new_week(kMonday, 2);
    w.meal(0, Meal::Breakfast) = one_meal({dish(Course::Staple, "ご飯"), dish(Course::Soup, "味噌汁")}, 1);
    w.meal(0, Meal::Lunch) = one_meal({dish(Course::Main, "焼き魚"), dish(Course::Side, "煮物")});
    w.meal(0, Meal::Dinner)
        = one_meal({dish(Course::Staple, "ご飯"), dish(Course::Main, "消えた料理"), dish(Course::Side, {})}, 3);
    w.meal(1, Meal::Breakfast) = one_meal({dish(Course::Staple, "ご飯")}, 0, false);
    resolve(w, table);

    const DayCalories day1 = day_calories(w, 0, table);
    // 朝 for 1: 250 + 40; 昼 for the week's 2: 180 x 2, 煮物 unknown;
    // 夕 for 3: 250 x 3, a dish no longer in the collection unknown.
    QCOMPARE(day1.kcal, 290.0 + 360.0 + 750.0);
    // The empty 副菜 in 夕 is not a dish, so the count is 2 + 2 + 2 = 6.
    QCOMPARE(day1.dishes, 6);
    QCOMPARE(day1.unknown, 2);
    // Day 2's only dish is in a switched-off meal, so neither its dish nor its 250 kcal is
    // counted.
    const DayCalories day2 = day_calories(w, 1, table); // its only dish in a meal switched off
    QCOMPARE(day2.dishes, 0);
    QCOMPARE(day2.kcal, 0.0);
}

void TestPlan::file_round_trip()
{
    // A start of 2027-01-30 puts 3日目 on 2027-02-01, checked below, so the dates must cross a month
    // end.
    WeekPlan w = new_week(QDate(2027, 1, 30), 4);
    w.target = 8400;
    w.meal(0, Meal::Breakfast).items[0].dish = QStringLiteral("鮭の塩焼き");
    // The names test what the file must keep exactly: a leading full-width space with a trailing
    // space, half-width katakana with symbols, and below a tab, the same character that divides
    // label from name in the file.
    w.meal(0, Meal::Breakfast).items[1].dish = QStringLiteral("　全角空白で始まる ");
    w.meal(0, Meal::Breakfast).items[2].dish = QStringLiteral("ﾊﾝｶｸ・カナ＆記号①");
    // add_slot puts the second 副菜 after the first one and before the 汁物, as the two checks after
    // it confirm.
    add_slot(w.meal(0, Meal::Lunch), Course::Side);
    w.meal(0, Meal::Lunch).items[3].dish = QStringLiteral("二品目の副菜");
    w.meal(2, Meal::Dinner).people = 3;
    w.meal(2, Meal::Dinner).items[1].dish = QStringLiteral("名前に\tタブ");
    // A switched-off meal keeps its dish through the round trip; it is written as 休み and the dish
    // is still read back.
    w.meal(4, Meal::Lunch).enabled = false;
    w.meal(4, Meal::Lunch).items[0].dish = QStringLiteral("休みの日の麺");
    // 7日目's 夕 is left with only a 汁物, so a meal need not keep the usual four courses.
    w.meal(6, Meal::Dinner).items.clear();
    w.meal(6, Meal::Dinner).items.append(dish(Course::Soup, "豚汁"));
    QCOMPARE(w.meal(0, Meal::Lunch).items[3].course, Course::Side);
    QCOMPARE(w.meal(0, Meal::Lunch).items[4].course, Course::Soup);

    QTemporaryDir dir;
    // plan_file_path takes the data file's path and returns the plan file's path next to it,
    // kukudat2.txt becoming kukudat2.plan.txt.
    const QString path = plan_file_path(dir.filePath("kukudat2.txt"));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("kukudat2.plan.txt"));
    const WriteResult wr = write_plan_file(path, w);
    QVERIFY2(wr.ok, qPrintable(wr.reason));

    const QByteArray bytes = read_bytes(path);
    QVERIFY(bytes.startsWith(sjis(QStringLiteral("ククリナ献立\r\n開始日\t2027-01-30\r\n人数\t4\r\n目標\t8400\r\n"))));
    QVERIFY(bytes.contains(sjis(QStringLiteral("\r\n朝\r\n主食\t鮭の塩焼き\r\n主菜\t　全角空白で始まる \r\n"))));
    QVERIFY(bytes.contains(sjis(QStringLiteral("\r\n3日目\t2027-02-01\r\n"))));
    QVERIFY(bytes.contains(sjis(QStringLiteral("\r\n夕\t3人\r\n"))));
    QVERIFY(bytes.contains(sjis(QStringLiteral("\r\n昼\t休み\r\n"))));
    // Every LF must be part of a CR LF: no bare line ends are written.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

    const ReadPlan back = read_plan_file(path);
    QCOMPARE(back.status, LoadStatus::Loaded);
    QCOMPARE(back.plan, w);
    // Encoding the plan that was read gives the written bytes again, so reading and writing agree
    // to the byte.
    QCOMPARE(encode_plan(back.plan).bytes, bytes);
    // Only the plan file is left in the folder after writing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kukudat2.plan.txt")});

    // A path that doesn't exist gives Missing, not an error.
    QCOMPARE(read_plan_file(dir.filePath("none.plan.txt")).status, LoadStatus::Missing);
}

void TestPlan::file_refuses_what_it_cannot_keep_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray head = sjis_lines({"ククリナ献立", "開始日\t2026-12-14", "人数\t2"});
    QTest::newRow("not a plan") << sjis_lines({"料理名", "鮭"}) << "献立ファイルの1行目が読めません：料理名";
    QTest::newRow("a slot before any meal") << head + sjis_lines({"1日目", "主食\tご飯"})
                                             << "献立ファイルの5行目が読めません：主食\tご飯";
    QTest::newRow("days out of order") << head + sjis_lines({"2日目"}) << "献立ファイルの4行目が読めません：2日目";
    QTest::newRow("bad people") << head + sjis_lines({"1日目", "夕\tたくさん"})
                                << "献立ファイルの5行目が読めません：夕\tたくさん";
    QTest::newRow("no start date") << sjis_lines({"ククリナ献立"}) << "献立ファイルの2行目が読めません：";
}

void TestPlan::file_refuses_what_it_cannot_keep()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QCOMPARE(decode_plan(bytes).error, error);
}

void TestPlan::plan_against_changed_collection()
{
    WeekPlan w = new_week(kMonday, 2);
    w.meal(0, Meal::Dinner).items[0].dish = QStringLiteral("ご飯");
    w.meal(0, Meal::Dinner).items[1].dish = QStringLiteral("ぶり大根");
    w.meal(1, Meal::Dinner).items[1].dish = QStringLiteral("肉じゃが");
    // ∵ has two codes in code page 932: the name is found by its text, not
    // by one of its byte forms.
    w.meal(1, Meal::Dinner).items[2].dish = QStringLiteral("∵の和え物");
    w.meal(2, Meal::Dinner).items[2].dish = QStringLiteral("ご飯");
    QTemporaryDir dir;
    const QString path = dir.filePath("kukudat2.plan.txt");
    // The plan is written and read back, so the lookup below starts from names in the file, not
    // from the plan in memory.
    QVERIFY(write_plan_file(path, w).ok);

    // Since the plan was saved, ぶり大根 was renamed and 肉じゃが deleted.
    const LineTable table = table_of_records(record("ご飯", "和食", "ご飯類", "その他", "250")
                                             + record("ぶり大根（改）", "和食", "魚貝料理", "煮る", "300")
                                             + record("∵の和え物", "和食", "野菜料理", "その他", "80")
                                             + record("ご飯", "和食", "ご飯類", "その他", "260"));
    ReadPlan back = read_plan_file(path);
    QCOMPARE(back.status, LoadStatus::Loaded);
    resolve(back.plan, table);
    const QList<Slot>& day1 = back.plan.meal(0, Meal::Dinner).items;
    QCOMPARE(day1[0].status, DishStatus::Found);
    // Of two records of one name, the last counts, as the calories lookup has it.
    QCOMPARE(day1[0].name_line, table.line_count() - 1 - 10 + 1);
    // A second slot with the same name resolves to the same line.
    QCOMPARE(back.plan.meal(2, Meal::Dinner).items[2].name_line, day1[0].name_line);
    QCOMPARE(back.plan.meal(1, Meal::Dinner).items[2].status, DishStatus::Found);
    // A renamed dish is not found under its new name: the status is Missing.
    QCOMPARE(day1[1].status, DishStatus::Missing);
    QCOMPARE(day1[1].dish, QStringLiteral("ぶり大根")); // the name stays, to be shown
    // Slot 2 of the first day's 夕 was never given a dish, so it stays Empty and is not Missing.
    QCOMPARE(day1[2].status, DishStatus::Empty);
    QCOMPARE(back.plan.meal(1, Meal::Dinner).items[1].status, DishStatus::Missing);
    // 肉じゃが is gone and counts as the one unknown; ∵の和え物 in the same meal is found.
    QCOMPARE(day_calories(back.plan, 1, table).unknown, 1);
    // A missing dish has no stated servings, so its amounts are kept as written, 1:1.
    QCOMPARE(slot_scale(back.plan, 1, Meal::Dinner, back.plan.meal(1, Meal::Dinner).items[1], table).ratio,
             (amounts::Ratio{1, 1}));

    // おまかせ leaves a missing dish where it is, for the user to replace.
    OmakaseOptions o;
    o.seed = 1;
    omakase(back.plan, table, o);
    QCOMPARE(back.plan.meal(0, Meal::Dinner).items[1].dish, QStringLiteral("ぶり大根"));
}

void TestPlan::servings_and_ratio_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<int>("people");
    QTest::addColumn<int>("servings"); // 0: none stated
    QTest::addColumn<amounts::Ratio>("ratio");
    const QStringList materials = {"材料", "玉ねぎ　1個", "作り方", "炒める。"};
    // The ratio is people to stated servings in lowest terms: 2 for 4 gives 1/2, 3 for 2 gives
    // 3/2; full-width digits are read too.
    QTest::newRow("2 for 4") << (QStringList{"分量", "＜４人分＞"} + materials) << 2 << 4 << amounts::Ratio{1, 2};
    QTest::newRow("3 for 2") << (QStringList{"分量", "2人前"} + materials) << 3 << 2 << amounts::Ratio{3, 2};
    QTest::newRow("same") << (QStringList{"分量", "3人分"} + materials) << 3 << 3 << amounts::Ratio{1, 1};
    QTest::newRow("作りやすい分量: as written")
        << (QStringList{"分量", "作りやすい分量"} + materials) << 4 << 0 << amounts::Ratio{1, 1};
    QTest::newRow("no 分量 section") << materials << 4 << 0 << amounts::Ratio{1, 1};
    // A number of people elsewhere in the body is not the recipe's.
    QTest::newRow("people only in the steps")
        << (QStringList{"分量", "", "材料", "鶏肉　200g", "作り方", "2人分ずつ盛る。"}) << 4 << 0
        << amounts::Ratio{1, 1};
}

void TestPlan::servings_and_ratio()
{
    QFETCH(QStringList, body);
    QFETCH(int, people);
    QFETCH(int, servings);
    QFETCH(amounts::Ratio, ratio);
    // The next record states 1人分, so a count taken from the wrong record, such as 料理's empty 分量
    // run on into 次's, would give a different result.
    const LineTable table = table_of_records(record("料理", "和食", "肉料理", "炒める", "300", body)
                                             + record("次", "和食", "肉料理", "炒める", "300", {"分量", "1人分"}));
    WeekPlan w = new_week(kMonday, 1);
    w.meal(0, Meal::Lunch).people = people;
    // Index 1 of a new meal is its 主菜 slot.
    w.meal(0, Meal::Lunch).items[1].dish = QStringLiteral("料理");
    resolve(w, table);
    const SlotScale s = slot_scale(w, 0, Meal::Lunch, w.meal(0, Meal::Lunch).items[1], table);
    QCOMPARE(s.servings.value_or(0), servings);
    // known() is true only when servings were found; with none, the ratio falls back to 1:1.
    QCOMPARE(s.known(), servings > 0);
    QCOMPARE(s.ratio, ratio);
}

void TestPlan::reference_energy()
{
    QCOMPARE(estimated_energy(30, Sex::Male, Activity::Ordinary), std::optional<int>(2700));
    QCOMPARE(estimated_energy(29, Sex::Female, Activity::Low), std::optional<int>(1700));
    // An 80-year-old woman at high activity and age 0 both give no value.
    QCOMPARE(estimated_energy(80, Sex::Female, Activity::High), std::nullopt);
    QCOMPARE(estimated_energy(0, Sex::Male, Activity::Ordinary), std::nullopt);
    // The bands follow one another with no gap from one year on.
    int next = 1;
    // Each band must start the year after the one before it ends, and the first must start at 1.
    for (const EnergyBand& b : energy_bands()) {
        QCOMPARE(b.age_from, next);
        next = b.age_to + 1;
    }
    QCOMPARE(next, 1);
}

QTEST_GUILESS_MAIN(TestPlan)
#include "test_plan.moc"
