// SPDX-License-Identifier: GPL-3.0-or-later
// "ﾚｼﾋﾟの取り込み" and "ﾚｼﾋﾟの書き出し" from the real main window: the menu,
// the preview with its edits, the one question, the one save and its bytes,
// cancelling, refusals, and the export of the current listing.
#include "../common/scripted_dialogs.h"
#include "tests/common/records.h"
#include "app/app_state.h"
#include "controls/sscommand.h"
#include "controls/status_bar.h"
#include "exchange/zip_archive.h"
#include "main_window/form1.h"
#include "main_window/import_preview.h"
#include "store/cp932.h"
#include "store/recipe_file.h"
#include "tests/exchange/expected_recipes.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

QString fixture(const char* name) { return QStringLiteral(KUKU_TEST_DATA "/exchange/") + QString::fromUtf8(name); }

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList base_records()
{
    return record("親子丼", "和食", "ご飯類", "煮る", "600", {"材料", "鶏肉　卵"})
        + record("ハンバーグ", "洋食", "肉料理", "焼く", "500", {"材料", "合いびき肉"});
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    std::unique_ptr<Form1> form;
    QByteArray before;

    Fixture()
    {
        state.book.set_path(dir.filePath("kukudat2.txt"));
        before = file_bytes(base_records());
        write_bytes(state.book.path(), before);
        state.dialogs = &dialogs;
        form = std::make_unique<Form1>(state);
        form->start_up();
        form->findChild<QTimer*>("Timer1")->stop();
    }
    void choose(const char* action) { form->findChild<QAction*>(action)->trigger(); }
    QByteArray bytes() const { return read_all(state.book.path()); }
    QString count() const { return form->findChild<QLabel*>("Label7")->text(); }
};

// The rows of the preview as shown: name, genre, kind, method, calories, reason.
QList<QStringList> shown_rows(ImportPreview& p)
{
    QList<QStringList> rows;
    QTableWidget* t = p.table();
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c : {ImportPreview::Name, ImportPreview::Genre, ImportPreview::Kind, ImportPreview::Method,
                      ImportPreview::Calories, ImportPreview::Reason})
            row << t->item(r, c)->text();
        rows << row;
    }
    return rows;
}

// The preview on screen and active, as exec() would leave it: keys go to
// the active window.
void show_active(QDialog& d)
{
    d.show();
    if (!QTest::qWaitForWindowExposed(&d))
        qFatal("the preview was never shown");
    QApplication::setActiveWindow(&d);
    QTRY_COMPARE(QApplication::activeWindow(), &d);
}

QString focus_name()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

class TestExchangeWindow : public QObject {
    Q_OBJECT
private slots:
    void menu_items()
    {
        Fixture f;
        QMenu* file = f.form->findChild<QMenu*>("menu_file");
        QStringList names, texts;
        for (QAction* a : file->actions()) {
            names << a->objectName();
            texts << a->text();
        }
        QCOMPARE(names,
                 (QStringList{"menu_hyouji", "menu_new", "menu_torikomi", "menu_kakidasi", "menu_itiran", "menu_prtsel",
                              "menu_end"}));
        QCOMPARE(texts.mid(2, 2), (QStringList{"ﾚｼﾋﾟの取り込み(&I)...", "ﾚｼﾋﾟの書き出し(&E)..."}));
        // Each says what it does in the status bar when the pointer is on it.
        f.form->findChild<QAction*>("menu_torikomi")->hover();
        QCOMPARE(f.form->status_bar()->panel1_text(),
                 QString("他のレシピソフトのファイルや保存したWebページからレシピを取り込みます"));
        f.form->findChild<QAction*>("menu_kakidasi")->hover();
        QCOMPARE(f.form->status_bar()->panel1_text(),
                 QString("一覧にある料理のレシピを他のレシピソフトで読めるファイル（zip・JSON）に書き出します"));
    }

    // A page, a zip and a broken file: the preview, edits, the question, one save.
    void import_page_and_zip()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_graph_utf8.html"), fixture("folders.zip"), fixture("broken.json")};
        QList<QList<QStringList>> seen;
        QString unread;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            seen << shown_rows(p);
            unread = p.findChild<QLabel*>("unreadFiles")->text();
            QTableWidget* t = p.table();
            // 親子丼 is in the file: renamed, it may go in. "変な場所" is left out,
            // and ぬか漬け becomes a 和食 その他 dish of 漬ける... a kind chosen.
            t->item(1, ImportPreview::Name)->setText("親子丼（取り込み）");
            t->item(3, ImportPreview::Add)->setCheckState(Qt::Unchecked);
            t->item(2, ImportPreview::Kind)->setText("その他");
            t->item(2, ImportPreview::Calories)->setText(" 45 ");
            seen << shown_rows(p);
            return true;
        };
        f.choose("menu_torikomi");

        QCOMPARE(f.dialogs.file_dialog_titles, QStringList{"レシピの取り込み"});
        QVERIFY2(unread.contains("「broken.json」は JSON として読めません"), qPrintable(unread));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(
            seen[0],
            (QList<QStringList>{{"鶏の照り焼き", "和食", "肉料理", "焼く", "約 1,050", ""},
                                {"親子丼", "和食", "ご飯類", "煮る", "650", "同じ料理名がデータファイルにあります"},
                                {"ぬか漬け", "和食", "野菜料理", "その他", "", ""},
                                {"変な場所", "その他", "その他", "その他", "", ""}}));
        QCOMPARE(seen[1][1].last(), QString());
        QCOMPARE(seen[1][3].last(), QString("チェックを外しました"));

        // One question, then one message of what was added.
        QCOMPARE(f.dialogs.messages.size(), 2);
        QCOMPARE(f.dialogs.messages[0].text, QString("3品のレシピをデータファイルに追加します。よろしいですか？"));
        QCOMPARE(f.dialogs.messages[1].text, QString("3品のレシピを追加しました。"));

        // The bytes: the old file up to its EOF, the three records, one EOF.
        const QStringList added = record("鶏の照り焼き", "和食", "肉料理", "焼く", "約 1,050", graph_page_body())
            + record("親子丼（取り込み）", "和食", "ご飯類", "煮る", "650",
                     {"分量", "＜２人分＞", "", "材料", "鶏もも肉　１５０ｇ", "卵　３個", "", "作り方", "１．煮る。",
                      "２．卵でとじる。", "", "メモ", "三つ葉をのせる。", "", "注意", "卵は半熟で。"})
            + record("ぬか漬け", "和食", "その他", "その他", "45",
                     {"材料", "きゅうり　２本", "", "作り方", "１．漬ける。"});
        QCOMPARE(f.bytes(), file_bytes(base_records() + added));
        QCOMPARE(f.count(), QString("5"));
    }

    // A row whose name is a stored recipe's: its tick to replace, unticked
    // until the user ticks it, reached by keyboard and read by screen
    // readers; then the one question and the one save replace the stored
    // recipe in its place and add the others, the old version in the history.
    void import_replaces_stored()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_graph_utf8.html"), fixture("folders.zip")};
        QStringList states, said;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            show_active(p);
            QTableWidget* t = p.table();
            t->item(3, ImportPreview::Add)->setCheckState(Qt::Unchecked);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
            auto cell = [&](int r) { return a->tableInterface()->cellAt(r, ImportPreview::Replace); };
            auto state = [&](int r) {
                const QAccessible::State s = cell(r)->state();
                return !s.checkable ? "not checkable" : s.checked ? "checked" : "unchecked";
            };
            states << state(0) << state(1);
            t->setFocus(Qt::TabFocusReason);
            t->setCurrentCell(1, ImportPreview::Replace);
            QTest::keyClick(t, Qt::Key_Space);
            states << state(1);
            said << cell(1)->text(QAccessible::Name) << t->item(1, ImportPreview::Reason)->text()
                 << p.findChild<QLabel*>("previewSummary")->text();
            return true;
        };
        f.choose("menu_torikomi");
        QCOMPARE(states, (QStringList{"not checkable", "unchecked", "checked"}));
        QCOMPARE(said,
                 (QStringList{"保存済みの「親子丼」を置き換える",
                              "保存済みの『親子丼』を置き換えます（元の版は履歴に残ります）",
                              "読み込んだレシピ 4品のうち、2品を追加し、1品で保存済みのレシピを置き換えます。"}));
        QCOMPARE(f.dialogs.messages.size(), 2);
        QCOMPARE(f.dialogs.messages[0].text,
                 QString("2品のレシピをデータファイルに追加し、保存済みのレシピ1品を置き換えます。"
                         "元の版は履歴に残ります。よろしいですか？"));
        QVERIFY2(f.dialogs.messages[1].text.startsWith("2品のレシピを追加し、1品を置き換えました。"),
                 qPrintable(f.dialogs.messages[1].text));

        // The imported 親子丼 where the stored one stood, the others after.
        const QStringList replaced
            = record("親子丼", "和食", "ご飯類", "煮る", "650",
                     {"分量", "＜２人分＞", "", "材料", "鶏もも肉　１５０ｇ", "卵　３個", "", "作り方", "１．煮る。",
                      "２．卵でとじる。", "", "メモ", "三つ葉をのせる。", "", "注意", "卵は半熟で。"});
        const QStringList stored = base_records();
        const QStringList added = record("鶏の照り焼き", "和食", "肉料理", "焼く", "約 1,050", graph_page_body())
            + record("ぬか漬け", "和食", "野菜料理", "その他", "",
                     {"材料", "きゅうり　２本", "", "作り方", "１．漬ける。"});
        QCOMPARE(f.bytes(), file_bytes(replaced + stored.mid(stored.indexOf("ハンバーグ") - 1) + added));
        const QByteArray history = read_all(f.dir.filePath("kukudat2.history.txt"));
        QVERIFY(history.contains(sjis_lines(stored.mid(0, stored.indexOf("ハンバーグ") - 1))));
        QCOMPARE(f.count(), QString("4"));
    }

    // The store refuses what it cannot replace as the user saw it: a name
    // standing twice in the file, or a stored recipe changed by another
    // program while the preview was open. Nothing is written and the
    // message says which recipe and why.
    void import_replace_refused_data()
    {
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("said");
        QTest::newRow("name twice in the file") << true << "「親子丼」と同じ料理名がデータファイルのほかの所にもあり";
        QTest::newRow("changed meanwhile") << false << "保存済みの「親子丼」は、取り込むレシピを確かめている間に";
    }
    void import_replace_refused()
    {
        QFETCH(bool, twice);
        QFETCH(QString, said);
        Fixture f;
        if (twice) {
            write_bytes(f.state.book.path(), file_bytes(base_records() + base_records().mid(0, 12)));
            QVERIFY(f.state.book.load().ok());
        }
        f.dialogs.open_files_answer = {fixture("folders.zip")};
        QByteArray meanwhile = f.bytes();
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            p.table()->item(0, ImportPreview::Replace)->setCheckState(Qt::Checked);
            if (!twice) {
                meanwhile.replace(cp932_encode(u"鶏肉　卵").bytes, cp932_encode(u"鶏肉　卵　玉ねぎ").bytes);
                write_bytes(f.state.book.path(), meanwhile);
            }
            return true;
        };
        f.choose("menu_torikomi");
        QCOMPARE(f.dialogs.messages.size(), 2);
        QVERIFY2(f.dialogs.messages[1].text.contains("何も追加も置き換えもしていません。"),
                 qPrintable(f.dialogs.messages[1].text));
        QVERIFY2(f.dialogs.messages[1].text.contains(said), qPrintable(f.dialogs.messages[1].text));
        QCOMPARE(f.bytes(), meanwhile);
        QVERIFY(!QFile::exists(f.dir.filePath("kukudat2.history.txt")));
    }

    // "いいえ" to the question goes back to the preview as left; cancelling
    // it then writes nothing.
    void no_then_cancel()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_sjis.html")};
        f.dialogs.answers = {Dialogs::kNo};
        QStringList names;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            names << p.table()->item(0, ImportPreview::Name)->text();
            if (f.dialogs.modals == 1) {
                p.table()->item(0, ImportPreview::Name)->setText("さばのみそ煮");
                return true;
            }
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(names, (QStringList{"さばの味噌煮", "さばのみそ煮"}));
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.bytes(), f.before);
    }

    // The files of one import together are held to the bound on the
    // recipes of one file: the file that would pass it is left out, with
    // the reason, and the others are shown.
    void bound_over_files()
    {
        Fixture f;
        const QByteArray tiny = "{\"@type\":\"Recipe\",\"name\":\"r\"}";
        QByteArray most = "[" + tiny;
        for (qsizetype i = 1; i < kMaxImportRecipes - 1; ++i)
            most += "," + tiny;
        const QString first = f.dir.filePath("most.json");
        const QString second = f.dir.filePath("two.json");
        write_bytes(first, most + "]");
        write_bytes(second, "[" + tiny + "," + tiny + "]");
        f.dialogs.open_files_answer = {first, second, fixture("no_recipe.html")};
        int rows = -1;
        QString unread;
        f.dialogs.on_modal = [&](QDialog& d) {
            rows = static_cast<ImportPreview&>(d).table()->rowCount();
            for (const QLabel* l : d.findChildren<QLabel*>())
                if (l->text().startsWith("読み込めなかったファイル"))
                    unread = l->text();
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(rows, int(kMaxImportRecipes - 1));
        QVERIFY2(unread.contains("「two.json」のレシピは取り込めません（1回の取り込みで合わせて100,000品まで）。")
                     && unread.contains("no_recipe.html"),
                 qPrintable(unread));
        QCOMPARE(f.bytes(), f.before);
    }

    // Nothing readable: the reasons, no preview, nothing written.
    void bad_files()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("not_a_zip.zip"), fixture("no_recipe.html")};
        f.choose("menu_torikomi");
        QCOMPARE(f.dialogs.modals, 0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString text = f.dialogs.messages[0].text;
        QVERIFY2(text.contains("「not_a_zip.zip」：zipファイルではないか、壊れています")
                     && text.contains("no_recipe.html") && text.endsWith("何も追加していません。"),
                 qPrintable(text));
        QCOMPARE(f.bytes(), f.before);
    }

    // Characters the file cannot hold: the row says which; with the box
    // ticked they go in as "〓".
    void unencodable_with_consent()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_array.json")};
        QString reason;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            reason = p.table()->item(1, ImportPreview::Reason)->text();
            auto* box = p.findChild<QCheckBox*>("replaceUnencodable");
            box->setChecked(true);
            return true;
        };
        f.choose("menu_torikomi");
        QCOMPARE(reason, QString("保存できない文字があります：🍅（U+1F345）"));
        QVERIFY(f.bytes().contains(cp932_encode(u"トマトスープ〓").bytes));
        QCOMPARE(f.count(), QString("5"));
    }

    // A page with one recipe twice, near empty first and whole after: the
    // preview shows one row, the whole one, saying what it did, and the
    // default click stores the recipe with its ingredients and steps.
    void same_name_twice_one_row()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_twice.html")};
        int rows = 0;
        QString reason;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            rows = p.table()->rowCount();
            reason = p.table()->item(0, ImportPreview::Reason)->text();
            return true;
        };
        f.choose("menu_torikomi");
        QCOMPARE(rows, 1);
        QVERIFY2(reason.contains("材料も作り方もないレシピ"), qPrintable(reason));
        QVERIFY(f.bytes().contains(cp932_encode(u"豚ロース薄切り肉　200g").bytes));
        QVERIFY(f.bytes().contains(cp932_encode(u"２．豚肉を焼き、たれを絡める。").bytes));
    }

    // From the keyboard alone: Tab, and Ctrl+Tab as item views take it,
    // leave the table for the tick box and the buttons, both ways.
    void preview_tab_leaves_table_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("reached");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "replaceUnencodable";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "cancelButton";
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "replaceUnencodable";
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                        << "cancelButton";
    }
    void preview_tab_leaves_table()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, reached);
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_array.json")};
        QStringList seen, round;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            show_active(p);
            p.table()->setFocus(Qt::TabFocusReason);
            seen << focus_name();
            QTest::keyClick(p.table(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            seen << focus_name();
            // Round the window back to the table.
            p.table()->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                round << focus_name();
            }
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(seen, (QStringList{"previewTable", reached}));
        QCOMPARE(round, (QStringList{"replaceUnencodable", "addButton", "cancelButton", "previewTable"}));
    }

    // The tick box and the buttons by their access keys, wherever the
    // focus is; the intro names the keys.
    void preview_access_keys_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("count");
        QTest::newRow("Alt+R, Alt+A") << true << int(Qt::Key_A) << "5";
        QTest::newRow("Alt+A") << false << int(Qt::Key_A) << "4";
        QTest::newRow("Alt+R, Alt+C") << true << int(Qt::Key_C) << "2";
    }
    void preview_access_keys()
    {
        QFETCH(bool, tick);
        QFETCH(int, button);
        QFETCH(QString, count);
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_array.json")};
        QStringList texts;
        bool ticked = false;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            for (QLabel* l : p.findChildren<QLabel*>())
                texts << l->text();
            auto* box = p.findChild<QCheckBox*>("replaceUnencodable");
            texts << box->text() << p.findChild<QPushButton*>("addButton")->text()
                  << p.findChild<QPushButton*>("cancelButton")->text();
            show_active(p);
            p.table()->setFocus(Qt::TabFocusReason);
            if (tick) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
                // An access key clicks as the pointer would: pressed, then released.
                ticked = QTest::qWaitFor([&] { return box->isChecked(); }, 2000);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(button), Qt::AltModifier);
            if (!QTest::qWaitFor([&] { return !p.isVisible(); }))
                return false;
            return p.result() == QDialog::Accepted;
        };
        f.choose("menu_torikomi");
        QCOMPARE(ticked, tick);
        QCOMPARE(f.count(), count);
        const QString all = texts.join(u'\n');
        for (const char* said : {"F2", "Space", "Tab", "(&R)", "追加(&A)", "キャンセル(&C)"})
            QVERIFY2(all.contains(QString::fromUtf8(said)), said);
        // The mark says what it is: at the window's size it reads as "＝".
        QVERIFY2(all.contains("「〓」（ゲタ記号）"), qPrintable(all));
    }

    // Space ticks or unticks the current row, whichever cell the focus is on.
    void preview_space_ticks_row()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_array.json")};
        QList<Qt::CheckState> states;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            show_active(p);
            QTableWidget* t = p.table();
            t->setFocus(Qt::TabFocusReason);
            for (int column : {int(ImportPreview::Name), int(ImportPreview::Add)}) {
                t->setCurrentCell(0, column);
                QTest::keyClick(t, Qt::Key_Space);
                states << t->item(0, ImportPreview::Add)->checkState();
            }
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(states, (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));
    }

    // The category editors show the longest of the program's words whole.
    void preview_editors_show_words_whole_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("genre") << int(ImportPreview::Genre);
        QTest::newRow("kind") << int(ImportPreview::Kind);
        QTest::newRow("method") << int(ImportPreview::Method);
    }
    void preview_editors_show_words_whole()
    {
        QFETCH(int, column);
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_array.json")};
        int width = 0, needed = 0;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            show_active(p);
            QTableWidget* t = p.table();
            t->setFocus(Qt::TabFocusReason);
            t->setCurrentCell(0, column);
            QTest::keyClick(t, Qt::Key_F2);
            auto* editor = t->viewport()->findChild<QComboBox*>();
            if (editor) {
                width = editor->width();
                // What the combo box itself needs for its widest item.
                needed = editor->sizeHint().width();
            }
            return false;
        };
        f.choose("menu_torikomi");
        QVERIFY(needed > 0);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    // Screen readers: the table by its name and what will be added, each
    // tick cell by its dish and whether it is ticked, with the reason a
    // row will not go in.
    void preview_for_screen_readers()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_graph_utf8.html"), fixture("folders.zip")};
        QStringList names, states;
        QString table_name, table_description, reason;
        f.dialogs.on_modal = [&](QDialog& d) {
            auto& p = static_cast<ImportPreview&>(d);
            QTableWidget* t = p.table();
            t->item(3, ImportPreview::Add)->setCheckState(Qt::Unchecked);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
            table_name = a->text(QAccessible::Name);
            table_description = a->text(QAccessible::Description);
            for (int r = 0; r < t->rowCount(); ++r) {
                QAccessibleInterface* cell = a->tableInterface()->cellAt(r, ImportPreview::Add);
                names << cell->text(QAccessible::Name);
                const QAccessible::State state = cell->state();
                states << (!state.checkable ? "not checkable" : state.checked ? "checked" : "unchecked");
                if (r == 1)
                    reason = cell->text(QAccessible::Description);
            }
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(table_name, QString("取り込むレシピ"));
        QVERIFY2(table_description.contains("読み込んだレシピ 4品のうち、2品を追加します。"),
                 qPrintable(table_description));
        QCOMPARE(names,
                 (QStringList{"「鶏の照り焼き」を追加する", "「親子丼」を追加する", "「ぬか漬け」を追加する",
                              "「変な場所」を追加しない"}));
        QCOMPARE(states, (QStringList{"checked", "checked", "checked", "unchecked"}));
        QCOMPARE(reason, QString("同じ料理名がデータファイルにあります"));
    }

    // Cancelling while reading: no preview, nothing written.
    void cancel_reading()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("folders.zip")};
        f.dialogs.cancel_at_step = 2;
        f.choose("menu_torikomi");
        QCOMPARE(f.dialogs.modals, 0);
        QCOMPARE(f.bytes(), f.before);
    }

    // The save itself: the progress window says so and can no longer be
    // cancelled; "キャンセル" before it begins writes nothing.
    void save_shown_or_cancelled_before()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_sjis.html")};
        f.choose("menu_torikomi");
        QCOMPARE(f.dialogs.progress_steps.last(), QString("1品のレシピを保存しています"));
        QCOMPARE(f.dialogs.progress_busy, QStringList{"1品のレシピを保存しています"});
        QCOMPARE(f.dialogs.messages.value(1).text, QString("1品のレシピを追加しました。"));
        QCOMPARE(f.count(), QString("3"));

        Fixture g;
        g.dialogs.open_files_answer = {fixture("page_sjis.html")};
        g.dialogs.cancel_at_step = int(f.dialogs.progress_steps.size());
        g.choose("menu_torikomi");
        QCOMPARE(g.dialogs.progress_steps, f.dialogs.progress_steps);
        QVERIFY(g.dialogs.progress_busy.isEmpty());
        QCOMPARE(g.dialogs.messages.size(), 1); // the question only
        QCOMPARE(g.bytes(), g.before);
        QCOMPARE(g.count(), QString("2"));
    }

    // Another copy holds the file's lock: the window says the save waits
    // for it, keeps painting, and the save goes on once it is free.
    void save_waits_for_another_copy()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("page_sjis.html")};
        auto other = std::make_unique<SaveLock>(resolve_data_file(f.state.book.path()));
        QVERIFY(other->acquire(0) == SaveLock::State::Held);
        std::thread release([&] {
            QThread::msleep(1500);
            other.reset();
        });
        f.choose("menu_torikomi");
        release.join();
        QCOMPARE(f.dialogs.progress_busy,
                 (QStringList{"1品のレシピを保存しています", "ほかのククリナの保存が終わるのを待っています"}));
        QCOMPARE(f.dialogs.messages.value(1).text, QString("1品のレシピを追加しました。"));
        QCOMPARE(f.count(), QString("3"));
    }

    // A zip from Japanese Windows: its names in code page 932 without the
    // UTF-8 mark show as written in the preview's source column.
    void zip_names_from_windows()
    {
        Fixture f;
        const QByteArray raw = cp932_encode(u"肉じゃが/recipe.json").bytes;
        const QByteArray placeholder(raw.size(), 'x');
        QByteArray zip = write_zip({{QString::fromLatin1(placeholder), "{\"@type\": \"Recipe\", \"name\": \"肉じゃが\"}"}})
                             .bytes;
        for (qsizetype at = zip.indexOf(placeholder); at >= 0; at = zip.indexOf(placeholder, at + 1))
            zip.replace(at, raw.size(), raw);
        zip[7] = char(zip[7] & ~0x08); // general purpose bit 11, local header
        const qsizetype central = zip.indexOf("PK\x01\x02");
        zip[central + 9] = char(zip[central + 9] & ~0x08); // and in the directory
        write_bytes(f.dir.filePath("win.zip"), zip);
        f.dialogs.open_files_answer = {f.dir.filePath("win.zip")};
        QString source;
        f.dialogs.on_modal = [&](QDialog& d) {
            source = static_cast<ImportPreview&>(d).table()->item(0, ImportPreview::Source)->text();
            return false;
        };
        f.choose("menu_torikomi");
        QCOMPARE(source, QString("win.zip/肉じゃが/recipe.json"));
    }

    // Another copy saves the same name between the preview and the save:
    // the save refuses the whole batch and says why.
    void other_copy_took_a_name()
    {
        Fixture f;
        f.dialogs.open_files_answer = {fixture("recipes_wrapped.json"), fixture("page_sjis.html")};
        QByteArray theirs;
        f.dialogs.on_modal = [&](QDialog&) {
            theirs = file_bytes(base_records() + record("さばの味噌煮", "和食", "魚貝料理", "煮る", "300"));
            write_bytes(f.state.book.path(), theirs);
            return true;
        };
        f.choose("menu_torikomi");
        QCOMPARE(f.bytes(), theirs);
        QCOMPARE(f.dialogs.messages.size(), 2);
        QVERIFY2(f.dialogs.messages[1].text.contains("「さばの味噌煮」と同じ料理名がデータファイルにあります"),
                 qPrintable(f.dialogs.messages[1].text));
    }

    // Export of the filtered list, as a zip and as a JSON array.
    void export_listing()
    {
        Fixture f;
        f.form->findChild<SSCommand*>("SSCommand1")->click(); // 和食
        f.dialogs.save_file_answer = f.dir.filePath("out");
        f.choose("menu_kakidasi");
        QCOMPARE(f.dialogs.messages.value(0).text, QString("1品のレシピを「out.zip」に書き出しました。"));
        const ZipRead zip = read_zip(read_all(f.dir.filePath("out.zip")), [](const QString&) { return true; });
        QCOMPARE(zip.entries.size(), 1);
        QCOMPARE(zip.entries[0].name, QString("親子丼/recipe.json"));

        f.form->findChild<SSCommand*>("SSCommand5")->click(); // 全表示
        f.dialogs.save_file_answer = f.dir.filePath("all");
        f.dialogs.save_filter_answer = f.dialogs.save_filters_offered.value(1);
        f.choose("menu_kakidasi");
        const QJsonArray array = QJsonDocument::fromJson(read_all(f.dir.filePath("all.json"))).array();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array[1].toObject().value("name").toString(), QString("ハンバーグ"));
    }

    // A list larger than one import may read back is said before anything
    // is written; the default answer writes nothing.
    void export_over_what_import_reads()
    {
        Fixture f;
        QByteArray big = sjis("ククリナ") + "\r\n";
        const QByteArray label = sjis_lines({"料理名"});
        const QByteArray rest = sjis_lines({"ジャンル", "和食", "種別", "肉料理", "調理法", "煮る", "カロリー", "1"});
        for (qsizetype i = 0; i <= kMaxImportRecipes; ++i)
            big += label + "R" + QByteArray::number(i) + "\r\n" + rest;
        write_bytes(f.state.book.path(), big + "EOF\r\n");
        f.state.book.load();
        f.form->findChild<SSCommand*>("SSCommand5")->click(); // 全表示
        QCOMPARE(f.count(), QString::number(kMaxImportRecipes + 1));
        f.dialogs.save_file_answer = f.dir.filePath("out.zip");
        f.choose("menu_kakidasi");
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].buttons, Dialogs::Buttons::YesNoDefaultNo);
        QVERIFY2(f.dialogs.messages[0].text.contains("100000品まで"), qPrintable(f.dialogs.messages[0].text));
        QVERIFY(f.dialogs.file_dialog_titles.isEmpty());
        QVERIFY(!QFile::exists(f.dir.filePath("out.zip")));
    }

    void export_cancelled()
    {
        Fixture f;
        f.dialogs.save_file_answer = f.dir.filePath("out.zip");
        f.dialogs.cancel_at_step = 1;
        f.choose("menu_kakidasi");
        QVERIFY(!QFile::exists(f.dir.filePath("out.zip")));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"kukudat2.txt"});
        QCOMPARE(f.dialogs.messages.value(0).text,
                 QString("レシピの書き出しを中止しました。ファイルは作りませんでした。"));
    }
};

QTEST_MAIN(TestExchangeWindow)
#include "test_exchange_window.moc"
