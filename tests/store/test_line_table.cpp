// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the data file into the line table, and the numeric reading of a line.
#include "store/line_table.h"
#include "store_test_util.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QSet>
#include <numeric>
#include <QTest>

#include <iterator>
#include <sys/stat.h>

using namespace store_test;

class TestLineTable : public QObject {
    Q_OBJECT
private slots:
    void line_ends_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // CR LF or a lone CR ends a line, while a lone LF stays inside the line as a character. A
        // final line end adds no empty line, so "a\r\n\r\n" gives "a" and "".
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("no final line end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone cr ends lines") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("lone lf is a character") << QByteArray("a\nb\r\nc") << QStringList{"a\nb", "c"};
        QTest::newRow("lf before cr") << QByteArray("a\n\rb") << QStringList{"a\n", "b"};
        QTest::newRow("crlf crlf at end: empty last line") << QByteArray("a\r\n\r\n") << QStringList{"a", ""};
        QTest::newRow("cr cr: empty line between") << QByteArray("a\r\rb") << QStringList{"a", "", "b"};
        QTest::newRow("only crlf") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("zero bytes") << QByteArray() << QStringList{};
        // A NUL byte stays in the line's text.
        QTest::newRow("nul byte kept") << QByteArray("a\0b\r\n", 5) << QStringList{QString("a") + QChar(0) + "b"};
        // The CR after a lead byte is not taken as that byte's trail, so the line still ends there
        // and the lead byte decodes to U+FFFD.
        QTest::newRow("broken lead byte before crlf") << QByteArray("\x81\r\nx") << QStringList{"\uFFFD", "x"};
        QTest::newRow("header and EOF") << QByteArray("header\r\nEOF\r\n") << QStringList{"header", "EOF"};
        QTest::newRow("japanese") << sjis_lines({"料理名", "肉じゃが", "＜　人分＞"})
                                  << QStringList{"料理名", "肉じゃが", "＜　人分＞"};
    }
    void line_ends()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, bytes);
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        QCOMPARE(table_lines(t), lines);
        // The index line_count, one past the last line, already reads as empty.
        QVERIFY(t.rec_lines(t.line_count()).isEmpty());
    }

    // Lines at or beyond line_count read as empty, even after a longer load.
    void shorter_reload_reads_empty_beyond_end()
    {
        LineTable t;
        // The second assign replaces four lines with one; nothing may be left over from the longer
        // load.
        t.assign("1\r\n2\r\n3\r\n4\r\n");
        t.assign("5\r\n");
        QCOMPARE(t.line_count(), qsizetype(1));
        QCOMPARE(t.rec_lines(0), u"5");
        QCOMPARE(t.rec_values(0), 5.0);
        // The indices include negative ones, the old line count and one far beyond it; every
        // accessor gives empty or 0 for each.
        for (qsizetype k : {qsizetype(-1), qsizetype(1), qsizetype(3), qsizetype(30000), qsizetype(1) << 40}) {
            QVERIFY(t.rec_lines(k).isEmpty());
            QCOMPARE(t.rec_values(k), 0.0);
            QVERIFY(t.raw_line(k).isEmpty());
        }
    }

    // A reload decodes only what changed; whatever changed, the table must
    // equal one loaded afresh from the new bytes.
    // Listings compare tags in place of texts: equal tags must mean equal
    // texts, and a near miss must not share a word's tag.
    void line_tags_stand_for_texts()
    {
        QSet<LineTag> seen;
        QStringList texts = {"料理名", "ジャンル", "種別", "調理法", "カロリー", "EOF"};
        for (QStringView w : category_words())
            texts << w.toString();
        for (const QString& text : texts) {
            // Each label word and category word needs its own tag, never Other, and no two may
            // share one.
            const LineTag tag = classify_line(text);
            QVERIFY2(tag != LineTag::Other, qPrintable(text));
            QVERIFY2(!seen.contains(tag), qPrintable(text));
            seen.insert(tag);
        }
        // Near misses (a trailing space, a prefix, half-width katakana, lower case, a suffix, the
        // empty text) all have to classify as Other.
        for (const char* near : {"和食 ", "和", "ﾜｼｮｸ", "その他の", "eof", "ジャンル：", "全ジャンル2", ""})
            QCOMPARE(classify_line(QString::fromUtf8(near)), LineTag::Other);
    }

    // The listings' bulk copy reads each line as rec_lines does, also past
    // either end of the table.
    void copy_lines_reads_like_rec_lines()
    {
        LineTable t;
        QByteArray bytes;
        for (int i = 0; i < 100; ++i) // every tenth line a label, so the next is a name line
            bytes += sjis(i % 10 == 3 ? QStringLiteral("料理名") : QStringLiteral("行%1").arg(i)) + "\r\n";
        t.assign(bytes);
        // The indices are out of order, include duplicates, -1, line_count and beyond; the copy
        // keeps one entry per index, in the same order.
        const std::vector<qsizetype> lines = {-1, 0, 4, 14, 99, 100, 101, 5, 4, 4, 64, 94, 3};
        const QStringList copied = t.copy_lines(lines);
        QCOMPARE(copied.size(), qsizetype(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i)
            QCOMPARE(copied.at(qsizetype(i)), t.rec_lines(lines[i]));
    }

    // find_line gives the first line from the given one on that reads the
    // text, as comparing rec_lines one by one would, wherever in a long
    // table the lines of the same length lie; also lines whose bytes are
    // not what encoding their text gives (two codes of one character, bytes
    // that start no character, byte 5C) and lines ended by a lone CR or by
    // nothing.
    void find_line_matches_line_by_line()
    {
        // Texts to look for include the empty text, a backslash and the yen sign.
        const QString fixed[] = {"", "a", "ab", "ba", "abc", "料理名", "EOF", "\\", QString(QChar(kYenSign))};
        const QByteArray pieces[]
            = {sjis("a"), sjis("ab"), sjis("料理名"), "EOF",      "\x5C",     "\x80",     "\xA0", "\xFD",
               "\x81",    "\x87\x90", "\x81\xE0",     "\xED\x40", "\xFA\x5C", "\xB1\xDE", "\n"};
        // Three out of four line ends are CR LF and one is a lone CR.
        const QByteArray ends[] = {"\r\n", "\r\n", "\r\n", "\r"};
        QRandomGenerator rng(5);
        for (int run = 0; run < 300; ++run) {
            QByteArray bytes;
            for (int i = rng.bounded(80); i > 0; --i) {
                for (int j = rng.bounded(4); j > 0; --j)
                    bytes += pieces[rng.bounded(int(std::size(pieces)))];
                bytes += ends[rng.bounded(int(std::size(ends)))];
            }
            if (rng.bounded(3) == 0)
                bytes += pieces[rng.bounded(int(std::size(pieces)))]; // a last line without an end
            LineTable t;
            t.assign(bytes);
            const qsizetype n = t.line_count();
            QStringList texts(std::begin(fixed), std::end(fixed));
            // Up to four texts are taken from the table itself, so that some searches find a hit.
            for (int i = 0; i < 4 && n > 0; ++i)
                texts.append(t.rec_lines(rng.bounded(int(n))));
            for (const QString& text : texts) {
                // from runs from -1 to n + 1.
                const qsizetype from = rng.bounded(int(n + 3)) - 1;
                qsizetype expected = -1;
                // The reference scan starts at max(from, 0) and includes k == n, which reads
                // empty, so an empty text is found at n at the latest whenever from ≤ n. Otherwise
                // the expected result is -1.
                for (qsizetype k = std::max<qsizetype>(from, 0); k <= n && expected < 0; ++k)
                    if (t.rec_lines(k) == text)
                        expected = k;
                QCOMPARE(t.find_line(text, from), expected);
            }
        }
    }

    void reload_equals_fresh_load()
    {
        // The pieces mix labels, category words, values in both widths, every kind of line end and
        // a broken lead byte, so that edits can split, join or retag lines.
        const QByteArray pieces[] = {sjis("料理名"),
                                     sjis("ジャンル"),
                                     sjis("種別"),
                                     sjis("和食"),
                                     sjis("その他"),
                                     sjis("３５０"),
                                     "350",
                                     "\r\n",
                                     "\r",
                                     "\n",
                                     "\x81",
                                     "EOF",
                                     "a",
                                     "\x87\x90"};
        QRandomGenerator rng(2);
        auto random_bytes = [&] {
            QByteArray out;
            for (int i = rng.bounded(40); i > 0; --i)
                out += pieces[rng.bounded(int(std::size(pieces)))];
            return out;
        };
        for (int run = 0; run < 3000; ++run) {
            const QByteArray a = random_bytes();
            QByteArray b = a;
            // The edits are: append, truncate, overwrite one byte, insert in the middle, or leave
            // the bytes unchanged.
            switch (rng.bounded(5)) {
            case 0: b += random_bytes(); break;
            case 1: b.truncate(rng.bounded(int(b.size()) + 1)); break;
            case 2:
                if (!b.isEmpty())
                    b[rng.bounded(int(b.size()))] = "\r\nx\x82"[rng.bounded(4)];
                break;
            case 3: b.insert(rng.bounded(int(b.size()) + 1), random_bytes()); break;
            default: break; // unchanged
            }
            LineTable reloaded;
            reloaded.assign(a);
            // reloaded sees a and then b, while fresh sees only b; every accessor must agree.
            reloaded.assign(b);
            LineTable fresh;
            fresh.assign(b);
            QCOMPARE(reloaded.line_count(), fresh.line_count());
            for (qsizetype k = 0; k < fresh.line_count(); ++k) {
                QCOMPARE(reloaded.rec_lines(k), fresh.rec_lines(k));
                QCOMPARE(reloaded.rec_values(k), fresh.rec_values(k));
                QCOMPARE(reloaded.raw_line(k), fresh.raw_line(k));
                QCOMPARE(reloaded.tag(k), classify_line(fresh.rec_lines(k)));
            }
            // Label lists are compared for each tag from NameLabel up to, but not including,
            // FirstWord.
            for (int t = int(LineTag::NameLabel); t < int(LineTag::FirstWord); ++t) {
                const auto a = reloaded.label_lines(LineTag(t)), b = fresh.label_lines(LineTag(t));
                QVERIFY(std::equal(a.begin(), a.end(), b.begin(), b.end()));
            }
            // The shared name strings are rebuilt for what changed.
            std::vector<qsizetype> all(size_t(fresh.line_count()) + 1);
            // Indices run from 0 to line_count inclusive, so the empty read past the end is
            // checked too.
            std::iota(all.begin(), all.end(), qsizetype(0));
            const QStringList names = reloaded.copy_lines(all);
            for (qsizetype k = 0; k <= fresh.line_count(); ++k)
                QCOMPARE(names.at(k), fresh.rec_lines(k));
        }
    }

    void values_follow_lines()
    {
        LineTable t;
        t.assign(sjis_lines({"header", "カロリー", "350kcal", "３５０", "約350"}));
        QCOMPARE(t.rec_values(0), 0.0);
        QCOMPARE(t.rec_values(2), 350.0);
        QCOMPARE(t.rec_values(3), 350.0);
        QCOMPARE(t.rec_values(4), 0.0);
    }

    void file_states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("status");
        // A missing file and an empty file both count as Loaded with no lines; a folder and a file
        // without read permission are both Unreadable.
        QTest::newRow("missing") << "missing" << int(LoadStatus::Missing);
        QTest::newRow("zero bytes") << "empty" << int(LoadStatus::Loaded);
        QTest::newRow("a folder") << "folder" << int(LoadStatus::Unreadable);
        QTest::newRow("no read permission") << "noperm" << int(LoadStatus::Unreadable);
    }
    void file_states()
    {
        QFETCH(QString, state);
        QFETCH(int, status);
        // Root can read a file with mode 0, so that row cannot fail as expected.
        if (state == "noperm" && running_as_root())
            QSKIP("root reads a file without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        if (state == "empty")
            write_bytes(path, {});
        else if (state == "folder")
            QVERIFY(QDir(dir.path()).mkdir("kukudat2.txt"));
        else if (state == "noperm") {
            write_bytes(path, "h\r\nEOF\r\n");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        }
        LineTable t;
        // Two old lines are loaded first, so the test can see whether a load cleared the table.
        t.assign("old\r\nlines\r\n");
        const LoadResult r = load_lines(t, path);
        QCOMPARE(int(r.status), status);
        if (r.status == LoadStatus::Unreadable) {
            QVERIFY(!r.reason.isEmpty());
            QCOMPARE(t.line_count(), qsizetype(2)); // an unreadable file leaves the table alone
        } else {
            // Missing and empty files both leave the table with no lines.
            QCOMPARE(t.line_count(), qsizetype(0));
        }
    }

    // No line limit: a file far past 30001 lines loads whole.
    void loads_past_30001_lines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        QByteArray bytes = "header\r\n";
        const int lines = 45000;
        for (int i = 1; i < lines - 1; ++i)
            bytes += QByteArray::number(i) + "\r\n";
        bytes += "EOF\r\n";
        write_bytes(path, bytes);
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        QCOMPARE(t.line_count(), qsizetype(lines));
        QCOMPARE(t.rec_lines(30001), u"30001");
        QCOMPARE(t.rec_values(44998), 44998.0);
        QCOMPARE(t.rec_lines(lines - 1), u"EOF");
    }

    // Line positions are 32-bit: a file of 4 GiB or more is refused with a
    // message and the table keeps what it held (a sparse file: no disk used).
    void refuses_files_of_4_gib()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Some file systems cannot create a file this size, so the test is skipped there.
        if (!f.resize(qint64(1) << 32))
            QSKIP("no sparse files here");
        f.close();
        LineTable t;
        t.assign("old\r\nlines\r\n");
        const LoadResult r = load_lines(t, path);
        QCOMPARE(r.status, LoadStatus::Unreadable);
        // The reason has to say that the file is too large.
        QVERIFY2(r.reason.contains(u"大きすぎます"), qPrintable(r.reason));
        QCOMPARE(t.line_count(), qsizetype(2));
        QCOMPARE(t.rec_lines(1), u"lines");
    }

    void leading_value_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // The rows set the rules. ASCII blanks, tabs and LFs are skipped anywhere in the number
        // ("1 200" gives 1200), but an ideographic space is not. A comma or a second point ends
        // the number. An exponent without digits is ignored. Full-width digits, signs and points
        // count, and widths may be mixed.
        QTest::newRow("plain") << "350" << 350.0;
        QTest::newRow("unit after") << "350kcal" << 350.0;
        QTest::newRow("leading blank") << " 120" << 120.0;
        QTest::newRow("blank inside") << "1 200" << 1200.0;
        QTest::newRow("tabs and line feeds skipped") << "\t\n1\t2\n3" << 123.0;
        QTest::newRow("word first") << "約350" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("decimal") << "12.5g" << 12.5;
        QTest::newRow("second point stops") << "1.2.3" << 1.2;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("negative") << "-40" << -40.0;
        QTest::newRow("sign then blank") << "- 5" << -5.0;
        QTest::newRow("plus") << "+7" << 7.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("point alone") << "." << 0.0;
        QTest::newRow("exponent") << "1.5E3" << 1500.0;
        QTest::newRow("small e exponent") << "2e-1" << 0.2;
        QTest::newRow("exponent without digits") << "2E" << 2.0;
        QTest::newRow("exponent sign without digits") << "1e+" << 1.0;
        QTest::newRow("comma stops") << "1,200" << 1.0;
        QTest::newRow("full-width digits") << "３５０" << 350.0;
        QTest::newRow("full-width with unit") << "３５０ｋｃａｌ" << 350.0;
        QTest::newRow("full-width sign and point") << "－１２．５" << -12.5;
        QTest::newRow("full-width plus") << "＋３" << 3.0;
        QTest::newRow("mixed widths") << "1２3" << 123.0;
        QTest::newRow("ideographic space is not skipped") << "　350" << 0.0;
        QTest::newRow("kanji numerals are not digits") << "三百" << 0.0;
    }
    void leading_value()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The :: picks the free function, because inside this slot the unqualified name would mean
        // the slot itself.
        QCOMPARE(::leading_value(text), value);
    }
};

// QTEST_GUILESS_MAIN creates an application object with no GUI.
QTEST_GUILESS_MAIN(TestLineTable)
#include "test_line_table.moc"
