// SPDX-License-Identifier: GPL-3.0-or-later
// Keyword search as plain functions: how texts fold, how words meet records.
#include "tests/common/records.h"
#include "core/keyword_listing.h"
#include "store/keyword_search.h"

#include <QRandomGenerator>
#include <QRegularExpression>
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

// Byte pieces of code page 932 text that the byte scan must step over as
// the decoder does.
const QList<QByteArray>& byte_pieces()
{
    static const QList<QByteArray> pieces = {
        // Hiragana and katakana, some with a trail byte that is a lead byte
        // (る, メ, ュ), a half-width sound mark (む, め) or 5C (ソ).
        "\x82\xaa",
        "\x82\xe9",
        "\x82\xe9\x82\xe9\x82\xe9\x82\xe9",
        "\x82\xde",
        "\x82\xdf",
        "\x82\xdb",
        "\x82\xe1",
        "\x82\xd9",
        "\x83\x7c",
        "\x83\x94",
        "\x83\x85",
        "\x83\x81",
        "\x83\x5c",
        "\x83\x4a",
        // Half-width katakana, with and without sound marks.
        "\xb6",
        "\xce",
        "\xde",
        "\xdf",
        "\xb3",
        "\xdc",
        "\xb0",
        "\xce\xdf",
        "\xb6\xde",
        // Kanji: trail 5C (表, 能), a lead byte as trail (肉, 一), level 2.
        "\x95\x5c",
        "\x94\x5c",
        "\x93\xf7",
        "\x88\xea",
        "\x98\x9f",
        "\x8a\xbf",
        "\x9f\xfc",
        "\xe0\x40",
        // Full-width and ASCII letters and digits, spaces, byte 5C (¥).
        "\x82\x60",
        "\x82\x81",
        "\x82\x50",
        "\x82\x8d",
        "a",
        "A",
        "1",
        "c",
        "C",
        " ",
        "\x81\x40",
        "\\",
        // Punctuation: 、ー・～ and the symbols the filter leaves to the tables.
        "\x81\x41",
        "\x81\x5b",
        "\x81\x45",
        "\x81\x60",
        "\x81\x93",
        "\x81\x9a",
        // Folding to several or composing: ℃ ° ① ㌔ ㈱ ゛ ´ ‥.
        "\x81\x8e",
        "\x81\x8b",
        "\x87\x40",
        "\x87\x5f",
        "\x87\x8d",
        "\x81\x4a",
        "\x81\x4c",
        "\x81\x64",
        // NEC and IBM duplicates: ∵ ¬ Ⅰ ⅰ 纊 髙.
        "\x81\xe6",
        "\x87\x9a",
        "\xfa\x5b",
        "\x81\xca",
        "\xee\xf9",
        "\x87\x54",
        "\xfa\x4a",
        "\xee\xef",
        "\xfa\x40",
        "\xed\x40",
        "\xfa\x5c",
        "\xfb\xfc",
        // Lone lead bytes (they pair with whatever follows), pairs that make
        // no character, bytes that are none, a lone line feed.
        "\x81",
        "\x82",
        "\x9f",
        "\xe0",
        "\xfc",
        "\x85",
        "\x85\x40",
        "\x82\xf2",
        "\x83\xde",
        "\x88\x40",
        "\xea\xa5",
        "\x82\x7f",
        "\x82 ",
        "\x80",
        "\xa0",
        "\xfd",
        "\xfe",
        "\xff",
        "\n",
    };
    return pieces;
}

// What a brute force says: the records (label line, end) of the table, and
// for each line whether its folded text holds word.
struct Reference {
    std::vector<std::pair<qsizetype, qsizetype>> records;
    QStringList folded; // every line, folded

    explicit Reference(const LineTable& t)
    {
        const auto labels = t.label_lines(LineTag::NameLabel);
        const auto eofs = t.label_lines(LineTag::Eof);
        for (size_t r = 0; r < labels.size(); ++r) {
            qsizetype end = r + 1 < labels.size() ? labels[r + 1] : t.line_count();
            for (const qsizetype e : eofs)
                if (e > labels[r] && e < end)
                    end = e;
            records.emplace_back(labels[r], end);
        }
        for (qsizetype k = 0; k < t.line_count(); ++k)
            folded.append(fold_for_search(cp932_decode(t.raw_line(k))));
    }
    bool holds(qsizetype from, qsizetype end, const QString& word) const
    {
        for (qsizetype k = from; k < end; ++k)
            if (folded[k].contains(word))
                return true;
        return false;
    }
};

QString hex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex(' ')); }
} // namespace

class TestKeywordListing : public QObject {
    Q_OBJECT
private slots:
    // The search warns when its fast path had to be turned off.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("keyword search"))); }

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
        QTest::newRow("words in different lines of one record")
            << two_records << "豚肉 キャベツ" << QStringList{"野菜炒め"};
        QTest::newRow("full-width space separates words") << two_records << "豚肉　きゃべつ" << QStringList{"野菜炒め"};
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
        QTest::newRow("the last record ends at EOF") << file_of({{"A", {"豚肉"}}}, {"鶏肉"}) << "豚肉 鶏肉" << none;
        QTest::newRow("the header is in no record") << file_of({{"A", {}}}) << "レシピデータ" << none;
        QTest::newRow("a record with a duplicate name is listed in its place")
            << file_of({{"X", {"豚肉"}}, {"Y", {"鶏肉"}}, {"X", {"鶏肉"}}}) << "鶏肉" << QStringList{"Y", "X"};
        QTest::newRow("both records of one name")
            << file_of({{"X", {"豚肉"}}, {"Y", {"鶏肉"}}, {"X", {"豚肉"}}}) << "豚肉" << QStringList{"X", "X"};
        QTest::newRow("an empty box lists every dish")
            << file_of({{"A", {}}, {"B", {}}}, {"幽霊"}) << "" << QStringList{"A", "B"};
        QTest::newRow("spaces alone list every dish")
            << file_of({{"A", {}}, {"B", {}}}) << " 　 " << QStringList{"A", "B"};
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
        const QStringList alphabet
            = {"ｶ", "ﾞ",      "ﾟ",  "か", "が", "ハ", "ﾊ",  "ぱ", "ℂ",  "℃",  "c",  "C",      "°",  "①",
               "1", "㌔",     "キ", "ロ", "ア", "゛", "ｳ",  "ヴ", "ﾜ",  "わ", "ヷ", "\u3099", "㋕", "é",
               "e", "\u0301", "a",  "Ａ", " ",  "ﾂ",  "ー", "ｰ",  "\\", "¥",  "〜", "～"};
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

    // The scan reads the table's bytes, not decoded text: it must find
    // exactly what folding each line's decoded text finds, however the
    // bytes break (lone lead bytes, pairs that make no character, runs of
    // lead bytes across the 64 bytes the scan takes at a time, a last line
    // with no line end).
    void byte_scan_agrees_with_decoding_each_line()
    {
        const QList<QByteArray>& pieces = byte_pieces();
        const QByteArray label = cp932_encode(QStringLiteral("料理名")).bytes;
        const QByteArray eof = "EOF";
        const QByteArray genre = cp932_encode(QStringLiteral("ジャンル")).bytes; // after a label: no dish
        QRandomGenerator rng(932);
        auto piece = [&] { return pieces[rng.bounded(int(pieces.size()))]; };
        qsizetype checked_lines = 0, found_lines = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = "header\r\n";
            const int lines = rng.bounded(2, 60);
            for (int i = 0; i < lines; ++i) {
                const int kind = rng.bounded(12);
                QByteArray line = kind == 0      ? label
                    : kind == 1 && i > lines / 2 ? eof
                    : kind == 2                  ? genre
                                                 : QByteArray();
                if (line.isEmpty()) {
                    const int n = rng.bounded(3) == 0 ? rng.bounded(20, 70) : rng.bounded(8);
                    for (int j = 0; j < n; ++j)
                        line += piece();
                }
                bytes += line;
                if (i + 1 < lines || rng.bounded(2))
                    bytes += rng.bounded(4) == 0 ? "\r" : "\r\n";
            }
            LineTable table;
            table.assign(bytes);
            const Reference ref(table);

            QStringList words;
            for (int w = 0; w < 12; ++w) {
                QString word;
                if (w % 2 == 0) {
                    // Pieces as a user would type them (a backslash finds ¥).
                    const int n = rng.bounded(1, 4);
                    QByteArray typed;
                    for (int j = 0; j < n; ++j)
                        typed += piece();
                    QString text = cp932_decode(typed);
                    if (rng.bounded(2))
                        text.replace(kYenSign, u'\\');
                    word = fold_for_search(text);
                } else {
                    // Part of a line as folded, so that there are hits.
                    const QString& line = ref.folded[rng.bounded(int(ref.folded.size()))];
                    if (line.isEmpty())
                        continue;
                    const qsizetype at = rng.bounded(int(line.size()));
                    word = line.mid(at, rng.bounded(1, 5));
                }
                if (!word.isEmpty())
                    words.append(word);
            }

            for (const QString& word : words) {
                const WordMatcher matcher(word);
                for (qsizetype k = 0; k < table.line_count(); ++k) {
                    const bool expected = ref.folded[k].contains(word);
                    ++checked_lines;
                    found_lines += expected;
                    if (matcher.found_in_lines(table, k, k + 1) != expected)
                        QFAIL(qPrintable(QStringLiteral("round %1, line %2 [%3] reads \"%4\", word \"%5\": expected %6")
                                             .arg(round)
                                             .arg(k)
                                             .arg(hex(table.raw_line(k)), cp932_decode(table.raw_line(k)), word,
                                                  expected ? "found" : "missing")));
                }
                for (const auto& [from, end] : ref.records)
                    QCOMPARE(matcher.found_in_lines(table, from, end), ref.holds(from, end, word));
                QCOMPARE(matcher.found_in_lines(table, 0, table.line_count()), ref.holds(0, table.line_count(), word));
            }

            // Whole searches, one word and two words at a time.
            for (int q = 0; q < words.size(); ++q) {
                const QStringList some = q % 2 == 0 ? QStringList{words[q]} : QStringList{words[q - 1], words[q]};
                std::vector<qsizetype> expected;
                for (const auto& record : ref.records)
                    if (table.tag(record.first + 1) != LineTag::GenreLabel
                        && std::all_of(some.cbegin(), some.cend(),
                                       [&](const QString& w) { return ref.holds(record.first, record.second, w); }))
                        expected.push_back(record.first + 1);
                QCOMPARE(find_records_with_words(table, some), expected);
            }
        }
        // The pieces meet often enough to find something, and not everywhere.
        QVERIFY(found_lines > checked_lines / 50);
        QVERIFY(found_lines < checked_lines / 2);
    }
};

QTEST_GUILESS_MAIN(TestKeywordListing)
#include "test_keyword_listing.moc"
