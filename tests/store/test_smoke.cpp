// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/line_table.h"
#include "store/record.h"
#include "store/recipe_file.h"

#include <QTemporaryDir>
#include <QTest>

// Smoke test for the recipe store: a line table is loaded from a not-yet-created file in a
// temporary directory, one recipe is saved into it, and the resulting lines, name lookup, calorie
// lookup and body extraction are checked. Each check relies on the table that the first save
// filled.
class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void save_and_open()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        LineTable t;
        // The temporary directory is new, so the file cannot exist yet.
        QCOMPARE(load_lines(t, path).status, LoadStatus::Missing);
        RecipeFields f{"肉じゃが", "和食", "肉料理", "煮る", "350", "分量\r\n＜　人分＞\r\n\r\n材料"};
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::Saved);
        QCOMPARE(t.line_count(), 16);
        QCOMPARE(t.rec_lines(2), u"肉じゃが");
        QCOMPARE(t.rec_values(10), 350.0);
        const qsizetype n = find_name_line(t, u"肉じゃが");
        QCOMPARE(n, 2);
        QCOMPARE(*lookup_calories(t, u"肉じゃが"), QString("350"));
        const BodyLines b = extract_body(t, n);
        // The expected text has one more blank line than the saved body and ends with CRLF.
        QCOMPARE(assemble_recipe_text(b), QString("分量\r\n＜　人分＞\r\n\r\n\r\n材料\r\n"));
        // Saving the same name a second time must be rejected.
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::Duplicate);
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
