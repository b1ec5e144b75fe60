// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword search window driven as a user would: the menu or Ctrl+F,
// typing (with the pause fired by hand), Enter, "検索", and what the main
// window then shows.
#include "../common/scripted_dialogs.h"
#include "controls/fonts.h"
#include "controls/sscommand.h"
#include "controls/status_bar.h"
#include "tests/common/main_window_env.h"
#include "tests/common/records.h"
#include "app/app_state.h"
#include "main_window/form1.h"
#include "main_window/frmkeyword.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include "controls/dish_list.h"
#include <QMenuBar>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(FilterState)

namespace {
QByteArray sample_bytes()
{
    const QByteArray bytes = read_bytes(QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt"));
    if (bytes.isEmpty())
        qFatal("the sample recipes cannot be read");
    return bytes;
}

struct Fixture : MainWindowEnv {
    explicit Fixture(const QByteArray& bytes = sample_bytes()) : MainWindowEnv(bytes) { start(); }
    frmKeyword* open_window()
    {
        get<QAction>(QStringLiteral("menu_kiwaado"))->trigger();
        return window();
    }
    frmKeyword* window() const { return form->findChild<frmKeyword*>(); }
    QLineEdit* box() const { return window()->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    QTimer* pause() const { return window()->findChild<QTimer*>(QStringLiteral("Timer1")); }
    // Typed key by key, as a keyboard (or an input method committing one
    // character at a time) would.
    void type(const QString& s) const
    {
        for (const QChar c : s) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box(), &release);
        }
    }
    // The pause timer fires.
    void pause_ends() const
    {
        QVERIFY(pause()->isActive());
        QMetaObject::invokeMethod(pause(), "timeout");
    }
    void select_dish(const QString& dish) const
    {
        auto* l = get<DishList>(QStringLiteral("List1"));
        const int row = l->row_of(dish);
        QVERIFY(row >= 0);
        l->setCurrentIndex(l->model()->index(row, 0));
    }
    void expect_listing(const QStringList& dishes) const
    {
        QCOMPARE(entries(), dishes);
        QCOMPARE(text(QStringLiteral("Label7")), QString::number(dishes.size()));
        QCOMPARE(state.dish_count, dishes.size());
    }
};
} // namespace

class TestKeywordWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { install_font_substitutions(); }

    void menu_opens_one_modeless_window()
    {
        Fixture f;
        QStringList titles;
        for (QAction* a : f.form->menuBar()->actions())
            titles.append(a->text());
        QCOMPARE(titles.mid(3), (QStringList{"調理法(&T)", "編集(&E)", "検索(&K)", "献立(&M)", "ﾍﾙﾌﾟ(&H)"}));
        auto* item = f.get<QAction>(QStringLiteral("menu_kiwaado"));
        QCOMPARE(item->text(), QString("ｷｰﾜｰﾄﾞで検索(&K)..."));
        QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));

        // Ctrl+F in the main window. Made the active window directly: without
        // a window manager, another client of the same X server may hold the
        // focus, and a window shortcut only reaches the active window.
        QApplication::setActiveWindow(f.form.get());
        QTest::keyClick(f.form.get(), Qt::Key_F, Qt::ControlModifier);
        frmKeyword* w = f.window();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QCOMPARE(w->windowTitle(), QString("キーワード検索"));
        QCOMPARE(w->findChild<SSCommand*>(QStringLiteral("SSCommand1"))->text(), QString("検索"));
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("Label1"))->text().contains(QStringLiteral("スペースで区切った")));
        // The main window stays usable meanwhile.
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // Opening again brings up the same window with its text selected.
        f.type(QStringLiteral("豚肉"));
        f.open_window();
        QCOMPARE(f.form->findChildren<frmKeyword*>().size(), 1);
        QCOMPARE(f.box()->selectedText(), QString("豚肉"));

        // Closing deletes it; the menu builds a new one.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.window());
        QVERIFY(f.open_window());
        QCOMPARE(f.box()->text(), QString());
    }

    void help_page_is_linked_from_the_contents()
    {
        QFile index(QStringLiteral(":/help/index.html"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QVERIFY(index.readAll().contains("href=\"keyword.html\""));
        QFile page(QStringLiteral(":/help/keyword.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("キーワードで検索する")));
    }

    void menu_hint()
    {
        Fixture f;
        f.get<QAction>(QStringLiteral("menu_kiwaado"))->hover();
        QCOMPARE(f.form->status_bar()->panel1_text(), QString("料理名や材料などのキーワードで料理を検索します"));
    }

    void typing_lists_after_a_pause()
    {
        Fixture f;
        f.open_window();
        // A genre chosen and a dish selected before the search.
        QTest::mouseClick(f.get<SSCommand>(QStringLiteral("SSCommand3")), Qt::LeftButton);
        f.select_dish(QStringLiteral("麻婆豆腐"));
        QVERIFY(!f.text(QStringLiteral("Label2")).isEmpty());
        const QStringList before = f.entries();

        f.type(QStringLiteral("ｷｬﾍﾞﾂ"));
        // Nothing yet: the list waits for the pause.
        QCOMPARE(f.entries(), before);
        QVERIFY(f.pause()->isSingleShot());
        QCOMPARE(f.pause()->interval(), frmKeyword::kPauseMs);
        f.pause_ends();
        f.expect_listing({"ミネストローネ", "えびフライ"});
        QCOMPARE((QStringList{f.text("Label1"), f.text("Label4"), f.text("Label5")}),
                 (QStringList{"全ジャンル", "全種別", "全調理法"}));
        QCOMPARE(f.state.filter, FilterState());
        QCOMPARE(f.text(QStringLiteral("Label2")), QString());
        // The window stays open for the next word.
        QVERIFY(f.window()->isVisible());

        // A second word narrows; the other listings then work as before.
        f.type(QStringLiteral(" ﾄﾏﾄ"));
        f.pause_ends();
        f.expect_listing({"ミネストローネ"});
        QTest::mouseClick(f.get<SSCommand>(QStringLiteral("SSCommand3")), Qt::LeftButton);
        f.expect_listing({"麻婆豆腐", "五目チャーハン", "棒棒鶏", "春巻き", "冷やし中華"});
        QCOMPARE(f.text("Label1"), QString("中華"));
    }

    void enter_and_the_button_search_at_once()
    {
        Fixture f;
        f.open_window();
        f.type(QStringLiteral("ぶたにく"));
        f.box()->clear();
        f.type(QStringLiteral("豚肉"));
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.expect_listing({"豚汁", "春巻き"});
        QVERIFY(!f.pause()->isActive());

        f.box()->setText(QStringLiteral("ごま油　ちゅうか"));
        QTest::mouseClick(f.window()->findChild<SSCommand*>(QStringLiteral("SSCommand1")), Qt::LeftButton);
        f.expect_listing({});
        f.box()->setText(QStringLiteral("ｺﾞﾏ油"));
        QTest::keyClick(f.box(), Qt::Key_Enter);
        f.expect_listing({"豚汁", "麻婆豆腐", "冷やし中華", "ビビンバ"});

        // Emptying the box lists every dish.
        f.box()->selectAll();
        QTest::keyClick(f.box(), Qt::Key_Backspace);
        f.pause_ends();
        QCOMPARE(f.entries().size(), 18);
        QCOMPARE(f.text("Label7"), QString("18"));
    }

    // A search that finds nothing says so in the keyword window, where the
    // user is looking; the next one that finds dishes takes it back.
    void nothing_found_is_said_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("says");
        QTest::newRow("nothing") << "ごま油　ちゅうか"
                                 << "見つかりませんでした";
        QTest::newRow("two dishes") << "豚肉"
                                    << "";
        QTest::newRow("every dish") << ""
                                    << "";
    }
    void nothing_found_is_said()
    {
        QFETCH(QString, words);
        QFETCH(QString, says);
        Fixture f;
        f.open_window();
        // First a search with the other outcome, so that the text must follow.
        f.box()->setText(says.isEmpty() ? QStringLiteral("ごま油　ちゅうか") : QStringLiteral("豚肉"));
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.box()->setText(words);
        QTest::keyClick(f.box(), Qt::Key_Return);
        QCOMPARE(f.window()->findChild<QLabel*>(QStringLiteral("Label2"))->text(), says);
        QCOMPARE(f.entries().isEmpty(), !says.isEmpty());
    }

    void phantom_lines_after_eof()
    {
        const QByteArray bytes = file_bytes(record("A", "和食", "肉料理", "焼く", "300", {"材料", "豚肉"})
                                            + record("B", "洋食", "肉料理", "煮る", "450", {"材料", "鶏肉"}))
            + cp932_encode(QStringLiteral("幽霊\r\n豚肉と鶏肉\r\n")).bytes;
        Fixture f(bytes);
        f.open_window();
        f.type(QStringLiteral("幽霊"));
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.expect_listing({});
        f.box()->setText(QStringLiteral("豚肉 鶏肉"));
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.expect_listing({});
        f.box()->setText(QStringLiteral("肉料理"));
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.expect_listing({"A", "B"});
        f.box()->setText(QString());
        QTest::keyClick(f.box(), Qt::Key_Return);
        f.expect_listing({"A", "B"});
        // "全表示" still lists the line after "EOF", as before.
        QTest::mouseClick(f.get<SSCommand>(QStringLiteral("SSCommand5")), Qt::LeftButton);
        f.expect_listing({"A", "B", "幽霊"});
    }
};

QTEST_MAIN(TestKeywordWindow)
#include "test_keyword_window.moc"
