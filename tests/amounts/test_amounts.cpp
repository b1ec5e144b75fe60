// SPDX-License-Identifier: GPL-3.0-or-later
// Amounts read and scaled: the table of lines (lines.tsv) at four ratios,
// scaling there and back, the reading of quantities, the number of people,
// and whole bodies.
#include "amounts/amounts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <limits>
#include <numeric>

using namespace amounts;

// Lets QTest columns and QFETCH carry LineOutcome and Ratio values; without it the addColumn calls
// for these types fail to compile.
Q_DECLARE_METATYPE(amounts::LineOutcome)
Q_DECLARE_METATYPE(amounts::Ratio)

namespace {

// number is the line's place in lines.tsv, counting the blank and comment lines that are skipped,
// so row names and fatal messages point at the file's own line.
struct TableRow {
    int number;
    QString line;
    QStringList expected; // at x1/2, x2, x3, x5/2
};

// Same order as kRatioNames and as the four expected cells of each row: the k-th ratio is checked
// against cells[k + 1].
constexpr Ratio kTableRatios[] = {{1, 2}, {2, 1}, {3, 1}, {5, 2}};
const char* const kRatioNames[] = {"x1/2", "x2", "x3", "x5/2"};

const QList<TableRow>& table_rows()
{
    // Read once and shared by every test that walks the table. An unreadable file or a malformed
    // row stops the whole run with qFatal rather than quietly yielding fewer rows.
    static const QList<TableRow> rows = [] {
        QList<TableRow> out;
        QFile f(QStringLiteral(KUKU_AMOUNTS_TABLE));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read the table of lines");
        int number = 0;
        // A final newline leaves an empty last piece, which the isEmpty test below skips; number
        // still advances for it.
        for (const QByteArray& raw : f.readAll().split('\n')) {
            ++number;
            const QString text = QString::fromUtf8(raw);
            if (text.isEmpty() || text.startsWith(u'#'))
                continue;
            const QStringList cells = text.split(u'\t');
            // A row is the line itself, then its expected text at x1/2, x2, x3 and x5/2.
            if (cells.size() != 5)
                qFatal("lines.tsv:%d: five cells expected", number);
            out.append({number, cells[0], cells.mid(1)});
        }
        return out;
    }();
    return rows;
}

// Gives the name an "=" cell is compared with, so "=Kept" passes only when the outcome is Kept.
QString outcome_name(LineOutcome o)
{
    switch (o) {
    case LineOutcome::Text: return QStringLiteral("Text");
    case LineOutcome::Unscalable: return QStringLiteral("Unscalable");
    case LineOutcome::Scaled: return QStringLiteral("Scaled");
    case LineOutcome::Kept: return QStringLiteral("Kept");
    case LineOutcome::Unsure: return QStringLiteral("Unsure");
    }
    // Reached only for a value outside the enumerators, which then matches no expected name.
    return {};
}

// A line's quantities as one comparable text: "Volume 45/2 ml; Count 2..3 個".
QString describe(const ParsedLine& p)
{
    // Indexed by int(q.kind), so this order must match QuantityKind's enumerators.
    static const char* const kinds[] = {"Volume", "Weight", "Count", "NotScalable"};
    auto ratio = [](Ratio r) {
        // {45, 2} reads "45/2" and {300, 1} reads "300".
        return r.den == 1 ? QString::number(r.num) : QStringLiteral("%1/%2").arg(r.num).arg(r.den);
    };
    QStringList parts;
    for (const Quantity& q : p.quantities) {
        QString s = QString::fromLatin1(kinds[int(q.kind)]);
        if (q.kind != QuantityKind::NotScalable) {
            s += u' ' + ratio(q.low);
            // A range is shown only when its ends differ: "2..3" for 2〜3個, a bare "1" for 各１片.
            if (!(q.high == q.low))
                s += QStringLiteral("..") + ratio(q.high);
        }
        // The unit is appended even when empty, which is why the "half" row expects "Count 1/2 "
        // with a trailing space.
        parts << s + u' ' + q.unit + (q.aside ? QStringLiteral(" aside") : QString());
    }
    return parts.join(QStringLiteral("; "));
}

// The quantities of p multiplied by r, exactly.
QList<Quantity> times(const QList<Quantity>& qs, Ratio r)
{
    auto mul = [&](Ratio a) {
        // Multiplies, then reduces by the gcd so the result compares equal to a reduced fraction:
        // {15,2} times {2,1} is 30/2, stored as {15,1}. With n zero, gcd is d and the result is
        // 0/1.
        qint64 n = a.num * r.num, d = a.den * r.den;
        const qint64 g = std::gcd(n, d);
        return Ratio{n / g, d / g};
    };
    QList<Quantity> out;
    for (Quantity q : qs) {
        q.low = mul(q.low);
        q.high = mul(q.high);
        out << q;
    }
    return out;
}

// Packs three counts into one number, with weights 100 apart, so one comparison shows whether any
// spoon or cup word was gained or lost: 大さじ１と小さじ１／２ gives 1 + 100 = 101. The counts stay distinct
// while each is below 100.
int measure_words(const QString& line)
{
    return int(line.count(QStringLiteral("大さじ"))) * 1 + int(line.count(QStringLiteral("小さじ"))) * 100
           + int(line.count(QStringLiteral("カップ"))) * 10000;
}

} // namespace

class TestAmounts : public QObject {
    Q_OBJECT
private slots:
    // Every line of the table at ×1/2, ×2, ×3 and 2→5 people.
    void table_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Ratio>("ratio");
        QTest::addColumn<QString>("expected");
        // Guards against a truncated or empty table passing with few rows.
        QVERIFY(table_rows().size() >= 300);
        for (const TableRow& row : table_rows())
            for (int k = 0; k < 4; ++k)
                QTest::addRow("%d %s %s", row.number, kRatioNames[k], qPrintable(row.line))
                    << row.line << kTableRatios[k] << row.expected[k];
    }
    void table()
    {
        QFETCH(QString, line);
        QFETCH(Ratio, ratio);
        QFETCH(QString, expected);
        const ScaledLine got = scale_line(line, ratio);
        // An expected cell starting with "=" means the line must come back unchanged, with the
        // outcome named after the "=".
        if (expected.startsWith(u'=')) {
            QCOMPARE(got.text, line);
            QCOMPARE(outcome_name(got.outcome), expected.mid(1));
        } else {
            QCOMPARE(got.text, expected);
            QCOMPARE(got.outcome, LineOutcome::Scaled);
        }
        // A mark says why; nothing else carries a note.
        const bool marked = got.outcome == LineOutcome::Kept || got.outcome == LineOutcome::Unsure;
        // The note is non-empty exactly for Kept and Unsure; Text, Unscalable and Scaled carry
        // none.
        QCOMPARE(got.note.isEmpty(), !marked);
    }

    // Scaling by a and then by 1/a gives the line back where nothing was
    // rounded: every quantity of the scaled line is exactly a times the
    // line's, each spoon and cup kept its measure, and the line writes no
    // style a whole number cannot keep (½, 半, 1・1/2, 1,000 and decimals: ×2
    // of 1.5合 is 3合, whose half is written 1と1/2合). Every line comes back
    // from ×1.
    void round_trip()
    {
        const Ratio ratios[] = {{2, 1}, {3, 1}, {1, 2}, {1, 3}, {5, 2}, {2, 5}, {3, 4}};
        int qualifying = 0;
        for (const TableRow& row : table_rows()) {
            const QString& line = row.line;
            // At x1 every line, styled or not, must come back unchanged before any line is
            // skipped.
            QCOMPARE(scale_line(line, {1, 1}).text, line);
            // Skips fraction glyphs, 半, decimal points and a digit followed by ・ or a comma, since
            // scaling there and back rewrites these in another style.
            static const QRegularExpression style(QStringLiteral("[½⅓⅔¼¾⅛半.．]|[0-9０-９][・,，]"));
            if (line.contains(style))
                continue;
            const ParsedLine before = parse_line(line);
            for (const Ratio a : ratios) {
                const ScaledLine there = scale_line(line, a);
                // Only lines that were scaled, whose quantities came out exactly a times the
                // original, and whose spoon and cup words match, are used. A rounded amount, or a
                // spoon turned into a cup, cannot be expected to return.
                if (there.outcome != LineOutcome::Scaled)
                    continue;
                const ParsedLine after = parse_line(there.text);
                if (after.quantities != times(before.quantities, a)
                    || measure_words(there.text) != measure_words(line))
                    continue;
                ++qualifying;
                // The inverse ratio swaps numerator and denominator: x5/2 is undone by {2, 5}.
                const ScaledLine back = scale_line(there.text, {a.den, a.num});
                if (back.text != line)
                    QFAIL(qPrintable(QStringLiteral("%1 → %2 → %3").arg(line, there.text, back.text)));
            }
        }
        // Requires at least 1000 qualifying pairs so the loop cannot pass by skipping almost
        // everything.
        QVERIFY2(qualifying >= 1000, qPrintable(QString::number(qualifying)));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<LineOutcome>("outcome");
        QTest::addColumn<QString>("quantities");
        // 大さじ１と１／２ is 1.5 spoons of 15 ml, so 45/2 ml.
        QTest::newRow("spoons, mixed") << "砂糖　大さじ１と１／２" << "砂糖" << LineOutcome::Scaled << "Volume 45/2 ml";
        QTest::newRow("range and weight") << "じゃがいも　２〜３個（約３００ｇ）" << "じゃがいも" << LineOutcome::Scaled
                                          << "Count 2..3 個; Weight 300 g aside";
        QTest::newRow("two ingredients") << "（カラメル）砂糖　４０ｇ・水　大さじ２" << "（カラメル）砂糖"
                                         << LineOutcome::Scaled << "Weight 40 g; Volume 30 ml";
        QTest::newRow("litres") << "水 1.5L" << "水" << LineOutcome::Scaled << "Volume 1500 ml";
        QTest::newRow("kilograms") << "鶏ガラ 1kg" << "鶏ガラ" << LineOutcome::Scaled << "Weight 1000 g";
        // Two 合 read as 360 at 180 per 合, yet the unit stays 合 rather than ml.
        QTest::newRow("rice") << "米　２合" << "米" << LineOutcome::Scaled << "Volume 360 合";
        // Half a cup reads as 100, so a cup counts as 200 ml.
        QTest::newRow("cup after") << "水 1/2カップ" << "水" << LineOutcome::Scaled << "Volume 100 ml";
        QTest::newRow("half") << "玉ねぎ　半分" << "玉ねぎ" << LineOutcome::Scaled << "Count 1/2 ";
        QTest::newRow("length") << "大根　５ｃｍ" << "大根" << LineOutcome::Scaled << "Count 5 ｃｍ";
        QTest::newRow("each") << "にんにく・しょうが　各１片" << "にんにく・しょうが" << LineOutcome::Scaled
                              << "Count 1 片";
        QTest::newRow("pinch") << "塩　少々" << "塩" << LineOutcome::Unscalable << "NotScalable 少々";
        // A number with no unit yields no quantity at all and the Unsure outcome, which carries a
        // note.
        QTest::newRow("bare number") << "鶏肉　300" << "鶏肉" << LineOutcome::Unsure << "";
        QTest::newRow("no gap") << "砂糖大さじ２" << "砂糖" << LineOutcome::Scaled << "Volume 30 ml";
        QTest::newRow("numbers in the name") << "3倍濃縮めんつゆ　大さじ2" << "3倍濃縮めんつゆ" << LineOutcome::Scaled
                                             << "Volume 30 ml";
        QTest::newRow("heading") << "【たれ】" << "【たれ】" << LineOutcome::Text << "";
        // 大さじ１ plus 小さじ１／２ is 15 + 5/2 = 35/2 ml, so two spoon words add into one quantity.
        QTest::newRow("spoons joined") << "しょうゆ　大さじ１と小さじ１／２" << "しょうゆ" << LineOutcome::Scaled
                                       << "Volume 35/2 ml";
        // The bracketed weight after 2枚 is marked aside, while the amount after ・ counts as a
        // quantity of its own.
        QTest::newRow("in brackets after") << "豚バラ肉　２枚（約１５０ｇ）・水 100ml" << "豚バラ肉"
                                           << LineOutcome::Scaled << "Count 2 枚; Weight 150 g aside; Volume 100 ml";
    }

    void write_quantity_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Ratio>("low");
        QTest::addColumn<Ratio>("high");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("written");
        // Kinds travel through the data table as int and are turned back into QuantityKind in
        // write_quantity.
        const int volume = int(QuantityKind::Volume), weight = int(QuantityKind::Weight),
                  count = int(QuantityKind::Count);
        QTest::newRow("tablespoons") << volume << Ratio{45, 2} << Ratio{45, 2} << "ml" << "大さじ1と1/2";
        // 15/2 ml is written as half a tablespoon rather than one and a half teaspoons.
        QTest::newRow("the simpler spoon") << volume << Ratio{15, 2} << Ratio{15, 2} << "ml" << "大さじ1/2";
        QTest::newRow("teaspoons") << volume << Ratio{10, 1} << Ratio{10, 1} << "ml" << "小さじ2";
        QTest::newRow("cups") << volume << Ratio{300, 1} << Ratio{300, 1} << "ml" << "カップ1と1/2";
        // 230 ml sits just under cup 1¼ (250 ml), so it is written as that amount with 弱; 5/3 本,
        // just above 1½, takes 強 instead.
        QTest::newRow("off the grid") << volume << Ratio{230, 1} << Ratio{230, 1} << "ml" << "カップ1と1/4弱";
        // Half a millilitre is below the spoon grid and is written in decimal ml.
        QTest::newRow("a drop") << volume << Ratio{1, 2} << Ratio{1, 2} << "ml" << "0.5ml";
        QTest::newRow("spoon range") << volume << Ratio{15, 1} << Ratio{30, 1} << "ml" << "大さじ1〜2";
        QTest::newRow("grams") << weight << Ratio{1250, 1} << Ratio{1250, 1} << "g" << "1250g";
        // 1234 g is rounded to 1200g, while 1250 g is kept exactly.
        QTest::newRow("grams rounded") << weight << Ratio{1234, 1} << Ratio{1234, 1} << "g" << "1200g";
        QTest::newRow("gram range") << weight << Ratio{200, 1} << Ratio{300, 1} << "g" << "200〜300g";
        QTest::newRow("rice") << volume << Ratio{540, 1} << Ratio{540, 1} << "合" << "3合";
        QTest::newRow("rice, a half") << volume << Ratio{270, 1} << Ratio{270, 1} << "合" << "1と1/2合";
        QTest::newRow("rice off the grid") << volume << Ratio{340, 1} << Ratio{340, 1} << "合" << "2合弱";
        QTest::newRow("count") << count << Ratio{3, 2} << Ratio{3, 2} << "個" << "1と1/2個";
        QTest::newRow("count range") << count << Ratio{3, 1} << Ratio{4, 1} << "個" << "3〜4個";
        QTest::newRow("count off the grid") << count << Ratio{5, 3} << Ratio{5, 3} << "本" << "1と1/2本強";
    }
    void write_quantity()
    {
        QFETCH(int, kind);
        QFETCH(Ratio, low);
        QFETCH(Ratio, high);
        QFETCH(QString, unit);
        QFETCH(QString, written);
        // The braces follow Quantity's member order: low, high, kind, unit.
        QCOMPARE(amounts::write_quantity({low, high, QuantityKind(kind), unit}), written);
    }
    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(LineOutcome, outcome);
        QFETCH(QString, quantities);
        const ParsedLine p = parse_line(line);
        QCOMPARE(p.name, name);
        QCOMPARE(p.outcome, outcome);
        QCOMPARE(describe(p), quantities);
        QCOMPARE(p.note.isEmpty(), outcome != LineOutcome::Unsure);
    }

    void servings_data()
    {
        QTest::addColumn<QString>("text");
        // servings_of gives no value when none is stated; value_or(0) turns that into 0 for
        // comparison.
        QTest::addColumn<int>("people"); // 0: none stated
        QTest::newRow("bracketed") << "＜４人分＞" << 4;
        QTest::newRow("half-width") << "2人前" << 2;
        QTest::newRow("range gives the first") << "２〜３人分" << 2;
        QTest::newRow("kanji") << "二人分" << 2;
        QTest::newRow("with more") << "4人分（約800ml）" << 4;
        // The count of people is found on the line under the 分量 heading, with CR LF line ends.
        QTest::newRow("under its heading") << "分量\r\n＜１０人分＞\r\n" << 10;
        QTest::newRow("no number") << "作りやすい分量" << 0;
        // A yield in 個 is not a count of people, so no number is given.
        QTest::newRow("not people") << "＜４個分＞" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void servings()
    {
        QFETCH(QString, text);
        QFETCH(int, people);
        QCOMPARE(servings_of(text).value_or(0), people);
    }

    void body_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<Ratio>("ratio");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<LineOutcome>>("outcomes");
        using O = LineOutcome;
        // Only lines under 材料 are scaled. Amounts under 作り方 and メモ stay Text, and the egg is Kept
        // at both x1/2 and x3/4 because half or three quarters of one egg is not written.
        const QStringList body{"分量", "＜４人分＞", "", "材料", "牛薄切り肉　２００ｇ", "卵　１個", "塩　少々",
                               "しょうゆ　大さじ４", "", "作り方", "１．砂糖大さじ２を加えて１０分煮る。", "",
                               "メモ", "２人分なら大さじ２。"};
        QTest::newRow("4 to 2 people")
            << body.join("\r\n") << Ratio{1, 2}
            << QStringList{"分量", "＜２人分＞", "", "材料", "牛薄切り肉　１００ｇ", "卵　１個", "塩　少々",
                           "しょうゆ　大さじ２", "", "作り方", "１．砂糖大さじ２を加えて１０分煮る。", "",
                           "メモ", "２人分なら大さじ２。"}
            << QList<O>{O::Text, O::Scaled, O::Text, O::Text, O::Scaled, O::Kept, O::Unscalable, O::Scaled,
                        O::Text, O::Text, O::Text, O::Text, O::Text, O::Text};
        QTest::newRow("LF only, 4 to 3 people")
            << body.join("\n") << Ratio{3, 4}
            << QStringList{"分量", "＜３人分＞", "", "材料", "牛薄切り肉　１５０ｇ", "卵　１個", "塩　少々",
                           "しょうゆ　大さじ３", "", "作り方", "１．砂糖大さじ２を加えて１０分煮る。", "",
                           "メモ", "２人分なら大さじ２。"}
            << QList<O>{O::Text, O::Scaled, O::Text, O::Text, O::Scaled, O::Kept, O::Unscalable, O::Scaled,
                        O::Text, O::Text, O::Text, O::Text, O::Text, O::Text};
        // Three people at x1/2 is not a whole number, so the heading is Kept. The trailing CR LF
        // yields a final empty line.
        QTest::newRow("people not whole")
            << "分量\r\n＜３人分＞\r\n材料\r\n酒　大さじ２\r\n" << Ratio{1, 2}
            << QStringList{"分量", "＜３人分＞", "材料", "酒　大さじ１", ""}
            << QList<O>{O::Text, O::Kept, O::Text, O::Scaled, O::Text};
        QTest::newRow("no number of people")
            << "分量\r\n作りやすい分量\r\n材料\r\nバター　２０ｇ" << Ratio{3, 1}
            << QStringList{"分量", "作りやすい分量", "材料", "バター　６０ｇ"}
            << QList<O>{O::Text, O::Text, O::Text, O::Scaled};
        // A yield in 本 is scaled like a count of people, although servings_of does not read it as
        // one.
        QTest::newRow("yield of pieces")
            << "分量\r\n＜１０本分＞\r\n材料\r\n春巻きの皮　１０枚" << Ratio{1, 2}
            << QStringList{"分量", "＜５本分＞", "材料", "春巻きの皮　５枚"}
            << QList<O>{O::Text, O::Scaled, O::Text, O::Scaled};
        // At x1 leading zeros are kept as written; the lines still count as Scaled.
        QTest::newRow("x1 keeps numbers as written")
            << "分量\r\n＜０３人分＞\r\n材料\r\n卵　01個" << Ratio{1, 1}
            << QStringList{"分量", "＜０３人分＞", "材料", "卵　01個"} << QList<O>{O::Text, O::Scaled, O::Text, O::Scaled};
        // A line before the 材料 heading is Text even when it reads as an amount.
        QTest::newRow("nothing under 材料 before it")
            << "砂糖　大さじ２\r\n材料\r\n砂糖　大さじ２" << Ratio{2, 1}
            << QStringList{"砂糖　大さじ２", "材料", "砂糖　大さじ４"} << QList<O>{O::Text, O::Text, O::Scaled};
    }
    void body()
    {
        QFETCH(QString, body);
        QFETCH(Ratio, ratio);
        QFETCH(QStringList, lines);
        QFETCH(QList<LineOutcome>, outcomes);
        const ScaledBody got = scale_body(body, ratio);
        QCOMPARE(got.lines, lines);
        QCOMPARE(got.line_outcomes.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(got.line_outcomes[i].text, lines[i]);
            QCOMPARE(got.line_outcomes[i].outcome, outcomes[i]);
        }
        // text() joins the lines with CR LF whatever line ends the body had.
        QCOMPARE(got.text(), lines.join("\r\n"));
    }

    // A body at ×1 is the body, line ends made CR LF.
    void body_unchanged_at_one()
    {
        QString body;
        for (const TableRow& row : table_rows())
            body += row.line + "\r\n";
        const QString text = "分量\r\n＜２人分＞\r\n材料\r\n" + body + "作り方\r\n煮る。";
        QCOMPARE(scale_body(text, {1, 1}).text(), text);
        // {2, 2} must behave as x1, and a body with LF ends comes back with CR LF.
        QCOMPARE(scale_body(QString(text).replace("\r\n", "\n"), {2, 2}).text(), text);
    }

    // Ratios no control offers leave every line as it is, without a crash.
    void odd_ratios_data()
    {
        QTest::addColumn<Ratio>("ratio");
        // A zero numerator or denominator, a negative ratio, and ratios at the limits of qint64,
        // where multiplying an amount would overflow.
        QTest::newRow("zero") << Ratio{0, 1};
        QTest::newRow("no denominator") << Ratio{1, 0};
        QTest::newRow("negative") << Ratio{-2, 1};
        QTest::newRow("huge") << Ratio{std::numeric_limits<qint64>::max(), 1};
        QTest::newRow("tiny") << Ratio{1, std::numeric_limits<qint64>::max()};
    }
    void odd_ratios()
    {
        QFETCH(Ratio, ratio);
        for (const TableRow& row : table_rows()) {
            const ScaledLine got = scale_line(row.line, ratio);
            QCOMPARE(got.text, row.line);
            // Each line keeps its text and is never reported as Scaled.
            QVERIFY(got.outcome != LineOutcome::Scaled);
        }
        // The body keeps its people count and amounts too.
        QCOMPARE(scale_body(u"分量\r\n＜２人分＞\r\n材料\r\n砂糖　大さじ１", ratio).text(),
                 QStringLiteral("分量\r\n＜２人分＞\r\n材料\r\n砂糖　大さじ１"));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestAmounts)
#include "test_amounts.moc"
