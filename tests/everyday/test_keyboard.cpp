// SPDX-License-Identifier: GPL-3.0-or-later
// Both windows from the keyboard alone, and what screen readers are told:
// the focus order, the menus' access keys, Enter and Space on a focused 3-D
// button, the dish list by the arrow keys, a focus that always shows, and
// the names and descriptions of the controls that show changing values.
#include "fixture.h"

#include "controls/focus_ring.h"
#include "controls/rich_text_box.h"
#include "controls/status_bar.h"
#include "controls/help_viewer.h"
#include "core/hints.h"
#include "main_window/frmabout.h"
#include "main_window/frmkeyword.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>

namespace {
// The control that has the keyboard focus, by the name the layout gives it.
QString focus_name()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("(none)");
    if (qobject_cast<QTabBar*>(w))
        return QStringLiteral("tabs");
    return w->objectName();
}

void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    QVERIFY2(w, "nothing has the keyboard focus");
    QTest::keyClick(w, Qt::Key(key), mods);
}

// The focus names met by pressing Tab (or Shift+Tab) steps times.
QStringList walk_focus(int steps, bool back = false)
{
    QStringList seen;
    for (int i = 0; i < steps; ++i) {
        press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        seen.append(focus_name());
    }
    return seen;
}

QStringList names(std::initializer_list<int> numbers, const char* prefix = "SSCommand")
{
    QStringList out;
    for (int n : numbers)
        out.append(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n));
    return out;
}

QAccessibleInterface* accessible(QObject* o)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    if (!a)
        qFatal("no accessible for %s", qPrintable(o->objectName()));
    return a;
}

// Without a window manager another client of the X server may hold the
// focus; the window is made active directly, as keys go to the active one.
void activate(QWidget* window)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up.
    void initTestCase() { show_focus_everywhere(*qApp); }
    void main_window_tab_order_data();
    void main_window_tab_order();
    void recipe_window_tab_order_data();
    void recipe_window_tab_order();
    void focused_button_clicks_on_key_data();
    void focused_button_clicks_on_key();
    void held_enter_clicks_once();
    void focused_button_shows_it();
    void focused_control_shows_it_data();
    void focused_control_shows_it();
    void access_keys_run_menu_items_data();
    void access_keys_run_menu_items();
    void dish_list_by_arrow_keys();
    void enter_opens_the_framed_dish_data();
    void enter_opens_the_framed_dish();
    void calorie_search_by_keyboard();
    void enter_in_a_calorie_box_searches_data();
    void enter_in_a_calorie_box_searches();
    void escape_closes_help_and_version_box_data();
    void escape_closes_help_and_version_box();
    void f1_opens_help_data();
    void f1_opens_help();
    void hint_follows_focus_data();
    void hint_follows_focus();
    void keyword_window_by_keyboard();
    void labels_say_what_they_show();
    void recipe_boxes_are_labelled();
};

void TestKeyboard::main_window_tab_order_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    const QStringList foot = names({28, 22, 23, 21});
    QTest::newRow("dish kinds page") << 0
                                     << QStringList{"tabs"}
            + names({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24, 26, 27}) + foot
            + QStringList{"List1"};
    QTest::newRow("calorie page") << 1
                                  << QStringList{"tabs", "Text3", "Text4", "SSCommand25"} + foot + QStringList{"List1"};
}

void TestKeyboard::main_window_tab_order()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);
    MainEnv env;
    env.get<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(page);
    activate(env.form.get());
    env.dish_list()->setFocus();
    QCOMPARE(focus_name(), QString("List1"));
    // Round the window and back to the list; backwards the same way reversed.
    QCOMPARE(walk_focus(int(order.size())), order);
    QStringList back = order;
    std::reverse(back.begin(), back.end());
    back = back.mid(1) + QStringList{"List1"};
    QCOMPARE(walk_focus(int(back.size()), true), back);
}

void TestKeyboard::recipe_window_tab_order_data()
{
    QTest::addColumn<bool>("input_mode");
    QTest::addColumn<QStringList>("order");
    // Row by row, as the fields stand on screen.
    const QStringList fields = {"Text2", "Combo3", "Combo1", "Combo2", "RichTextBox1"};
    QTest::newRow("input mode") << true << fields + names({3, 4, 2, 1}) + QStringList{"Text1_0"};
    // No save button to stop at in view mode; the number of people (or the
    // factor, where the recipe states none) between the categories and the
    // body, its save-as-new button off while the amounts are as stored.
    QStringList viewing = fields;
    viewing.insert(4, QStringLiteral("scale"));
    QTest::newRow("view mode") << false << viewing + names({3, 2, 1}) + QStringList{"Text1_0"};
}

void TestKeyboard::recipe_window_tab_order()
{
    QFETCH(bool, input_mode);
    QFETCH(QStringList, order);
    MainEnv env;
    if (!input_mode)
        env.click_dish(QStringLiteral("A"));
    env.choose(input_mode ? QStringLiteral("SSCommand22") : QStringLiteral("SSCommand28"));
    Form3* recipe = env.form->recipe_window();
    QVERIFY(recipe);
    const qsizetype scale = order.indexOf(QStringLiteral("scale"));
    if (scale >= 0)
        order[scale] = recipe->findChild<QWidget*>(QStringLiteral("ScalePeople"))->isVisibleTo(recipe)
            ? QStringLiteral("ScalePeople")
            : QStringLiteral("ScaleFactor");
    activate(recipe);
    env.in_recipe(QStringLiteral("Text1_0"))->setFocus();
    // The body takes no Tab: it passes the focus on to the buttons.
    QCOMPARE(walk_focus(int(order.size())), order);
    QVERIFY(!env.in_recipe<RichTextBox>(QStringLiteral("RichTextBox1"))->Text().contains(u'\t'));
}

void TestKeyboard::focused_button_clicks_on_key_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void TestKeyboard::focused_button_clicks_on_key()
{
    QFETCH(int, key);
    MainEnv env;
    activate(env.form.get());
    env.get(QStringLiteral("SSCommand2"))->setFocus(); // 洋食
    QCOMPARE(focus_name(), QString("SSCommand2"));
    press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(env.entries(), QStringList{"B"});
    QCOMPARE(env.get<QLabel>(QStringLiteral("Label1"))->text(), QString("洋食"));
    QCOMPARE(env.get<QLabel>(QStringLiteral("Label7"))->text(), QString("1"));
}

void TestKeyboard::held_enter_clicks_once()
{
    QWidget window;
    auto* button = new SSCommand(&window);
    button->setGeometry(10, 10, 80, 25);
    window.show();
    activate(&window);
    button->setFocus();
    QSignalSpy clicked(button, &SSCommand::clicked);
    for (bool repeat : {false, true, true}) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(button, &e);
    }
    QCOMPARE(clicked.count(), 1);
}

void TestKeyboard::focused_button_shows_it()
{
    QWidget window;
    window.resize(120, 60);
    auto* button = new SSCommand(&window);
    button->setText(QStringLiteral("和食"));
    button->setForeColor(QColor(0xFF, 0x00, 0x00));
    button->setGeometry(10, 10, 80, 25);
    auto* other = new SSCommand(&window);
    other->setGeometry(10, 40, 10, 10);
    window.show();
    activate(&window);
    other->setFocus();
    const QImage plain = button->grab().toImage();
    // The focus given by a click or by the program, not only by Tab.
    button->setFocus(Qt::MouseFocusReason);
    QVERIFY(button->hasFocus());
    const QImage focused = button->grab().toImage();

    const QColor face(0xC0, 0xC0, 0xC0);
    const int w = focused.width(), h = focused.height();
    // A frame all round the button, black where it was the light bevel.
    QCOMPARE(plain.pixelColor(0, 0), QColor(Qt::white));
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
        QCOMPARE(focused.pixelColor(p), kFocusMarkColor);
    // A dotted rectangle inside: every other pixel of its left side.
    int dots = 0;
    for (int y = 4; y < h - 4; ++y) {
        QCOMPARE(plain.pixelColor(4, y), face);
        dots += focused.pixelColor(4, y) == kFocusMarkColor;
    }
    QVERIFY2(dots >= (h - 8) / 2, qPrintable(QString::number(dots)));
    QVERIFY(contrast_ratio(kFocusMarkColor, face) >= 3.0);
}

void TestKeyboard::focused_control_shows_it_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("in_recipe");
    QTest::newRow("dish list") << "List1" << false;
    QTest::newRow("tab bar") << "qt_tabwidget_tabbar" << false;
    QTest::newRow("calorie bound") << "Text3" << false;
    QTest::newRow("calories, a box without a border") << "Text2" << true;
    QTest::newRow("genre box") << "Combo3" << true;
    QTest::newRow("recipe body") << "RichTextBox1" << true;
}

void TestKeyboard::focused_control_shows_it()
{
    QFETCH(QString, control);
    QFETCH(bool, in_recipe);
    MainEnv env;
    env.get<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(control == "Text3" ? 1 : 0);
    if (in_recipe)
        env.choose(QStringLiteral("SSCommand22"));
    QWidget* w = in_recipe ? env.in_recipe(control) : env.get(control);
    activate(w->window());
    // Just outside the control, in the middle of its right side (the tab
    // bar's left and top lie on its parent's edge): the ring's pixels are
    // drawn over whatever lies there.
    const auto beside = [w] {
        QWidget* around = w->parentWidget();
        const QImage shot = around->grab().toImage();
        const QPoint p(w->geometry().right() + 1, w->geometry().center().y());
        if (!shot.rect().contains(p))
            qFatal("%s touches its parent's right edge", qPrintable(w->objectName()));
        return shot.pixelColor(p);
    };
    QWidget* button = in_recipe ? env.in_recipe(QStringLiteral("SSCommand3")) : env.get(QStringLiteral("SSCommand21"));
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);
    const QColor before = beside();
    QVERIFY(before != kFocusRingColor);
    w->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), w);
    QTRY_COMPARE(beside(), kFocusRingColor);
    // Clicks and pointer moves beside the control still reach what lies there.
    const QPoint edge(w->geometry().right() + 1, w->geometry().center().y());
    QVERIFY(!qobject_cast<QFocusFrame*>(w->parentWidget()->childAt(edge)));
    // It goes with the focus.
    button->setFocus();
    QTRY_COMPARE(beside(), before);
}

void TestKeyboard::access_keys_run_menu_items_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("ｼﾞｬﾝﾙ 和食") << int(Qt::Key_J) << int(Qt::Key_W) << QStringList{"A", "C"};
    QTest::newRow("種別 魚貝料理") << int(Qt::Key_S) << int(Qt::Key_F) << QStringList{"C"};
    QTest::newRow("調理法 煮る") << int(Qt::Key_T) << int(Qt::Key_N) << QStringList{"B"};
}

void TestKeyboard::access_keys_run_menu_items()
{
    QFETCH(int, menu);
    QFETCH(int, item);
    QFETCH(QStringList, entries);
    MainEnv env;
    activate(env.form.get());
    env.dish_list()->setFocus();
    press(menu, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(item));
    QTRY_COMPARE(env.entries(), entries);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TestKeyboard::dish_list_by_arrow_keys()
{
    MainEnv env;
    activate(env.form.get());
    auto* calories = env.get<QLabel>(QStringLiteral("Label2"));
    // Focused from the keyboard, the list chooses the entry it marks; the
    // arrows move the choice.
    env.get(QStringLiteral("SSCommand5"))->setFocus(); // 全表示, a fresh listing
    env.choose(QStringLiteral("SSCommand5"));
    QVERIFY(env.dish_list()->selected_text().isEmpty());
    env.dish_list()->setFocus(Qt::TabFocusReason);
    QCOMPARE(env.dish_list()->current_text(), QString("A"));
    QCOMPARE(env.dish_list()->selected_text(), QString("A"));
    QCOMPARE(calories->text(), QString("300"));
    press(Qt::Key_Down);
    QCOMPARE(calories->text(), QString("450"));
    press(Qt::Key_End);
    QCOMPARE(calories->text(), QString("200"));
    press(Qt::Key_Up);
    QCOMPARE(env.dish_list()->selected_text(), QString("B"));
    // Enter opens the selected dish, as a double click does.
    press(Qt::Key_Return);
    Form3* recipe = env.form->recipe_window();
    QVERIFY(recipe);
    QCOMPARE(env.in_recipe<QLineEdit>(QStringLiteral("Text1_0"))->text(), QString("B"));
    QVERIFY(!env.in_recipe(QStringLiteral("SSCommand4"))->isVisible());
}

// The dish with the focus frame is the chosen one, so Enter opens it: right
// after start-up, and when Tab brings the focus to a fresh listing.
void TestKeyboard::enter_opens_the_framed_dish_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("dish");
    QTest::newRow("right after start-up") << QString() << "A";
    QTest::newRow("Tab after 洋食") << "SSCommand2"
                                    << "B";
}
void TestKeyboard::enter_opens_the_framed_dish()
{
    QFETCH(QString, filter);
    QFETCH(QString, dish);
    MainEnv env;
    activate(env.form.get());
    if (!filter.isEmpty()) {
        env.get(filter)->setFocus();
        press(Qt::Key_Space);
        QVERIFY(env.dish_list()->selected_text().isEmpty());
        // Backwards from the first control of the window.
        env.get<QTabWidget>(QStringLiteral("SSTab1"))->tabBar()->setFocus();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QCOMPARE(focus_name(), QString("List1"));
    QCOMPARE(env.dish_list()->current_text(), dish);
    press(Qt::Key_Return);
    QVERIFY(env.form->recipe_window());
    QCOMPARE(env.in_recipe<QLineEdit>(QStringLiteral("Text1_0"))->text(), dish);
    QVERIFY(env.dialogs.messages.isEmpty());
}

void TestKeyboard::calorie_search_by_keyboard()
{
    MainEnv env;
    activate(env.form.get());
    env.dish_list()->setFocus();
    press(Qt::Key_Tab);
    QCOMPARE(focus_name(), QString("tabs"));
    press(Qt::Key_Right);
    QCOMPARE(env.get<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex(), 1);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(focus_name(), QString("Text4"));
    // Tab selects what the box holds; typing replaces it.
    QTest::keyClicks(QApplication::focusWidget(), "350");
    QCOMPARE(env.get<QLineEdit>(QStringLiteral("Text4"))->text(), QString("350"));
    press(Qt::Key_Tab);
    QCOMPARE(focus_name(), QString("SSCommand25"));
    press(Qt::Key_Space);
    QCOMPARE(env.entries(), (QStringList{"A", "C"}));
}

void TestKeyboard::enter_in_a_calorie_box_searches_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::newRow("Text3, Enter") << "Text3" << int(Qt::Key_Return);
    QTest::newRow("Text4, Enter") << "Text4" << int(Qt::Key_Return);
    QTest::newRow("Text4, keypad Enter") << "Text4" << int(Qt::Key_Enter);
}
void TestKeyboard::enter_in_a_calorie_box_searches()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    MainEnv env;
    activate(env.form.get());
    env.get<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    env.get<QLineEdit>(QStringLiteral("Text4"))->setText("350");
    env.get(box)->setFocus();
    press(key);
    QCOMPARE(env.entries(), (QStringList{"A", "C"}));
    QCOMPARE(env.get<QLabel>(QStringLiteral("Label7"))->text(), QString("2"));
}

void TestKeyboard::escape_closes_help_and_version_box_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("help") << "help";
    QTest::newRow("version box") << "frmAbout";
}
void TestKeyboard::escape_closes_help_and_version_box()
{
    QFETCH(QString, window);
    MainEnv env;
    QWidget* w = nullptr;
    if (window == "help") {
        w = HelpViewer::show_contents(env.form.get());
    } else {
        env.choose("menu_ver");
        w = env.form->about_box();
    }
    QPointer<QWidget> shown = w;
    activate(w);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!shown || !shown->isVisible());
}

void TestKeyboard::f1_opens_help_data()
{
    QTest::addColumn<bool>("recipe_window");
    QTest::newRow("main window") << false;
    QTest::newRow("recipe window") << true;
}
void TestKeyboard::f1_opens_help()
{
    QFETCH(bool, recipe_window);
    MainEnv env;
    activate(env.form.get());
    if (recipe_window) {
        env.choose("SSCommand22");
        activate(env.form->recipe_window());
    }
    press(Qt::Key_F1);
    QCOMPARE(env.dialogs.helps, 1);
}

// The status bar explains the focused control, as it does the one under
// the pointer.
void TestKeyboard::hint_follows_focus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint_of");
    QTest::newRow("genre button") << "SSCommand1"
                                  << "SSCommand1";
    QTest::newRow("kind button") << "SSCommand14"
                                 << "SSCommand14";
    QTest::newRow("bottom row") << "SSCommand22"
                                << "SSCommand22";
    QTest::newRow("dish list") << "List1"
                               << "List1";
    QTest::newRow("tabs") << "tabs"
                          << "SSTab1";
}
void TestKeyboard::hint_follows_focus()
{
    QFETCH(QString, control);
    QFETCH(QString, hint_of);
    MainEnv env;
    activate(env.form.get());
    env.get(QStringLiteral("SSCommand21"))->setFocus(Qt::TabFocusReason);
    QWidget* target = control == "tabs" ? env.get<QTabWidget>(QStringLiteral("SSTab1"))->tabBar() : env.get(control);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(env.form->status_bar()->panel1_text(), hint_for(hint_of, env.state.filter)->text);
}

void TestKeyboard::keyword_window_by_keyboard()
{
    MainEnv env;
    activate(env.form.get());
    press(Qt::Key_F, Qt::ControlModifier);
    auto* window = env.form->findChild<frmKeyword*>();
    QVERIFY(window);
    activate(window);
    auto* box = window->findChild<QLineEdit*>(QStringLiteral("Text1"));
    QCOMPARE(QApplication::focusWidget(), box);
    QVERIFY(accessible(box)->text(QAccessible::Description).contains(QStringLiteral("スペースで区切った")));
    QTest::keyClicks(box, "b");
    press(Qt::Key_Tab);
    QCOMPARE(focus_name(), QString("SSCommand1"));
    press(Qt::Key_Return);
    QCOMPARE(env.entries(), QStringList{"B"});
    press(Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
}

void TestKeyboard::labels_say_what_they_show()
{
    MainEnv env;
    env.choose(QStringLiteral("menu_wasyoku"));
    env.choose(QStringLiteral("menu_yaku"));
    env.click_dish(QStringLiteral("C"));
    // name: what it is and the value shown now; description: what it is.
    const struct {
        QWidget* control;
        QString name;
        QString what;
    } rows[] = {
        {env.get(QStringLiteral("Label1")), QStringLiteral("ジャンル 和食"), QStringLiteral("ジャンル")},
        {env.get(QStringLiteral("Label4")), QStringLiteral("種別 全種別"), QStringLiteral("種別")},
        {env.get(QStringLiteral("Label5")), QStringLiteral("調理法 焼く"), QStringLiteral("調理法")},
        {env.get(QStringLiteral("Label7")), QStringLiteral("検索料理数 2"), QStringLiteral("検索料理数")},
        {env.get(QStringLiteral("Label2")), QStringLiteral("１人分のカロリー 200 Kcal"), QStringLiteral("カロリー")},
        {env.form->status_bar()->panel1(), env.form->status_bar()->panel1_text(), QStringLiteral("ヒント")},
        {env.form->status_bar()->panel2(), env.form->status_bar()->panel2_text(), QStringLiteral("日付")},
    };
    for (const auto& row : rows) {
        QAccessibleInterface* a = accessible(row.control);
        QVERIFY(!row.name.isEmpty());
        QCOMPARE(a->text(QAccessible::Name), row.name);
        QVERIFY2(a->text(QAccessible::Description).contains(row.what), qPrintable(row.control->objectName()));
    }
}

void TestKeyboard::recipe_boxes_are_labelled()
{
    MainEnv env;
    env.click_dish(QStringLiteral("B"));
    env.choose(QStringLiteral("SSCommand28"));
    const struct {
        const char* box;
        const char* label;
    } rows[] = {{"Text1_0", "料理名"},
                {"Text2", "1人分のカロリー"},
                {"Combo3", "ジャンル"},
                {"Combo1", "種別"},
                {"Combo2", "調理法"}};
    for (const auto& row : rows) {
        QWidget* box = env.in_recipe(QLatin1String(row.box));
        QStringList labels;
        for (const auto& [other, relation] : accessible(box)->relations(QAccessible::Label))
            labels.append(other->text(QAccessible::Name));
        QVERIFY2(labels.contains(QString::fromUtf8(row.label)), row.box);
        // A combo box's text field says what it holds, under the same name.
        if (auto* combo = qobject_cast<QComboBox*>(box))
            QCOMPARE(accessible(combo->lineEdit())->text(QAccessible::Name), QString::fromUtf8(row.label));
    }
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
