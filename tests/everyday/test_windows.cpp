// SPDX-License-Identifier: GPL-3.0-or-later
// The windows under a real window manager: a recipe kept after いいえ comes
// to the front, and no window of fixed layout can be resized or stand off
// the screen, at any scale. Run by under_openbox.sh on a display of its own,
// once at scale 1 and once with QT_SCALE_FACTOR=2.
#include "fixture.h"
#include "window_manager.h"

#include "controls/fonts.h"
#include "controls/help_viewer.h"
#include "controls/rich_text_box.h"
#include "main_window/frmabout.h"
#include "main_window/import_preview.h"
#include "recipe_window/form4.h"

#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextCursor>
#include <QWindow>

namespace {
bool above(QWidget* upper, QWidget* lower)
{
    const QList<quint64> order = stacking();
    return order.indexOf(upper->winId()) > order.indexOf(lower->winId()) && order.contains(lower->winId());
}

bool inside_screen(QWidget* w) { return w->screen()->availableGeometry().contains(w->frameGeometry()); }

// Every button of the window can be seen: inside the window, or inside a
// scroll area that shows it once scrolled to.
QString buttons_out_of_reach(QWidget* window)
{
    QStringList out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->window() != window)
            continue;
        QScrollArea* scroll = nullptr;
        for (QWidget* p = b->parentWidget(); p && p != window && !scroll; p = p->parentWidget())
            scroll = qobject_cast<QScrollArea*>(p);
        if (scroll)
            scroll->ensureWidgetVisible(b, 0, 0);
        const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(at))
            out << b->objectName();
    }
    return out.join(' ');
}
} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        install_font_substitutions();
        // openbox announces itself on the root window once it manages the display.
        QTRY_VERIFY_WITH_TIMEOUT(xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"), 10000);
    }

    // After いいえ the recipe being typed is in front, same place and size,
    // with the focus where it was.
    void recipe_in_front_after_no_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("open a dish") << "SSCommand28";
        QTest::newRow("new recipe") << "SSCommand22";
        QTest::newRow("end") << "SSCommand21";
    }
    void recipe_in_front_after_no()
    {
        QFETCH(QString, trigger);
        MainEnv env;
        QVERIFY(QTest::qWaitForWindowActive(env.form.get()));
        env.choose("SSCommand22");
        Form3* recipe = env.form->recipe_window();
        QVERIFY(QTest::qWaitForWindowActive(recipe));
        auto* body = env.in_recipe<RichTextBox>("RichTextBox1");
        body->setFocus();
        body->moveCursor(QTextCursor::End);
        body->insertPlainText("鶏肉");
        const QRect where = recipe->frameGeometry();

        // Back in the main window, which comes over the recipe window.
        env.form->raise();
        env.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.form.get()));
        QTRY_VERIFY(above(env.form.get(), recipe));

        env.click_dish("A");
        env.dialogs.answers = {Dialogs::kNo};
        env.choose(trigger);
        QCOMPARE(env.dialogs.messages.size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), recipe);
        QTRY_VERIFY(above(recipe, env.form.get()));
        QCOMPARE(QApplication::focusWidget(), body);
        QVERIFY(body->toPlainText().endsWith("鶏肉"));
        // A window manager reports the frame's place after raising it; a
        // reading taken before that report says (0,0) for a moment.
        QTRY_COMPARE(recipe->frameGeometry(), where);
    }

    // Windows whose controls keep fixed places have a fixed size, and every
    // window stands inside the screen's available area.
    void windows_fixed_and_on_screen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("fixed");
        for (const char* w : {"Form1", "Form3", "frmAbout", "Form4", "frmKeyword"})
            QTest::newRow(w) << w << true;
        QTest::newRow("help") << "help" << false;
        QTest::newRow("import preview") << "ImportPreview" << false;
    }
    void windows_fixed_and_on_screen()
    {
        QFETCH(QString, window);
        QFETCH(bool, fixed);
        MainEnv env;
        QWidget* w = env.form.get();
        std::unique_ptr<QWidget> own;
        if (window == "Form3") {
            env.choose("SSCommand22");
            w = env.form->recipe_window();
        } else if (window == "frmAbout") {
            env.choose("menu_ver");
            w = env.form->about_box();
        } else if (window == "Form4") {
            own = std::make_unique<Form4>(env.form.get());
            w = own.get();
        } else if (window == "frmKeyword") {
            env.choose("menu_kiwaado");
            w = env.form->findChild<QWidget*>("frmKeyword");
        } else if (window == "help") {
            w = HelpViewer::show_contents(env.form.get());
        } else if (window == "ImportPreview") {
            ImportRow row;
            row.fields = {"肉じゃが", "和食", "肉料理", "煮る", "420", "材料"};
            row.source = "page.html";
            own = std::make_unique<ImportPreview>(env.state.book.table(), QList<ImportRow>{row}, QStringList(),
                                                  env.form.get());
            w = own.get();
        }
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->minimumSize() == w->maximumSize(), fixed);
        // The window manager has framed it: its frame is on the screen.
        QTRY_VERIFY(!w->windowHandle()->frameMargins().isNull());
        QTRY_VERIFY2(inside_screen(w),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                    .arg(w->frameGeometry().x())
                                    .arg(w->frameGeometry().y())
                                    .arg(w->frameGeometry().width())
                                    .arg(w->frameGeometry().height())
                                    .arg(w->screen()->availableGeometry().width())
                                    .arg(w->screen()->availableGeometry().height())));
        QCOMPARE(buttons_out_of_reach(w), QString());
        if (window == "help")
            w->close();
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
