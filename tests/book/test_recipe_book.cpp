// SPDX-License-Identifier: GPL-3.0-or-later
// The owner of the data file: what it announces after each write, and what
// the user is told of every outcome, in one place for every window.
#include "book/outcome_messages.h"
#include "book/recipe_book.h"
#include "store/record.h"
#include "tests/common/data_files.h"
#include "tests/common/records.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(BookChange)
Q_DECLARE_METATYPE(SaveResult)

namespace {
RecipeFields recipe(const QString& name) { return {name, "和食", "肉料理", "煮る", "350", "分量\r\n＜２人分＞"}; }
} // namespace

class TestRecipeBook : public QObject {
    Q_OBJECT
private slots:
    // A stored write announces what it added; a refused one announces nothing
    // and leaves the table as the file is.
    void writes_announce_what_changed()
    {
        QTemporaryDir dir;
        RecipeBook book(dir.filePath("kukudat2.txt"));
        write_bytes(book.path(), file_bytes(abc_records()));
        QSignalSpy changed(&book, &RecipeBook::changed);
        QVERIFY(book.load().ok());
        QCOMPARE(changed.size(), 1);

        QCOMPARE(book.add(recipe("D")).status, SaveStatus::Saved);
        QCOMPARE(changed.size(), 2);
        auto last = [&] { return changed.last().at(0).value<BookChange>(); };
        QCOMPARE(last().what, BookChange::What::Added);
        QCOMPARE(last().names, QStringList{"D"});
        QVERIFY(find_name_line(book.table(), u"D") < book.table().line_count());

        QCOMPARE(book.add_batch({recipe("E"), recipe("A")}).status, SaveStatus::Duplicate);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(read_bytes(book.path()), book.table().raw_bytes().toByteArray());

        QCOMPARE(book.add_batch({recipe("E"), recipe("F")}).status, SaveStatus::Saved);
        QCOMPARE(last().names, (QStringList{"E", "F"}));
        QVERIFY(!book.writing());
    }

    // An import that replaces one stored recipe and adds another: one
    // rewrite in which the replaced record keeps its place and the new one
    // comes last, the old version in the history, the change announced, and
    // Ctrl+Z no longer reaching the replaced recipe. A refusal writes neither
    // file.
    void import_replaces_and_adds()
    {
        QTemporaryDir dir;
        RecipeBook book(dir.filePath("kukudat2.txt"));
        write_bytes(book.path(), file_bytes(abc_records()));
        QVERIFY(book.load().ok());
        // A correction of B this run, which Ctrl+Z could take back.
        QVERIFY(change_made(book.correct(*open_record(book.table(), "B"), recipe("B")).status));
        QVERIFY(book.can_undo());
        const OpenedRecord b = *open_record(book.table(), "B");
        QSignalSpy changed(&book, &RecipeBook::changed);

        RecipeFields new_b = recipe("B");
        new_b.calories = "500";
        // The store's own refusal, with the item it refused: the new name stands in the file.
        const QByteArray before = read_bytes(book.path());
        ChangeResult r = book.import_replacing({{b, new_b}}, {recipe("C")});
        QCOMPARE(r.status, ChangeStatus::Duplicate);
        QCOMPARE(r.item, 1);
        QCOMPARE(read_bytes(book.path()), before);
        QCOMPARE(book.history().entries().size(), 1);
        QCOMPARE(changed.size(), 0);

        r = book.import_replacing({{b, new_b}}, {recipe("D")});
        QCOMPARE(r.status, ChangeStatus::Done);
        auto fixed = [](const QString& name, const QString& calories) {
            return record(name, "和食", "肉料理", "煮る", calories, {"分量", "＜２人分＞"});
        };
        QCOMPARE(read_bytes(book.path()),
                 file_bytes(record("A", "和食", "肉料理", "焼く", "300") + fixed("B", "500")
                            + record("C", "和食", "魚貝料理", "焼く", "200") + fixed("D", "350")));
        QCOMPARE(book.table().raw_bytes().toByteArray(), read_bytes(book.path()));
        const HistoryIndex history = book.history();
        QCOMPARE(history.entries().size(), 2);
        QCOMPARE(history.entries().last().action, HistoryAction::Corrected);
        QCOMPARE(history.version(1).toByteArray(), b.lines);
        QCOMPARE(changed.size(), 1);
        const BookChange change = changed.last().at(0).value<BookChange>();
        QCOMPARE(change.what, BookChange::What::Imported);
        QCOMPARE(change.names, (QStringList{"B", "D"}));
        QVERIFY(!book.can_undo());

        // Changed meanwhile: the record the preview opened reads otherwise now.
        const QByteArray after = read_bytes(book.path());
        r = book.import_replacing({{b, recipe("B")}}, {recipe("E")});
        QCOMPARE(r.status, ChangeStatus::Changed);
        QCOMPARE(r.item, 0);
        QCOMPARE(read_bytes(book.path()), after);
        QCOMPARE(book.history().entries().size(), 2);
    }

    // Every outcome of a write, for one recipe and for a batch: what is said,
    // and how gravely.
    void outcomes_told_data()
    {
        QTest::addColumn<SaveResult>("result");
        QTest::addColumn<int>("write");
        QTest::addColumn<QStringList>("said"); // severity letter, then a part of the text
        auto result = [](SaveStatus s, const QString& reason = {}, bool other = false, const QString& kept = {}) {
            SaveResult r;
            r.status = s;
            r.reason = reason;
            r.other_names = other;
            r.not_kept = kept;
            r.duplicate = s == SaveStatus::Duplicate ? 1 : -1;
            return r;
        };
        const int one = int(BookWrite::AddOne), batch = int(BookWrite::AddBatch);
        QTest::newRow("one saved") << result(SaveStatus::Saved) << one << QStringList();
        QTest::newRow("one duplicate") << result(SaveStatus::Duplicate) << one
                                       << QStringList{"E同じ料理名が存在します。保存できませんでした。"};
        QTest::newRow("one busy") << result(SaveStatus::Busy, "ほかのククリナ") << one
                                  << QStringList{"Eレシピは保存されませんでした。\n理由：ほかのククリナ"};
        QTest::newRow("one saved, not durable, hard link, rights not kept")
            << result(SaveStatus::SavedNotDurable, "x", true, "ACL") << one
            << QStringList{"Eレシピは保存されました", "Iほかの名前", "IACL"};
        QTest::newRow("batch saved") << result(SaveStatus::Saved) << batch << QStringList{"I2品のレシピを追加しました。"};
        QTest::newRow("batch duplicate names the recipe")
            << result(SaveStatus::Duplicate) << batch << QStringList{"E「B」と同じ料理名がデータファイルにあります"};
        QTest::newRow("batch saved with rights not kept")
            << result(SaveStatus::Saved, {}, false, "ACL") << batch << QStringList{"I2品のレシピを追加しました。\nACL"};
    }
    // The outcome of an import that replaces: the recipe a refusal is about,
    // of the replaced ones or of the added ones.
    void import_outcomes_told_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("said");
        QTest::newRow("done") << int(ChangeStatus::Done) << -1
                              << "1品のレシピを追加し、1品を置き換えました。置き換える前の内容は履歴に残してあり";
        QTest::newRow("replaced one changed meanwhile")
            << int(ChangeStatus::Changed) << 0 << "何も追加も置き換えもしていません。\n理由：保存済みの「B」は";
        QTest::newRow("replaced one's name twice in the file")
            << int(ChangeStatus::Duplicate) << 0 << "「B」と同じ料理名がデータファイルのほかの所にもあり";
        QTest::newRow("added one's name taken meanwhile")
            << int(ChangeStatus::Duplicate) << 1 << "「D」と同じ料理名がデータファイルにあります";
        QTest::newRow("replaced one gone")
            << int(ChangeStatus::Gone) << 0 << "保存済みの「B」はデータファイルにもうありません";
        QTest::newRow("busy") << int(ChangeStatus::Busy) << -1 << "理由：待ちきれません";
    }
    void import_outcomes_told()
    {
        QFETCH(int, status);
        QFETCH(int, item);
        QFETCH(QString, said);
        ChangeResult r;
        r.status = ChangeStatus(status);
        r.item = item;
        r.reason = "待ちきれません";
        const QList<OutcomeMessage> got = outcome_messages(r, {"B"}, {"D"});
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].severity == OutcomeMessage::Severity::Error, !change_made(r.status));
        QVERIFY2(got[0].text.contains(said), qPrintable(got[0].text));
    }

    void outcomes_told()
    {
        QFETCH(SaveResult, result);
        QFETCH(int, write);
        QFETCH(QStringList, said);
        const QList<OutcomeMessage> got = outcome_messages(result, BookWrite(write), {"A", "B"});
        QCOMPARE(got.size(), said.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            const char severity = got[i].severity == OutcomeMessage::Severity::Error     ? 'E'
                : got[i].severity == OutcomeMessage::Severity::Warning                   ? 'W'
                                                                                          : 'I';
            QCOMPARE(severity, said[i].at(0).toLatin1());
            QVERIFY2(got[i].text.contains(said[i].mid(1)), qPrintable(got[i].text));
        }
    }
};

QTEST_GUILESS_MAIN(TestRecipeBook)
#include "test_recipe_book.moc"
