// SPDX-License-Identifier: GPL-3.0-or-later
// Tending the collection through the real windows: a stored recipe
// corrected in the recipe window, another deleted, both taken back with
// Ctrl+Z, a deleted one brought back from the history window; the data
// file's bytes after each step against the file as typed, the history
// file read back, and the list showing every change at once.
#include "main_window/frmhistory.h"
#include "store/record_history.h"
#include "tests/common/main_window_env.h"
#include "tests/common/records.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

const QStringList kA = record("A", "和食", "肉料理", "焼く", "300", {"分量", "＜２人分＞"});
const QStringList kB = record("B", "洋食", "肉料理", "煮る", "450");
const QStringList kC = record("C", "和食", "魚貝料理", "焼く", "200");

struct Env : MainWindowEnv {
    Env() : MainWindowEnv(file_bytes(kA + kB + kC)) { start(); }
    QByteArray file() const { return read_bytes(state.book.path()); }
    HistoryIndex history() const
    {
        HistoryIndex h;
        h.load(state.book.path());
        return h;
    }
};

} // namespace

class TestTend : public QObject {
    Q_OBJECT
private slots:
    void correct_delete_undo_restore()
    {
        Env env;
        // 修正, from the list's selection.
        env.click_dish("A");
        env.choose("menu_syuusei");
        Form3* recipe = env.form->recipe_window();
        QVERIFY(recipe && recipe->correcting());
        QCOMPARE(recipe->windowTitle(), QString("レシピ画面（修正）"));
        auto* save = env.in_recipe<QPushButton>("SSCommand4");
        QVERIFY(save->isVisible());
        QCOMPARE(save->text(), QString("修正保存"));
        env.in_recipe<QLineEdit>("Text2")->setText("280");
        env.in_recipe<QComboBox>("Combo2")->setEditText("煮る");
        env.dialogs.answers = {Dialogs::kYes};
        save->click();
        QCOMPARE(env.dialogs.messages.size(), 2);
        QCOMPARE(env.dialogs.messages[0].text, QString("このレシピを修正します。よろしいですか？"));
        QVERIFY2(env.dialogs.messages[1].text.startsWith("「A」を修正しました。"), qPrintable(env.dialogs.messages[1].text));
        const QStringList a2 = record("A", "和食", "肉料理", "煮る", "280", {"分量", "＜２人分＞"});
        QCOMPARE(env.file(), file_bytes(a2 + kB + kC));
        HistoryIndex h = env.history();
        QCOMPARE(h.entries().size(), 1);
        QCOMPARE(h.entries()[0].action, HistoryAction::Corrected);
        QCOMPARE(h.version(0).toByteArray(), sjis_lines(kA));
        QVERIFY(!recipe->has_unsaved_input());

        // 削除, with its question; the list shows it at once.
        env.dialogs.messages.clear();
        env.click_dish("B");
        env.dialogs.answers = {Dialogs::kYes};
        env.choose("menu_sakujo");
        QCOMPARE(env.dialogs.messages[0].buttons, Dialogs::Buttons::YesNoDefaultNo);
        QVERIFY(env.dialogs.messages[0].text.contains("元に戻せます"));
        QCOMPARE(env.file(), file_bytes(a2 + kC));
        QCOMPARE(env.entries(), (QStringList{"A", "C"}));
        QCOMPARE(env.text("Label7"), QString("2"));

        // Ctrl+Z: B comes back at the end, then A as it was.
        env.dialogs.messages.clear();
        // The key itself, pressed in the list as the user does.
        QApplication::setActiveWindow(env.form.get());
        env.dish_list()->setFocus();
        QTest::keyClick(env.dish_list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(env.file(), file_bytes(a2 + kC + kB));
        QCOMPARE(env.entries(), (QStringList{"A", "C", "B"}));
        env.choose("menu_modosu");
        QCOMPARE(env.file(), file_bytes(kA + kC + kB));
        QVERIFY2(env.dialogs.messages.last().text.contains("「A」の修正を元に戻しました。"),
                 qPrintable(env.dialogs.messages.last().text));
        QVERIFY(!env.form->findChild<QAction*>("menu_modosu")->isEnabled());

        // Deleted, then brought back from the history window's ごみ箱.
        env.click_dish("C");
        env.dialogs.answers = {Dialogs::kYes};
        env.choose("menu_sakujo");
        QCOMPARE(env.file(), file_bytes(kA + kB));
        env.dialogs.messages.clear();
        int listed = 0;
        QString newest, button;
        env.dialogs.on_modal = [&](QDialog& d) -> bool {
            auto& window = static_cast<frmHistory&>(d);
            auto* list = window.findChild<QListWidget*>("List1");
            listed = list->count();
            newest = window.entry_at(0)->name;
            list->setCurrentRow(0);
            button = window.findChild<QPushButton*>("Restore")->text();
            env.dialogs.answers = {Dialogs::kYes};
            window.findChild<QPushButton*>("Restore")->click();
            return false;
        };
        env.choose("menu_rireki");
        QVERIFY(listed >= 4);
        QCOMPARE(newest, QString("C")); // newest first
        QCOMPARE(button, QString("ごみ箱から戻す(&R)"));
        QCOMPARE(env.file(), file_bytes(kA + kB + kC));
        QCOMPARE(env.entries(), (QStringList{"A", "B", "C"}));
    }

    // A recipe changed by another copy after it was opened is not
    // overwritten: nothing is written, and the message shows what it holds now.
    void changed_meanwhile()
    {
        Env env;
        env.click_dish("B");
        env.choose("menu_syuusei");
        env.in_recipe<QLineEdit>("Text2")->setText("500");
        const QStringList theirs = record("B", "洋食", "肉料理", "煮る", "470");
        write_bytes(env.state.book.path(), file_bytes(kA + theirs + kC));
        env.dialogs.answers = {Dialogs::kYes};
        env.in_recipe<QPushButton>("SSCommand4")->click();
        QCOMPARE(env.file(), file_bytes(kA + theirs + kC));
        QVERIFY2(env.dialogs.messages.last().text.contains("書き換えられています")
                     && env.dialogs.messages.last().text.contains("470"),
                 qPrintable(env.dialogs.messages.last().text));
        QVERIFY(env.form->recipe_window()->has_unsaved_input());
    }

    // Emptying the history says what is lost, and No keeps it.
    void empty_history_asks()
    {
        Env env;
        env.click_dish("A");
        env.dialogs.answers = {Dialogs::kYes};
        env.choose("menu_sakujo");
        for (const bool yes : {false, true}) {
            env.dialogs.on_modal = [&](QDialog& d) -> bool {
                env.dialogs.answers = {yes ? Dialogs::kYes : Dialogs::kNo};
                d.findChild<QPushButton*>("Empty")->click();
                return false;
            };
            env.choose("menu_rireki");
            QVERIFY(env.dialogs.messages.last().text.contains("元に戻せず"));
            QCOMPARE(env.history().entries().size(), yes ? 0 : 1);
        }
    }
};

QTEST_MAIN(TestTend)
#include "test_tend.moc"
