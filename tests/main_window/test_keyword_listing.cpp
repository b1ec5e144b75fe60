// Keyword search as plain functions: how texts fold, how words meet records.
#include "fixtures.h"
#include "main_window/keyword_listing.h"
#include "store/keyword_search.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(FilterState)

namespace {
LineTable raw_table(const QStringList& lines)
{
    LineTable t;
    t.assign(cp932_encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).bytes);
    return t;
}

// A header, one record per entry (name, body lines), "EOF".
QStringList file_of(const QList<std::pair<QString, QStringList>>& dishes, const QStringList& after_eof = {})
{
    QStringList lines{QStringLiteral("ククリナ　レシピデータ")};
    for (const auto& [name, body] : dishes)
        lines += record(name, "和食", "肉料理", "煮る", "350", body);
    return lines + QStringList{QStringLiteral("EOF")} + after_eof;
}

QStringList one(const QString& body_line) { return file_of({{"料理", {"材料", body_line}}}); }
} // namespace

class TestKeywordListing : public QObject {
    Q_OBJECT
private slots:
    void matching_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("dishes");
        const QStringList hit{"料理"}, none;

        // Folding.
        QTest::newRow("katakana word, hiragana text") << one("ぎょうざの皮　２０枚") << "ギョウザ" << hit;
        QTest::newRow("hiragana word, katakana text") << one("キャベツ　２枚") << "きゃべつ" << hit;
        QTest::newRow("half-width word with sound marks") << one("キャベツ　２枚") << "ｷｬﾍﾞﾂ" << hit;
        QTest::newRow("half-width text with sound marks") << one("ｷｬﾍﾞﾂ　1/4個") << "きゃべつ" << hit;
        QTest::newRow("semi-voiced half-width text") << one("ﾎﾟﾃﾄｻﾗﾀﾞ") << "ぽてと" << hit;
        QTest::newRow("mixed scripts and widths in one word") << one("ポテトサラダ") << "ぽてとｻﾗﾀﾞ" << hit;
        QTest::newRow("ｳﾞ is ヴ") << one("ヴァイオリン") << "ｳﾞｧｲｵﾘﾝ" << hit;
        QTest::newRow("ﾜﾞ is ヷ") << one("ﾜﾞｲﾝ") << "ヷイン" << hit;
        QTest::newRow("voiced text does not hold the plain kana") << one("ｷｬﾍﾞﾂ") << "きゃへ" << none;
        QTest::newRow("plain text does not hold the voiced kana") << one("キャヘツ") << "ｷｬﾍﾞ" << none;
        QTest::newRow("full-width Latin, any case") << one("ＡＢＣソース") << "abc" << hit;
        QTest::newRow("Latin case") << one("Worcester sauce") << "WORCESTER" << hit;
        QTest::newRow("full-width word, ASCII text") << one("200g") << "２００ｇ" << hit;
        QTest::newRow("full-width digits") << one("豚こま切れ肉　２００ｇ") << "200g" << hit;
        QTest::newRow("one character folding to two") << one("１７０℃の油") << "170°c" << hit;
        QTest::newRow("inside a folded-to-two character") << one("１７０℃の油") << "0°" << hit;
        QTest::newRow("squared katakana") << one("牛肉　0.5㌔") << "きろ" << hit;
        QTest::newRow("circled digit") << one("①材料を切る") << "1材料" << hit;
        QTest::newRow("a typed backslash is the yen sign") << one("材料費　¥300") << "\\300" << hit;
        QTest::newRow("a typed JIS wave dash is the stored tilde") << one("３〜４人分") << "3〜4" << hit;
        QTest::newRow("kanji readings are not guessed") << one("焼き餃子") << "ぎょうざ" << none;

        // Words and records.
        const QStringList two_records = file_of({{"野菜炒め", {"材料", "豚肉　１００ｇ", "作り方", "キャベツを切る"}},
                                                 {"豚汁", {"材料", "豚肉　５０ｇ", "大根"}}});
        QTest::newRow("words in different lines of one record") << two_records << "豚肉 キャベツ"
                                                                  << QStringList{"野菜炒め"};
        QTest::newRow("full-width space separates words") << two_records << "豚肉　きゃべつ"
                                                             << QStringList{"野菜炒め"};
        QTest::newRow("every word must be found") << two_records << "豚肉 大根 キャベツ" << none;
        QTest::newRow("a word held by two records") << two_records << "  豚肉  " << QStringList{"野菜炒め", "豚汁"};
        QTest::newRow("each record once") << two_records << "肉 豚 豚肉" << QStringList{"野菜炒め", "豚汁"};
        QTest::newRow("a word across a line end does not match")
            << file_of({{"料理", {"キャベ", "ツ"}}}) << "キャベツ" << none;
        QTest::newRow("a word across the record's end does not match")
            << file_of({{"A", {"キャベ"}}, {"ツ", {}}}) << "キャベツ" << none;
        QTest::newRow("name, genre, kind, method and calories are searched")
            << file_of({{"ハンバーグ", {}}}) << "はんばーぐ 和食 肉料理 煮る 350" << QStringList{"ハンバーグ"};
        QTest::newRow("a word found only after EOF does not count")
            << file_of({{"A", {"豚肉"}}}, {"幽霊の鶏肉", "鶏肉"}) << "鶏肉" << none;
        QTest::newRow("the last record ends at EOF")
            << file_of({{"A", {"豚肉"}}}, {"鶏肉"}) << "豚肉 鶏肉" << none;
        QTest::newRow("the header is in no record") << file_of({{"A", {}}}) << "レシピデータ" << none;
        QTest::newRow("a record with a duplicate name is listed in its place")
            << file_of({{"X", {"豚肉"}}, {"Y", {"鶏肉"}}, {"X", {"鶏肉"}}}) << "鶏肉" << QStringList{"Y", "X"};
        QTest::newRow("both records of one name")
            << file_of({{"X", {"豚肉"}}, {"Y", {"鶏肉"}}, {"X", {"豚肉"}}}) << "豚肉" << QStringList{"X", "X"};
        QTest::newRow("an empty box lists every dish")
            << file_of({{"A", {}}, {"B", {}}}, {"幽霊"}) << "" << QStringList{"A", "B"};
        QTest::newRow("spaces alone list every dish") << file_of({{"A", {}}, {"B", {}}}) << " 　 " << QStringList{"A", "B"};
    }
    void matching()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, typed);
        QFETCH(QStringList, dishes);
        const ListingResult r = list_by_keywords(raw_table(lines), typed);
        QCOMPARE(r.dishes, dishes);
        QCOMPARE(r.filter, FilterState());
    }

    void search_words_fold_and_split()
    {
        QCOMPARE(search_words(u" ｷｬﾍﾞﾂ　ＡＢＣ  ヴ "), (QStringList{"きゃべつ", "abc", "ゔ"}));
        QCOMPARE(search_words(u"　 "), QStringList{});
    }

    // The table-driven scan must say what folding the whole line says, also
    // for the characters that fold to several, compose, or need the line
    // normalised whole.
    void scan_agrees_with_folding_the_line()
    {
        const QStringList alphabet = {"ｶ", "ﾞ", "ﾟ", "か", "が", "ハ", "ﾊ", "ぱ", "ℂ", "℃", "c", "C", "°",
                                      "①", "1", "㌔", "キ", "ロ", "ア", "゛", "ｳ", "ヴ", "ﾜ", "わ", "ヷ",
                                      "\u3099", "㋕", "é", "e", "\u0301", "a", "Ａ", " ", "ﾂ", "ー", "ｰ", "\\", "¥", "〜", "～"};
        QRandomGenerator rng(10);
        auto text = [&](int max_len) {
            QString s;
            const int len = rng.bounded(max_len + 1);
            for (int i = 0; i < len; ++i)
                s += alphabet[rng.bounded(int(alphabet.size()))];
            return s;
        };
        for (int round = 0; round < 20000; ++round) {
            const QString line = text(8);
            const QString word = fold_for_search(text(3));
            if (word.isEmpty())
                continue;
            const bool expected = fold_for_search(line).contains(word);
            if (WordMatcher(word).found_in(line) != expected)
                QFAIL(qPrintable(QStringLiteral("line \"%1\", word \"%2\": expected %3")
                                     .arg(line, word, expected ? "found" : "missing")));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeywordListing)
#include "test_keyword_listing.moc"
