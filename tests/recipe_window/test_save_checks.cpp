// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/save_checks.h"

#include <QTest>

// Tests the checks run before a new recipe is saved. check_new_recipe returns the first refusal
// message, or none when saving may go ahead. unusual_field_notes lists fields to ask the user
// about without refusing them. find_all_unencodable, unencodable_message and with_lookalikes find,
// report and replace characters the file cannot hold. Each data function copies one valid recipe
// and changes one or two fields through a small lambda, so every row differs from a known-good
// baseline only in what it tests.
Q_DECLARE_METATYPE(RecipeFields)

class TestSaveChecks : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the order in which refusals are told. Empty fields come first: the name before
    // the genre, and the genre before the method. Then come whole-field reserved words and line
    // breaks, and encoding comes last.
    void first_refusal_data()
    {
        QTest::addColumn<RecipeFields>("fields");
        QTest::addColumn<QString>("expected"); // exact text, or "~part" for a text that contains part

        // The baseline fills all six fields in the aggregate's order: name, genre, kind, method,
        // calories, body. Its body uses CRLF between lines.
        const RecipeFields ok{"肉じゃが", "和食", "肉料理", "煮る", "350", "分量\r\n＜２人分＞"};
        // The generic lambda copies the baseline and applies the row's change, so each row lambda
        // can take a RecipeFields& without naming its type.
        auto with = [&](auto change) {
            RecipeFields f = ok;
            change(f);
            return f;
        };
        QTest::newRow("all filled") << ok << QString();
        // A name made only of a full-width blank and an ASCII blank passes, so the emptiness check
        // only looks for an empty string.
        QTest::newRow("blank name passes") << with([](RecipeFields& f) { f.name = "　 "; }) << QString();
        QTest::newRow("empty calories and body pass") << with([](RecipeFields& f) {
            f.calories.clear();
            f.body.clear();
        }) << QString();
        // A value-initialised RecipeFields leaves every field empty, and only the name is
        // reported.
        QTest::newRow("all empty: name first") << RecipeFields{} << QString("料理名が入力されていません。");
        QTest::newRow("name and genre empty: name") << with([](RecipeFields& f) {
            f.name.clear();
            f.genre.clear();
        }) << QString("料理名が入力されていません。");
        // Genre and method are both empty here, and the genre is told, so the genre is checked
        // before the method.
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
        // "~" rows check a fragment that names both the field and the offending value.
        QTest::newRow("name EOF") << with([](RecipeFields& f) { f.name = "EOF"; }) << QString("~「料理名」を「EOF」に");
        QTest::newRow("kind 料理名") << with([](RecipeFields& f) { f.kind = "料理名"; })
                                     << QString("~「種別」を「料理名」に");
        QTest::newRow("calories EOF") << with([](RecipeFields& f) { f.calories = "EOF"; })
                                      << QString("~「カロリー」を「EOF」に");
        // Only a field that equals a reserved word is refused; "EOF" as part of a longer name is
        // accepted.
        QTest::newRow("EOF inside a name passes") << with([](RecipeFields& f) { f.name = "EOF風"; }) << QString();
        QTest::newRow("line break in name")
            << with([](RecipeFields& f) { f.name = "肉\nじゃが"; }) << QString("~「料理名」に改行");
        // A lone CR counts as a line break in a one-line field, just as LF does.
        QTest::newRow("CR in method") << with([](RecipeFields& f) { f.method = "煮る\r"; })
                                      << QString("~「調理法」に改行");
        QTest::newRow("body line EOF") << with([](RecipeFields& f) { f.body = "分量\r\nEOF\r\nメモ"; })
                                       << QString("~2行目が「EOF」");
        QTest::newRow("body last line 料理名")
            << with([](RecipeFields& f) { f.body = "分量\r\n料理名"; }) << QString("~2行目が「料理名」");
        QTest::newRow("body line with a lone CR")
            << with([](RecipeFields& f) { f.body = "分量\rEOF"; }) << QString("~2行目が「EOF」");
        // Body lines are compared exactly: a line that merely contains EOF passes, and so does "
        // 料理名" with its leading blank.
        QTest::newRow("body line containing EOF passes")
            << with([](RecipeFields& f) { f.body = "EOF まで煮る\r\n 料理名"; }) << QString();
        // The encoding message gives the field, the character and its code point in U+ hex.
        QTest::newRow("emoji in name") << with([](RecipeFields& f) { f.name = "カレー😀"; })
                                       << QString("~「料理名」の文字「😀」(U+1F600)");
        // These rows hold characters the file's encoding can hold, and no refusal is expected for
        // them.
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
    // An empty expected value means save allowed, a "~" prefix means a substring match, and
    // anything else is an exact message.
    void first_refusal()
    {
        QFETCH(RecipeFields, fields);
        QFETCH(QString, expected);
        const std::optional<QString> got = check_new_recipe(fields);
        if (expected.isEmpty()) {
            // On failure the unexpected refusal text is printed.
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        } else if (expected.startsWith('~')) {
            QVERIFY(got);
            QVERIFY2(got->contains(expected.mid(1)), qPrintable(*got));
            // Every fragment-checked refusal also carries the shared "could not save" phrase, so
            // each is a complete refusal rather than a bare fragment.
            QVERIFY2(got->contains("保存できませんでした"), qPrintable(*got));
        } else {
            // Comparing the optionals checks both that a message came back and its exact text.
            QCOMPARE(got, std::optional<QString>(expected));
        }
    }

    // Words no filter knows, and calories the search reads as 0, are noted
    // field by field (to be asked about); the program's own words are not.
    void unusual_fields_data()
    {
        QTest::addColumn<RecipeFields>("fields");
        QTest::addColumn<QStringList>("noted"); // the fields noted, in order

        // The baseline uses only words the program itself offers, so it yields no notes.
        const RecipeFields ok{"肉じゃが", "和食", "肉料理", "煮る", "350", "本文"};
        auto with = [&](auto change) {
            RecipeFields f = ok;
            change(f);
            return f;
        };
        QTest::newRow("the program's words") << ok << QStringList();
        // Full-width blanks, full-width digits and a unit after the number are all accepted as a
        // calorie value.
        QTest::newRow("calories with text after the number, full width, blanks, sign")
            << with([](RecipeFields& f) { f.calories = "　３５０kcal"; }) << QStringList();
        QTest::newRow("calories: a decimal point first") << with([](RecipeFields& f) { f.calories = ".5"; })
                                                         << QStringList();
        QTest::newRow("a typo in the genre") << with([](RecipeFields& f) { f.genre = "食"; }) << QStringList{"ジャンル"};
        // Every field after the name is shifted one box, so four fields are noted in field order.
        // The empty body is not noted.
        QTest::newRow("fields typed one box off (Tab)") << RecipeFields{"焼き魚", "焼く", "280", "和食", "魚貝料理", ""}
                                                        << QStringList{"ジャンル", "種別", "調理法", "カロリー"};
        // Text before the number makes the calories noted, because the search reads such a value
        // as 0.
        QTest::newRow("calories written about") << with([](RecipeFields& f) { f.calories = "約870"; })
                                                << QStringList{"カロリー"};
        // Empty calories are noted here even though first_refusal lets them save; they are asked
        // about, not refused.
        QTest::newRow("no calories") << with([](RecipeFields& f) { f.calories.clear(); }) << QStringList{"カロリー"};
        // A trailing blank makes the kind an unknown word, so kinds are matched exactly.
        QTest::newRow("a kind with a blank") << with([](RecipeFields& f) { f.kind = "肉料理 "; })
                                             << QStringList{"種別"};
    }
    void unusual_fields()
    {
        QFETCH(RecipeFields, fields);
        QFETCH(QStringList, noted);
        QStringList got;
        for (const FieldNote& n : unusual_field_notes(fields)) {
            got << recipe_field_label(n.field);
            // Each note's text begins with its field's label, so it reads correctly when shown on
            // its own.
            QVERIFY2(n.text.startsWith(recipe_field_label(n.field)), qPrintable(n.text));
        }
        QCOMPARE(got, noted);
    }

    // Every character the file cannot hold is found, with its line and
    // column as the user counts them, and the look-alike where there is one.
    void all_unencodable()
    {
        // Two fields hold five unencodable characters; ½ appears twice, 🔥 twice, and 𩸽 once.
        const RecipeFields f{"½の🔥焼き", "和食", "魚貝料理", "焼く", "280",
                             "分量\r\n＜２人分＞\r\n材料\r\n𩸽　１尾\r\n塩　小さじ½\r\n作り方\r\n１．焼く🔥"};
        QStringList got;
        // Each hit is rendered as "label line:column char lookalike", with "-" where no
        // replacement exists.
        for (const UnencodableAt& u : find_all_unencodable(f))
            got << QString("%1 %2:%3 %4 %5")
                       .arg(recipe_field_label(u.field))
                       .arg(u.line)
                       .arg(u.column)
                       .arg(QString::fromUcs4(&u.ch, 1), u.replaceable ? u.lookalike : "-");
        QCOMPARE(got, QStringList({"料理名 1:1 ½ 1/2", "料理名 1:3 🔥 -", "レシピ本文 4:1 𩸽 -", "レシピ本文 5:6 ½ 1/2",
                                   "レシピ本文 7:5 🔥 -"}));
        // The message counts all five hits, gives body positions with the code point, and asks
        // whether to replace, since some hits have lookalikes.
        const QString message = unencodable_message(find_all_unencodable(f));
        QVERIFY2(message.contains("5個") && message.contains("本文 4行目1文字目「𩸽」(U+29E3D)")
                     && message.endsWith("置き換えますか？"),
                 qPrintable(message));
        // Only replaceable characters change: ½ becomes "1/2", and 🔥 stays.
        const RecipeFields replaced = with_lookalikes(f);
        QCOMPARE(replaced.name, QString("1/2の🔥焼き"));
        QVERIFY(replaced.body.contains("塩　小さじ1/2"));
        // Three hits remain: the two 🔥 and 𩸽.
        QCOMPARE(find_all_unencodable(replaced).size(), 3);
        // With no replaceable hit left, the message ends as a refusal instead of a question.
        QVERIFY(unencodable_message(find_all_unencodable(replaced)).endsWith("保存できませんでした。"));
    }
};

// The checks need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSaveChecks)
#include "test_save_checks.moc"
