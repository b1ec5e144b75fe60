// SPDX-License-Identifier: GPL-3.0-or-later
// The 献立 window driven as the user drives it: cells chosen by keyboard,
// dishes picked in the chooser, おまかせ, day totals, saving and reopening,
// printing to PDF, and a plan that names a dish the collection lost.
#include "app/app_state.h"
#include "tests/common/main_window_env.h"
#include "plan/plan_file.h"
#include "plan_window/dish_chooser.h"
#include "plan_window/frmkondate.h"
#include "tests/common/data_files.h"
#include "tests/common/records.h"
#include "tests/common/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>

using plan::Course;
using plan::Meal;

namespace {
QStringList collection()
{
    return record("ご飯", "和食", "ご飯類", "その他", "250") + record("鮭の塩焼き", "和食", "魚貝料理", "焼く", "200")
        + record("肉じゃが", "和食", "肉料理", "煮る", "350")
        + record("青菜のおひたし", "和食", "野菜料理", "茹でる", "")
        + record("豆腐の味噌汁", "和食", "スープ類", "煮る", "80");
}

struct Env {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    explicit Env(const QStringList& records = collection())
    {
        state.book.set_path(dir.filePath(QStringLiteral("kukudat2.txt")));
        state.dialogs = &dialogs;
        write_bytes(state.book.path(), file_bytes(records));
        state.book.load();
    }
    QString plan_path() const { return plan::plan_file_path(state.book.path()); }
};

// The chooser's answer: the keyword typed, then the dish picked by name.
std::function<bool(QDialog&)> pick(const QString& words, const QString& dish)
{
    return [words, dish](QDialog& d) {
        auto& chooser = static_cast<DishChooser&>(d);
        chooser.findChild<QLineEdit*>("words")->setText(words);
        const auto found = chooser.list()->findItems(dish, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        chooser.list()->setCurrentItem(found.first());
        return true;
    };
}

void go_to(frmKondate& w, int day, Meal meal, Course course)
{
    w.grid()->setCurrentCell(day, frmKondate::column_of(meal, course));
}

QString cell(frmKondate& w, int day, Meal meal, Course course)
{
    return w.grid()->item(day, frmKondate::column_of(meal, course))->text();
}

QString pdf_info(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdf_text(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestKondate : public QObject {
    Q_OBJECT
private slots:
    // Enter on a cell opens the chooser; the dish lands in that slot only,
    // and Delete empties it again.
    void choose_and_empty_by_keyboard()
    {
        Env env;
        auto* w = new frmKondate(env.state);
        w->show();
        go_to(*w, 2, Meal::Dinner, Course::Main);
        env.dialogs.on_modal = pick(QStringLiteral("ジャガ"), QStringLiteral("肉じゃが"));
        QTest::keyClick(w->grid(), Qt::Key_Return);
        QCOMPARE(env.dialogs.modals, 1);
        QCOMPARE(cell(*w, 2, Meal::Dinner, Course::Main), QStringLiteral("肉じゃが"));
        QCOMPARE(cell(*w, 2, Meal::Lunch, Course::Main), QString());
        QVERIFY(w->unsaved());
        QTest::keyClick(w->grid(), Qt::Key_Delete);
        QCOMPARE(cell(*w, 2, Meal::Dinner, Course::Main), QString());
        env.dialogs.answers = {Dialogs::kNo};
        w->close();
    }

    // A second dish of a course, and a meal switched off: its dishes kept,
    // but no longer counted in the day's calories.
    void second_dish_and_meal_off()
    {
        Env env;
        frmKondate w(env.state);
        go_to(w, 0, Meal::Dinner, Course::Side);
        env.dialogs.on_modal = pick(QString(), QStringLiteral("青菜のおひたし"));
        w.choose_dish();
        env.dialogs.on_modal = pick(QString(), QStringLiteral("ご飯"));
        w.findChild<QPushButton*>("add")->click();
        QCOMPARE(cell(w, 0, Meal::Dinner, Course::Side), QStringLiteral("青菜のおひたし\nご飯"));
        QCOMPARE(w.week().meal(0, Meal::Dinner).items.size(), 5);
        QCOMPARE(w.grid()->item(0, frmKondate::kCaloriesColumn)->text(), QStringLiteral("500 kcal\n不明 1品"));
        w.findChild<QPushButton*>("meal_off")->click();
        QCOMPARE(cell(w, 0, Meal::Dinner, Course::Staple), QStringLiteral("（休み）"));
        QCOMPARE(w.grid()->item(0, frmKondate::kCaloriesColumn)->text(), QStringLiteral("0 kcal"));
        w.findChild<QPushButton*>("meal_off")->click();
        QCOMPARE(cell(w, 0, Meal::Dinner, Course::Side), QStringLiteral("青菜のおひたし\nご飯"));
    }

    // A meal for its own number of people counts its dishes for them.
    void meal_people()
    {
        Env env;
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        week.meal(0, Meal::Lunch).items[1].dish = QStringLiteral("肉じゃが");
        week.meal(0, Meal::Dinner).items[0].dish = QStringLiteral("ご飯");
        QVERIFY(plan::write_plan_file(env.plan_path(), week).ok);
        frmKondate w(env.state);
        auto* people = w.findChild<QSpinBox*>("meal_people");
        go_to(w, 0, Meal::Lunch, Course::Soup);
        QCOMPARE(people->value(), 0);
        people->setValue(5);
        QCOMPARE(w.week().meal(0, Meal::Lunch).people, 5);
        QCOMPARE(w.grid()->item(0, frmKondate::kCaloriesColumn)->text(), QStringLiteral("2250 kcal"));
        go_to(w, 0, Meal::Dinner, Course::Staple);
        QCOMPARE(people->value(), 0);
        go_to(w, 0, Meal::Lunch, Course::Main);
        QCOMPARE(people->value(), 5);
    }

    // The chooser's filters narrow the list as the main window's do.
    void chooser_filters()
    {
        Env env;
        DishChooser chooser(env.state.book.table(), QStringLiteral("t"));
        QCOMPARE(chooser.list()->count(), 5);
        chooser.findChild<QComboBox*>("kind")->setCurrentText(QStringLiteral("スープ類"));
        QCOMPARE(chooser.list()->count(), 1);
        QCOMPARE(chooser.chosen(), QStringLiteral("豆腐の味噌汁"));
        chooser.findChild<QComboBox*>("kind")->setCurrentIndex(0);
        chooser.findChild<QComboBox*>("method")->setCurrentText(QStringLiteral("煮る"));
        QCOMPARE(chooser.list()->count(), 2);
    }

    // Calories per day: known dishes times the people, unknown ones counted
    // apart and never as 0.
    void day_calories_data()
    {
        QTest::addColumn<QStringList>("dishes"); // 朝's 主食, 主菜, 副菜, 汁物
        QTest::addColumn<int>("people");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QStringList{"", "", "", ""} << 2 << "0 kcal";
        QTest::newRow("known") << QStringList{"ご飯", "鮭の塩焼き", "", ""} << 2 << "900 kcal";
        QTest::newRow("unknown") << QStringList{"ご飯", "", "青菜のおひたし", ""} << 1 << "250 kcal\n不明 1品";
        QTest::newRow("missing") << QStringList{"", "消えた料理", "青菜のおひたし", "豆腐の味噌汁"} << 3
                                 << "240 kcal\n不明 2品";
    }
    void day_calories()
    {
        QFETCH(QStringList, dishes);
        QFETCH(int, people);
        QFETCH(QString, expected);
        Env env;
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), people);
        for (int c = 0; c < plan::kCourseCount; ++c)
            week.meal(0, Meal::Breakfast).items[c].dish = dishes[c];
        QVERIFY(plan::write_plan_file(env.plan_path(), week).ok);
        frmKondate w(env.state);
        QCOMPARE(w.grid()->item(0, frmKondate::kCaloriesColumn)->text(), expected);
    }

    // A plan naming a dish the collection no longer has opens, that dish marked.
    void missing_dish_marked()
    {
        Env env;
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        week.meal(1, Meal::Lunch).items[1].dish = QStringLiteral("消えた料理");
        QVERIFY(plan::write_plan_file(env.plan_path(), week).ok);
        frmKondate w(env.state);
        QTableWidgetItem* item = w.grid()->item(1, frmKondate::column_of(Meal::Lunch, Course::Main));
        QCOMPARE(item->text(), QStringLiteral("消えた料理（見つかりません）"));
        QVERIFY(item->foreground().color() != w.grid()->item(0, 0)->foreground().color());
        QCOMPARE(w.week().meal(1, Meal::Lunch).items[1].dish, QStringLiteral("消えた料理"));
    }

    // おまかせ fills the empty slots of the kinds mapped, and says what stayed empty.
    void omakase_fills_and_tells()
    {
        Env env;
        auto* w = new frmKondate(env.state);
        w->findChild<QPushButton*>("omakase")->click();
        // Five dishes, each of a kind mapped, each once in the week.
        int filled = 0;
        for (int day = 0; day < plan::kDayCount; ++day)
            for (int m = 0; m < plan::kMealCount; ++m)
                for (const plan::Slot& s : w->week().meal(day, Meal(m)).items)
                    filled += s.dish.isEmpty() ? 0 : 1;
        QCOMPARE(filled, 5);
        const QString status = w->findChild<QLabel*>("status")->text();
        QVERIFY2(status.contains(QStringLiteral("5品")) && status.contains(QStringLiteral("79か所")),
                 qPrintable(status));
        env.dialogs.answers = {Dialogs::kNo};
        w->close();
    }

    // Saved, closed, opened again: the same plan, and the file as written.
    void saved_and_reopened()
    {
        Env env;
        QPointer<frmKondate> w = new frmKondate(env.state);
        w->findChild<QSpinBox*>("people")->setValue(3);
        w->findChild<QSpinBox*>("target")->setValue(6000);
        go_to(*w, 0, Meal::Breakfast, Course::Staple);
        env.dialogs.on_modal = pick(QString(), QStringLiteral("ご飯"));
        w->choose_dish();
        go_to(*w, 6, Meal::Dinner, Course::Soup);
        env.dialogs.on_modal = pick(QString(), QStringLiteral("豆腐の味噌汁"));
        w->choose_dish();
        const plan::WeekPlan planned = w->week();
        w->findChild<QPushButton*>("save")->click();
        QVERIFY(!w->unsaved());
        const QByteArray bytes = read_bytes(env.plan_path());
        w->close();
        QVERIFY(env.dialogs.messages.isEmpty()); // nothing unsaved to ask about
        QTRY_VERIFY(w.isNull());

        frmKondate again(env.state);
        QCOMPARE(again.week(), planned);
        QCOMPARE(cell(again, 6, Meal::Dinner, Course::Soup), QStringLiteral("豆腐の味噌汁"));
        QVERIFY(again.save());
        QCOMPARE(read_bytes(env.plan_path()), bytes);
    }

    // A plan file that cannot be read is told, and replaced only when the
    // user agrees.
    void unreadable_file_kept_unless_agreed()
    {
        Env env;
        const QByteArray garbage = sjis_lines({QStringLiteral("買い物メモ"), QStringLiteral("牛乳")});
        write_bytes(env.plan_path(), garbage);
        frmKondate w(env.state);
        QVERIFY(w.findChild<QLabel*>("status")->text().contains(QStringLiteral("読めませんでした")));
        env.dialogs.answers = {Dialogs::kNo};
        QVERIFY(!w.save());
        QCOMPARE(env.dialogs.messages.size(), 1);
        QCOMPARE(env.dialogs.messages[0].buttons, Dialogs::Buttons::YesNoDefaultNo);
        QCOMPARE(read_bytes(env.plan_path()), garbage);
        env.dialogs.answers = {Dialogs::kYes};
        QVERIFY(w.save());
        QVERIFY(plan::read_plan_file(env.plan_path()).status == LoadStatus::Loaded);
    }

    // Closing with changes asks; Yes saves them.
    void close_asks_to_save()
    {
        Env env;
        QPointer<frmKondate> w = new frmKondate(env.state);
        w->findChild<QSpinBox*>("people")->setValue(4);
        env.dialogs.answers = {Dialogs::kYes};
        w->close();
        QCOMPARE(env.dialogs.messages.size(), 1);
        QCOMPARE(plan::read_plan_file(env.plan_path()).plan.people, 4);
    }

    // The week on one A4 landscape page, every day and dish on it.
    void printed_on_one_page()
    {
        Env env;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath(QStringLiteral("week.pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        env.state.printer = &printer;
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        week.meal(0, Meal::Breakfast).items[0].dish = QStringLiteral("ご飯");
        week.meal(6, Meal::Dinner).items[1].dish = QStringLiteral("肉じゃが");
        QVERIFY(plan::write_plan_file(env.plan_path(), week).ok);
        frmKondate w(env.state);
        w.findChild<QPushButton*>("print")->click();
        QCOMPARE(env.dialogs.print_dialogs, 1);
        if (qEnvironmentVariableIsSet("KUKU_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KUKU_KEEP_PDF"));
        const QString info = pdf_info(pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts \\(A4\\)"))),
                 qPrintable(info));
        // The shared printer is left as it was for the recipe pages.
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        const QString text = pdf_text(pdf);
        for (const char* s : {"12/14（月）", "12/20（日）", "主食：ご飯", "主菜：肉じゃが", "700 kcal"})
            QVERIFY2(text.contains(QString::fromUtf8(s)),
                     qPrintable(QString::fromUtf8(s) + QStringLiteral(" not in:\n") + text));
    }

    // A dish added to the collection while the window is open is found at
    // once: the window listens to the book.
    void follows_the_collection()
    {
        Env env;
        plan::WeekPlan week = plan::new_week(QDate(2026, 12, 14), 2);
        week.meal(0, Meal::Dinner).items[1].dish = QStringLiteral("ぶり大根");
        QVERIFY(plan::write_plan_file(env.plan_path(), week).ok);
        frmKondate w(env.state);
        QCOMPARE(cell(w, 0, Meal::Dinner, Course::Main), QStringLiteral("ぶり大根（見つかりません）"));
        QCOMPARE(env.state.book
                     .add({QStringLiteral("ぶり大根"), QStringLiteral("和食"), QStringLiteral("魚貝料理"),
                           QStringLiteral("煮る"), QStringLiteral("300"), QString()})
                     .status,
                 SaveStatus::Saved);
        QCOMPARE(cell(w, 0, Meal::Dinner, Course::Main), QStringLiteral("ぶり大根"));
        QCOMPARE(w.grid()->item(0, frmKondate::kCaloriesColumn)->text(), QStringLiteral("600 kcal"));
    }

    // Ctrl+K in the main window opens the one plan window, titled 献立.
    void opened_from_main_window()
    {
        MainWindowEnv env(file_bytes(collection()));
        env.start();
        // Made active directly: without a window manager another client may
        // hold the focus, and a window shortcut reaches only the active window.
        QApplication::setActiveWindow(env.form.get());
        QTest::keyClick(env.form.get(), Qt::Key_K, Qt::ControlModifier);
        QPointer<frmKondate> w = env.form->plan_window();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("献立"));
        QCOMPARE(w->objectName(), QStringLiteral("frmKondate"));
        QTest::keyClick(env.form.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(env.form->plan_window(), w.data());
        w->close();
        QTRY_VERIFY(w.isNull());
    }

    // The session ending with the plan unsaved: the plan window asks, and
    // Yes saves it.
    void session_end_asks_for_the_plan()
    {
        MainWindowEnv env(file_bytes(collection()));
        env.start();
        env.form->findChild<QAction*>(QStringLiteral("menu_kondate"))->trigger();
        env.form->plan_window()->findChild<QSpinBox*>("people")->setValue(5);
        env.dialogs.answers = {Dialogs::kYes};
        QVERIFY(env.form->confirm_end_of_session());
        QCOMPARE(env.dialogs.messages.size(), 1);
        QCOMPARE(plan::read_plan_file(plan::plan_file_path(env.state.book.path())).plan.people, 5);
    }

    // A reference value becomes the target for everyone the week is cooked for.
    void target_from_reference_value()
    {
        Env env;
        frmKondate w(env.state);
        w.findChild<QSpinBox*>("people")->setValue(3);
        auto* reference = w.findChild<QComboBox*>("reference");
        QVERIFY(reference->toolTip().contains(QStringLiteral("日本人の食事摂取基準")));
        const int row = reference->findText(QStringLiteral("18〜29歳 男性"), Qt::MatchStartsWith);
        QVERIFY(row > 0);
        reference->setCurrentIndex(row);
        emit reference->activated(row);
        QCOMPARE(w.week().target, 3 * reference->itemData(row).toInt());
        QCOMPARE(w.findChild<QSpinBox*>("target")->value(), w.week().target);
        QVERIFY(w.grid()->item(0, frmKondate::kCaloriesColumn)->text().endsWith(QString::number(w.week().target)));
    }

    // A dish dragged from the main window's list onto a cell: the list gives
    // the name as text, the cell dropped on takes it.
    void dragged_from_the_main_window()
    {
        MainWindowEnv env(file_bytes(collection()));
        env.start();
        DishList* list = env.dish_list();
        const QModelIndex row = list->model()->index(list->row_of(QStringLiteral("肉じゃが")), 0);
        QVERIFY(list->model()->flags(row) & Qt::ItemIsDragEnabled);
        std::unique_ptr<QMimeData> data(list->model()->mimeData({row}));
        QCOMPARE(data->text(), QStringLiteral("肉じゃが"));

        env.form->findChild<QAction*>(QStringLiteral("menu_kondate"))->trigger();
        frmKondate& w = *env.form->plan_window();
        QWidget* cells = w.grid()->viewport();
        const QPoint at
            = w.grid()
                  ->visualRect(w.grid()->model()->index(3, frmKondate::column_of(Meal::Dinner, Course::Main)))
                  .center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &drop);
        QCOMPARE(cell(w, 3, Meal::Dinner, Course::Main), QStringLiteral("肉じゃが"));
        QVERIFY(w.unsaved());
        // The calories column takes no dish.
        const QPoint kcal = w.grid()->visualRect(w.grid()->model()->index(3, frmKondate::kCaloriesColumn)).center();
        QDragEnterEvent refused(kcal, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &refused);
        QVERIFY(!refused.isAccepted());
        env.dialogs.answers = {Dialogs::kNo};
        w.close();
    }

    // From the main window's plan window, 「買い物リスト」 opens the list of
    // the week as the window holds it, unsaved dishes included.
    void shopping_list_of_the_plan_shown()
    {
        const QStringList body = {"分量", "＜２人分＞", "", "材料", "じゃがいも　２個", "玉ねぎ　１個"};
        MainWindowEnv env(file_bytes(record("肉じゃが", "和食", "肉料理", "煮る", "350", body)
                                     + record("豆腐の味噌汁", "和食", "スープ類", "煮る", "80")));
        env.start();
        env.form->findChild<QAction*>(QStringLiteral("menu_kondate"))->trigger();
        frmKondate& w = *env.form->plan_window();
        w.findChild<QSpinBox*>("people")->setValue(4);
        go_to(w, 0, Meal::Dinner, Course::Main);
        env.dialogs.on_modal = pick(QStringLiteral("肉"), QStringLiteral("肉じゃが"));
        w.choose_dish();
        w.findChild<QPushButton*>("shopping")->click();
        auto* list = w.findChild<QWidget*>(QStringLiteral("frmShopping"));
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QStringList shown;
        auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("List"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            shown << (*it)->text(0);
        // 2人分 for 4 people: twice the amounts, grouped by the shop.
        QCOMPARE(shown, (QStringList{"野菜・果物", "じゃがいも　4個", "玉ねぎ　2個"}));
        list->close();
        env.dialogs.answers = {Dialogs::kNo};
        w.close();
    }

    // The rules of 「おまかせ」 changed in their dialog: 汁物 from 野菜料理
    // too, and a dish may come twice; shown, and followed.
    void omakase_rules_changed()
    {
        Env env(record("ご飯", "和食", "ご飯類", "その他", "250") + record("肉じゃが", "和食", "肉料理", "煮る", "350")
                + record("青菜のおひたし", "和食", "野菜料理", "茹でる", "40"));
        frmKondate w(env.state);
        env.dialogs.on_modal = [](QDialog& d) {
            // 汁物 is the fourth course, 野菜料理 the fourth kind.
            d.findChild<QCheckBox*>(QStringLiteral("rule_3_3"))->setChecked(true);
            d.findChild<QCheckBox*>(QStringLiteral("allow_repeats"))->setChecked(true);
            return true;
        };
        w.findChild<QPushButton*>("omakase_rules")->click();
        QCOMPARE(w.omakase_options().mapping.of(Course::Soup), (QStringList{"野菜料理", "スープ類"}));
        QVERIFY(w.omakase_options().allow_repeats);
        QVERIFY(w.findChild<QLabel*>("mapping")->text().contains(QStringLiteral("汁物←野菜料理・スープ類")));
        w.fill_by_omakase();
        // One vegetable dish fills every 副菜 and 汁物 of the week, now that
        // it may come again.
        for (int day = 0; day < 7; ++day)
            QCOMPARE(cell(w, day, Meal::Dinner, Course::Soup), QStringLiteral("青菜のおひたし"));
        env.dialogs.answers = {Dialogs::kNo};
        w.close();
    }

    void shopping_button_signals()
    {
        Env env;
        frmKondate w(env.state);
        int asked = 0;
        connect(&w, &frmKondate::shoppingListRequested, this, [&] { ++asked; });
        w.findChild<QPushButton*>("shopping")->click();
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TestKondate)
#include "test_kondate.moc"
