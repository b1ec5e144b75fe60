// SPDX-License-Identifier: GPL-3.0-or-later
// The sample collection that `make run` starts with: code page 932, CR LF,
// and every record in the shape the program writes.
#include "store/line_table.h"
#include "store/record.h"

#include <QFile>
#include <QSet>
#include <QTest>

class TestSampleData : public QObject {
    Q_OBJECT
private slots:
    void bytes_are_cp932_with_crlf();
    void every_record_is_well_formed();
};

// The examples directory comes from the KUKU_EXAMPLES macro, which must be a string literal so
// that it joins the file name at compile time.
static QString sample_path() { return QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt"); }

void TestSampleData::bytes_are_cp932_with_crlf()
{
    QFile f(sample_path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Ending with this sequence checks both that the last line is EOF and that the line before it
    // ended with CR LF.
    QVERIFY(bytes.endsWith("\r\nEOF\r\n"));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // Each LF must follow a CR and each CR must precede an LF; the index checks keep the first and
    // last bytes in range, and a failed QVERIFY2 returns at the first lone byte.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            QVERIFY2(i > 0 && bytes[i - 1] == '\r', "lone LF");
        if (bytes[i] == '\r')
            QVERIFY2(i + 1 < bytes.size() && bytes[i + 1] == '\n', "lone CR");
    }
    LineTable table;
    QCOMPARE(load_lines(table, sample_path()).status, LoadStatus::Loaded);
    // A replacement character in any decoded line means load_lines met bytes it could not read as
    // the expected code page.
    for (qsizetype k = 0; k < table.line_count(); ++k)
        QVERIFY2(!table.rec_lines(k).contains(QChar::ReplacementCharacter),
                 qPrintable(QStringLiteral("line %1 does not decode").arg(k)));
}

void TestSampleData::every_record_is_well_formed()
{
    LineTable table;
    QCOMPARE(load_lines(table, sample_path()).status, LoadStatus::Loaded);
    const qsizetype n = table.line_count();
    QVERIFY(!table.rec_lines(0).isEmpty());
    QCOMPARE(table.rec_lines(n - 1), u"EOF");

    // The allowed vocabularies; the seen sets collect what the sample really uses, for the
    // coverage checks after the loop.
    const QSet<QString> genres = {"和食", "洋食", "中華", "その他"};
    const QSet<QString> kinds
        = {"ご飯類", "魚貝料理", "肉料理", "野菜料理", "めん類", "スープ類", "たまご料理", "デザート", "その他"};
    const QSet<QString> methods = {"炒める", "焼く", "煮る", "揚げる", "茹でる", "蒸す", "冷製", "その他"};
    QSet<QString> seen_genres, seen_kinds, seen_methods, names;

    qsizetype k = 1; // line 0 is the header
    // Each record opens with the 料理名 heading on its own line and the dish name on the next, so the
    // loop runs while line k is that heading.
    while (table.rec_lines(k) == u"料理名") {
        const qsizetype name_line = k + 1;
        const QString name = table.rec_lines(name_line);
        QVERIFY2(!name.isEmpty() && !names.contains(name), qPrintable(name));
        names.insert(name);
        // The dish opens its own record: no earlier line carries its name.
        QCOMPARE(find_name_line(table, name), name_line);

        QCOMPARE(table.rec_lines(name_line + 1), u"ジャンル");
        QCOMPARE(table.rec_lines(name_line + 3), u"種別");
        QCOMPARE(table.rec_lines(name_line + 5), u"調理法");
        QCOMPARE(table.rec_lines(name_line + 7), u"カロリー");
        const QString genre = table.rec_lines(name_line + 2);
        const QString kind = table.rec_lines(name_line + 4);
        const QString method = table.rec_lines(name_line + 6);
        QVERIFY2(genres.contains(genre), qPrintable(name));
        QVERIFY2(kinds.contains(kind), qPrintable(name));
        QVERIFY2(methods.contains(method), qPrintable(name));
        seen_genres.insert(genre);
        seen_kinds.insert(kind);
        seen_methods.insert(method);
        // The line after カロリー must hold a positive calorie value.
        QVERIFY2(table.rec_values(name_line + 8) > 0, qPrintable(name));

        // The body: the five headings in order, each followed by content,
        // laid out like the recipe window's template.
        const BodyLines body = extract_body(table, name_line);
        // Keeps only the body cells: end_offset counts from the name line, so subtracting the
        // body's own offset leaves their number.
        const QStringList lines = body.cells.mid(0, body.end_offset - record_offset::body);
        qsizetype next = 0;
        for (const QString& line : lines) {
            // A heading line must be the next one expected, so a repeated or out-of-order heading
            // fails here; next then counts how many were met.
            if (body_headings().contains(line)) {
                QVERIFY2(next < body_headings().size() && line == body_headings()[next],
                         qPrintable(name + u' ' + line));
                ++next;
            }
        }
        QVERIFY2(next == body_headings().size(), qPrintable(name));
        QCOMPARE(lines.first(), QStringLiteral("分量"));
        // The last line must be content, so the final heading, 注意, is never left empty.
        QVERIFY2(lines.last() != QStringLiteral("注意") && !lines.last().isEmpty(), qPrintable(name));

        // Jumps past the body to the next 料理名 heading or to the EOF line.
        k = name_line + body.end_offset;
    }
    QCOMPARE(k, n - 1); // the records run up to the final EOF line
    // Coverage of the sample: at least 12 dishes, every genre, and at least six kinds and six
    // methods.
    QVERIFY2(names.size() >= 12, qPrintable(QString::number(names.size())));
    QCOMPARE(seen_genres, genres);
    QVERIFY(seen_kinds.size() >= 6);
    QVERIFY(seen_methods.size() >= 6);
}

QTEST_GUILESS_MAIN(TestSampleData)
#include "test_sample_data.moc"
