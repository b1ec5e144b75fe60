// SPDX-License-Identifier: GPL-3.0-or-later
// Every fast path against its plain twin (tests/common/plain_twins.h), on the
// sample recipes and on tables made at random from the words that matter to
// the record layout, with every kind of line end.
#include "core/keyword_listing.h"
#include "core/listings.h"
#include "store/cp932.h"
#include "store/file_composition.h"
#include "store/keyword_search.h"
#include "store/record_encoding.h"
#include "tests/common/plain_twins.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

QByteArray sample_bytes()
{
    // KUKU_EXAMPLES is a path given at build time; if the file can't be read, qFatal stops the
    // whole run instead of failing only this test.
    QFile f(QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the sample recipes");
    return f.readAll();
}

// Lines drawn from labels, category words, "EOF", numbers, names and body
// text, ended by CR LF, a lone CR or (last) nothing: records that are whole,
// cut short, out of order or run together.
QByteArray random_table(quint32 seed)
{
    QRandomGenerator rng(seed);
    QStringList pool;
    for (const QStringView w : vocabulary::record_labels)
        pool << w.toString();
    for (const QStringView w : category_words())
        pool << w.toString();
    pool << "EOF"
         << ""
         << "350"
         << "約460kcal"
         << "１２０"
         << "-5"
         << "肉じゃが"
         << "ｶﾞｰﾘｯｸ炒め"
         << "豚汁"
         << "じゃがいも　３個"
         << "波〜"
         << "分量"
         << "材料";
    QByteArray out;
    // bounded(1, 120) excludes its upper bound, so a table has 1 to 119 lines and is never empty.
    const int lines = int(rng.bounded(1, 120));
    for (int i = 0; i < lines; ++i) {
        // One line in three comes from the whole pool; the others come from its first seven
        // entries, which are filled from the record labels, so record-shaped runs turn up often.
        const QString text = rng.bounded(3) == 0 ? pool[int(rng.bounded(int(pool.size())))]
                                                 : pool[int(rng.bounded(7))]; // labels often
        out += cp932_encode(text).bytes;
        // Every line but the last gets an end, and the last gets one half the time; one end in six
        // is a lone CR, so a table can mix CR LF and bare CR.
        if (i + 1 < lines || rng.bounded(2))
            out += rng.bounded(6) == 0 ? "\r" : "\r\n";
    }
    return out;
}

} // namespace

// Each fast function in compare is run next to its plain twin from tests/common/plain_twins.h on
// one byte string, and QCOMPARE needs their results to be equal; random_tables runs it on many
// seeded tables and sample_recipes on the sample file.
class TestPlainTwins : public QObject {
    Q_OBJECT

    void compare(const QByteArray& bytes)
    {
        const LineTable t = plain::fresh_load(bytes);

        // A table that held other bytes before, loaded over with these.
        static LineTable reused;
        reused.assign(bytes);
        QCOMPARE(reused.line_count(), t.line_count());
        QCOMPARE(reused.raw_bytes(), t.raw_bytes());
        for (qsizetype k = 0; k < t.line_count(); ++k) {
            QCOMPARE(reused.rec_lines(k), t.rec_lines(k));
            QCOMPARE(reused.tag(k), classify_line(t.rec_lines(k)));
        }

        // The step is about an eighth of the table and at least 1, so about nine lines are probed;
        // with 40 lines k runs 0, 5, …, 40.
        for (qsizetype k = 0; k <= t.line_count(); k += qMax<qsizetype>(1, t.line_count() / 8)) {
            const QString text = t.rec_lines(k);
            QCOMPARE(t.find_line(text), plain::find_line(t, text));
            // Searching from k + 1 checks that both sides skip the earlier copies and find the
            // same later duplicate.
            QCOMPARE(t.find_line(text, k + 1), plain::find_line(t, text, k + 1));
        }
        QCOMPARE(t.find_line(u"どこにもない料理"), plain::find_line(t, u"どこにもない料理"));

        const QByteArray record = *encode_record({"試作", "和食", "肉料理", "煮る", "350", "分量\r\n材料"});
        QCOMPARE(compose_file(t, record), plain::compose_file(t, record));

        QCOMPARE(list_all_dishes(t).dishes, plain::names_at(t, plain::all_dishes(t)));
        QCOMPARE(list_everything(t).dishes, plain::names_at(t, plain::everything(t)));
        FilterState all;
        for (const QStringView w : category_words()) {
            const QString word = w.toString();
            QCOMPARE(list_by_genre(t, word).dishes, plain::names_at(t, plain::by_genre(t, word)));
            QCOMPARE(list_by_kind(t, all, word).dishes, plain::names_at(t, plain::by_kind(t, all, word)));
            QCOMPARE(list_by_method(t, all, word).dishes, plain::names_at(t, plain::by_method(t, all, word)));
        }
        for (const QStringView g : vocabulary::genres) {
            FilterState f;
            f.cur_genre = g.toString();
            for (const QStringView k : vocabulary::kinds) {
                QCOMPARE(list_by_kind(t, f, k.toString()).dishes,
                         plain::names_at(t, plain::by_kind(t, f, k.toString())));
                f.cur_kind = k.toString();
                QCOMPARE(list_by_method(t, f, u"煮る"_qs).dishes,
                         plain::names_at(t, plain::by_method(t, f, u"煮る"_qs)));
                // Resets cur_kind to a default FilterState's value so each kind is tried under the
                // genre alone.
                f.cur_kind = all.cur_kind;
            }
        }
        // The last range is only half a calorie wide and has a fractional bound, so both sides
        // must treat the edge values the same.
        for (const auto& [low, high] : {std::pair{u"0", u"500"}, {u"-1e9", u"1e9"}, {u"349.5", u"350"}})
            QCOMPARE(list_by_calories(t, low, high).dishes, plain::names_at(t, plain::by_calories(t, low, high)));

        // The queries cover two words split by a space, full-width katakana for a name the pool
        // holds in half-width, a record label used as a search word, and a tilde character that
        // differs from the one in the pool's 波〜.
        for (const QString& typed :
             {u"肉"_qs, u"じゃが 豚"_qs, u"ガーリック"_qs, u"350"_qs, u"料理名"_qs, u"波～"_qs}) {
            const QStringList words = search_words(typed);
            QCOMPARE(list_by_keywords(t, typed).dishes, plain::names_at(t, plain::records_with_words(t, words)));
        }
    }

private slots:
    void sample_recipes() { compare(sample_bytes()); }

    void random_tables()
    {
        // A positive KUKU_PLAIN_TABLES sets the number of tables; unset, zero or negative leaves
        // 300.
        const int count = qEnvironmentVariableIntValue("KUKU_PLAIN_TABLES") > 0
            ? qEnvironmentVariableIntValue("KUKU_PLAIN_TABLES")
            : 300;
        for (int seed = 1; seed <= count; ++seed) {
            compare(random_table(quint32(seed)));
            // Stops at the first failing table and prints its seed, so random_table(seed) can
            // rebuild the same bytes.
            if (QTest::currentTestFailed()) {
                qWarning("table of seed %d", seed);
                return;
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPlainTwins)
#include "test_plain_twins.moc"
