// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list's window through its controls: grouped in the shop's
// order, days left out, items ticked off by keyboard, copied, printed on
// one A4 page, and an item moved to another group, kept for next time.
#include "fixture.h"

#include "book/recipe_book.h"
#include "shopping_window/frmshopping.h"
#include "shopping_window/planned_dishes.h"
#include "tests/common/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each test gets its own temporary folder, data file and scripted dialogs; because the folder is a
// member, the data file and any corrections file written beside it go away with the Env.
struct Env {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecipeBook book;
    explicit Env(const QStringList& records = fixture_records())
    {
        // The path is set before the records are written there as the file's bytes, and only then
        // loaded, so the book reads exactly these records.
        book.set_path(dir.filePath(QStringLiteral("kukudat2.txt")));
        write_bytes(book.path(), file_bytes(records));
        book.load();
    }
};

// The list as shown: 「【group】」 rows and their items' texts.
QStringList shown(const frmShopping& w)
{
    // The tree is looked up by the object name "List". Top-level rows are the groups and their
    // children are the items. Group rows are wrapped in 【】 so an expected list can tell them apart
    // from item rows.
    const auto* list = w.findChild<QTreeWidget*>("List");
    QStringList out;
    for (int g = 0; g < list->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list->topLevelItem(g);
        out << u'【' + group->text(0) + u'】';
        for (int i = 0; i < group->childCount(); ++i)
            out << group->child(i)->text(0);
    }
    return out;
}

QTreeWidgetItem* row_of(const frmShopping& w, const QString& text)
{
    const auto* list = w.findChild<QTreeWidget*>("List");
    // MatchRecursive also searches the item rows under each group; if several rows share the text
    // the first is returned, and nullptr if none does.
    const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QString pdf_text(const QString& pdf)
{
    QProcess p;
    // The "-" argument sends the text to standard output. If the tool takes longer than 30 seconds
    // or exits non-zero, qFatal ends the whole run, so pdftotext has to be installed.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdf_info(const QString& pdf)
{
    QProcess p;
    // The output is returned whatever the exit state; the caller searches it for the page count
    // and the paper name.
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestFrmShopping : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so a copy made by one test cannot satisfy the clipboard check in the
    // next.
    void init() { QGuiApplication::clipboard()->clear(); }

    // Every line of the planned dishes, merged and scaled, under the groups
    // in the shop's order; what could not be listed said.
    void grouped()
    {
        Env env;
        frmShopping w(env.book, fixture_plan(), env.dialogs);
        QCOMPARE(w.objectName(), "frmShopping");
        QCOMPARE(w.windowTitle(), "買い物リスト");
        // Merging and scaling traced through the plan: 豚バラ肉 comes to 250g, from 豚汁 for four at 1/2
        // on day 1 (50g), 豚汁 at 1/1 on day 2 (100g) and 野菜炒め unscaled (100g). 玉ねぎ and たまねぎ merge
        // to 1 + 1/4 + 1/2 = 1¾, shown as 1と1/2個強. 肉じゃが is counted once because the day 2 lunch is
        // switched off.
        QCOMPARE(shown(w), (QStringList{"【野菜・果物】", "じゃがいも　3個", "玉ねぎ　1と1/2個強", "キャベツ　1/4個",
                                        "【肉】", "牛肉　200g", "豚バラ肉　250g", "【豆腐・大豆製品】", "豆腐　1と1/2丁",
                                        "【調味料】", "しょうゆ　大さじ2", "みそ　大さじ4と1/2", "塩　少々（野菜炒め）"}));
        // The notes name the deleted dish and the dish with no stated people.
        const QString notes = w.findChild<QLabel*>("Notes")->text();
        QVERIFY2(notes.contains("消えた料理"), qPrintable(notes));
        QVERIFY2(notes.contains("野菜炒め"), qPrintable(notes));
        // The heading spans the seven days from kMonday.
        QCOMPARE(w.heading(), "買い物リスト　12/14（月）〜12/20（日）");
    }

    // A day unticked by keyboard leaves its dishes out.
    void days_by_keyboard()
    {
        Env env;
        frmShopping w(env.book, fixture_plan(), env.dialogs);
        w.show();
        w.activateWindow();
        // Key clicks go to the active window, so the test waits for it before pressing Space.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* day1 = w.findChild<QCheckBox*>("Day1");
        day1->setFocus();
        QTest::keyClick(day1, Qt::Key_Space);
        QVERIFY(!day1->isChecked());
        // With day 1 out, 豚汁 counts once at 1/1. たまねぎ stays alone at 1/2個, since there is no 玉ねぎ
        // to merge with, and 豚バラ肉 comes to 100 + 100 = 200g.
        QCOMPARE(shown(w), (QStringList{"【野菜・果物】", "キャベツ　1/4個", "たまねぎ　1/2個", "【肉】", "豚バラ肉　200g",
                                        "【豆腐・大豆製品】", "豆腐　1丁", "【調味料】", "塩　少々（野菜炒め）",
                                        "みそ　大さじ3"}));
        // The heading now starts from the first day still ticked.
        QCOMPARE(w.heading(), "買い物リスト　12/15（火）〜12/20（日）");
    }

    // Ticked by Space in the list: greyed, said to a screen reader, left
    // out of the copy.
    void ticked_and_copied()
    {
        Env env;
        frmShopping w(env.book, fixture_plan(), env.dialogs);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* list = w.findChild<QTreeWidget*>("List");
        list->setFocus();
        // Focus lands on the first item row, not on its group row.
        QCOMPARE(list->currentItem()->text(0), "じゃがいも　3個");
        QTest::keyClick(list, Qt::Key_Down);
        QTreeWidgetItem* onion = list->currentItem();
        QCOMPARE(onion->text(0), "玉ねぎ　1と1/2個強");
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(onion->checkState(0), Qt::Checked);
        // The screen-reader text gets 、家にある appended while the row is ticked.
        QCOMPARE(onion->data(0, Qt::AccessibleTextRole).toString(), "玉ねぎ　1と1/2個強、家にある");
        QVERIFY(onion->data(0, Qt::ForegroundRole).isValid());
        QCOMPARE(w.at_home().size(), 1);

        w.findChild<QPushButton*>("Copy")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        // The copy must equal plain_text over all items minus those at home. Each item is written
        // as ・text under its 【group】 line.
        QCOMPARE(copied, shopping::plain_text(w.items(), w.at_home()));
        QVERIFY(copied.startsWith("【野菜・果物】\n・じゃがいも　3個\n・キャベツ　1/4個\n"));
        QVERIFY(!copied.contains("玉ねぎ"));

        // Ticked again: back in, and the tick outlives a rebuilt list.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(onion->checkState(0), Qt::Unchecked);
        QVERIFY(!onion->data(0, Qt::ForegroundRole).isValid());
        // The row is ticked again before the rebuild, so the tick has something to outlive.
        QTest::keyClick(list, Qt::Key_Space);
        // The fixture plans nothing on day 7, so the list keeps the same items. The row is looked
        // up afresh rather than through onion, so the check reads the rebuilt list.
        w.findChild<QCheckBox*>("Day7")->click();
        QCOMPARE(row_of(w, "玉ねぎ　1と1/2個強")->checkState(0), Qt::Checked);
    }

    // One A4 page through the print dialog, the ticked item left out; a
    // long list too goes on one page, whole.
    void printed_data()
    {
        QTest::addColumn<int>("extra");
        // Two rows: the fixture plan alone, and a plan with a 150-line dish added.
        QTest::newRow("the plan") << 0;
        QTest::newRow("a long list") << 150;
    }
    void printed()
    {
        QFETCH(int, extra);
        QStringList records = fixture_records();
        // 大鍋 exists only in the long row. In the plain row its planned slot is one more dish
        // missing from the collection.
        if (extra > 0) {
            QStringList lines{"分量", "＜２人分＞", "材料"};
            for (int i = 1; i <= extra; ++i)
                lines << QStringLiteral("珍しい食材その%1番　１００ｇ").arg(i);
            records += record("大鍋", "和食", "その他", "煮る", "900", lines);
        }
        Env env(records);
        plan::WeekPlan week = fixture_plan();
        week.meal(3, plan::Meal::Dinner).items = {planned(plan::Course::Main, "大鍋")};
        // Passing this printer into the window makes Print write the PDF file instead of going to
        // a device; the scripted dialogs stand in for the print dialog.
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath("list.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        frmShopping w(env.book, week, env.dialogs, nullptr, &printer);
        // Ticking by setCheckState needs neither focus nor a shown window.
        row_of(w, "牛肉　200g")->setCheckState(0, Qt::Checked);
        w.findChild<QPushButton*>("Print")->click();
        // Exactly one print dialog and no message box may appear.
        QCOMPARE(env.dialogs.print_dialogs, 1);
        QVERIFY(env.dialogs.messages.isEmpty());

        const QString info = pdf_info(pdf);
        // One page, even with 150 extra lines.
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        QVERIFY2(info.contains("(A4)"), qPrintable(info));
        QString text = pdf_text(pdf);
        // Removes ASCII and ideographic spaces, because -layout pads columns with blanks; the
        // checks then hold whatever the spacing.
        text.remove(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
        QVERIFY2(text.contains("買い物リスト12/14（月）〜12/20（日）"), qPrintable(text));
        QVERIFY(text.contains("【野菜・果物】"));
        QVERIFY(text.contains("豚バラ肉250g"));
        QVERIFY(text.contains("塩少々（野菜炒め）"));
        QVERIFY(!text.contains("牛肉"));
        if (extra > 0) {
            // The first and the last of the extra lines are both present, so the long list was
            // printed whole and not cut off.
            QVERIFY(text.contains("珍しい食材その1番100g"));
            QVERIFY(text.contains(QStringLiteral("珍しい食材その%1番100g").arg(extra)));
        }
    }

    // Moved to another group by the menu: kept in the file beside the data
    // file and read by the next window; moved back, the correction goes.
    void moved_and_kept()
    {
        Env env;
        // The corrections file's path is derived from the data file's path.
        const QString kept = shopping_window::overrides_file_path(env.book.path());
        {
            // This window lives only inside the block; the file is read after it has been
            // destroyed.
            frmShopping w(env.book, fixture_plan(), env.dialogs);
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            auto* list = w.findChild<QTreeWidget*>("List");
            list->setCurrentItem(row_of(w, "豆腐　1と1/2丁"));
            list->setFocus();
            // Alt+G opens the group menu for the current row.
            QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier);
            auto* menu = w.findChild<QMenu*>("GroupMenu");
            // QTRY_VERIFY polls until the menu is visible or it times out.
            QTRY_VERIFY(menu->isVisible());
            // The checked action marks the row's present group, 豆腐・大豆製品.
            QVERIFY(menu->findChild<QAction*>("Group4")->isChecked());
            menu->findChild<QAction*>("Group5")->trigger(); // 調味料
            // Only the 調味料 section is compared; the moved item sits between みそ and 塩.
            QCOMPARE(shown(w).mid(shown(w).indexOf("【調味料】")),
                     (QStringList{"【調味料】", "しょうゆ　大さじ2", "みそ　大さじ4と1/2", "豆腐　1と1/2丁",
                                  "塩　少々（野菜炒め）"}));
            // The current row follows the moved item.
            QCOMPARE(list->currentItem()->text(0), "豆腐　1と1/2丁");
        }
        QFile f(kept);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One line per correction: the food, a tab, then the group's name.
        QCOMPARE(QString::fromUtf8(f.readAll()), "豆腐\t調味料\n");
        f.close();

        frmShopping again(env.book, fixture_plan(), env.dialogs);
        // The group disappears once its only item has moved.
        QVERIFY(!shown(again).contains("【豆腐・大豆製品】"));
        auto* list = again.findChild<QTreeWidget*>("List");
        list->setCurrentItem(row_of(again, "豆腐　1と1/2丁"));
        // The action is triggered without opening the menu; the test expects this move back to
        // remove the correction.
        again.findChild<QMenu*>("GroupMenu")->findChild<QAction*>("Group4")->trigger();
        QVERIFY(shown(again).contains("【豆腐・大豆製品】"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is emptied, not deleted, since it still opens.
        QCOMPARE(f.readAll(), QByteArray());
        QVERIFY(env.dialogs.messages.isEmpty());
    }
};

// QTEST_MAIN builds a full application object, which the widgets and the clipboard need.
QTEST_MAIN(TestFrmShopping)
#include "test_frmshopping.moc"
