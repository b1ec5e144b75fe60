// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "controls/fonts.h"
#include "controls/rich_text_box.h"
#include "controls/sscommand.h"
#include "controls/twips.h"
#include "recipe_window/form4.h"
#include "recipe_window/form3.h"
#include "core/recipe_view.h"
#include "core/save_checks.h"
#include "store/recipe_file.h"
#include "tests/common/fault.h"
#include "store/save_lock.h"

#include <QDeadlineTimer>
#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <unistd.h>

namespace {
const QString kTemplate = "分量\r\n＜　人分＞\r\n\r\n材料\r\n\r\n作り方\r\n\r\nメモ\r\n\r\n注意";
// The first sample record's body as the window is expected to show it. There is an empty line
// before each heading after the first and a CRLF after every line, though the sample file holds no
// empty lines.
const QString kNikujagaBody
    = "分量\r\n＜２人分＞\r\n\r\n材料\r\nじゃがいも　３個\r\n\r\n作り方\r\n弱火で煮る\r\n\r\nメモ\r\n\r\n注意\r\n";
// The earlier カレー record's body. It stops after its one ingredient, so viewing the longer 肉じゃが
// before it must leave none of that body behind.
const QString kCurryBody = "分量\r\n＜４人分＞\r\n\r\n材料\r\n玉ねぎ　２個\r\n";
// Message texts are compared whole, so any change in their wording must be made here as well.
const QString kConfirm = "このレシピを保存します。よろしいですか？";
const QString kDuplicate = "同じ料理名が存在します。保存できませんでした。";

// Records, for every message, whether the saving notice was on screen.
class NoticeWatchingDialogs : public ScriptedDialogs {
public:
    // One entry per message, in the order the messages came, telling whether any live saving
    // notice (Form4) was visible at that moment.
    QList<bool> notice_shown;
    // Records first, then hands on to the scripted base, so the queued answers still decide what
    // the message returns.
    int message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        bool shown = false;
        // Every live Form4 is looked at, not only the first, so any visible notice counts.
        for (Form4* f : live_windows<Form4>())
            shown = shown || f->isVisible();
        notice_shown.append(shown);
        return ScriptedDialogs::message(parent, text, title, icon, buttons);
    }
};

// The recipe fixture plus a watching dialog set and one Form3 built on the loaded state.
struct WindowEnv : RecipeEnv {
    NoticeWatchingDialogs watching;
    QPointer<Form3> form;

    explicit WindowEnv(const QByteArray& bytes = sjis_lines(sample_lines())) : RecipeEnv(bytes)
    {
        // The state is pointed at the watcher rather than the base's dialogs, so tests must read
        // messages and set answers on env.watching.
        state.dialogs = &watching;
        // Three matches the three records in the sample file: 肉じゃが and two カレー. Tests expect 3
        // after a refused or failed save and 4 after a stored one.
        state.dish_count = 3;
        // Held in a QPointer because the window deletes itself on close. Tests check that env.form
        // becomes null.
        form = new Form3(state);
    }
    // Deleting a null pointer does nothing, so the destructor works whether or not the window has
    // already gone.
    ~WindowEnv() { delete form.data(); }

    // Ends the whole run with qFatal when a control is missing, instead of handing a null pointer
    // to the test.
    template <class W> W* get(const char* name) const
    {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Controls are looked up by the object names Form3 gives them, so a rename there breaks these
    // accessors.
    QLineEdit* name() const { return get<QLineEdit>("Text1_0"); }
    QComboBox* genre() const { return get<QComboBox>("Combo3"); }
    QComboBox* kind() const { return get<QComboBox>("Combo1"); }
    QComboBox* method() const { return get<QComboBox>("Combo2"); }
    QLineEdit* calories() const { return get<QLineEdit>("Text2"); }
    RichTextBox* body() const { return get<RichTextBox>("RichTextBox1"); }
    SSCommand* save_button() const { return get<SSCommand>("SSCommand4"); }
    QLabel* hint() const { return get<QLabel>("Label4"); }

    // QVERIFY in a void helper only returns from the helper, so on failure the calling test goes
    // on; the failure is still reported.
    void view(const QString& dish)
    {
        const std::optional<RecipeView> r = read_recipe(state.book.table(), dish);
        QVERIFY(r);
        form->show_recipe(*r);
    }
    // Editable combos get edit text rather than a chosen item, so values outside their lists can
    // be typed.
    void type(const RecipeFields& f)
    {
        name()->setText(f.name);
        genre()->setEditText(f.genre);
        kind()->setEditText(f.kind);
        method()->setEditText(f.method);
        calories()->setText(f.calories);
        body()->setText(f.body);
    }
    // The fields come back in RecipeFields order. The body is read through the box's own Text(),
    // which the tests compare against CRLF strings.
    RecipeFields shown() const
    {
        return {name()->text(),          genre()->currentText(), kind()->currentText(),
                method()->currentText(), calories()->text(),     body()->Text()};
    }
    // Everything the save asks runs before the click returns, so tests check messages and the file
    // right after it.
    void save() { save_button()->click(); }
};

// The categories differ from 肉じゃが's, so the state table can tell whether "new" kept or replaced
// what stood in the fields.
const RecipeFields kTyped{"手打ちうどん", "中華", "めん類", "茹でる", "480", "自由な本文"};
} // namespace

// Needed so RecipeFields can be a QTest data column.
Q_DECLARE_METATYPE(RecipeFields)

class TestForm3 : public QObject {
    Q_OBJECT
private slots:
    // Each control's rectangle in twips, taken through twips_rect, together with the caption it
    // must show.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("caption");
        auto row = [](const char* n, int l, int t, int w, int h, const char* c) {
            QTest::newRow(n) << QString(n) << QRect(l, t, w, h) << QString(c);
        };
        row("Label3", 120, 120, 1095, 375, "料理名");
        row("Text1_0", 1200, 120, 4335, 375, "");
        row("Label5", 5640, 120, 2175, 375, "1人分のカロリー");
        row("Text2", 7800, 120, 855, 375, "");
        row("Label6", 8640, 120, 735, 375, "Kcal");
        row("Label1_1", 120, 600, 1335, 375, "ジャンル");
        row("Combo3", 1440, 600, 1575, 360, "");
        row("Label1_0", 3120, 600, 1455, 375, "種別");
        row("Combo1", 4560, 600, 1695, 360, "");
        row("Label2", 6360, 600, 1455, 375, "調理法");
        row("Combo2", 7800, 600, 1575, 360, "");
        row("RichTextBox1", 120, 1320, 9255, 4815, "");
        row("SSCommand3", 4680, 6240, 1095, 375, "戻る");
        row("SSCommand4", 5880, 6240, 1095, 375, "保存");
        row("SSCommand2", 7080, 6240, 1095, 375, "印刷");
        row("SSCommand1", 8280, 6240, 1095, 375, "終了");
        // The picture starts at the left edge; walking_picture moves it from here.
        row("Image1", 0, 6240, 480, 480, "");
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, caption);
        WindowEnv env;
        QWidget* w = env.form->findChild<QWidget*>(name);
        QVERIFY(w);
        // Comparing against twips_rect keeps the test free of any particular pixels-per-twip
        // figure.
        QCOMPARE(w->geometry(), twips_rect(twips.x(), twips.y(), twips.width(), twips.height()));
        // Labels and buttons are checked by caption. Combos have none, so they must instead be
        // editable and start empty.
        if (auto* l = qobject_cast<QLabel*>(w))
            QCOMPARE(l->text(), caption);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(b->text(), caption);
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QVERIFY(c->isEditable());
            QCOMPARE(c->currentText(), QString());
        }
        // installed_family allows for whichever font stands in for the named one on this machine.
        if (w->font().bold() || name.startsWith("SSCommand"))
            QCOMPARE(w->font().family(), installed_family("ＭＳ Ｐゴシック"));
    }
    void window_and_focus_order()
    {
        WindowEnv env;
        QCOMPARE(env.form->objectName(), QString("Form3"));
        QCOMPARE(env.form->windowTitle(), QString("レシピ画面"));
        QCOMPARE(env.form->size(), QSize(632, 450));
        QVERIFY(env.form->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(env.form->font().pointSizeF(), 14.25);
        QCOMPARE(env.get<QLabel>("Label3")->font().pointSizeF(), 14.25);
        QCOMPARE(env.hint()->text(), QString("下のボックスに文字を入力するときには，枠内右端で改行を入れてください。"));
        QCOMPARE(env.body()->font().family(), installed_family("ＭＳ ゴシック"));
        QCOMPARE(env.genre()->count(), 4);
        QCOMPARE(env.kind()->itemText(8), QString("その他"));
        QCOMPARE(env.method()->itemText(4), QString("茹でる"));
        QCOMPARE(env.name()->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(env.calories()->palette().color(QPalette::Text), QColor(255, 0, 0));
        QVERIFY(!env.calories()->hasFrame());

        // Row by row, as the fields stand on screen.
        const QStringList order = {"Text1_0",      "Text2",      "Combo3",     "Combo1",     "Combo2",
                                   "RichTextBox1", "SSCommand3", "SSCommand4", "SSCommand2", "SSCommand1"};
        QStringList seen;
        QWidget* w = env.name();
        // Follows the focus chain from the name field. Controls not in the list, such as labels
        // and inner children, are skipped, and a name met twice in a row counts once. The 200-step
        // guard ends a chain that loops without reaching every name.
        for (int guard = 0; guard < 200 && seen.size() < order.size(); ++guard) {
            if (order.contains(w->objectName()) && (seen.isEmpty() || seen.last() != w->objectName()))
                seen.append(w->objectName());
            w = w->nextInFocusChain();
        }
        // The whole sequence must match, so any change in tab order fails here.
        QCOMPARE(seen, order);
    }

    // The window's states as a table of events and what the window then shows.
    void state_table_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("save_visible");
        QTest::addColumn<RecipeFields>("expected");

        const RecipeFields nikujaga{"肉じゃが", "和食", "肉料理", "煮る", "350", kNikujagaBody};
        // A freshly built window is already in input mode with empty fields.
        QTest::newRow("loaded") << QStringList{} << true << RecipeFields{};
        QTest::newRow("new") << QStringList{"new"} << true << RecipeFields{"", "", "", "", "", kTemplate};
        QTest::newRow("view") << QStringList{"view:肉じゃが"} << false << nikujaga;
        // A second "new" clears only the name and the body; genre, kind, method and calories stay
        // as typed.
        QTest::newRow("input, new again keeps categories")
            << QStringList{"new", "type", "new"} << true
            << RecipeFields{"", "中華", "めん類", "茹でる", "480", kTemplate};
        // After viewing, "new" keeps the viewed categories and calories, but the save button stays
        // hidden.
        QTest::newRow("view, new: no save button") << QStringList{"view:肉じゃが", "new"} << false
                                                   << RecipeFields{"", "和食", "肉料理", "煮る", "350", kTemplate};
        // Typing after view and new fills every field, yet the window still offers no save.
        QTest::newRow("view, new, type stays without save button")
            << QStringList{"view:肉じゃが", "new", "type"} << false << kTyped;
        // Viewing replaces every field, typed or not.
        QTest::newRow("input typed, view replaces all")
            << QStringList{"new", "type", "view:肉じゃが"} << false << nikujaga;
        QTest::newRow("view long, view short: nothing left over")
            << QStringList{"view:肉じゃが", "view:カレー"} << false
            << RecipeFields{"カレー", "洋食", "肉料理", "煮る", "600", kCurryBody};
    }
    void state_table()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, save_visible);
        QFETCH(RecipeFields, expected);
        WindowEnv env;
        env.form->show();
        // Events are applied in the order listed, so each row describes a sequence of actions, not
        // a single state.
        for (const QString& e : events) {
            if (e == "new")
                env.form->start_new_recipe();
            else if (e == "type")
                env.type(kTyped);
            else if (e.startsWith("view:"))
                env.view(e.mid(5));
        }
        // The save button and the hint under the fields are shown and hidden together.
        QCOMPARE(env.save_button()->isVisible(), save_visible);
        QCOMPARE(env.hint()->isVisible(), save_visible);
        const RecipeFields got = env.shown();
        QCOMPARE(got.name, expected.name);
        QCOMPARE(got.genre, expected.genre);
        QCOMPARE(got.kind, expected.kind);
        QCOMPARE(got.method, expected.method);
        QCOMPARE(got.calories, expected.calories);
        QCOMPARE(got.body, expected.body);
        // Checked for every row, so headings are coloured after "new" and after "view" alike.
        verify_headings(env.body());
        if (!events.isEmpty() && events.last() == "new")
            QCOMPARE(env.form->focusWidget(), env.name());
        QVERIFY(env.form->isVisible());
    }

    // The first of two equal lines is the dish's name line.
    void open_equal_lines_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("calories");
        // The two カレー records differ in genre and calories, so 洋食 and 600 prove that the earlier
        // record was opened.
        QTest::newRow("two records named alike: the earlier") << "カレー"
                                                              << "洋食"
                                                              << "600";
        // The last record's body holds a line "肉じゃが". 和食 and 350 show that the name line of the
        // first record was taken, not that body line.
        QTest::newRow("name again later as a body line") << "肉じゃが"
                                                         << "和食"
                                                         << "350";
    }
    void open_equal_lines()
    {
        QFETCH(QString, dish);
        QFETCH(QString, genre);
        QFETCH(QString, calories);
        WindowEnv env;
        env.view(dish);
        QCOMPARE(env.name()->text(), dish);
        QCOMPARE(env.genre()->currentText(), genre);
        QCOMPARE(env.calories()->text(), calories);
        // A dish that is not in the table gives an empty optional rather than a record.
        QVERIFY(!read_recipe(env.state.book.table(), u"ハンバーグ"));
    }

    void save_refused_data()
    {
        QTest::addColumn<RecipeFields>("fields");
        // A leading "~" means the message need only contain the rest; otherwise it must match
        // exactly.
        QTest::addColumn<QString>("message"); // exact, or "~part"
        // With both name and genre empty only one message comes, so the checks stop at the first
        // empty field.
        QTest::newRow("name and genre empty: only the name")
            << RecipeFields{"", "", "肉料理", "煮る", "1", "本文"} << "料理名が入力されていません。";
        QTest::newRow("kind empty") << RecipeFields{"豚汁", "和食", "", "煮る", "", ""} << "種別が選択されていません。";
        QTest::newRow("method empty") << RecipeFields{"豚汁", "和食", "汁物", "", "", ""}
                                      << "調理法が選択されていません。";
        // The name may not be EOF, the line that ends the file.
        QTest::newRow("name EOF") << RecipeFields{"EOF", "和食", "スープ類", "煮る", "", ""}
                                  << "~「料理名」を「EOF」に";
        // A body line reading 料理名 is refused; the message names its line, here the second.
        QTest::newRow("body line 料理名")
            << RecipeFields{"豚汁", "和食", "スープ類", "煮る", "", "分量\r\n料理名\r\n"} << "~2行目が「料理名」";
        QTest::newRow("emoji in name") << RecipeFields{"豚汁🍲", "和食", "スープ類", "煮る", "", ""} << "~「🍲」";
    }
    void save_refused()
    {
        QFETCH(RecipeFields, fields);
        QFETCH(QString, message);
        WindowEnv env;
        const QByteArray before = env.file();
        env.form->show();
        env.form->start_new_recipe();
        env.type(fields);
        // Focus is moved away first, so the later check proves that the refusal puts the cursor in
        // the name field.
        env.get<QWidget>("Text2")->setFocus();
        env.save();
        // A refusal comes before the confirmation, so this single message is the refusal itself.
        QCOMPARE(env.watching.messages.size(), 1); // no confirmation asked
        const auto& m = env.watching.messages[0];
        if (message.startsWith('~'))
            QVERIFY2(m.text.contains(message.mid(1)), qPrintable(m.text));
        else
            QCOMPARE(m.text, message);
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        // The saving notice never appears for a refused save.
        QCOMPARE(env.watching.notice_shown, QList<bool>{false});
        QCOMPARE(env.form->focusWidget(), env.name());
        QCOMPARE(env.file(), before);
        QCOMPARE(env.state.dish_count, 3);
        QCOMPARE(env.shown().body, fields.body);
    }

    // Answering No to the confirmation: one question, no notice, the file untouched and nothing
    // counted.
    void save_answered_no()
    {
        WindowEnv env;
        const QByteArray before = env.file();
        env.form->start_new_recipe();
        env.type({"豚汁", "和食", "スープ類", "煮る", "120", "本文"});
        env.watching.answers = {Dialogs::kNo};
        env.save();
        QCOMPARE(env.watching.messages.size(), 1);
        const auto& m = env.watching.messages[0];
        QCOMPARE(m.text, kConfirm);
        QCOMPARE(m.title, QString("保存確認"));
        QCOMPARE(m.icon, Dialogs::Icon::Information);
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(env.watching.notice_shown, QList<bool>{false});
        // No Form4 is left alive afterwards.
        QVERIFY(live_windows<Form4>().isEmpty());
        QCOMPARE(env.file(), before);
        QCOMPARE(env.state.dish_count, 3);
    }

    // A cook types the fields in the order they stand, with Tab between
    // them: each value lands in its own field and is saved there.
    void typed_with_tab_in_screen_order()
    {
        WindowEnv env;
        env.form->start_new_recipe();
        env.form->show();
        env.form->activateWindow();
        // Focus settles only once the window is active, so it is waited for rather than read at
        // once.
        QVERIFY(QTest::qWaitForWindowActive(env.form));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(env.name()));
        for (const QString& value : QStringList{"焼き魚", "280", "和食", "魚貝料理", "焼く"}) {
            // Japanese text comes in as an input method commits it.
            QInputMethodEvent typed;
            typed.setCommitString(value);
            QApplication::sendEvent(QApplication::focusWidget(), &typed);
            // Each value is committed to whichever field has focus, then Tab moves on. The values
            // therefore test the tab order as much as the fields.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Five values and five Tabs take the cursor from the name field through calories, genre,
        // kind and method into the body.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(env.body()));
        const RecipeFields f = env.shown();
        QCOMPARE(QStringList({f.name, f.calories, f.genre, f.kind, f.method}),
                 QStringList({"焼き魚", "280", "和食", "魚貝料理", "焼く"}));
        env.save();
        QCOMPARE(env.watching.messages.size(), 1); // the confirmation alone
        // The new record replaces the old EOF line. With L sample lines, 料理名 lands at L−1, the
        // name at L, and the method value at L+6.
        QCOMPARE(env.state.book.table().rec_lines(sample_lines().size() + 6), u"焼く");
    }

    // Words no filter knows are asked about before the confirmation; No
    // saves nothing and puts the cursor in the first such field.
    void unusual_words_asked_about()
    {
        WindowEnv env;
        const QByteArray before = env.file();
        env.form->start_new_recipe();
        // The values are deliberately shifted by one field: genre gets a method, kind a calorie
        // figure, method a genre and calories a kind.
        env.type({"焼き魚", "焼く", "280", "和食", "魚貝料理", "本文"});
        env.form->show();
        env.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.form));
        env.watching.answers = {Dialogs::kNo};
        env.save();
        QCOMPARE(env.watching.messages.size(), 1);
        const auto& m = env.watching.messages[0];
        // Default No, so pressing Enter by mistake saves nothing.
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNoDefaultNo);
        // All four odd fields are listed in one message, not asked about one at a time.
        for (const char* part : {"ジャンル「焼く」", "種別「280」", "調理法「和食」", "カロリー「魚貝料理」"})
            QVERIFY2(m.text.contains(part), qPrintable(m.text));
        QCOMPARE(env.file(), before);
        // The cursor goes to genre, the first field in the message, and not to calories, which
        // comes earlier in tab order.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(env.genre()));

        // Yes goes on to the confirmation, and the file takes the words as typed.
        env.watching.answers = {Dialogs::kYes, Dialogs::kYes};
        env.save();
        // Three messages in all: the earlier No, the repeated question and the confirmation.
        QCOMPARE(env.watching.messages.size(), 3);
        QCOMPARE(env.watching.messages[2].text, kConfirm);
        QVERIFY(env.file() != before);
    }

    // Characters the file cannot hold are listed all at once; those with a
    // look-alike are replaced when the user agrees, and the cursor goes to
    // the first one left.
    void unencodable_listed_at_once()
    {
        WindowEnv env;
        const QByteArray before = env.file();
        env.form->start_new_recipe();
        // The name holds a character the file cannot store. The body holds ½, which has a
        // look-alike, and 🔥, which has none.
        env.type({"焼き𩸽", "和食", "魚貝料理", "焼く", "280", "材料\r\n塩　小さじ½\r\n作り方\r\n強火で🔥"});
        env.form->show();
        env.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.form));
        // A single Yes accepts the replacements; the save still stops because characters remain.
        env.watching.answers = {Dialogs::kYes};
        env.save();
        QCOMPARE(env.watching.messages.size(), 2);
        // The first message gives the count of all three problem characters at once.
        QVERIFY2(env.watching.messages[0].text.contains("3個"), qPrintable(env.watching.messages[0].text));
        // ½ became 1/2 in the box itself, and 🔥 stays as typed.
        QCOMPARE(env.shown().body, QString("材料\r\n塩　小さじ1/2\r\n作り方\r\n強火で🔥"));
        const QString left = env.watching.messages[1].text;
        QVERIFY2(left.contains("料理名 3文字目「𩸽」") && left.contains("本文 4行目4文字目「🔥」"), qPrintable(left));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(env.name()));
        // Cursor positions count from 0, so 2 stands just before the name's third character.
        QCOMPARE(env.name()->cursorPosition(), 2);
        QCOMPARE(env.file(), before);

        // With the name mended, the cursor goes to the body's line and column.
        env.name()->setText("焼きほっけ");
        env.save();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(env.body()));
        const QTextCursor c = env.body()->textCursor();
        QCOMPARE(c.blockNumber(), 3);
        QCOMPARE(c.positionInBlock(), 3);
        // With 🔥 still in the body, the second attempt stores nothing either.
        QCOMPARE(env.file(), before);
    }

    // Esc closes the window, asking first when typed work would be lost.
    void escape_closes()
    {
        WindowEnv env;
        env.form->start_new_recipe();
        env.form->show();
        env.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.form));
        env.name()->setText("打ちかけ");
        env.watching.answers = {Dialogs::kNo};
        // No keeps the window and the typed name.
        QTest::keyClick(env.name(), Qt::Key_Escape);
        QCOMPARE(env.watching.messages.size(), 1);
        QVERIFY(env.form && env.form->isVisible());
        env.watching.answers = {Dialogs::kYes};
        QTest::keyClick(env.name(), Qt::Key_Escape);
        // Deletion is deferred, so the pointer clears only once the event loop runs.
        QTRY_VERIFY(!env.form);
    }

    // Every line of the file counts, not only name lines.
    void save_duplicate_data()
    {
        // Each row's name equals some line already in the sample file, whatever that line's role
        // in it.
        QTest::addColumn<QString>("name");
        QTest::newRow("a label") << "ジャンル";
        QTest::newRow("a category value") << "和食";
        QTest::newRow("a body line") << "じゃがいも　３個";
        QTest::newRow("a calorie figure") << "600";
        QTest::newRow("the header line") << "ククリナ データ";
    }
    void save_duplicate()
    {
        QFETCH(QString, name);
        WindowEnv env;
        const QByteArray before = env.file();
        env.form->start_new_recipe();
        env.type({name, "和食", "スープ類", "煮る", "120", "本文"});
        env.save();
        // The duplicate is found only after the user confirms, so the confirmation comes first.
        QCOMPARE(env.watching.messages.size(), 2);
        QCOMPARE(env.watching.messages[0].text, kConfirm);
        const auto& m = env.watching.messages[1];
        QCOMPARE(m.text, kDuplicate);
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        // The notice is up while the duplicate message is, and gone after it.
        QCOMPARE(env.watching.notice_shown, (QList<bool>{false, true}));
        QVERIFY(live_windows<Form4>().isEmpty());
        QCOMPARE(env.file(), before);
        // The table in memory keeps the old line count.
        QCOMPARE(env.state.book.table().line_count(), sample_lines().size());
        QCOMPARE(env.state.dish_count, 3);
        // The window stays in input mode, so the name can be changed and saved again.
        QVERIFY(env.save_button()->isVisible());
    }

    void save_success()
    {
        WindowEnv env;
        env.form->start_new_recipe();
        const QString body = "分量\r\n＜　２人分＞\r\n\r\n材料\r\n豚肉　100g\r\n";
        // The leading space in the name and the "kcal" after the number are kept as typed; only
        // one message comes, the confirmation.
        env.type({" 豚汁", "和食", "スープ類", "煮る", "120kcal", body});
        env.save();
        QCOMPARE(env.watching.messages.size(), 1);
        QCOMPARE(env.watching.notice_shown, QList<bool>{false});
        QVERIFY(live_windows<Form4>().isEmpty());

        // Expected file: the sample without its EOF, then the new record and a new EOF. The body's
        // closing CRLF gives the final empty line.
        QStringList lines = sample_lines();
        lines.removeLast(); // the old "EOF"
        lines << "料理名"
              << " 豚汁"
              << "ジャンル"
              << "和食"
              << "種別"
              << "スープ類"
              << "調理法"
              << "煮る"
              << "カロリー"
              << "120kcal"
              << "分量"
              << "＜　２人分＞"
              << ""
              << "材料"
              << "豚肉　100g"
              << ""
              << "EOF";
        // The whole file is compared byte for byte as encoded by sjis_lines.
        QCOMPARE(env.file(), sjis_lines(lines));
        QCOMPARE(env.state.book.table().line_count(), lines.size());
        // The old EOF index L−1 now holds 料理名, so index L is the name.
        QCOMPARE(env.state.book.table().rec_lines(sample_lines().size()), u" 豚汁");
        QCOMPARE(env.state.dish_count, 4);
        // The window stays in input mode with everything typed.
        QVERIFY(env.save_button()->isVisible());
        QCOMPARE(env.shown().name, QString(" 豚汁"));
        QCOMPARE(env.shown().body, body);

        // A second click for the same recipe meets its own name.
        env.save();
        QCOMPARE(env.watching.messages.size(), 3);
        QCOMPARE(env.watching.messages[2].text, kDuplicate);
        QCOMPARE(env.state.dish_count, 4);
    }

    // While another copy holds the file's lock, the windows keep painting
    // and the notice's title says what the save waits for; once the lock
    // is free, the save goes through.
    void save_waits_painting()
    {
        WindowEnv env;
        env.form->start_new_recipe();
        env.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.form));
        env.type({"豚汁", "和食", "スープ類", "煮る", "120", kTemplate});
        // Another holder takes the lock on the resolved data path with no wait, so the save must
        // wait for it.
        SaveLock other(resolve_data_file(env.state.book.path()));
        QCOMPARE(other.acquire(0), SaveLock::State::Held);

        // Counts paint events and lets each one through, since returning false keeps them from
        // being swallowed.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QString title_while_waiting;
        int paints_while_waiting = -1;
        // Twenty seconds bound both the polling and the wait for a paint, so a save that never
        // waits cannot hang the test.
        QDeadlineTimer guard(20000);
        // Looks again at every round of events until the save waits, then
        // asks for a paint and lets the save have the lock.
        std::function<void()> look = [&] {
            Form4* notice = live_windows<Form4>().value(0);
            if ((!notice || notice->windowTitle() != Form4::waiting_title()) && !guard.hasExpired()) {
                QMetaObject::invokeMethod(this, look, Qt::QueuedConnection);
                return;
            }
            if (notice)
                title_while_waiting = notice->windowTitle();
            // Events are processed without user input until at least one paint arrives, so a
            // window frozen by the wait shows zero.
            env.form->installEventFilter(&counter);
            env.form->update();
            while (counter.paints == 0 && !guard.hasExpired())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            paints_while_waiting = counter.paints;
            env.form->removeEventFilter(&counter);
            // The window system asks to close it meanwhile: the save ends first.
            env.form->close();
            // Freeing the lock here lets the waiting save take it and finish.
            other.release();
        };
        // Posted before the save starts, so it first runs inside the save's own wait.
        QMetaObject::invokeMethod(this, look, Qt::QueuedConnection);
        env.save();
        other.release();
        QCOMPARE(title_while_waiting, Form4::waiting_title());
        QVERIFY(paints_while_waiting > 0);
        // Posted deletions are flushed, so a close accepted during the save would already have
        // removed the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window is still there and shown after the close requested during the wait.
        QVERIFY(env.form && env.form->isVisible());
        // A failure or warning would add a second message.
        QCOMPARE(env.watching.messages.size(), 1); // the confirmation only: saved
        QVERIFY(env.file().contains(sjis_lines({"豚汁"})));
        QVERIFY(live_windows<Form4>().isEmpty());
    }

    // The ¥ key types U+00A5; it is stored as byte 5C, as is a backslash,
    // and byte 5C shows as ¥ once the recipe is opened again.
    void yen_sign_saves_as_byte_5c()
    {
        WindowEnv env;
        env.form->start_new_recipe();
        env.type({"¥300の牛丼", "和食", "ご飯類", "煮る", "¥120", "材料\r\n牛肉 \\300"});
        // The first Yes answers the question about calories, since "¥120" has no plain number.
        env.watching.answers = {Dialogs::kYes, Dialogs::kYes}; // calories without a number first, then saved
        env.save();
        QCOMPARE(env.watching.messages.size(), 2);
        const QByteArray file = env.file();
        // Searched as raw bytes with CRLF on both sides, so only the whole name line matches; it
        // starts with byte 5C.
        QVERIFY(file.contains("\r\n\\300\x82\xCC\x8B\x8D\x98\xA5\r\n"));
        // The calories field's ¥ is stored as byte 5C like the name's.
        QVERIFY(file.contains("\r\n\\120\r\n"));
        QCOMPARE(env.state.dish_count, 4);
        env.view("¥300の牛丼");
        QCOMPARE(env.shown().name, QString("¥300の牛丼"));
        QCOMPARE(env.shown().calories, QString("¥120"));
        // The backslash typed in the body reads back as ¥, and the body gains a closing CRLF.
        QCOMPARE(env.shown().body, QString("材料\r\n牛肉 ¥300\r\n"));
    }

    void first_save_creates_the_file()
    {
        // A null byte array makes the fixture write no file and load nothing, so the save starts
        // from no file at all.
        WindowEnv env{QByteArray()};
        QVERIFY(!QFile::exists(env.state.book.path()));
        env.form->start_new_recipe();
        env.type({"豚汁", "和食", "スープ類", "煮る", "", ""});
        env.watching.answers = {Dialogs::kYes, Dialogs::kYes}; // no calories, then saved
        env.save();
        QCOMPARE(env.watching.messages.size(), 2);
        // The new file begins with an empty line, then the record. Empty calories and an empty
        // body each still give a line before EOF.
        QCOMPARE(env.file(),
                 sjis_lines({"", "料理名", "豚汁", "ジャンル", "和食", "種別", "スープ類", "調理法", "煮る", "カロリー",
                             "", "", "EOF"}));
        QCOMPARE(env.state.dish_count, 4);
    }

    // The recipe is stored, but not quite as it should: counted, the caveat
    // told, and the table agrees with the file, so the same name is then a
    // duplicate.
    void save_stored_with_caveat_data()
    {
        // Each fault string is armed just before the save and names the step that is made to fail.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("opening");
        QTest::newRow("folder flush failed")
            << QByteArray("dirsync:1:eio") << int(SaveStatus::SavedNotDurable)
            << "レシピは保存されましたが、ディスクへの書き込みを確かめられませんでした。";
        QTest::newRow("read back failed") << QByteArray("readback:1:eio") << int(SaveStatus::SavedNotReadBack)
                                          << "レシピは保存されましたが、保存したデータファイルを読み直せませんでした。";
    }
    void save_stored_with_caveat()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        QFETCH(QString, opening);
        WindowEnv env;
        env.form->start_new_recipe();
        env.type({"豚汁", "和食", "スープ類", "煮る", "120", "分量"});
        // Armed after typing, so only the save's own file work meets the fault.
        KUKU_INJECT_FAULT(fault.constData());
        env.save();
        QCOMPARE(env.watching.messages.size(), 2);
        const auto& m = env.watching.messages[1];
        // The text must equal what saved_with_caveat_message builds from this status and reason.
        QCOMPARE(m.text, saved_with_caveat_message(SaveStatus(status), "入出力エラーが起きました"));
        QVERIFY2(m.text.startsWith(opening), qPrintable(m.text));
        QVERIFY(m.text.endsWith("理由：入出力エラーが起きました"));
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(env.watching.notice_shown, (QList<bool>{false, true}));
        QCOMPARE(env.state.dish_count, 4);
        // The table in memory holds exactly the bytes now on disk.
        QCOMPARE(env.state.book.table().raw_bytes(), QByteArrayView(env.file()));
        QVERIFY(env.file().contains(sjis_lines({"料理名", "豚汁"})));
        // What was typed is stored: nothing is left to lose.
        QVERIFY(!env.form->has_unsaved_input());
        // A second save finds the stored record: confirmation and duplicate, count unchanged.
        env.save();
        QCOMPARE(env.watching.messages.size(), 4);
        QCOMPARE(env.watching.messages[3].text, kDuplicate);
        QCOMPARE(env.state.dish_count, 4);
    }

    // A data file with a second name: saved and counted, and the user is
    // told that the other name keeps the old file.
    void save_splits_hard_link()
    {
        WindowEnv env;
        const QByteArray before = env.file();
        const QString other = env.dir.filePath("backup.txt");
        // A hard link gives the same file a second name in the same folder.
        QVERIFY(::link(QFile::encodeName(env.state.book.path()).constData(), QFile::encodeName(other).constData()) == 0);
        env.form->start_new_recipe();
        env.type({"豚汁", "和食", "スープ類", "煮る", "120", "分量"});
        env.save();
        QCOMPARE(env.watching.messages.size(), 2);
        QCOMPARE(env.watching.messages[1].text, other_names_message());
        QCOMPARE(env.watching.messages[1].icon, Dialogs::Icon::Information);
        QCOMPARE(env.state.dish_count, 4);
        // The other name still holds the old bytes, so the save wrote a new file under the data
        // file's name instead of rewriting in place.
        QCOMPARE(read_bytes(other), before);
        QVERIFY(env.file().contains(sjis_lines({"料理名", "豚汁"})));
    }

    // The data file refuses: told, nothing lost, nothing counted.
    void save_failed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewrite cut short") << "short write";
        QTest::newRow("data file is a folder") << "folder";
        // Skipped for root, whom folder permissions do not stop.
        if (geteuid() != 0)
            QTest::newRow("read-only folder") << "read-only";
    }
    void save_failed()
    {
        QFETCH(QString, how);
        WindowEnv env;
        QFile::Permissions old_perms;
        // A folder standing at the data file's path cannot be replaced by a file.
        if (how == "folder") {
            QFile::remove(env.state.book.path());
            QVERIFY(QDir().mkdir(env.state.book.path()));
        } else if (how == "short write") {
            // armed just before the save below
        } else {
            old_perms = QFile::permissions(env.dir.path());
            // Read and enter only: nothing can be created in the folder, temporary files included.
            QFile::setPermissions(env.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        }
        const QByteArray before = env.file();
        env.form->start_new_recipe();
        const RecipeFields typed{"豚汁", "和食", "スープ類", "煮る", "120", "分量\r\n豚肉"};
        env.type(typed);
        if (how == "short write")
            KUKU_INJECT_FAULT("write:1:short");
        env.save();
        // Restored before any check, since a failed QCOMPARE returns at once and would leave the
        // folder locked for its cleanup.
        if (how == "read-only")
            QFile::setPermissions(env.dir.path(), old_perms);

        QCOMPARE(env.watching.messages.size(), 2);
        const auto& m = env.watching.messages[1];
        QVERIFY2(m.text.startsWith("レシピは保存されませんでした。"), qPrintable(m.text));
        // Some reason must follow the fixed opening and the 理由 line.
        QVERIFY2(m.text.size() > QString("レシピは保存されませんでした。\n理由：").size(), qPrintable(m.text));
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        QVERIFY(live_windows<Form4>().isEmpty());
        QCOMPARE(env.file(), before);
        QCOMPARE(env.state.dish_count, 3);
        const RecipeFields kept = env.shown();
        QCOMPARE(kept.name, typed.name);
        QCOMPARE(kept.body, typed.body);
        // No temporary file is left beside the data file.
        const QStringList left = QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left, QStringList{"kukudat2.txt"});
    }

    void back_and_exit()
    {
        WindowEnv env;
        env.form->show();
        QSignalSpy back(env.form.data(), &Form3::backRequested);
        QSignalSpy exit(env.form.data(), &Form3::exitRequested);
        // 終了 only signals; the window stays open.
        env.get<SSCommand>("SSCommand1")->click();
        QCOMPARE(exit.size(), 1);
        QCOMPARE(back.size(), 0);
        // 戻る signals, hides the window and leaves it to be deleted.
        env.get<SSCommand>("SSCommand3")->click();
        QCOMPARE(back.size(), 1);
        QVERIFY(!env.form->isVisible());
        // Flushing deferred deletions shows the window deleted itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(env.form.isNull());
    }

    // Closing by the frame deletes the window but does not emit backRequested.
    void closing_with_the_frame_emits_nothing()
    {
        WindowEnv env;
        env.form->show();
        QSignalSpy back(env.form.data(), &Form3::backRequested);
        env.form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(env.form.isNull());
        QCOMPARE(back.size(), 0);
    }

    void walking_picture()
    {
        WindowEnv env;
        QLabel* image = env.get<QLabel>("Image1");
        QCOMPARE(env.form->image1_left_twips(), 0);
        // Each tick moves the picture 50 twips: 79 ticks give 3950.
        for (int i = 0; i < 79; ++i)
            env.form->walk_tick();
        QCOMPARE(env.form->image1_left_twips(), 3950);
        env.form->walk_tick();
        QCOMPARE(env.form->image1_left_twips(), 4000);
        // 4000 twips is 266 pixels and 6240 is 416, figures that agree with 15 twips per pixel and
        // rounding down.
        QCOMPARE(image->pos(), QPoint(266, 416));
        env.form->walk_tick();
        // The tick after 4000 starts the walk again from 0.
        QCOMPARE(env.form->image1_left_twips(), 0);
        QCOMPARE(image->pos(), QPoint(0, 416));
    }
};

QTEST_MAIN(TestForm3)
#include "test_form3.moc"
