// SPDX-License-Identifier: GPL-3.0-or-later
// The saving notice under a real window manager: it stays above the recipe
// window, and the messages of a save stand above it. Run by
// under_openbox.sh on a display of its own.
#include "../recipe_window/fixture.h"
#include "window_manager.h"

#include "recipe_window/form4.h"
#include "controls/fonts.h"
#include "controls/sscommand.h"
#include "recipe_window/form3.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>

#include <functional>

namespace {
// Whether the window manager's stacking order comes to meet the test
// within 5 s: it restacks when it gets round to it, not at once.
bool stacked_so(const std::function<bool(const QList<quint64>&)>& test)
{
    return QTest::qWaitFor([&] { return test(stacking()); }, 5000);
}

// Looks at the windows while the duplicate message is being asked.
class StackingDialogs : public ScriptedDialogs {
public:
    QWidget* recipe = nullptr;
    QStringList failures;
    bool looked = false;

    int message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        if (title == QStringLiteral("警告"))
            look(parent);
        return ScriptedDialogs::message(parent, text, title, icon, buttons);
    }

private:
    void check(bool ok, const QString& what)
    {
        if (!ok)
            failures.append(what);
    }
    void look(QWidget* parent)
    {
        looked = true;
        QList<Form4*> notices = live_windows<Form4>();
        check(notices.size() == 1 && notices[0]->isVisible(), "notice on screen");
        if (notices.size() != 1)
            return;
        Form4* notice = notices[0];
        check(QTest::qWaitForWindowExposed(notice), "notice exposed");
        check(notice->windowHandle()->transientParent() == recipe->windowHandle(), "transientParent");
        const QList<quint64> for_ids
            = window_ids(xprop({"-id", QString::number(notice->winId()), "WM_TRANSIENT_FOR"}).section(':', 1));
        check(for_ids == QList<quint64>{quint64(recipe->winId())}, "WM_TRANSIENT_FOR is the recipe window");

        // The recipe window brought forward: the notice stays above it.
        recipe->raise();
        recipe->activateWindow();
        check(stacked_so([&](const QList<quint64>& order) {
                  return order.contains(recipe->winId())
                      && order.indexOf(notice->winId()) > order.indexOf(recipe->winId());
              }),
              "notice above the recipe window");

        // The message box, as the real dialogs make it, over the notice.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("警告"), QStringLiteral("test"), QMessageBox::Ok, parent);
        box.show();
        check(QTest::qWaitForWindowExposed(&box), "message exposed");
        recipe->raise();
        check(stacked_so([&](const QList<quint64>& order) {
                  return order.contains(box.winId()) && order.indexOf(box.winId()) > order.indexOf(notice->winId());
              }),
              "message above the notice");
        box.close();
    }
};
} // namespace

class TestStacking : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        install_font_substitutions();
        // openbox announces itself on the root window once it manages the display.
        QTRY_VERIFY_WITH_TIMEOUT(xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"), 10000);
        // And keeps the stacking order once it has taken the screen over.
        QTRY_VERIFY_WITH_TIMEOUT(xprop({"-root", "_NET_CLIENT_LIST_STACKING"}).contains("window id"), 10000);
    }

    void notice_stays_above_and_messages_above_it()
    {
        RecipeEnv env;
        StackingDialogs dialogs;
        env.state.dialogs = &dialogs;
        auto* form = new Form3(env.state);
        dialogs.recipe = form;
        form->start_new_recipe();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->findChild<QLineEdit*>("Text1_0")->setText("肉じゃが"); // already in the file
        form->findChild<QComboBox*>("Combo3")->setEditText("和食");
        form->findChild<QComboBox*>("Combo1")->setEditText("肉料理");
        form->findChild<QComboBox*>("Combo2")->setEditText("煮る");
        form->findChild<QLineEdit*>("Text2")->setText("420");
        form->findChild<SSCommand*>("SSCommand4")->click();
        QVERIFY(dialogs.looked);
        QVERIFY2(dialogs.failures.isEmpty(), qPrintable(dialogs.failures.join(", ")));
        delete form;
    }
};

QTEST_MAIN(TestStacking)
#include "test_stacking.moc"
