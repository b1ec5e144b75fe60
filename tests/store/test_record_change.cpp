// SPDX-License-Identifier: GPL-3.0-or-later
// Correcting, deleting and restoring a stored record: the data file's bytes
// after each, the history file read back, and the record changed by another
// copy between opening it and saving.
#include "store/recipe_file.h"
#include "store/record_change.h"
#include "store/record_history.h"
#include "store_test_util.h"
#include "tests/common/fault.h"

#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <vector>

#include <unistd.h>

using namespace store_test;

namespace {

QStringList record(const QString& name, const QStringList& body, const QString& genre = "和食")
{
    return QStringList{"料理名", name, "ジャンル", genre, "種別", "肉料理", "調理法", "煮る", "カロリー", "350"} + body;
}

RecipeFields fields(const QString& name, const QString& body, const QString& genre = "和食")
{
    return {name, genre, "肉料理", "煮る", "350", body};
}

const QStringList kA = record("肉じゃが", {"分量", "砂糖　大さじ２０"});
const QStringList kB = record("親子丼", {"作り方", "卵でとじる"});
// Ends in a lone CR, which a save would mend: a change elsewhere must not.
const QByteArray kC = sjis_lines(record("味噌汁", {"メモ"})) + sjis("だし") + "\r";

QByteArray header() { return sjis("ククリナ") + "\r\n"; }

// A: a record in the middle; B: the last record, after an "EOF" in the
// middle of the file; the file has no "EOF" at its end and its last line
// has no line end.
QByteArray odd_file()
{
    QByteArray last = sjis_lines(record("焼き魚", {"作り方"}));
    last.chop(2);
    return header() + sjis_lines(kA) + kC + "EOF\r\n\r\n" + sjis_lines(kB) + last;
}

QString data_path(const QTemporaryDir& dir) { return dir.filePath("kukudat2.txt"); }
QString history_path(const QTemporaryDir& dir) { return dir.filePath("kukudat2.history.txt"); }

struct Loaded {
    LineTable table;
    OpenedRecord opened;
};

} // namespace

class TestRecordChange : public QObject {
    Q_OBJECT

private slots:
    // A correction or deletion touches exactly the record's lines; every
    // other byte stays, "EOF" lines, lone CRs and a missing last line end
    // included; the old lines go to the history byte for byte.
    void changes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("old");

        const QByteArray plain = header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n";
        const RecipeFields fixed = fields("肉じゃが", "分量\r\n砂糖　大さじ２");
        const QByteArray fixed_lines = sjis_lines(record("肉じゃが", {"分量", "砂糖　大さじ２"}));
        QTest::newRow("correct the first record") << plain << "肉じゃが" << false
                                                  << header() + fixed_lines + sjis_lines(kB) + "EOF\r\n"
                                                  << sjis_lines(kA);
        QTest::newRow("delete the first record")
            << plain << "肉じゃが" << true << header() + sjis_lines(kB) + "EOF\r\n" << sjis_lines(kA);
        QTest::newRow("delete the only record")
            << header() + sjis_lines(kA) + "EOF\r\n" << "肉じゃが" << true << header() + "EOF\r\n" << sjis_lines(kA);

        const QByteArray odd = odd_file();
        QByteArray last_mended = sjis_lines(record("焼き魚", {"作り方"}));
        QByteArray odd_fixed = odd;
        odd_fixed.replace(sjis_lines(kA), fixed_lines);
        QTest::newRow("correct beside odd lines") << odd << "肉じゃが" << false << odd_fixed << sjis_lines(kA);
        const QByteArray before_last = header() + sjis_lines(kA) + kC + "EOF\r\n\r\n" + sjis_lines(kB);
        QTest::newRow("delete the last record, no line end")
            << odd_file() << "焼き魚" << true << before_last << last_mended;
        QTest::newRow("delete the record with a lone CR")
            << odd_file() << "味噌汁" << true
            << header() + sjis_lines(kA) + "EOF\r\n\r\n" + sjis_lines(kB) + last_mended.chopped(2)
            << sjis_lines(record("味噌汁", {"メモ", "だし"}));
    }
    void changes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(bool, remove);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, old);
        QTemporaryDir dir;
        write_bytes(data_path(dir), before);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        const std::optional<OpenedRecord> opened = open_record(table, name);
        QVERIFY(opened);
        QCOMPARE(opened->lines, old);

        const ChangeResult r = remove ? delete_record(table, *opened, data_path(dir))
                                      : correct_record(table, *opened, fields("肉じゃが", "分量\r\n砂糖　大さじ２"),
                                                       data_path(dir));
        QCOMPARE(int(r.status), int(ChangeStatus::Done));
        QCOMPARE(read_bytes(data_path(dir)), after);
        QCOMPARE(table.raw_bytes().toByteArray(), after);

        HistoryIndex history;
        QVERIFY(history.load(data_path(dir)));
        QCOMPARE(history.entries().size(), 1);
        const HistoryEntry& e = history.entries().first();
        QCOMPARE(e.action, remove ? HistoryAction::Deleted : HistoryAction::Corrected);
        QCOMPARE(e.name, name);
        QCOMPARE(e.after_name, remove ? QString() : QStringLiteral("肉じゃが"));
        QCOMPARE(history.version(0).toByteArray(), old);
        QVERIFY(qAbs(e.date_time().secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(folder_entries(dir.path()), (QStringList{"kukudat2.history.txt", "kukudat2.txt"}));
    }

    // A deleted recipe comes back at the end of the file, as a new one is
    // saved; a corrected one gets the version's lines in its place, and
    // what the restore replaced is kept too, so it can be taken back.
    void restore_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("corrected") << false;
    }
    void restore()
    {
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QByteArray before = header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n";
        write_bytes(data_path(dir), before);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        const OpenedRecord a = *open_record(table, "肉じゃが");
        const RecipeFields renamed = fields("肉じゃが改", "分量");
        const ChangeResult first = deleted ? delete_record(table, a, data_path(dir))
                                           : correct_record(table, a, renamed, data_path(dir));
        QCOMPARE(int(first.status), int(ChangeStatus::Done));

        HistoryIndex history;
        QVERIFY(history.load(data_path(dir)));
        QCOMPARE(history.versions_of("肉じゃが"), QList<qsizetype>{0});
        const std::optional<OpenedRecord> now = open_record(table, history.entries()[0].after_name);
        QCOMPARE(now.has_value(), !deleted);
        const ChangeResult back
            = restore_version(table, history.version(0), now ? &*now : nullptr, data_path(dir));
        QCOMPARE(int(back.status), int(ChangeStatus::Done));
        const QByteArray expected
            = deleted ? header() + sjis_lines(kB) + sjis_lines(kA) + "EOF\r\n" : before;
        QCOMPARE(read_bytes(data_path(dir)), expected);

        QVERIFY(history.load(data_path(dir)));
        if (deleted) {
            QCOMPARE(history.entries().size(), 1); // nothing was replaced
        } else {
            QCOMPARE(history.entries().size(), 2);
            QCOMPARE(history.entries()[1].action, HistoryAction::Restored);
            QCOMPARE(history.entries()[1].name, QStringLiteral("肉じゃが改"));
            QCOMPARE(history.entries()[1].after_name, QStringLiteral("肉じゃが"));
            QCOMPARE(history.version(1).toByteArray(), now->lines);
            QCOMPARE(history.names(), (QStringList{"肉じゃが", "肉じゃが改"}));
        }
    }

    // The history file read as a data file: a header, then one record per
    // version and nothing else; no line after an "EOF" that a listing could
    // take for a dish. A version cut short by a kill is passed over.
    void history_reads_as_data_file()
    {
        QTemporaryDir dir;
        write_bytes(data_path(dir), header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n");
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        QCOMPARE(int(correct_record(table, *open_record(table, "肉じゃが"), fields("肉じゃが", "新"),
                                    data_path(dir))
                         .status),
                 int(ChangeStatus::Done));
        // A kill cut the next append short.
        QFile torn(history_path(dir));
        QVERIFY(torn.open(QIODevice::Append));
        torn.write(history_entry(HistoryAction::Deleted, QDateTime::currentDateTime(), sjis_lines(kB)).chopped(12));
        torn.close();
        QCOMPARE(int(delete_record(table, *open_record(table, "親子丼"), data_path(dir)).status),
                 int(ChangeStatus::Done));

        HistoryIndex history;
        QVERIFY(history.load(data_path(dir)));
        QCOMPARE(history.entries().size(), 2);
        QCOMPARE(history.version(0).toByteArray(), sjis_lines(kA));
        QCOMPARE(history.version(1).toByteArray(), sjis_lines(kB));
        QCOMPARE(history.entries()[1].action, HistoryAction::Deleted);

        LineTable as_data;
        as_data.assign(history.bytes());
        QVERIFY(!as_data.rec_lines(0).isEmpty()); // the header
        const auto eofs = as_data.label_lines(LineTag::Eof);
        // The torn version was closed by an "EOF" of its own before the next.
        QCOMPARE(eofs.size(), size_t(3));
        for (const quint32 eof : eofs)
            QVERIFY(as_data.rec_lines(eof + 1).isEmpty());
        QCOMPARE(as_data.label_lines(LineTag::NameLabel).size(), size_t(3));

        QString reason;
        QVERIFY(empty_history(data_path(dir), &reason));
        QVERIFY(history.load(data_path(dir)));
        QVERIFY(history.entries().isEmpty());
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    // Another copy changed or removed the record after the user opened it:
    // nothing is written, and the record as it reads now is at hand.
    void changed_meanwhile_data()
    {
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("current");
        const QByteArray a2 = sjis_lines(record("肉じゃが", {"分量", "砂糖　大さじ３"}));
        QTest::newRow("changed") << header() + a2 + sjis_lines(kB) + "EOF\r\n" << int(ChangeStatus::Changed) << a2;
        QTest::newRow("removed") << header() + sjis_lines(kB) + "EOF\r\n" << int(ChangeStatus::Gone) << QByteArray();
    }
    void changed_meanwhile()
    {
        QFETCH(QByteArray, meanwhile);
        QFETCH(int, status);
        QFETCH(QByteArray, current);
        for (const bool remove : {false, true}) {
            QTemporaryDir dir;
            write_bytes(data_path(dir), header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n");
            LineTable table;
            QVERIFY(load_lines(table, data_path(dir)).ok());
            const OpenedRecord a = *open_record(table, "肉じゃが");
            write_bytes(data_path(dir), meanwhile);
            const ChangeResult r = remove ? delete_record(table, a, data_path(dir))
                                          : correct_record(table, a, fields("肉じゃが", "新"), data_path(dir));
            QCOMPARE(int(r.status), status);
            QCOMPARE(r.current, current);
            QCOMPARE(read_bytes(data_path(dir)), meanwhile);
            QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        }
    }

    // An older copy appended a recipe between opening and saving: its lines
    // stay, and the record is corrected where it stands.
    void appended_meanwhile_kept()
    {
        QTemporaryDir dir;
        write_bytes(data_path(dir), header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n");
        LineTable table, other;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        QVERIFY(load_lines(other, data_path(dir)).ok());
        const OpenedRecord b = *open_record(table, "親子丼");
        QCOMPARE(int(save_recipe(other, fields("焼き魚", "作り方"), data_path(dir)).status), int(SaveStatus::Saved));
        QCOMPARE(int(correct_record(table, b, fields("親子丼", "作り方\r\n三つ葉"), data_path(dir)).status),
                 int(ChangeStatus::Done));
        QCOMPARE(read_bytes(data_path(dir)),
                 header() + sjis_lines(kA) + sjis_lines(record("親子丼", {"作り方", "三つ葉"}))
                     + sjis_lines(record("焼き魚", {"作り方"})) + "EOF\r\n");
    }

    // What a new recipe is refused, a correction is refused too, before
    // anything is written; a name may stand on no line outside the record
    // (a body line of another recipe included), but may stay its own.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("another record's name") << "親子丼" << "和食" << "x" << int(ChangeStatus::Duplicate);
        QTest::newRow("another record's body line") << "卵でとじる" << "和食" << "x" << int(ChangeStatus::Duplicate);
        QTest::newRow("empty genre") << "肉じゃが" << "" << "x" << int(ChangeStatus::Refused);
        QTest::newRow("line break in the name") << "肉\r\nじゃが" << "和食" << "x" << int(ChangeStatus::Refused);
        QTest::newRow("body line EOF") << "肉じゃが" << "和食" << "a\r\nEOF" << int(ChangeStatus::Refused);
        QTest::newRow("unencodable") << "肉じゃが😀" << "和食" << "x" << int(ChangeStatus::Refused);
        QTest::newRow("its own name, its own body line")
            << "砂糖　大さじ２０" << "和食" << "x" << int(ChangeStatus::Done);
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, genre);
        QFETCH(QString, body);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QByteArray before = header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n";
        write_bytes(data_path(dir), before);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        const ChangeResult r = correct_record(table, *open_record(table, "肉じゃが"), fields(name, body, genre),
                                              data_path(dir));
        QCOMPARE(int(r.status), status);
        if (status != int(ChangeStatus::Done)) {
            QCOMPARE(read_bytes(data_path(dir)), before);
            QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        }
    }

    // A record changed in place leaves the table as a load of the new
    // bytes would: every line's place and tag, the labels, the calories
    // below them and the dish names (those listed before included).
    void splice_equals_load_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("spliced");
        const QByteArray file = header() + sjis_lines(kA) + sjis_lines(kB) + sjis_lines(kA).replace(
                                    sjis("肉じゃが"), sjis("豚じゃが")) + "EOF\r\n";
        const QByteArray longer = sjis_lines(record("親子丼", {"作り方", "卵でとじる", "三つ葉", "カロリー"}));
        const int b = 1 + int(kA.size()), c = b + int(kB.size()), eof = c + int(kA.size());
        QTest::newRow("a middle record, longer") << file << b << c << longer << true;
        QTest::newRow("a middle record, shorter") << file << b << c << sjis_lines(record("親", {})) << true;
        QTest::newRow("the first record removed") << file << 1 << b << QByteArray() << true;
        QTest::newRow("the last record removed") << file << c << eof << QByteArray() << true;
        QTest::newRow("the header") << file << 0 << 1 << sjis_lines({"新しい見出し", "料理名"}) << true;
        QTest::newRow("lines put in") << file << b << b << sjis_lines(record("焼き魚", {})) << true;
        QTest::newRow("from below a calories label") << file << 10 << 12 << sjis_lines({"999", "料理名"}) << true;
        QTest::newRow("up to below a name label") << file << 0 << 2 << sjis_lines({"x", "カロリー"}) << true;
        QTest::newRow("to the end, a calories label last")
            << file.chopped(5) << eof - 2 << eof << sjis_lines({"カロリー"}) << true;
        QTest::newRow("everything") << file << 0 << eof + 1 << QByteArray() << true;
        QTest::newRow("a lone CR before") << sjis("見出し") + "\r" + file.mid(header().size()) << b << c << longer
                                          << true;
        QTest::newRow("a lone CR after") << file.chopped(2) + "\r" << b << c << longer << false;
        QTest::newRow("lines without their end") << file << b << c << sjis("親子丼") << false;
    }
    void splice_equals_load()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QByteArray, lines);
        QFETCH(bool, spliced);
        LineTable table;
        table.assign(before);
        std::vector<qsizetype> all(size_t(table.line_count()));
        std::iota(all.begin(), all.end(), 0);
        (void)table.copy_lines(all); // the names listed, as the window does
        const std::span<const quint32> starts = table.raw_starts();
        const QByteArray expected = before.first(starts[size_t(from)]) + lines + before.sliced(starts[size_t(to)]);
        QCOMPARE(table.splice_lines(from, to, lines), spliced);
        if (!spliced) {
            QCOMPARE(table.raw_bytes().toByteArray(), before);
            return;
        }
        LineTable loaded;
        loaded.assign(expected);
        QCOMPARE(table.raw_bytes().toByteArray(), expected);
        QCOMPARE(table.line_count(), loaded.line_count());
        QVERIFY(std::ranges::equal(table.raw_starts(), loaded.raw_starts()));
        QCOMPARE(table.crlf_lines(), loaded.crlf_lines());
        for (int t = int(LineTag::NameLabel); t <= int(LineTag::Eof); ++t)
            QVERIFY2(std::ranges::equal(table.label_lines(LineTag(t)), loaded.label_lines(LineTag(t))),
                     qPrintable(QString("labels of tag %1").arg(t)));
        all.resize(size_t(loaded.line_count()));
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(table.copy_lines(all), loaded.copy_lines(all));
        for (qsizetype k = 0; k < loaded.line_count(); ++k) {
            QCOMPARE(table.tag(k), loaded.tag(k));
            QCOMPARE(table.rec_values(k), loaded.rec_values(k));
        }
    }

    // An import that replaces stored recipes: every correction in place and
    // every new recipe at the end, all with one rewrite and one history
    // append, or nothing at all and the item that stopped it.
    void batch_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("corrected"); // names opened, each given the body "新"
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("after");
        const QByteArray plain = header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n";
        const QByteArray a2 = sjis_lines(record("肉じゃが", {"新"})), b2 = sjis_lines(record("親子丼", {"新"}));
        const QByteArray c = sjis_lines(record("焼き魚", {"新"}));
        QTest::newRow("two in place, one added")
            << plain << QStringList{"親子丼", "肉じゃが"} << QStringList{"焼き魚"} << int(ChangeStatus::Done) << -1
            << header() + a2 + b2 + c + "EOF\r\n";
        // A lone CR after the records: the file is composed whole, as a save
        // mends it.
        QTest::newRow("beside a lone CR, one added")
            << header() + sjis_lines(kA) + kC + "EOF\r\n" << QStringList{"肉じゃが"} << QStringList{"焼き魚"}
            << int(ChangeStatus::Done) << -1 << header() + a2 + kC + "\n" + c + "EOF\r\n";
        QTest::newRow("a new name taken") << plain << QStringList{"肉じゃが"} << QStringList{"親子丼"}
                                          << int(ChangeStatus::Duplicate) << 1 << plain;
        QTest::newRow("one record twice") << plain << QStringList{"肉じゃが", "肉じゃが"} << QStringList{}
                                          << int(ChangeStatus::Duplicate) << 1 << plain;
        QTest::newRow("a name twice") << plain << QStringList{} << QStringList{"焼き魚", "焼き魚"}
                                      << int(ChangeStatus::Duplicate) << 1 << plain;
        QTest::newRow("one gone meanwhile") << plain << QStringList{"肉じゃが", "焼き魚"} << QStringList{}
                                            << int(ChangeStatus::Gone) << 1 << plain;
    }
    void batch()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, corrected);
        QFETCH(QStringList, added);
        QFETCH(int, status);
        QFETCH(int, item);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        // Every record the batch opens stands in the file when it is opened.
        LineTable opened_from;
        opened_from.assign(before + sjis_lines(record("焼き魚", {"作り方"})));
        write_bytes(data_path(dir), before);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        QList<RecordCorrection> corrections;
        for (const QString& name : corrected)
            corrections.append({*open_record(opened_from, name), fields(name, "新")});
        QList<RecipeFields> additions;
        for (const QString& name : added)
            additions.append(fields(name, "新"));
        const ChangeResult r = change_records(table, corrections, additions, data_path(dir));
        QCOMPARE(int(r.status), status);
        QCOMPARE(int(r.item), item);
        QCOMPARE(read_bytes(data_path(dir)), after);
        HistoryIndex history;
        QVERIFY(history.load(data_path(dir)));
        QCOMPARE(history.entries().size(), change_made(r.status) ? corrected.size() : 0);
        if (change_made(r.status))
            QCOMPARE(table.raw_bytes().toByteArray(), after);
    }

    // A failed step of either write leaves both files as they were: the
    // history tells of no change that did not come, and the table holds
    // the file as it is.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("earlier");
        for (const bool earlier : {false, true}) {
            const char* with = earlier ? ", history there" : ", new history";
            QTest::addRow("history write%s", with) << "write:1:enospc" << earlier;
            QTest::addRow("history flush%s", with) << "fdatasync:1:eio" << earlier;
            // A new history is written in two pieces: its header, then the entry.
            QTest::addRow("data file write%s", with) << (earlier ? "write:2:enospc" : "write:3:enospc") << earlier;
            QTest::addRow("data file rename%s", with) << "rename:1:eio" << earlier;
        }
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, earlier);
        QTemporaryDir dir;
        const QByteArray before = header() + sjis_lines(kA) + sjis_lines(kB) + "EOF\r\n";
        write_bytes(data_path(dir), before);
        const QByteArray history = history_header() + history_entry(HistoryAction::Deleted, QDateTime(), sjis_lines(kB));
        if (earlier)
            write_bytes(history_path(dir), history);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        const OpenedRecord a = *open_record(table, "肉じゃが");
        KUKU_INJECT_FAULT(fault.toLatin1().constData());
        const ChangeResult r = correct_record(table, a, fields("肉じゃが", "新"), data_path(dir));
        QCOMPARE(int(r.status), int(ChangeStatus::WriteFailed));
        QVERIFY(!r.reason.isEmpty());
        QCOMPARE(read_bytes(data_path(dir)), before);
        QCOMPARE(table.raw_bytes().toByteArray(), before);
        QCOMPARE(read_bytes(history_path(dir)), earlier ? history : QByteArray());
        QCOMPARE(folder_entries(dir.path()).size(), earlier ? 2 : 1);
    }

    // The history file is never reached through a link, whoever made it,
    // and another user's file in its place (a shared folder) is not
    // written to: the change is refused and the data file stays.
    void history_not_ours_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("said");
        QTest::newRow("a link") << true << "シンボリックリンク";
        QTest::newRow("another user's file") << false << "ほかのユーザー";
    }
    void history_not_ours()
    {
        QFETCH(bool, link);
        QFETCH(QString, said);
        if (!link && !running_as_root())
            QSKIP("giving a file to another user needs root");
        QTemporaryDir dir;
        const QByteArray before = header() + sjis_lines(kA) + "EOF\r\n";
        write_bytes(data_path(dir), before);
        const QString target = link ? dir.filePath("elsewhere") : history_path(dir);
        write_bytes(target, "theirs\n");
        if (link)
            QVERIFY(QFile::link(target, history_path(dir)));
        else
            QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        LineTable table;
        QVERIFY(load_lines(table, data_path(dir)).ok());
        const ChangeResult r = delete_record(table, *open_record(table, "肉じゃが"), data_path(dir));
        QCOMPARE(int(r.status), int(ChangeStatus::WriteFailed));
        QVERIFY2(r.reason.contains(said), qPrintable(r.reason));
        QCOMPARE(read_bytes(data_path(dir)), before);
        QCOMPARE(read_bytes(target), QByteArray("theirs\n"));
    }
};

QTEST_GUILESS_MAIN(TestRecordChange)
#include "test_record_change.moc"
