// SPDX-License-Identifier: GPL-3.0-or-later
// What the cookbook says besides its recipes, and which record each listed
// dish prints, as plain functions over small line tables.
#include "tests/common/records.h"
#include "core/cookbook.h"
#include "core/keyword_listing.h"
#include "core/listings.h"
#include "core/recipe_view.h"

#include <QTest>

// Needed so that QTest::addColumn and QFETCH can hold a ListingSource.
Q_DECLARE_METATYPE(ListingSource)

namespace {
using Level = ContentsRow::Level;

// Builds a filter search; the 全… values stand for no restriction, as the caption rows show.
ListingSource filters(const QString& genre, const QString& kind, const QString& method)
{
    ListingSource s{ListingSource::Kind::Filters};
    s.filter = {genre, kind, method};
    return s;
}

// Rows as "G:和食", "K:肉料理", "D:name 5" for a compact comparison.
QStringList flat(const QList<ContentsRow>& rows)
{
    QStringList out;
    // Any level other than Genre or Kind is printed as a dish with its page number after a space.
    for (const ContentsRow& r : rows)
        out << (r.level == Level::Genre      ? "G:" + r.text
                    : r.level == Level::Kind ? "K:" + r.text
                                             : QString("D:%1 %2").arg(r.text).arg(r.page));
    return out;
}

// Dishes as name, genre, kind and page; a dish's place in this list is what the contents rows
// refer to, and メキシコ is a genre outside the vocabulary.
const QList<ContentsDish> kBook = {
    {"ラーメン", "中華", "めん類", 2},   {"肉じゃが", "和食", "肉料理", 3}, {"ハンバーグ", "洋食", "肉料理", 5},
    {"焼き魚", "和食", "魚貝料理", 6},   {"親子丼", "和食", "ご飯類", 7},   {"生姜焼き", "和食", "肉料理", 8},
    {"タコス", "メキシコ", "肉料理", 9},
};
} // namespace

class TestCookbookContents : public QObject {
    Q_OBJECT
private slots:
    void caption_data()
    {
        QTest::addColumn<ListingSource>("source");
        QTest::addColumn<QString>("caption");
        // The calorie bounds carry spaces on either side and the keywords mix full-width and ASCII
        // blanks, to show that the caption trims and joins them; words made only of a full-width
        // blank count as no keywords.
        ListingSource cal{ListingSource::Kind::Calories};
        cal.low = " 200";
        cal.high = "500 ";
        ListingSource words{ListingSource::Kind::Keywords};
        words.words = "豚肉　 しょうゆ ";
        ListingSource no_words{ListingSource::Kind::Keywords};
        no_words.words = "　";
        QTest::newRow("start-up list") << ListingSource() << "全表示";
        QTest::newRow("filters back to all") << filters("全ジャンル", "全種別", "全調理法") << "全表示";
        QTest::newRow("genre and kind") << filters("和食", "肉料理", "全調理法") << "和食・肉料理・全調理法";
        QTest::newRow("calories as typed, trimmed") << cal << "カロリー 200〜500";
        QTest::newRow("keywords, blanks of both widths") << words << "キーワード：豚肉 しょうゆ";
        QTest::newRow("no keywords lists everything") << no_words << "全表示";
    }
    void caption()
    {
        QFETCH(ListingSource, source);
        QFETCH(QString, caption);
        QCOMPARE(listing_caption(source), caption);
    }

    void contents_data()
    {
        QTest::addColumn<ListingSource>("source");
        QTest::addColumn<QList<int>>("book"); // places in kBook
        QTest::addColumn<QStringList>("rows");
        const QList<int> all = {0, 1, 2, 3, 4, 5, 6};
        // Genres follow the vocabulary with unknown ones last, kinds follow the vocabulary within
        // a genre, and dishes keep the given order within a kind, so 肉じゃが 3 comes before 生姜焼き 8.
        const QStringList grouped
            = {"G:和食",       "K:ご飯類",     "D:親子丼 7", "K:魚貝料理", "D:焼き魚 6",     "K:肉料理",
               "D:肉じゃが 3", "D:生姜焼き 8", "G:洋食",     "K:肉料理",   "D:ハンバーグ 5", "G:中華",
               "K:めん類",     "D:ラーメン 2", "G:メキシコ", "K:肉料理",   "D:タコス 9"};
        QTest::newRow("all: vocabulary's order, others last") << ListingSource() << all << grouped;
        // Headings depend only on genre and kind, so a method alone, or a calorie search, gives
        // the same rows as the full list.
        QTest::newRow("a method alone narrows no heading") << filters("全ジャンル", "全種別", "焼く") << all << grouped;
        ListingSource cal{ListingSource::Kind::Calories};
        QTest::newRow("calorie search") << cal << all << grouped;
        QTest::newRow("one genre: kind headings only")
            << filters("和食", "全種別", "全調理法") << QList<int>{1, 3, 4, 5}
            << QStringList{"K:ご飯類", "D:親子丼 7",   "K:魚貝料理",  "D:焼き魚 6",
                           "K:肉料理", "D:肉じゃが 3", "D:生姜焼き 8"};
        QTest::newRow("one kind in all genres: genre headings only")
            << filters("全ジャンル", "肉料理", "全調理法") << QList<int>{1, 2, 5, 6}
            << QStringList{"G:和食",         "D:肉じゃが 3", "D:生姜焼き 8", "G:洋食",
                           "D:ハンバーグ 5", "G:メキシコ",   "D:タコス 9"};
        // With genre and kind both fixed there are no headings, and the rows keep the order the
        // dishes are given in, {5, 1}, not their page order.
        QTest::newRow("genre and kind: a plain list in the book's order")
            << filters("和食", "肉料理", "煮る") << QList<int>{5, 1} << QStringList{"D:生姜焼き 8", "D:肉じゃが 3"};
        // Place 7 is past the end of kBook, so contents() adds a dish with empty genre and kind on
        // page 10, and each empty field is headed （空欄）.
        QTest::newRow("empty field still gets a heading")
            << ListingSource() << QList<int>{7} << QStringList{"G:（空欄）", "K:（空欄）", "D:名無し 10"};
    }
    void contents()
    {
        QFETCH(ListingSource, source);
        QFETCH(QList<int>, book);
        QFETCH(QStringList, rows);
        QList<ContentsDish> dishes;
        for (const int i : book)
            dishes << (i < kBook.size() ? kBook[i] : ContentsDish{"名無し", "", "", 10});
        const QList<ContentsRow> got = contents_rows(dishes, source);
        QCOMPARE(flat(got), rows);
        // Each dish row knows which dish it is.
        for (const ContentsRow& r : got)
            if (r.level == Level::Dish)
                QCOMPARE(dishes[r.dish].name, r.text);
    }

    // Two records named alike: each listing says which record it listed.
    void listed_lines_name_the_records()
    {
        // Both records share the name カレー, so only the listed name lines tell them apart.
        const LineTable t
            = table_of_records(record("カレー", "洋食", "肉料理", "煮る", "600", {"材料", "牛肉"})
                               + record("カレー", "その他", "ご飯類", "炒める", "500", {"材料", "残りご飯"}));
        const ListingResult all = list_all_dishes(t);
        QCOMPARE(all.dishes, (QStringList{"カレー", "カレー"}));
        // The listing follows table order, so its second line is the その他 record.
        QCOMPARE(recipe_at_line(t, all.name_lines.at(1)).genre, QString("その他"));
        const ListingResult other = list_by_genre(t, "その他");
        // size_t(1) matches the type that name_lines.size() returns, as QCOMPARE needs both sides
        // of one type.
        QCOMPARE(other.name_lines.size(), size_t(1));
        const RecipeView r = recipe_at_line(t, other.name_lines[0]);
        QCOMPARE(r.kind, QString("ご飯類"));
        QVERIFY(r.body_text.contains("残りご飯"));
        // 残りご飯 appears only in the second record's body, so the keyword hit is that record.
        const ListingResult by_word = list_by_keywords(t, u"残りご飯");
        QCOMPARE(recipe_at_line(t, by_word.name_lines.at(0)).method, QString("炒める"));
        // 550 to 700 takes in 600 but not 500, so the first hit is the 洋食 record.
        const ListingResult by_calories = list_by_calories(t, u"550", u"700");
        QCOMPARE(recipe_at_line(t, by_calories.name_lines.at(0)).genre, QString("洋食"));
    }
};

// No application object is created, since every test calls plain functions.
QTEST_APPLESS_MAIN(TestCookbookContents)
#include "test_cookbook_contents.moc"
