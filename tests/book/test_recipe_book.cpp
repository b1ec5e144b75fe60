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
