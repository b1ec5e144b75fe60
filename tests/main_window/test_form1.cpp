// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window, driven by clicks and menu items; dialogs answered by
// the scripted double.
#include "../common/scripted_dialogs.h"
#include "../common/splash_counter.h"
#include "controls/fonts.h"
#include "controls/sscommand.h"
#include "controls/status_bar.h"
#include "tests/common/main_window_env.h"
#include "tests/common/records.h"
#include "app/app_state.h"
#include "main_window/form1.h"
#include "main_window/frmabout.h"
#include "main_window/frmkeyword.h"
#include "recipe_window/form4.h"
#include "recipe_window/form3.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include "controls/dish_list.h"
#include <QLocale>
#include <QMouseEvent>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// records: the file's records; nothing writes no file at all. Not started.
struct Fixture : MainWindowEnv {
    // Without an argument the file holds the records A, B and C of abc_records; passing
    // std::nullopt hands MainWindowEnv an empty byte array, and the tests that do so put their own
    // file, folder or pipe at the data path before starting.
    explicit Fixture(const std::optional<QStringList>& records = abc_records())
        : MainWindowEnv(records ? file_bytes(*records) : QByteArray())
    {
    }
};

// QObject::inherits matches by meta-object class name, so only widgets whose class declares
// Q_OBJECT are found. A hidden window that is still alive is not counted, so callers that close a
// window flush deferred deletes first.
QList<QWidget*> visible_windows_of(const char* class_name)
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits(class_name) && w->isVisible())
            out.append(w);
    return out;
}
} // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once, before every test function, so each window built below draws with the
    // substituted families.
    void initTestCase() { install_font_substitutions(); }

    // Each row runs the same checks through one of the two ways f.start can bring the window up.
    void startup_lists_every_dish_data()
    {
        QTest::addColumn<bool>("as_program");
        QTest::newRow("start_up") << false;
        QTest::newRow("program start") << true;
    }
    void startup_lists_every_dish()
    {
        QFETCH(bool, as_program);
        Fixture f;
        // The counter sees every event of the application only while start runs. It is removed
        // before the checks, so nothing shown later adds to its count.
        SplashCounter splash;
        qApp->installEventFilter(&splash);
        f.start(as_program);
        qApp->removeEventFilter(&splash);
        // Exactly one splash, on either start path.
        QCOMPARE(splash.shown, 1);
        QCOMPARE(f.entries(), (QStringList{"A", "B", "C"}));
        // The count label shows the same number as state.dish_count, as text.
        QCOMPARE(f.text("Label7"), QString("3"));
        QCOMPARE(f.text("Label1"), QString("全ジャンル"));
        QCOMPARE(f.text("Label4"), QString("全種別"));
        QCOMPARE(f.text("Label5"), QString("全調理法"));
        QCOMPARE(f.state.dish_count, 3);
        QVERIFY(f.dialogs.messages.isEmpty());
        // The status bar's first panel holds the list hint at start, and its second panel holds
        // today's date as yyyy/MM/dd.
        QCOMPARE(f.panel1(), QString("料理を選択して「レシピ表示」ボタンを押して下さい(料理名ﾀﾞﾌﾞﾙｸﾘｯｸ可)"));
        QCOMPARE(f.form->status_bar()->panel2_text(), QDate::currentDate().toString("yyyy/MM/dd"));
        QCOMPARE(f.form->status_bar()->panel1()->width(), 500);
        QCOMPARE(f.form->findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 100);
        // Deferred deletes run first, so an about box that was closed with deleteLater is really
        // gone before both checks look for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(visible_windows_of("frmAbout").isEmpty());
        QVERIFY(f.form->findChildren<frmAbout*>().isEmpty());
        // The tab control's frames stand where the layout puts them, tabs included.
        QCOMPARE(f.get("Frame1")->mapTo(f.get("SSTab1"), QPoint()), QPoint(8, 32));
        // The layout's outer size is fixed, so any change to the frames or tabs shows up here as
        // well as in the frame offset above.
        QCOMPARE(f.form->centralWidget()->size(), QSize(627, 461));
    }

    void startup_with_a_bad_file_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a folder where the file should be
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<bool>("as_program");
        const QByteArray utf8 = QStringLiteral("\r\n料理名\r\n肉じゃが\r\nEOF\r\n").toUtf8();
        // Three files times two start paths gives six rows. The UTF-8 file holds the same header
        // and name label a CP932 file would, only in another encoding.
        for (const bool as_program : {false, true}) {
            const char* how = as_program ? "program start" : "start_up";
            QTest::addRow("unreadable, %s", how) << QByteArray() << QStringList{"読み込めません"} << as_program;
            QTest::addRow("UTF-8, %s", how)
                << utf8 << QStringList{"UTF-8 で書かれています", "iconv -f UTF-8 -t CP932"} << as_program;
            // The 14 bytes are the seven UTF-16 units of "\r\n料理名\r\n" in the host's byte order,
            // placed after the little-endian byte order mark. The concatenation builds a new
            // array, so the raw data does not have to outlive the row.
            QTest::addRow("UTF-16, %s", how) << QByteArray(
                "\xFF\xFE" + QByteArray::fromRawData(reinterpret_cast<const char*>(u"\r\n料理名\r\n"), 14))
                                             << QStringList{"UTF-16LE", "iconv -f UTF-16 -t CP932"} << as_program;
        }
    }
    void startup_with_a_bad_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, says);
        QFETCH(bool, as_program);
        Fixture f(std::nullopt);
        // mkpath leaves a folder where the data file should be, so reading fails.
        if (bytes.isEmpty())
            QVERIFY(QDir().mkpath(f.state.book.path()));
        else
            write_bytes(f.state.book.path(), bytes);
        f.start(as_program);
        // Exactly one error message with only an OK button. It names the data file and, row by
        // row, the encoding it found and the iconv command that converts it.
        QCOMPARE(f.dialogs.messages.size(), 1);
        const ScriptedDialogs::Message& m = f.dialogs.messages.first();
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        QVERIFY2(m.text.contains("kukudat2.txt"), qPrintable(m.text));
        for (const QString& part : says)
            QVERIFY2(m.text.contains(part), qPrintable(m.text));
        QCOMPARE(f.entries(), QStringList{});
        QCOMPARE(f.text("Label7"), QString("0"));
        // The window still opens, with an empty list and a count of "0".
        QVERIFY(f.form->isVisible());
    }

    // The first start: no data file is no fault. The user is told where it
    // will be, and may start from a copy of the samples.
    void first_start_data()
    {
        // Yes copies the samples and No starts empty. With no sample file the message offers only
        // OK.
        QTest::addColumn<bool>("sample"); // an installed sample file
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("as_program");
        for (const bool as_program : {false, true}) {
            const char* how = as_program ? "program start" : "start_up";
            QTest::addRow("copy the samples, %s", how) << true << int(Dialogs::kYes) << as_program;
            QTest::addRow("start empty, %s", how) << true << int(Dialogs::kNo) << as_program;
            QTest::addRow("no samples installed, %s", how) << false << int(Dialogs::kOk) << as_program;
        }
    }
    void first_start()
    {
        QFETCH(bool, sample);
        QFETCH(int, answer);
        QFETCH(bool, as_program);
        Fixture f(std::nullopt);
        // Without samples the path names a file in the fixture's folder that nothing writes.
        f.state.sample_path = sample ? QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt") : f.dir.filePath("none.txt");
        // The scripted dialogs give this one answer to the only message.
        f.dialogs.answers = {answer};
        f.start(as_program);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const ScriptedDialogs::Message& m = f.dialogs.messages.first();
        QCOMPARE(m.title, QString("ククリナ"));
        QCOMPARE(m.icon, Dialogs::Icon::Information);
        // Yes and No are offered only when a sample file exists to copy.
        QCOMPARE(m.buttons, sample ? Dialogs::Buttons::YesNo : Dialogs::Buttons::Ok);
        // The message quotes the data file's absolute path in 「」, whatever relative path the book
        // holds.
        QVERIFY2(m.text.contains("「" + QFileInfo(f.state.book.path()).absoluteFilePath() + "」"), qPrintable(m.text));
        QVERIFY2(m.text.contains("最初のレシピを保存すると"), qPrintable(m.text));
        // The sample path appears in the text exactly when there is a sample to offer.
        QCOMPARE(m.text.contains(f.state.sample_path), sample);
        QFile copied(f.state.book.path());
        QFile original(f.state.sample_path);
        // A Yes makes the data file a byte-for-byte copy of the samples, and it is listed at once
        // with a matching count.
        if (answer == Dialogs::kYes) {
            QVERIFY(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
            QCOMPARE(copied.readAll(), original.readAll());
            QVERIFY(f.entries().size() > 5);
            QCOMPARE(f.text("Label7"), QString::number(f.entries().size()));
        } else {
            // No, or OK without samples, leaves no data file behind.
            QVERIFY(!copied.exists());
            QCOMPARE(f.entries(), QStringList{});
        }
    }

    // In a folder the user cannot write, no save could create the file: the
    // message says so instead of promising it.
    void first_start_in_a_folder_not_writable()
    {
        QTemporaryDir dir;
        // Read and search only, for the owner, so creating a file inside fails for an ordinary
        // user.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QString folder = dir.path();
        // Root may write anywhere that is not mounted read-only.
        if (QFileInfo(folder).isWritable())
            folder = QStringLiteral("/proc/self");
        // If even the fallback can be written, the test cannot set up its case and skips.
        if (QFileInfo(folder).isWritable())
            QSKIP("no folder here that this user cannot write");
        Fixture f(std::nullopt);
        // The book points at a file in the folder that cannot be written.
        f.state.book.set_path(folder + "/kukudat2.txt");
        f.state.sample_path = QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt");
        f.start();
        // Write permission is given back so QTemporaryDir can remove the folder when it goes out
        // of scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const ScriptedDialogs::Message& m = f.dialogs.messages.first();
        QCOMPARE(m.icon, Dialogs::Icon::Information);
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        // The message says the folder cannot be written, and does not say the file will be
        // created.
        QVERIFY2(m.text.contains("書き込めない") && !m.text.contains("作られます"), qPrintable(m.text));
    }

    // A named pipe in the data file's place is refused at once, not waited on.
    void startup_with_a_named_pipe()
    {
        Fixture f(std::nullopt);
        // mkfifo returns 0 on success. A reader opening a FIFO blocks until a writer appears, so a
        // start that opened it would wait.
        QVERIFY(::mkfifo(QFile::encodeName(f.state.book.path()).constData(), 0600) == 0);
        ::alarm(60); // a hang ends the test instead of blocking it for good
        f.start();
        ::alarm(0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString& text = f.dialogs.messages.first().text;
        // The refusal says both that the file cannot be read and why: it is not a regular file.
        QVERIFY2(text.contains("読み込めません") && text.contains("通常のファイルではありません"), qPrintable(text));
        QCOMPARE(f.entries(), QStringList{});
    }

    // Steps are object names of buttons or menu actions, applied in order to the A, B, C file. A
    // genre choice resets kind and method, while kind and method narrow within the current genre.
    void filters_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("dishes");
        QTest::addColumn<QStringList>("captions"); // Label1, Label4, Label5
        QTest::newRow("kind 肉料理") << QStringList{"SSCommand8"} << QStringList{"A", "B"}
                                     << QStringList{"全ジャンル", "肉料理", "全調理法"};
        QTest::newRow("then genre 和食") << QStringList{"SSCommand8", "SSCommand1"} << QStringList{"A", "C"}
                                         << QStringList{"和食", "全種別", "全調理法"};
        // 和食 gives A and C, and 肉料理 within that leaves A alone.
        QTest::newRow("then kind 肉料理") << QStringList{"SSCommand8", "SSCommand1", "SSCommand8"} << QStringList{"A"}
                                          << QStringList{"和食", "肉料理", "全調理法"};
        QTest::newRow("then method 焼く") << QStringList{"SSCommand8", "SSCommand1", "SSCommand8", "SSCommand16"}
                                          << QStringList{"A"} << QStringList{"和食", "肉料理", "焼く"};
        // Within 和食 and 肉料理 only A remains, and A is 焼く, so 煮る leaves nothing.
        QTest::newRow("then method 煮る")
            << QStringList{"SSCommand8", "SSCommand1", "SSCommand8", "SSCommand16", "SSCommand17"} << QStringList{}
            << QStringList{"和食", "肉料理", "煮る"};
        QTest::newRow("和食 魚貝料理 焼く") << QStringList{"SSCommand1", "SSCommand7", "SSCommand16"}
                                            << QStringList{"C"} << QStringList{"和食", "魚貝料理", "焼く"};
        // Choosing a genre again drops the kind and method already chosen, back to A and C.
        QTest::newRow("genre again resets") << QStringList{"SSCommand1", "SSCommand7", "SSCommand16", "SSCommand1"}
                                            << QStringList{"A", "C"} << QStringList{"和食", "全種別", "全調理法"};
        QTest::newRow("menus combine alike") << QStringList{"menu_wasyoku", "menu_niku", "menu_yaku"}
                                             << QStringList{"A"} << QStringList{"和食", "肉料理", "焼く"};
        // SSCommand2 first narrows the list, so that 全表示 visibly undoes a filter.
        QTest::newRow("全表示") << QStringList{"SSCommand2", "SSCommand5"} << QStringList{"A", "B", "C"}
                                << QStringList{"全ジャンル", "全種別", "全調理法"};
        QTest::newRow("全表示 menu") << QStringList{"menu_yousyoku", "menu_all"} << QStringList{"A", "B", "C"}
                                     << QStringList{"全ジャンル", "全種別", "全調理法"};
        // A calorie search clears every filter caption. With the bounds the window starts with,
        // all three dishes fall inside.
        QTest::newRow("calorie search resets the filters")
            << QStringList{"SSCommand1", "SSCommand25"} << QStringList{"A", "B", "C"}
            << QStringList{"全ジャンル", "全種別", "全調理法"};
    }
    // The captions are the filter state itself, with the 全… words standing for no filter on that
    // field.
    void filters()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, dishes);
        QFETCH(QStringList, captions);
        Fixture f;
        f.start();
        for (const QString& s : steps)
            f.choose(s);
        QCOMPARE(f.entries(), dishes);
        QCOMPARE(f.text("Label7"), QString::number(dishes.size()));
        QCOMPARE(f.state.dish_count, dishes.size());
        QCOMPARE((QStringList{f.text("Label1"), f.text("Label4"), f.text("Label5")}), captions);
        // state.filter must hold the same three words as the labels, in the order genre, kind,
        // method.
        QCOMPARE(f.state.filter, (FilterState{captions[0], captions[1], captions[2]}));
    }

    // The low bound excludes its value and the high bound includes it. The high bound is rounded
    // half to even before comparing.
    void calorie_bounds_data()
    {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QStringList>("dishes");
        // A 300, B 450, C 200
        QTest::newRow("low exclusive, high inclusive") << "200"
                                                       << "300" << QStringList{"A"};
        // 300.5 rounds to 300, so A at 300 is in and B at 450 is out.
        QTest::newRow("high rounds to even") << "0"
                                             << "300.5" << QStringList{"A", "C"};
        // 449.5 rounds to 450, so B is in, while A at 300 is excluded by the low bound.
        QTest::newRow("high 449.5 rounds up") << "300"
                                              << "449.5" << QStringList{"B"};
        // With no bounds typed, nothing is listed.
        QTest::newRow("empty bounds") << ""
                                      << "" << QStringList{};
        QTest::newRow("40000") << "0"
                               << "40000" << QStringList{"A", "B", "C"};
    }
    void calorie_bounds()
    {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QStringList, dishes);
        Fixture f;
        f.start();
        // Text3 holds the low bound and Text4 the high one.
        f.get<QLineEdit>("Text3")->setText(low);
        f.get<QLineEdit>("Text4")->setText(high);
        f.choose("SSCommand25");
        QCOMPARE(f.entries(), dishes);
        QCOMPARE(f.text("Label7"), QString::number(dishes.size()));
        // The search reads the bounds and leaves them as typed.
        QCOMPARE(f.get<QLineEdit>("Text4")->text(), high);
    }

    // Label2 shows the chosen dish's calories. Buttons clear it, except the その他 genre button. Menu
    // items never clear it.
    void label2_step_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("clears");
        QTest::newRow("和食 button") << "SSCommand1" << true;
        QTest::newRow("その他 genre button keeps") << "SSCommand4" << false;
        QTest::newRow("全表示 button") << "SSCommand5" << true;
        QTest::newRow("kind button") << "SSCommand8" << true;
        QTest::newRow("method button") << "SSCommand16" << true;
        QTest::newRow("calorie search") << "SSCommand25" << true;
        QTest::newRow("genre menu keeps") << "menu_wasyoku" << false;
        QTest::newRow("全表示 menu keeps") << "menu_all" << false;
        QTest::newRow("kind menu keeps") << "menu_niku" << false;
        QTest::newRow("method menu keeps") << "menu_yaku" << false;
    }
    void label2_step()
    {
        QFETCH(QString, command);
        QFETCH(bool, clears);
        Fixture f;
        f.start();
        // Whether the first dish is chosen at start depends on the window
        // becoming active (the list takes the focus then); a click decides.
        f.click_dish("B");
        // B's calories, 450, show once B is clicked.
        QCOMPARE(f.text("Label2"), QString("450"));
        f.choose(command);
        QCOMPARE(f.text("Label2"), clears ? QString() : QString("450"));
    }

    // A step named "hover:X" moves the pointer over X first, to leave its hint behind. spring is
    // what panel1_spring reports after the final hover.
    void hints_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QPoint>("at"); // inside `over`; (-1,-1) for its centre
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("spring");
        const QPoint centre(-1, -1);
        QTest::newRow("window surface") << QStringList{} << "centralwidget" << QPoint(10, 440)
                                        << "「ジャンル」，「種別」，「調理法」のボタンでレシピを検索して下さい"
                                        << false;
        QTest::newRow("genre caption at start")
            << QStringList{} << "Label1" << centre << "現在は「全ジャンル」のジャンルが表示されています" << false;
        QTest::newRow("genre caption after 和食")
            << QStringList{"SSCommand1"} << "Label1" << centre << "現在は「和食」のジャンルが表示されています" << false;
        QTest::newRow("kind caption") << QStringList{"menu_wasyoku", "menu_niku"} << "Label4" << centre
                                      << "現在は「肉料理」の料理名が表示されています" << false;
        QTest::newRow("method caption") << QStringList{"menu_yaku"} << "Label5" << centre
                                        << "現在は「焼く」料理の料理名が表示されています" << false;
        QTest::newRow("dish list") << QStringList{} << "List1" << centre
                                   << "料理を選択して「レシピ表示」ボタンを押して下さい(料理名ﾀﾞﾌﾞﾙｸﾘｯｸ可）" << false;
        QTest::newRow("count") << QStringList{} << "Label7" << centre
                               << "現在選択されている「種別」および「調理法」のレシピ数です" << false;
        QTest::newRow("calories") << QStringList{} << "Label2" << centre << "選択している料理のカロリー数です" << false;
        QTest::newRow("button sets spring")
            << QStringList{} << "SSCommand1" << centre << "「和食」を検索します" << true;
        QTest::newRow("exit button") << QStringList{} << "SSCommand21" << centre << "「ククリナ」を終了します" << true;
        QTest::newRow("picture") << QStringList{} << "Image1" << centre << "ハンバーガーです" << true;
        // The tab control's own surface is hovered at a point between its controls.
        QTest::newRow("tab control surface")
            << QStringList{} << "tab0" << QPoint(40, 260) << "料理を料理種類またはカロリーから検索します" << true;
        // A frame has no hint of its own, so the one left by hovering SSCommand2 stays.
        QTest::newRow("frame keeps the last hint")
            << QStringList{"hover:SSCommand2"} << "Frame1" << QPoint(40, 180) << "「洋食」を検索します" << true;
        QTest::newRow("unlisted label keeps it")
            << QStringList{"hover:SSCommand15"} << "Label15x" << centre << "炒める料理を検索します" << true;
        // The search button sets no hint, so the help button's hint from the step before remains.
        QTest::newRow("search button has none") << QStringList{"hover:SSCommand23"} << "SSCommand25x" << centre
                                                << "「ククリナ」のヘルプファイルを開きます" << true;
    }
    // The main window's hints must not take the mouse moves of other
    // windows: text selection by dragging lives on them.
    void other_windows_keep_their_mouse_moves()
    {
        Fixture f;
        f.start();
        QLineEdit other;
        other.show();
        // The filter counts moves and returns false, so each event still reaches the line edit.
        struct Counter : QObject {
            int moves = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                moves += e->type() == QEvent::MouseMove;
                return false;
            }
        } counter;
        other.installEventFilter(&counter);
        const QString before = f.panel1();
        // Left button held, as in a drag that selects text.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), other.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&other, &move);
        // The move arrives once, so nothing before the line edit swallowed it. The main window's
        // hint stays as it was.
        QCOMPARE(counter.moves, 1);
        QCOMPARE(f.panel1(), before);
    }

    void hints()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, over);
        QFETCH(QPoint, at);
        QFETCH(QString, hint);
        QFETCH(bool, spring);
        Fixture f;
        f.start();
        // A move with no button held, as the window system delivers it to
        // the control under the pointer (QTest::mouseMove warps the real
        // cursor instead, which is not reliable on every platform).
        auto hover = [&](QWidget* w, QPoint p) {
            // (-1, -1) is the data's sign for the control's centre.
            if (p == QPoint(-1, -1))
                p = w->rect().center();
            QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(w, &move);
        };
        for (const QString& s : steps) {
            // "hover:" is six characters long, so mid(6) is the control's object name.
            if (s.startsWith("hover:"))
                hover(f.get(s.mid(6)), QPoint(-1, -1));
            else
                f.choose(s);
        }
        // "x" marks a control without a hint over which the last one stays.
        const QString name = over.endsWith('x') ? (over == "Label15x" ? "Label15" : "SSCommand25") : over;
        // The tab control is turned to its second page before the search button is hovered.
        if (name == "SSCommand25")
            f.get<QTabWidget>("SSTab1")->setCurrentIndex(1);
        // A list takes its mouse events on the viewport, so the move for List1 is sent there
        // instead of to the list widget.
        hover(name == "List1" ? f.get<DishList>(name)->viewport() : f.get(name), at);
        QCOMPARE(f.panel1(), hint);
        // Hints are compared as exact text, including the full-width bracket in the dish list's
        // hint.
        QCOMPARE(f.form->status_bar()->panel1_spring(), spring);
    }

    void walk_cycle()
    {
        Fixture f;
        f.start();
        // Wherever the timer left it, the picture is back at 0 within a cycle.
        for (int i = 0; i < 91 && f.form->image1_left_twips() != 0; ++i)
            f.form->walk_tick();
        QCOMPARE(f.form->image1_left_twips(), 0);
        QWidget* image = f.get("Image1");
        for (int i = 0; i < 88; ++i)
            f.form->walk_tick();
        QCOMPARE(f.form->image1_left_twips(), 4400);
        f.form->walk_tick();
        QCOMPARE(f.form->image1_left_twips(), 4450);
        // At 15 twips a pixel, 4450 twips is x = 296 after integer division. The height, 376, does
        // not change as it walks.
        QCOMPARE(image->pos(), QPoint(4450 / 15, 376));
        f.form->walk_tick();
        // One tick past 4450 wraps to 0 and moves the widget with it.
        QCOMPARE(f.form->image1_left_twips(), 0);
        QCOMPARE(image->pos(), QPoint(0, 376));
    }

    // The layouts name Windows fonts; every control of every window draws
    // with the installed family itself, so no font set-up goes looking for
    // a family that is not there.
    void windows_name_installed_families()
    {
        Fixture f;
        // The recipe window is opened too, so that its controls are checked along with the rest.
        f.start(true);
        f.click_dish("B");
        f.choose("SSCommand28");
        QVERIFY(f.form->recipe_window());
        frmKeyword keyword;
        Form4 notice;
        frmAbout about;
        const QList<QWidget*> windows = {f.form.get(), f.form->recipe_window(), &keyword, &notice, &about};
        int named = 0;
        for (QWidget* window : windows) {
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            // findChildren leaves out the window itself, so it is added to be checked as well.
            widgets.prepend(window);
            for (QWidget* w : std::as_const(widgets)) {
                for (const QString& family : w->font().families()) {
                    // installed_family must give back the very family a control names, so no
                    // control names one that is not installed.
                    QVERIFY2(installed_family(family) == family,
                             qPrintable(w->objectName() + QStringLiteral(": ") + family));
                    named += family.startsWith(QStringLiteral("IPA"));
                }
            }
        }
        // More than a hundred IPA family uses show the walk really covered the controls of all
        // five windows.
        QVERIFY(named > 100);
    }

    // The version box says under which licence ククリナ is free software.
    void version_box_names_the_licence()
    {
        frmAbout about;
        QStringList texts;
        // The licence may stand in any label of the box, so all their texts are searched together.
        for (QLabel* l : about.findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.join('\n').contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(texts.join('\n')));
    }

    // An empty listing: the message says there is nothing to open.
    void nothing_listed_to_open()
    {
        Fixture f;
        f.start();
        // The highest dish is 450 calories, so these bounds list nothing.
        f.get<QLineEdit>("Text3")->setText("5000");
        f.get<QLineEdit>("Text4")->setText("6000");
        f.choose("SSCommand25");
        QVERIFY(f.entries().isEmpty());
        f.choose("menu_hyouji");
        // With nothing listed, no recipe window opens and one message explains why.
        QVERIFY(!f.form->recipe_window());
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, QString("一覧に料理がありません。"));
    }

    void opening_a_recipe()
    {
        Fixture f;
        f.start();
        // Nothing selected (a fresh listing): nothing opens, and the user is
        // told why.
        f.choose("SSCommand5");
        // The button and the menu item both refuse in the same way, which gives two identical
        // warnings.
        f.choose("SSCommand28");
        f.choose("menu_hyouji");
        QVERIFY(!f.form->recipe_window());
        QCOMPARE(f.dialogs.messages.size(), 2);
        for (const ScriptedDialogs::Message& m : f.dialogs.messages) {
            QCOMPARE(m.text, QString("料理が選択されていません。一覧から料理を選んで下さい。"));
            QCOMPARE(m.title, QString("警告"));
            QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        }
        f.dialogs.messages.clear();
        f.click_dish("B");
        // B is the second row, so row 1's centre is double-clicked on the list's viewport.
        QTest::mouseDClick(f.get<DishList>("List1")->viewport(), Qt::LeftButton, {},
                           f.get<DishList>("List1")->row_rect(1).center());
        QPointer<Form3> form3 = f.form->recipe_window();
        QVERIFY(form3 && form3->isVisible());
        f.choose("SSCommand28");
        // A second request brings up the window already open instead of a new one.
        QCOMPARE(f.form->recipe_window(), form3.data()); // one recipe window
        QVERIFY(f.dialogs.messages.isEmpty());

        // The file changed under the list: B is gone.
        write_bytes(f.state.book.path(), file_bytes(record("A", "和食", "肉料理", "焼く", "300")));
        f.state.book.load();
        f.choose("menu_hyouji");
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].title, QString("警告"));
        // The missing dish is an error naming B, and the open recipe window stays as it was.
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Error);
        QVERIFY(f.dialogs.messages[0].text.contains("B"));
        QCOMPARE(f.form->recipe_window(), form3.data());
    }

    void recipe_window_back_and_exit()
    {
        Fixture f;
        f.start();
        f.choose("SSCommand1");
        f.choose("SSCommand22");
        QPointer<Form3> form3 = f.form->recipe_window();
        QVERIFY(form3 && form3->isVisible());
        // A save raised the count meanwhile; "戻る" lists from the table as it stands.
        write_bytes(f.state.book.path(), file_bytes(abc_records() + record("D", "中華", "肉料理", "炒める", "500")));
        f.state.book.load();
        emit form3->backRequested();
        form3->close();
        QVERIFY(f.form->isVisible());
        // Going back lists every dish of the reloaded table and drops the genre filter.
        QCOMPARE(f.entries(), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(f.text("Label1"), QString("全ジャンル"));

        f.choose("menu_new");
        // menu_new opens a recipe window of its own, not the one left before.
        QVERIFY(f.form->recipe_window() && f.form->recipe_window() != form3.data());
        form3 = f.form->recipe_window();
        QVERIFY(form3->isVisible());
        emit form3->exitRequested();
        // Exit hides the main window, and the recipe window's deferred deletion empties its
        // QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.form->isVisible());
        QVERIFY(!form3);
    }

    void exit_help_printer_and_version_box()
    {
        Fixture f;
        f.start();
        f.choose("SSCommand23");
        f.choose("menu_help2");
        // The help button and the help menu each ask the dialogs double for help once.
        QCOMPARE(f.dialogs.helps, 2);

        f.click_dish("A");
        f.choose("menu_prtsel"); // cancelled
        QCOMPARE(f.dialogs.printer_setups, 1);
        // Cancelling printer set-up shows no message and leaves the list untouched.
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(f.entries(), (QStringList{"A", "B", "C"}));

        f.choose("menu_ver");
        f.choose("menu_ver");
        // A second version request while the box is open shows no second box.
        QCOMPARE(visible_windows_of("frmAbout").size(), 1);
        QTest::mouseClick(visible_windows_of("frmAbout").first()->findChild<SSCommand*>("SSCommand2"), Qt::LeftButton);
        // Closing the box defers its deletion, so deferred deletes are flushed before looking for
        // it again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(visible_windows_of("frmAbout").isEmpty());
        f.choose("menu_ver");
        QCOMPARE(visible_windows_of("frmAbout").size(), 1);

        f.choose("SSCommand21");
        // Exiting hides the main window and takes the open version box with it.
        QVERIFY(!f.form->isVisible());
        QVERIFY(visible_windows_of("frmAbout").isEmpty());
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot. The .moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
