// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list: lines added up by food and measure, the grouping
// table and a user's corrections to it, and the text for a phone.
#include "shopping/shopping_list.h"

#include <QTest>

using namespace shopping;

namespace {

// Each line a dish of its own, 甲, 乙, 丙 …, all at the same ratio.
QList<PlannedDish> dishes_of(const QStringList& lines, amounts::Ratio ratio)
{
    // The longest row has four lines, so each line gets a dish name from this list.
    static const QStringList names{"甲", "乙", "丙", "丁"};
    QList<PlannedDish> out;
    for (qsizetype k = 0; k < lines.size(); ++k)
        out.append({names[k], {lines[k]}, ratio});
    return out;
}

// Keeps the list's own order, so a comparison with it also checks how items are ordered.
QStringList texts(const QList<Item>& items)
{
    QStringList out;
    for (const Item& item : items)
        out << item.text();
    return out;
}

} // namespace

class TestShopping : public QObject {
    Q_OBJECT
private slots:
    // Lines and what the list makes of them, in the list's order.
    void sums_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QStringList>("items");
        // The ratio comes last with a default of one to one, so only scaled rows need to give it.
        auto row = [](const char* name, QStringList lines, QStringList items, int num = 1, int den = 1) {
            QTest::newRow(name) << lines << num << den << items;
        };
        row("counts", {"玉ねぎ　1個", "玉ねぎ　１／２個"}, {"玉ねぎ　1と1/2個"});
        row("spellings meet", {"タマネギ　１個", "玉葱 1個", "たまねぎ　1/2個"}, {"タマネギ　2と1/2個"});
        row("side by side", {"玉ねぎ　1と1/2個", "玉ねぎ　１００ｇ"}, {"玉ねぎ　1と1/2個＋100g"});
        // Three teaspoons make a tablespoon here: 大さじ1 plus 小さじ1 plus 小さじ2 is 大さじ1 and 小さじ3, which
        // comes out as 大さじ2.
        row("spoons", {"しょうゆ　大さじ1", "醤油　小さじ１", "しょうゆ 小さじ2"}, {"しょうゆ　大さじ2"});
        // 200ml counts as one cup, so カップ1 plus 200ml is two cups.
        row("to a cup", {"水　カップ1", "水　200ml"}, {"水　カップ2"});
        // A line with two measures adds both: 大さじ1と小さじ1 plus 小さじ1 is 大さじ1 and 2/3.
        row("joined spoons", {"しょうゆ　大さじ１と小さじ１", "しょうゆ　小さじ1"}, {"しょうゆ　大さじ1と2/3"});
        // Two 合 plus one 合 is three, and at a ratio of 3/2 that is 4と1/2合.
        row("rice in 合", {"米　２合", "米　1合"}, {"米　4と1/2合"}, 3, 2);
        // One 合 plus one cup is shown in cups, as just under two, marked 弱.
        row("rice in 合 and cups", {"米　１合", "米　カップ1"}, {"米　カップ2弱"});
        row("weights", {"豚バラ肉　200g", "豚バラ肉　0.1kg"}, {"豚バラ肉　300g"});
        // A range adds to both of its ends: 2〜3 plus 1 is 3〜4.
        row("ranges", {"卵　２〜３個", "卵　1個"}, {"卵　3〜4個"});
        // 大さじ1/2 plus 小さじ1 is 5/6 of a tablespoon, and doubled that is 大さじ1と2/3.
        row("scaled", {"砂糖　大さじ1/2", "砂糖　小さじ1"}, {"砂糖　大さじ1と2/3"}, 2, 1);
        // One plus two is three, and halved that is 1と1/2個.
        row("scaled counts", {"じゃがいも　1個", "じゃがいも　2個"}, {"じゃがいも　1と1/2個"}, 1, 2);
        // 半分 is taken as half of the counter it sits beside, so it adds to 1個, while the grams
        // stay apart.
        row("a half of the count", {"玉ねぎ　半分", "玉ねぎ　1個", "玉ねぎ　100g"}, {"玉ねぎ　1と1/2個＋100g"});
        row("a half, counter after", {"キャベツ　1/4個", "キャベツ　半分"}, {"キャベツ　3/4個"});
        // Different counters for the same food are not added together but joined with ＋.
        row("counters apart", {"にんじん　1本", "にんじん　１／２個"}, {"にんじん　1本＋1/2個"});
        row("counter widths", {"大根　５ｃｍ", "大根 5cm"}, {"大根　10cm"});
        row("in brackets: the same food", {"じゃがいも　２個（約３００ｇ）", "じゃがいも　1個"}, {"じゃがいも　3個"});
        row("preparation dropped", {"玉ねぎ（みじん切り）　1/2個", "玉ねぎ　1個"}, {"玉ねぎ　1と1/2個"});
        row("kind kept", {"鶏肉（もも）　200g", "鶏肉（むね）　200g"}, {"鶏肉（もも）　200g", "鶏肉（むね）　200g"});
        row("size kept", {"えび（大）　4尾", "えび　4尾"}, {"えび（大）　4尾", "えび　4尾"});
        row("labels dropped", {"（Ａ）しょうゆ　大さじ1", "Ａ　しょうゆ　大さじ1", "☆しょうゆ　大さじ1"},
            {"しょうゆ　大さじ3"});
        row("each", {"にんにく・しょうが　各１片", "にんにく　1片"}, {"にんにく　2片", "しょうが　1片"});
        // Pinches are written once, each followed by the dishes that call for it.
        row("pinches once", {"こしょう　少々", "こしょう　適量", "こしょう　少々"},
            {"こしょう　少々（甲、丙）＋適量（乙）"});
        row("a spelling inside the food's own", {"一味唐辛子　少々", "一味　少々"}, {"一味唐辛子　少々（甲、乙）"});
        row("pinch beside an amount", {"塩　少々", "塩　小さじ1/2"}, {"塩　小さじ1/2＋少々（甲）"});
        row("bare name", {"サラダ油", "サラダ油　大さじ1"}, {"サラダ油　大さじ1＋分量なし（甲）"});
        // A number with no unit is not scaled and keeps its dish name, while 200g at ratio 2
        // becomes 400g.
        row("unsure as written", {"鶏肉　300", "鶏肉　200g"}, {"鶏肉　300（甲）", "鶏肉　400g"}, 2, 1);
        row("headings", {"【たれ】", "Ａ", "※焦がさないように。", "みりん　大さじ2"}, {"みりん　大さじ2"});
        row("groups in order", {"しょうゆ　大さじ1", "豚こま切れ肉　200g", "キャベツ　1/4個"},
            {"キャベツ　1/4個", "豚こま切れ肉　200g", "しょうゆ　大さじ1"});
    }
    void sums()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QStringList, items);
        // Each row's lines become dishes at the row's ratio, and the texts are compared in order,
        // so the test checks both the sums and the order of the list.
        QCOMPARE(texts(shopping_list(dishes_of(lines, {num, den}))), items);
    }

    // The longest food of the table found in a name decides.
    void groups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("minced chicken") << "鶏ひき肉" << "肉";
        QTest::newRow("pork belly") << "豚バラ肉" << "肉";
        QTest::newRow("chicken thigh, no 肉") << "鶏もも" << "肉";
        QTest::newRow("soy sauce") << "しょうゆ" << "調味料";
        QTest::newRow("soy sauce in kanji") << "醤油" << "調味料";
        QTest::newRow("onion, katakana") << "タマネギ" << "野菜・果物";
        QTest::newRow("new onion") << "新玉ねぎ" << "野菜・果物";
        QTest::newRow("dried radish, not radish") << "切り干し大根" << "乾物・粉";
        QTest::newRow("freeze-dried tofu, not tofu") << "高野豆腐" << "乾物・粉";
        QTest::newRow("tofu") << "木綿豆腐" << "豆腐・大豆製品";
        QTest::newRow("sesame oil, not sesame") << "ごま油" << "調味料";
        QTest::newRow("sesame") << "いりごま" << "乾物・粉";
        QTest::newRow("yuzu pepper, not yuzu") << "柚子こしょう" << "調味料";
        QTest::newRow("ichimi whole") << "一味唐辛子" << "調味料";
        QTest::newRow("milk, not beef") << "牛乳" << "卵・乳製品";
        QTest::newRow("yolk") << "卵黄" << "卵・乳製品";
        QTest::newRow("salted salmon, not salt") << "塩鮭" << "魚介";
        QTest::newRow("bonito flakes, half-width") << "ｶﾂｵ節" << "乾物・粉";
        QTest::newRow("fried tofu, not oil") << "油揚げ" << "豆腐・大豆製品";
        QTest::newRow("canned tomatoes") << "トマト水煮缶" << "その他";
        QTest::newRow("boiled bamboo shoots") << "たけのこ水煮" << "野菜・果物";
        QTest::newRow("udon, not udo") << "うどん" << "乾物・粉";
        QTest::newRow("a known food inside") << "ドラゴンの卵" << "卵・乳製品";
        QTest::newRow("nothing known") << "謎の粒" << "その他";
    }
    void groups()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        // group_title turns the group into the heading text compared here.
        QCOMPARE(group_title(FoodTable::common().group_of(name)), group);
    }

    void overrides()
    {
        QStringList rejected;
        // A byte order mark, a comment, CRLF and LF line ends, a blank line, a line with no tab
        // and a line with an unknown group; blank and comment lines are neither read nor rejected.
        const QByteArray file = "\xEF\xBB\xBF# 私の店\r\n"
                                "ごま油\t乾物・粉\r\n"
                                "\r\n"
                                "ひき肉\tその他\n"
                                "玉葱\t調味料\n"
                                "ナンプラー\n"
                                "みりん\t酒売り場\n";
        const Overrides read = read_overrides(file, &rejected);
        QCOMPARE(read.size(), 3);
        QCOMPARE(rejected, QStringList({"ナンプラー", "みりん\t酒売り場"}));
        // Writing the overrides and reading them back gives the same overrides.
        QCOMPARE(read_overrides(write_overrides(read)), read);

        // with_overrides gives a new table and leaves the common one as it was, as checked further
        // down.
        const FoodTable table = FoodTable::common().with_overrides(read);
        QCOMPARE(table.group_of(u"ごま油"), Group::DryGoods);       // the user's over the table's
        QCOMPARE(table.group_of(u"ひき肉"), Group::Other);
        QCOMPARE(table.group_of(u"鶏ひき肉"), Group::Meat);         // a longer food of the table still wins
        QCOMPARE(table.group_of(u"タマネギ"), Group::Seasonings);   // any spelling of it
        QCOMPARE(FoodTable::common().group_of(u"ごま油"), Group::Seasonings); // the common table untouched

        // The table is passed in, so the user's group decides where the item goes.
        const QList<Item> items = shopping_list({{"甲", {"ごま油　大さじ1"}, {1, 1}}}, table);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].group, Group::DryGoods);
    }

    void plain_text_for_a_phone()
    {
        const QList<PlannedDish> plan{
            {"肉じゃが", {"牛こま切れ肉　200g", "じゃがいも　3個", "玉ねぎ　1個", "しょうゆ　大さじ3", "塩　少々",
                          "（下味）塩　少々"},
             {1, 1}},
            {"みそ汁", {"タマネギ　1/2個", "みそ　大さじ2", "塩　少々", "油揚げ　1枚"}, {1, 1}},
        };
        const QList<Item> items = shopping_list(plan);
        // 玉ねぎ and タマネギ add up to one item; the two plain 塩 pinches come from both dishes, while
        // the one marked 下味 adds nothing new. Groups are separated by a blank line, and none
        // follows the last group.
        QCOMPARE(plain_text(items),
                 QStringLiteral("【野菜・果物】\n・じゃがいも　3個\n・玉ねぎ　1と1/2個\n\n"
                                "【肉】\n・牛こま切れ肉　200g\n\n"
                                "【豆腐・大豆製品】\n・油揚げ　1枚\n\n"
                                "【調味料】\n・しょうゆ　大さじ3\n・塩　少々（肉じゃが、みそ汁）\n・みそ　大さじ2\n"));

        // Ticked in one list, left out of the next, whatever the spelling.
        const QList<Item> other = shopping_list({{"スープ", {"たまねぎ　1個", "油揚げ　1枚"}, {1, 1}}});
        // Keys are taken from the first list, yet they match the other list's たまねぎ, because a key
        // does not depend on the spelling.
        QSet<QString> at_home;
        for (const Item& item : items)
            if (item.name == u"玉ねぎ" || item.name == u"油揚げ")
                at_home.insert(item.key);
        QCOMPARE(at_home.size(), 2);
        // When every item is at home, nothing is written, not even the group headings.
        QCOMPARE(plain_text(other, at_home), QString());
        // A group whose only item is at home is left out along with its heading.
        QCOMPARE(plain_text(items, at_home),
                 QStringLiteral("【野菜・果物】\n・じゃがいも　3個\n\n"
                                "【肉】\n・牛こま切れ肉　200g\n\n"
                                "【調味料】\n・しょうゆ　大さじ3\n・塩　少々（肉じゃが、みそ汁）\n・みそ　大さじ2\n"));
    }

    // A ratio that is no ratio scales nothing: the lines as written.
    void bad_ratio()
    {
        // A ratio of 0/1 keeps the line unscaled, shown with its dish name and marked as_written.
        const QList<Item> items = shopping_list({{"甲", {"砂糖　大さじ1"}, {0, 1}}});
        QCOMPARE(texts(items), QStringList({"砂糖　大さじ1（甲）"}));
        QVERIFY(items[0].as_written);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestShopping)
#include "test_shopping.moc"
