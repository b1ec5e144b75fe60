// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a dish's record, its calories, and the recipe text of its body.
#include "store/record.h"
#include "store_test_util.h"

#include <QTest>

#include <optional>

using namespace store_test;

namespace {

// A record as the program writes it: label, name, fields, body lines.
QStringList record(const QString& name, const QString& calories, const QStringList& body)
{
    // The ten lines come as label/value pairs, so the name sits at offset 1, the calories at
    // offset 9 (eight lines below the name), and the body starts at offset 10.
    return QStringList{"料理名", name, "ジャンル", "和食", "種別", "肉料理", "調理法", "焼く", "カロリー", calories}
    + body;
}

// Gives n lines prefix1 to prefixN, e.g. numbered("l", 3) is l1, l2, l3, to build a body of a set
// length.
QStringList numbered(const QString& prefix, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT
private slots:
    void find_name_line_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("line");
        // Indexes: header 0, first record 1 to 11 with its name at 2, second record 12 to 23 with
        // its name at 13 and "肉じゃが" again as a body line at 23, then EOF at 24, 25 lines in all.
        const QStringList two = QStringList{"header"} + record("肉じゃが", "350", {"分量"})
            + record("親子丼", "500", {"材料", "肉じゃが"}) + QStringList{"EOF"};
        QTest::newRow("first record") << two << "肉じゃが" << qsizetype(2);
        QTest::newRow("second record") << two << "親子丼" << qsizetype(13);
        // A miss is expected to return line_count + 1, here 26, one past the place an empty text
        // matches.
        QTest::newRow("not found: line_count + 1") << two << "カレー" << two.size() + 1;
        QTest::newRow("any line counts: label") << two << "ジャンル" << qsizetype(3);
        QTest::newRow("header line") << two << "header" << qsizetype(0);
        // With no empty line in the table, an empty text matches the line just past the last, 25
        // here; a real empty line is found first, as the next row shows.
        QTest::newRow("empty text: the line after the last") << two << "" << two.size();
        QTest::newRow("empty text: first empty line") << QStringList{"h", "a", "", "b"} << "" << qsizetype(2);
        QTest::newRow("exact only: full-width differs") << QStringList{"h", "ＡＢＣ"} << "ABC" << qsizetype(3);
        QTest::newRow("exact only: blanks count") << QStringList{"h", "肉じゃが "} << "肉じゃが" << qsizetype(3);
    }
    void find_name_line()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(qsizetype, line);
        // The expected result is the 0-based index of the first line exactly equal to text,
        // whatever role that line plays in its record.
        QCOMPARE(::find_name_line(table_of_lines(lines), text), line);
    }

    void lookup_calories_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("calories");
        const QStringList two = QStringList{"header"} + record("肉じゃが", "350", {"分量"})
            + record("親子丼", "500kcal", {"材料", "肉じゃが"}) + QStringList{"EOF"};
        QTest::newRow("own record") << two << "親子丼" << std::optional<QString>("500kcal");
        QTest::newRow("later body line decides: eight below it reads past the end")
            << two << "肉じゃが" << std::optional<QString>("");
        QTest::newRow("not found") << two << "カレー" << std::optional<QString>();
        // "x" stands at 1 and 10; reading eight below the last match gives index 18, "later",
        // where the first match would have given "8".
        QTest::newRow("last of two equal lines") << QStringList{"h", "x", "1", "2", "3", "4", "5", "6", "7",    "8",
                                                                "x", "a", "b", "c", "d", "e", "f", "g", "later"}
                                                 << "x" << std::optional<QString>("later");
    }
    void lookup_calories()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, calories);
        // No value is expected only for a name that matches no line at all.
        QCOMPARE(::lookup_calories(table_of_lines(lines), text), calories);
    }

    void body_text_data()
    {
        QTest::addColumn<QStringList>("lines"); // the name line is line 2
        QTest::addColumn<qsizetype>("end_offset");
        QTest::addColumn<QString>("text");
        // Each of the five headings gains one extra empty line before it unless it opens the body,
        // so these 10 body lines come out as 14 lines of text.
        const QStringList template_body = {"分量", "＜　人分＞", "", "材料", "", "作り方", "", "メモ", "", "注意"};
        auto file = [](const QStringList& rec, const QStringList& after = {"EOF"}) {
            return QStringList{"header"} + rec + after;
        };
        // end_offset counts from the name line to the terminator: the body sits at 11 to 14 and
        // EOF at 15, so 15 - 2 = 13.
        QTest::newRow("heading rule: extra line before a heading that follows")
            << file(record("a", "1", {"分量", "A", "材料", "B"})) << qsizetype(13) << "分量\r\nA\r\n\r\n材料\r\nB\r\n";
        QTest::newRow("unchanged template")
            << file(record("a", "1", template_body)) << qsizetype(19)
            << "分量\r\n＜　人分＞\r\n\r\n\r\n材料\r\n\r\n\r\n作り方\r\n\r\n\r\nメモ\r\n\r\n\r\n注意\r\n";
        QTest::newRow("ends at the next record")
            << file(record("a", "1", {"x", "y"}), record("b", "2", {"z"})) << qsizetype(11) << "x\r\ny\r\n";
        QTest::newRow("no body") << file(record("a", "1", {})) << qsizetype(9) << "";
        QTest::newRow("body line 料理名 ends the body")
            << file(record("a", "1", {"x", "料理名", "y"})) << qsizetype(10) << "x\r\n";
        QTest::newRow("body line EOF ends the body")
            << file(record("a", "1", {"x", "EOF", "y"})) << qsizetype(10) << "x\r\n";
        QTest::newRow("field value EOF: nothing shown")
            << file(QStringList{"料理名", "a", "ジャンル", "EOF", "種別", "k", "調理法", "m", "カロリー", "1", "x"})
            << qsizetype(2) << "";
        QTest::newRow("dish named 料理名: nothing shown") << file(record("料理名", "1", {"x"})) << qsizetype(0) << "";
        QTest::newRow("heading words inside a longer line add nothing")
            << file(record("a", "1", {"x", "材料は冷やす", "分量 "})) << qsizetype(12)
            << "x\r\n材料は冷やす\r\n分量 \r\n";
        QTest::newRow("empty line then heading: two empty lines")
            << file(record("a", "1", {"x", "", "メモ", "y"})) << qsizetype(13) << "x\r\n\r\n\r\nメモ\r\ny\r\n";
        QTest::newRow("heading first: no empty line before it")
            << file(record("a", "1", {"注意"})) << qsizetype(10) << "注意\r\n";
        // 91 body lines put EOF at index 11 + 91 = 102, offset 100; with 150 lines the offset is
        // 159 and the whole body still comes back, so length sets no limit.
        QTest::newRow("91 lines: terminator at offset 100")
            << file(record("a", "1", numbered("l", 91))) << qsizetype(100) << numbered("l", 91).join("\r\n") + "\r\n";
        QTest::newRow("150 lines: shown whole")
            << file(record("a", "1", numbered("l", 150))) << qsizetype(159) << numbered("l", 150).join("\r\n") + "\r\n";
        QTest::newRow("no terminator: ends at the last line")
            << file(record("a", "1", {"x", "y"}), {}) << qsizetype(11) << "x\r\ny\r\n";
    }
    void body_text()
    {
        QFETCH(QStringList, lines);
        QFETCH(qsizetype, end_offset);
        QFETCH(QString, text);
        const LineTable t = table_of_lines(lines);
        // The name line is handed in directly; assemble_recipe_text ends every line with CRLF, the
        // last included, and adds the heading blank lines.
        const BodyLines body = extract_body(t, 2);
        QCOMPARE(body.end_offset, end_offset);
        QCOMPARE(assemble_recipe_text(body), text);
    }

    // A name line past the table (a dish not found) yields no body at all.
    void name_line_outside_table()
    {
        const LineTable t = table_of_lines(QStringList{"header"} + record("a", "1", {"x"}) + QStringList{"EOF"});
        // The miss yields line_count + 1 = 13, past the table, and extract_body is expected to
        // answer with end offset 0 and a null string.
        const BodyLines body = extract_body(t, ::find_name_line(t, u"なし"));
        QCOMPARE(body.end_offset, qsizetype(0));
        QCOMPARE(assemble_recipe_text(body), QString());
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "test_record.moc"
