// SPDX-License-Identifier: GPL-3.0-or-later
// Typed work is never thrown away without a question: every way of
// replacing or dropping a recipe being typed asks first.
#include "fixture.h"

#include "controls/fonts.h"
#include "controls/rich_text_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

namespace {

// Matches only the discard question: its title, its exact text and the Yes/No buttons with No as
// the default. Any other message, such as the save confirmation, fails it.
bool is_discard_question(const ScriptedDialogs::Message& m)
{
    return m.title == "確認" && m.text == "入力中のレシピは保存されていません。破棄してよろしいですか？"
        && m.buttons == Dialogs::Buttons::YesNoDefaultNo;
}

// Delivers pending deleteLater requests, so a QPointer to a closed recipe window reads null before
// it is checked.
void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs one of the commands that would replace or drop the recipe window's texts.
// session_may_end: for the session's end and the quit event, whether the
// program agreed to end.
void run_trigger(MainEnv& env, const QString& trigger, bool* session_may_end)
{
    // Selects A and double-clicks the centre of row 0. In every_trigger_asks the list is filtered
    // to A and C, so row 0 is A.
    if (trigger == "double click") {
        env.click_dish("A");
        QTest::mouseDClick(env.dish_list()->viewport(), Qt::LeftButton, {}, env.dish_list()->row_rect(0).center());
    } else if (trigger == "SSCommand28" || trigger == "menu_hyouji") {
        env.click_dish("A");
        env.choose(trigger);
    } else if (trigger == "SSCommand22" || trigger == "menu_new" || trigger == "SSCommand21" || trigger == "menu_end") {
        env.choose(trigger);
    } else if (trigger == "back") {
        // "back" and "recipe exit" are buttons inside the recipe window, not the main one.
        env.in_recipe<SSCommand>("SSCommand3")->click();
    } else if (trigger == "recipe exit") {
        env.in_recipe<SSCommand>("SSCommand1")->click();
    } else if (trigger == "close box") {
        env.form->recipe_window()->close();
    } else if (trigger == "session") {
        *session_may_end = env.form->confirm_end_of_session();
    } else if (trigger == "quit event") {
        // What the platform sends when the window system ends the program.
        QEvent quit(QEvent::Quit);
        // sendEvent delivers the event synchronously, so whether the program accepted the quit can
        // be read right after.
        QCoreApplication::sendEvent(qApp, &quit);
        *session_may_end = quit.isAccepted();
    } else {
        // An unknown name fails the current data row.
        QFAIL(qPrintable("unknown trigger " + trigger));
    }
}
} // namespace

class TestDiscardQuestion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { install_font_substitutions(); }

    // Twelve triggers, each answered yes and no, give 24 rows.
    void every_trigger_asks_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("yes");
        for (const char* t : {"double click", "SSCommand28", "menu_hyouji", "SSCommand22", "menu_new", "back",
                              "SSCommand21", "menu_end", "recipe exit", "close box", "session", "quit event"}) {
            QTest::addRow("%s, yes", t) << QString(t) << true;
            QTest::addRow("%s, no", t) << QString(t) << false;
        }
    }

    void every_trigger_asks()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, yes);
        MainEnv env;
        // The filter leaves A and C, so a later listing of A, B and C shows the filter was
        // dropped, while A and C shows it was kept.
        env.choose("SSCommand1"); // 和食: A and C
        env.choose("menu_new");
        QPointer<Form3> recipe = env.form->recipe_window();
        QVERIFY(recipe);
        env.in_recipe<QLineEdit>("Text1_0")->setText("親子丼");
        // One scripted reply, for the single question every trigger must raise.
        env.dialogs.answers = {yes ? Dialogs::kYes : Dialogs::kNo};

        // Starts false, so the "no" path can check that the program did not agree to end.
        bool session_may_end = false;
        run_trigger(env, trigger, &session_may_end);
        // Without this flush, a window closed by the trigger would still look alive through the
        // QPointer.
        flush_deletes();

        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(is_discard_question(env.dialogs.messages[0]));
        if (!yes) {
            // Everything as it was.
            QVERIFY(recipe && recipe->isVisible());
            QCOMPARE(env.form->recipe_window(), recipe.data());
            QCOMPARE(env.in_recipe<QLineEdit>("Text1_0")->text(), QString("親子丼"));
            // SSCommand4 being visible shows the window is still in input mode. After A is shown
            // for viewing, it is hidden (see the yes branch).
            QVERIFY(env.in_recipe<SSCommand>("SSCommand4")->isVisibleTo(recipe));
            QVERIFY(env.form->isVisible());
            QCOMPARE(env.entries(), (QStringList{"A", "C"}));
            QVERIFY(!session_may_end);
            return;
        }
        if (trigger == "double click" || trigger == "SSCommand28" || trigger == "menu_hyouji") {
            QCOMPARE(env.in_recipe<QLineEdit>("Text1_0")->text(), QString("A"));
            QVERIFY(!env.in_recipe<SSCommand>("SSCommand4")->isVisibleTo(recipe));
        } else if (trigger == "SSCommand22" || trigger == "menu_new") {
            QCOMPARE(env.in_recipe<QLineEdit>("Text1_0")->text(), QString());
        } else if (trigger == "back") {
            // Going back destroys the recipe window and lists every dish again, without the
            // filter.
            QVERIFY(!recipe);
            QCOMPARE(env.entries(), (QStringList{"A", "B", "C"}));
        } else if (trigger == "close box") {
            QVERIFY(!recipe);
            // Closing by the close box keeps the filtered listing.
            QCOMPARE(env.entries(), (QStringList{"A", "C"}));
        } else if (trigger == "session") {
            // Once the session's end has been agreed, the window's own close must not raise a
            // second question, so the count stays at one.
            QVERIFY(session_may_end);
            // The closing that ends the session does not ask a second time.
            recipe->close();
            flush_deletes();
            QVERIFY(!recipe);
            QCOMPARE(env.dialogs.messages.size(), 1);
        } else if (trigger == "quit event") {
            QVERIFY(session_may_end);
            QVERIFY(!env.form->isVisible());
            QVERIFY(!recipe);
        } else { // the program ends: every window goes, one question only
            QVERIFY(!env.form->isVisible());
            QVERIFY(!recipe || !recipe->isVisible());
        }
    }

    // Any one field or the body differing from the new recipe's start is typed work.
    void each_field_counts_data()
    {
        QTest::addColumn<QString>("field");
        for (const char* f : {"Text1_0", "Combo3", "Combo1", "Combo2", "Text2", "RichTextBox1"})
            QTest::newRow(f) << QString(f);
    }

    void each_field_counts()
    {
        QFETCH(QString, field);
        MainEnv env;
        env.choose("SSCommand22");
        Form3* recipe = env.form->recipe_window();
        // A fresh new recipe counts as untouched, so any change below comes from the single edit.
        QVERIFY(!recipe->has_unsaved_input());
        // Combo boxes take edit text; the body and the line edits take real keystrokes.
        if (field.startsWith("Combo"))
            recipe->findChild<QComboBox*>(field)->setEditText("和食");
        else if (field == "RichTextBox1")
            QTest::keyClicks(recipe->findChild<RichTextBox*>(field), "x");
        else
            QTest::keyClicks(recipe->findChild<QLineEdit*>(field), "1");
        QVERIFY(recipe->has_unsaved_input());
        // With No as the scripted default, the one question keeps the recipe window open.
        env.in_recipe<SSCommand>("SSCommand3")->click(); // いいえ is the scripted default
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(env.form->recipe_window());
    }

    // Nothing is asked when nothing typed would be lost.
    void no_question_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("input untouched") << "untouched";
        QTest::newRow("input typed back to the start") << "typed back";
        QTest::newRow("view mode, fields edited") << "view";
        QTest::newRow("after a successful save") << "saved";
    }

    // Each situation must end with no message at all, whether the session ends, a new recipe is
    // started or the window is left by "back".
    void no_question()
    {
        QFETCH(QString, situation);
        MainEnv env;
        if (situation == "view") {
            env.click_dish("B");
            env.choose("SSCommand28");
            env.in_recipe<QLineEdit>("Text1_0")->setText("書き換え");
            env.in_recipe<RichTextBox>("RichTextBox1")->setText("本文");
        } else {
            env.choose("SSCommand22");
        }
        // Typing and then clearing the name returns it to the start, which must not count as typed
        // work.
        if (situation == "typed back") {
            env.in_recipe<QLineEdit>("Text1_0")->setText("x");
            env.in_recipe<QLineEdit>("Text1_0")->setText(QString());
        }
        if (situation == "saved") {
            env.in_recipe<QLineEdit>("Text1_0")->setText("親子丼");
            env.in_recipe<QComboBox>("Combo3")->setEditText("和食");
            env.in_recipe<QComboBox>("Combo1")->setEditText("ご飯類");
            env.in_recipe<QComboBox>("Combo2")->setEditText("煮る");
            env.in_recipe<QLineEdit>("Text2")->setText("650");
            // The save raises only the save confirmation. It is checked and cleared so that the
            // final check sees later messages alone.
            env.in_recipe<SSCommand>("SSCommand4")->click(); // 保存確認: yes
            QCOMPARE(env.dialogs.messages.size(), 1);
            QCOMPARE(env.dialogs.messages[0].title, QString("保存確認"));
            env.dialogs.messages.clear();
        }
        QPointer<Form3> recipe = env.form->recipe_window();
        // With nothing unsaved, ending the session is agreed to without a question.
        QVERIFY(env.form->confirm_end_of_session());
        env.choose("menu_new");
        if (situation != "view") {
            env.in_recipe<SSCommand>("SSCommand3")->click();
            flush_deletes();
            QVERIFY(!recipe);
        }
        QVERIFY(env.dialogs.messages.isEmpty());
    }

    // After a save, typing on makes the texts unsaved again.
    void typing_after_a_save_asks_again()
    {
        MainEnv env;
        env.choose("SSCommand22");
        env.in_recipe<QLineEdit>("Text1_0")->setText("親子丼");
        env.in_recipe<QComboBox>("Combo3")->setEditText("和食");
        env.in_recipe<QComboBox>("Combo1")->setEditText("ご飯類");
        env.in_recipe<QComboBox>("Combo2")->setEditText("煮る");
        env.in_recipe<SSCommand>("SSCommand4")->click();
        // Changing a field after the save makes the input unsaved again.
        env.in_recipe<QLineEdit>("Text2")->setText("600");
        env.dialogs.messages.clear();
        // Answering No must leave the saved-then-edited texts in place.
        env.dialogs.answers = {Dialogs::kNo};
        env.choose("SSCommand22");
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(is_discard_question(env.dialogs.messages[0]));
        QCOMPARE(env.in_recipe<QLineEdit>("Text1_0")->text(), QString("親子丼"));
    }
};

// Builds main to run every slot of the class, each data row included.
QTEST_MAIN(TestDiscardQuestion)
#include "test_discard_question.moc"
