// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/save_checks.h"

#include <QTest>

Q_DECLARE_METATYPE(RecipeFields)

class TestSaveChecks : public QObject {
    Q_OBJECT
private slots:
    void first_refusal_data()
    {
        QTest::addColumn<RecipeFields>("fields");
        QTest::addColumn<QString>("expected"); // exact text, or "~part" for a text that contains part

        const RecipeFields ok{"肉じゃが", "和食", "肉料理", "煮る", "350", "分量\r\n＜２人分＞"};
        auto with = [&](auto change) {
            RecipeFields f = ok;
            change(f);
            return f;
        };
        QTest::newRow("all filled") << ok << QString();
        QTest::newRow("blank name passes") << with([](RecipeFields& f) { f.name = "　 "; }) << QString();
        QTest::newRow("empty calories and body pass") << with([](RecipeFields& f) {
            f.calories.clear();
            f.body.clear();
        }) << QString();
        QTest::newRow("all empty: name first") << RecipeFields{} << QString("料理名が入力されていません。");
        QTest::newRow("name and genre empty: name") << with([](RecipeFields& f) {
            f.name.clear();
            f.genre.clear();
        }) << QString("料理名が入力されていません。");
        QTest::newRow("genre empty") << with([](RecipeFields& f) {
            f.genre.clear();
            f.method.clear();
        }) << QString("ジャンルが選択されていません。");
        QTest::newRow("kind empty") << with([](RecipeFields& f) { f.kind.clear(); })
                                    << QString("種別が選択されていません。");
        QTest::newRow("method empty") << with([](RecipeFields& f) { f.method.clear(); })
                                      << QString("調理法が選択されていません。");
        // Empty fields are told before anything the file could not hold.
        QTest::newRow("empty method before EOF name") << with([](RecipeFields& f) {
            f.name = "EOF";
            f.method.clear();
        }) << QString("調理法が選択されていません。");
        QTest::newRow("name EOF") << with([](RecipeFields& f) { f.name = "EOF"; }) << QString("~「料理名」を「EOF」に");
        QTest::newRow("kind 料理名") << with([](RecipeFields& f) { f.kind = "料理名"; })
                                     << QString("~「種別」を「料理名」に");
        QTest::newRow("calories EOF") << with([](RecipeFields& f) { f.calories = "EOF"; })
                                      << QString("~「カロリー」を「EOF」に");
        QTest::newRow("EOF inside a name passes") << with([](RecipeFields& f) { f.name = "EOF風"; }) << QString();
        QTest::newRow("line break in name")
            << with([](RecipeFields& f) { f.name = "肉\nじゃが"; }) << QString("~「料理名」に改行");
        QTest::newRow("CR in method") << with([](RecipeFields& f) { f.method = "煮る\r"; })
                                      << QString("~「調理法」に改行");
        QTest::newRow("body line EOF") << with([](RecipeFields& f) { f.body = "分量\r\nEOF\r\nメモ"; })
                                       << QString("~2行目が「EOF」");
        QTest::newRow("body last line 料理名")
            << with([](RecipeFields& f) { f.body = "分量\r\n料理名"; }) << QString("~2行目が「料理名」");
        QTest::newRow("body line with a lone CR")
            << with([](RecipeFields& f) { f.body = "分量\rEOF"; }) << QString("~2行目が「EOF」");
        QTest::newRow("body line containing EOF passes")
            << with([](RecipeFields& f) { f.body = "EOF まで煮る\r\n 料理名"; }) << QString();
        QTest::newRow("emoji in name") << with([](RecipeFields& f) { f.name = "カレー😀"; })
                                       << QString("~「料理名」の文字「😀」(U+1F600)");
        QTest::newRow("yen sign in body passes") << with([](RecipeFields& f) { f.body = "分量\r\n¥100"; }) << QString();
        QTest::newRow("umlaut in kind") << with([](RecipeFields& f) { f.kind = "Müsli"; })
                                        << QString("~「種別」の文字「ü」");
        QTest::newRow("wave dash typed on Linux passes")
            << with([](RecipeFields& f) { f.calories = "300〜400"; }) << QString();
        // Structure comes before encoding: both faults, the structure is told.
        QTest::newRow("line break before emoji") << with([](RecipeFields& f) {
            f.name = "😀";
            f.genre = "和\n食";
        }) << QString("~「ジャンル」に改行");
    }
    void first_refusal()
    {
        QFETCH(RecipeFields, fields);
        QFETCH(QString, expected);
        const std::optional<QString> got = check_new_recipe(fields);
        if (expected.isEmpty()) {
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        } else if (expected.startsWith('~')) {
            QVERIFY(got);
            QVERIFY2(got->contains(expected.mid(1)), qPrintable(*got));
            QVERIFY2(got->contains("保存できませんでした"), qPrintable(*got));
        } else {
            QCOMPARE(got, std::optional<QString>(expected));
        }
    }
};

QTEST_GUILESS_MAIN(TestSaveChecks)
#include "test_save_checks.moc"
