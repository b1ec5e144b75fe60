// SPDX-License-Identifier: GPL-3.0-or-later
// The listings and hint texts as plain functions over small line tables.
#include "tests/common/records.h"
#include "core/hints.h"
#include "core/listings.h"

#include <QTest>

Q_DECLARE_METATYPE(FilterState)

namespace {
// Joins the lines with CRLF and encodes them as CP932, with no line break after the last one, so a
// table can be built line by line without the record helpers, including layouts that no record
// produces.
LineTable raw_table(const QStringList& lines)
{
    LineTable t;
    t.assign(cp932_encode(lines.join(QStringLiteral("\r\n"))).bytes);
    return t;
}

// Body lines that look like labels and field values ("材料", "和食", "作り方", "焼く", "その他"), plus two
// lines starting with digits, so listings must read values only from the fields under a record's
// own labels.
const QStringList kBody = {"分量", "２人分", "材料", "和食", "作り方", "焼く", "その他", "200g 豚肉", "2個"};
} // namespace

class TestListings : public QObject {
    Q_OBJECT
private slots:
    void all_dishes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("dishes");
        QTest::newRow("no dishes") << QStringList{"", "EOF"} << QStringList{};
        QTest::newRow("two records in order") << QStringList{""} + record("肉じゃが", "和食", "肉料理", "煮る", "350")
                + record("餃子", "中華", "肉料理", "焼く", "400")
                + QStringList{"EOF"} << QStringList{"肉じゃが", "餃子"};
        // The line after the "料理名" label is "ジャンル", and this row expects that it gives no entry.
        QTest::newRow("label followed by ジャンル lists nothing")
            << QStringList{"", "料理名", "ジャンル", "和食", "EOF"} << QStringList{};
        QTest::newRow("empty name is an entry")
            << QStringList{""} + record("", "和食", "肉料理", "煮る", "1") + QStringList{"EOF"} << QStringList{""};
        QTest::newRow("same name twice") << QStringList{""} + record("X", "和食", "肉料理", "煮る", "1")
                + record("X", "洋食", "肉料理", "煮る", "1")
                + QStringList{"EOF"} << QStringList{"X", "X"};
        // A "料理名" line inside a body still counts as a label, so the line after it, "メモ", is
        // listed as a second dish.
        QTest::newRow("body line 料理名 lists its next line")
            << QStringList{""} + record("X", "和食", "肉料理", "煮る", "1", {"料理名", "メモ"}) + QStringList{"EOF"}
            << QStringList{"X", "メモ"};
        // When "料理名" is the last line, the name after it reads as empty but is still listed.
        QTest::newRow("last line 料理名 gives an empty entry") << QStringList{"", "料理名"} << QStringList{""};
        // The backslash is encoded as byte 5C, which CP932 reads as the yen sign, so the listed
        // name shows "¥".
        QTest::newRow("byte 5C lists as the yen sign")
            << QStringList{""} + record("\\300の牛丼", "和食", "ご飯類", "煮る", "1") + QStringList{"EOF"}
            << QStringList{"¥300の牛丼"};
    }
    void all_dishes()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, dishes);
        // Listing all dishes resets the filter to the default FilterState, whatever the rows hold.
        const ListingResult r = list_all_dishes(raw_table(lines));
        QCOMPARE(r.dishes, dishes);
        QCOMPARE(r.filter, FilterState());
    }

    void everything_lists_the_line_after_eof()
    {
        // The first "EOF" ends a normal listing; "迷子" comes after it, and the later "EOF" and
        // blank line add nothing to either listing.
        const LineTable t = raw_table(QStringList{""} + record("X", "和食", "肉料理", "煮る", "1")
                                      + QStringList{"EOF", "迷子", "EOF", ""});
        QCOMPARE(list_everything(t).dishes, (QStringList{"X", "迷子"}));
        QCOMPARE(list_all_dishes(t).dishes, QStringList{"X"});
        QCOMPARE(list_everything(t).filter, FilterState());
    }

    void categories_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<FilterState>("before");
        // Chooses both the listing function in categories() and which FilterState field the
        // listing sets.
        QTest::addColumn<int>("family"); // 0 genre, 1 kind, 2 method
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("dishes");
        const FilterState all;
        const FilterState washoku{"和食", "全種別", "全調理法"};
        const QStringList abc = abc_records();
        QTest::newRow("kind within all genres") << abc << all << 1 << "肉料理" << QStringList{"A", "B"};
        QTest::newRow("kind within 和食") << abc << washoku << 1 << "肉料理" << QStringList{"A"};
        QTest::newRow("method within 和食") << abc << washoku << 2 << "焼く" << QStringList{"A", "C"};
        QTest::newRow("method within 和食 and 魚貝料理")
            << abc << FilterState{"和食", "魚貝料理", "全調理法"} << 2 << "焼く" << QStringList{"C"};
        // Method listing keeps the genre and kind from before but replaces the method: under 和食
        // and 肉料理 only A exists, and A is 焼く, so 煮る finds nothing.
        QTest::newRow("method ignores the previous method")
            << abc << FilterState{"和食", "肉料理", "焼く"} << 2 << "煮る" << QStringList{};
        const QStringList others = record("O", "その他", "その他", "その他", "1");
        QTest::newRow("その他 genre") << others << all << 0 << "その他" << QStringList{"O"};
        QTest::newRow("その他 kind") << others << FilterState{"その他", "全種別", "全調理法"} << 1 << "その他"
                                     << QStringList{"O"};
        QTest::newRow("その他 method") << others << FilterState{"その他", "その他", "全調理法"} << 2 << "その他"
                                       << QStringList{"O"};
        // A body reading like field values lists nothing: only a value under
        // its family's label counts.
        const QStringList phantom = record("P", "洋食", "肉料理", "煮る", "1", kBody);
        QTest::newRow("body 和食 is no genre") << phantom << all << 0 << "和食" << QStringList{};
        QTest::newRow("body 焼く is no method") << phantom << all << 2 << "焼く" << QStringList{};
        QTest::newRow("body その他 is no genre") << phantom << all << 0 << "その他" << QStringList{};
        // Each record once, even where its own fields read like the all-texts.
        QTest::newRow("genre 全ジャンル listed once by kind")
            << record("G", "全ジャンル", "肉料理", "焼く", "1") << all << 1 << "肉料理" << QStringList{"G"};
        QTest::newRow("genre and kind all-texts listed once by method")
            << record("G", "全ジャンル", "全種別", "焼く", "1") << all << 2 << "焼く" << QStringList{"G"};
        QTest::newRow("no such value") << abc << all << 0 << "中華" << QStringList{};
    }
    void categories()
    {
        QFETCH(QStringList, records);
        QFETCH(FilterState, before);
        QFETCH(int, family);
        QFETCH(QString, value);
        QFETCH(QStringList, dishes);
        const LineTable t = table_of_records(records);
        // Genre listing ignores the previous state, while kind and method listings narrow within
        // it.
        const ListingResult r = family == 0 ? list_by_genre(t, value)
            : family == 1                   ? list_by_kind(t, before, value)
                                            : list_by_method(t, before, value);
        QCOMPARE(r.dishes, dishes);
        // Genre resets kind and method, kind keeps the genre and resets the method, and method
        // keeps both. For example, before = washoku, family 1 and value 肉料理 give {和食, 肉料理, 全調理法}.
        const FilterState expected = family == 0 ? FilterState{value, "全種別", "全調理法"}
            : family == 1                        ? FilterState{before.cur_genre, value, "全調理法"}
                                                 : FilterState{before.cur_genre, before.cur_kind, value};
        QCOMPARE(r.filter, expected);
    }

    void value_at_the_table_start_reads_nothing_before_it()
    {
        // A genre value whose name line would lie before line 0.
        const LineTable t = raw_table({"ジャンル", "和食", "種別"});
        QCOMPARE(list_by_genre(t, "和食").dishes, QStringList{});
        QCOMPARE(list_by_method(raw_table({"", "", "", "", "調理法", "焼く"}), FilterState(), "焼く").dishes,
                 QStringList{});
    }

    void calories_data()
    {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        // Each record is named after its calorie text, so the listed names show which calorie
        // texts fell within the bounds.
        QTest::addColumn<QStringList>("calories"); // one record per entry, named after it
        QTest::addColumn<QStringList>("dishes");
        // The low bound is exclusive and the high bound inclusive: with 0 and 500, "350" is listed
        // and "600" is not. The empty text counts as 0, which is not above a low of 0.
        QTest::newRow("start texts") << "0"
                                     << "500" << QStringList{"350", "600", ""} << QStringList{"350"};
        QTest::newRow("high inclusive") << "299"
                                        << "300" << QStringList{"300"} << QStringList{"300"};
        QTest::newRow("low exclusive") << "300"
                                       << "500" << QStringList{"300"} << QStringList{};
        // Only the leading number is read, so "350kcal" compares as 350.
        QTest::newRow("unit after the number") << "0"
                                               << "500" << QStringList{"350kcal"} << QStringList{"350kcal"};
        // Only the high bound is rounded, half to even: 500.5 becomes 500, so 501 is out, and
        // 501.5 becomes 502, so 502.5 is out.
        QTest::newRow("500.5 acts as 500") << "0"
                                           << "500.5" << QStringList{"500", "501"} << QStringList{"500"};
        QTest::newRow("501.5 acts as 502") << "0"
                                           << "501.5" << QStringList{"502", "502.5"} << QStringList{"502"};
        QTest::newRow("499.4 acts as 499") << "0"
                                           << "499.4" << QStringList{"499", "499.3"} << QStringList{"499"};
        // The low bound is used as typed: 99.5 is not above 99.5, while 99.6 is.
        QTest::newRow("low not rounded") << "99.5"
                                         << "500" << QStringList{"99.5", "99.6"} << QStringList{"99.6"};
        QTest::newRow("low above high") << "600"
                                        << "500" << QStringList{"550"} << QStringList{};
        // Empty or non-numeric bounds list nothing, even for an ordinary calorie value.
        QTest::newRow("empty bounds") << ""
                                      << "" << QStringList{"100"} << QStringList{};
        QTest::newRow("non-numeric high") << "0"
                                          << "abc" << QStringList{"100"} << QStringList{};
        // Bounds and values well past 16-bit range, and exponent notation, must still compare
        // correctly.
        QTest::newRow("40000 does not overflow") << "0"
                                                 << "40000" << QStringList{"35000"} << QStringList{"35000"};
        QTest::newRow("1e9 does not overflow") << "0"
                                               << "1e9" << QStringList{"900000000"} << QStringList{"900000000"};
        // The empty text and "約300", which has no leading number, both count as 0 and lie in (-1,
        // 0]; "5" does not.
        QTest::newRow("negative low lists zero calories only")
            << "-1"
            << "0" << QStringList{"", "約300", "5"} << QStringList{"", "約300"};
    }
    void calories()
    {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QStringList, calories);
        QFETCH(QStringList, dishes);
        QStringList lines;
        for (const QString& c : calories)
            lines += record(c, "和食", "肉料理", "煮る", c, kBody); // body lines "2個", "200g 豚肉"
        const ListingResult r = list_by_calories(table_of_records(lines), low, high);
        QCOMPARE(r.dishes, dishes);
        QCOMPARE(r.filter, FilterState());
    }

    void upper_bound_rounds_half_to_even()
    {
        QCOMPARE(calorie_upper_bound(u"500.5"), 500.0);
        QCOMPARE(calorie_upper_bound(u"501.5"), 502.0);
        // Rounding -0.5 half to even gives zero.
        QCOMPARE(calorie_upper_bound(u"-0.5"), -0.0);
        QCOMPARE(calorie_upper_bound(u"1e9"), 1e9);
    }

    // hint_for returns nothing for controls without a hint; otherwise it gives a text and a spring
    // flag.
    void hints()
    {
        const FilterState f{"和食", "肉料理", "焼く"};
        // Label1's hint quotes the current genre from the filter, so the default FilterState gives
        // "全ジャンル".
        QCOMPARE(hint_for(u"Label1", FilterState())->text, QString("現在は「全ジャンル」のジャンルが表示されています"));
        QCOMPARE(hint_for(u"Label1", f)->text, QString("現在は「和食」のジャンルが表示されています"));
        QCOMPARE(hint_for(u"Label4", f)->text, QString("現在は「肉料理」の料理名が表示されています"));
        QCOMPARE(hint_for(u"Label5", f)->text, QString("現在は「焼く」料理の料理名が表示されています"));
        QVERIFY(!hint_for(u"Label1", f)->spring);
        QVERIFY(hint_for(u"SSCommand1", f)->spring);
        QVERIFY(!hint_for(u"Form1", f)->spring);
        // None of these controls has a hint, so each lookup must come back empty; the row name
        // printed on failure is the control's.
        for (const char16_t* none : {u"SSCommand25", u"Text3", u"Frame1", u"Label9", u"Shape1", u"StatusBar1"})
            QVERIFY2(!hint_for(QStringView(none), f), qPrintable(QString::fromUtf16(none)));
        // The list's hint and the start-up text differ only in the closing parenthesis.
        const QString list_hint = hint_for(u"List1", f)->text;
        // Both texts are compared without their last character, then the ending is checked:
        // full-width "）" for the list's hint, ASCII ")" for the start-up text.
        QCOMPARE(list_hint.chopped(1), startup_hint().chopped(1));
        QCOMPARE(list_hint.back(), QChar(u'）'));
        QCOMPARE(startup_hint().back(), QChar(u')'));
    }
};

// Only plain functions are tested, so a core application without widgets is enough.
QTEST_GUILESS_MAIN(TestListings)
#include "test_listings.moc"
