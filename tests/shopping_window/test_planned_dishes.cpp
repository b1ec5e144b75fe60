// SPDX-License-Identifier: GPL-3.0-or-later
// What the shopping window takes from the plan and the data file's folder:
// each planned dish's 材料 lines and scale for the chosen days, what could
// not be listed, and the user's corrections of the groups kept in a file.
#include "fixture.h"
#include "shopping_window/planned_dishes.h"
#include "store/record.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace shopping_window;

namespace {
QStringList named(const QList<shopping::PlannedDish>& dishes)
{
    QStringList out;
    for (const shopping::PlannedDish& d : dishes)
        out << QStringLiteral("%1 %2/%3").arg(d.name).arg(d.ratio.num).arg(d.ratio.den);
    return out;
}

qsizetype name_line_of(const LineTable& table, const QString& dish) { return find_name_line(table, dish); }
} // namespace

class TestPlannedDishes : public QObject {
    Q_OBJECT
private slots:
    // The dishes of the days chosen, with their scale; a meal switched off
    // and an empty slot give nothing; a deleted dish and one of no stated
    // people are named once.
    void days_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QStringList>("dishes");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("unscaled");
        QTest::newRow("the week") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                  << QStringList{"肉じゃが 1/1", "豚汁 1/2", "野菜炒め 1/1", "豚汁 1/1"}
                                  << QStringList{"消えた料理"} << QStringList{"野菜炒め"};
        QTest::newRow("a meal for four") << QList<int>{1} << QStringList{"野菜炒め 1/1", "豚汁 1/1"} << QStringList{}
                                         << QStringList{"野菜炒め"};
        QTest::newRow("a deleted dish only") << QList<int>{2} << QStringList{} << QStringList{"消えた料理"}
                                             << QStringList{};
        QTest::newRow("no day") << QList<int>{} << QStringList{} << QStringList{} << QStringList{};
    }
    void days()
    {
        QFETCH(QList<int>, days);
        QFETCH(QStringList, dishes);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, unscaled);
        const LineTable table = table_of_records(fixture_records());
        DaySet chosen{};
        for (int d : days)
            chosen[size_t(d)] = true;
        const PlannedDishes got = planned_dishes(fixture_plan(), table, chosen);
        QCOMPARE(named(got.dishes), dishes);
        QCOMPARE(got.missing, missing);
        QCOMPARE(got.unscaled, unscaled);
    }

    // The lines under 材料 up to the next heading, the next record or the
    // file's end.
    void ingredient_lines_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("up to 作り方") << "肉じゃが"
                                    << QStringList{"じゃがいも　３個", "玉ねぎ　１個", "牛肉　２００ｇ",
                                                   "しょうゆ　大さじ２"};
        QTest::newRow("up to the next record") << "豚汁"
                                               << QStringList{"豚バラ肉　１００ｇ", "たまねぎ　１／２個",
                                                              "みそ　大さじ３", "豆腐　１丁"};
        QTest::newRow("no 材料") << "冷奴" << QStringList{};
        QTest::newRow("up to the file's end") << "湯豆腐" << QStringList{"豆腐　１丁", ""};
    }
    void ingredient_lines()
    {
        QFETCH(QString, dish);
        QFETCH(QStringList, lines);
        const LineTable table = table_of_records(
            fixture_records() + record("冷奴", "和食", "その他", "冷製", "80", {"作り方", "豆腐　１丁を切る。"})
            + record("湯豆腐", "和食", "その他", "煮る", "120", {"材料", "豆腐　１丁", ""}));
        QCOMPARE(shopping_window::ingredient_lines(table, name_line_of(table, dish)), lines);
    }

    // Corrections written beside the data file and read back; lines the
    // reader could not use are kept as they were.
    void overrides_file()
    {
        QTemporaryDir dir;
        const QString path = overrides_file_path(dir.filePath("kukudat2.txt"));
        QCOMPARE(path, dir.filePath("kukudat2.shopping.txt"));

        const ReadOverrides none = read_overrides_file(path);
        QVERIFY(none.error.isEmpty());
        QVERIFY(none.overrides.isEmpty());

        const shopping::Overrides overrides{{"豆腐", shopping::Group::Seasonings}, {"ごま", shopping::Group::Other}};
        const WriteResult w = write_overrides_file(path, overrides, {"みりん\t酒売り場"});
        QVERIFY2(w.ok, qPrintable(w.reason));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), "ごま\tその他\n豆腐\t調味料\nみりん\t酒売り場\n");
        // Nothing but the file is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kukudat2.shopping.txt"});

        const ReadOverrides back = read_overrides_file(path);
        QVERIFY(back.error.isEmpty());
        QCOMPARE(back.overrides, overrides);
        QCOMPARE(back.rejected, QStringList{"みりん\t酒売り場"});
    }

    // A correction is kept under the food the item was grouped by.
    void override_food_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("food");
        QTest::newRow("merged") << "玉ねぎ（みじん切り）　1/2個" << "玉ねぎ";
        QTest::newRow("kind kept") << "鶏肉（もも）　200g" << "鶏肉（もも）";
        QTest::newRow("as written") << "鶏肉　300" << "鶏肉";
    }
    void override_food()
    {
        QFETCH(QString, line);
        QFETCH(QString, food);
        const QList<shopping::Item> items = shopping::shopping_list({{"甲", {line}, {2, 1}}});
        QCOMPARE(items.size(), 1);
        QCOMPARE(shopping_window::override_food(items[0]), food);
        // Corrected under that name, the item moves.
        const shopping::FoodTable corrected
            = shopping::FoodTable::common().with_overrides({{food, shopping::Group::DryGoods}});
        QCOMPARE(shopping::shopping_list({{"甲", {line}, {2, 1}}}, corrected).value(0).group,
                 shopping::Group::DryGoods);
    }
};

QTEST_GUILESS_MAIN(TestPlannedDishes)
#include "test_planned_dishes.moc"
