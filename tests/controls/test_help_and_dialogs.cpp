// SPDX-License-Identifier: GPL-3.0-or-later
// The real dialogs and the help window, driven without ever blocking: a
// timer finds the modal box and answers it.
#include "controls/dialogs.h"
#include "controls/help_viewer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {
// Runs answer on the first modal dialog of type T that comes up, polling so
// that the test never waits on a dialog that did not appear.
template <typename T> void answer_when_shown(std::function<void(T*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, tries] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 250)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            answer(dialog);
    });
    timer->start();
}

QString plain(QString text) { return text.remove(QLatin1Char('&')); }
} // namespace

class TestHelpAndDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void message_asks_in_japanese_with_yes_default();
    void message_error_has_ok();
    void discard_question_defaults_to_no();
    void printer_setup_reads_ok_and_cancel_changes_nothing();
    void print_dialog_has_no_page_range();
    void help_opens_at_contents_modeless_and_navigates();
    void progress_cancels_until_busy();
    void progress_bar_for_screen_readers();

private:
    QTranslator qtbase_;
};

void TestHelpAndDialogs::initTestCase()
{
    QVERIFY(qtbase_.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&qtbase_);
}

void TestHelpAndDialogs::message_asks_in_japanese_with_yes_default()
{
    QStringList texts;
    QString default_text, title, body;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answer_when_shown<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            texts << plain(b->text());
        default_text = box->defaultButton() ? plain(box->defaultButton()->text()) : QString();
        title = box->windowTitle();
        body = box->text();
        icon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    QtDialogs dialogs;
    const int answer = dialogs.message(nullptr, QStringLiteral("このレシピを保存します。よろしいですか？"),
                                       QStringLiteral("保存確認"), Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
    QCOMPARE(answer, Dialogs::kNo);
    texts.sort();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.filter(QStringLiteral("はい")).size() == 1, qPrintable(texts.join(u',')));
    QVERIFY2(texts.filter(QStringLiteral("いいえ")).size() == 1, qPrintable(texts.join(u',')));
    QVERIFY(default_text.startsWith(QStringLiteral("はい")));
    QCOMPARE(title, QStringLiteral("保存確認"));
    QCOMPARE(body, QStringLiteral("このレシピを保存します。よろしいですか？"));
    QCOMPARE(icon, QMessageBox::Information);
}

// The question before typed work is dropped: Enter answers いいえ.
void TestHelpAndDialogs::discard_question_defaults_to_no()
{
    QString default_text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answer_when_shown<QMessageBox>([&](QMessageBox* box) {
        default_text = box->defaultButton() ? plain(box->defaultButton()->text()) : QString();
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QtDialogs dialogs;
    const int answer
        = dialogs.message(nullptr, QStringLiteral("入力中のレシピは保存されていません。破棄してよろしいですか？"),
                          QStringLiteral("確認"), Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo);
    QCOMPARE(answer, Dialogs::kNo);
    QVERIFY2(default_text.startsWith(QStringLiteral("いいえ")), qPrintable(default_text));
    QCOMPARE(icon, QMessageBox::Warning);
}

void TestHelpAndDialogs::message_error_has_ok()
{
    QStringList texts;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    answer_when_shown<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            texts << plain(b->text());
        icon = box->icon();
        format = box->textFormat();
        box->defaultButton()->click();
    });
    QtDialogs dialogs;
    QCOMPARE(dialogs.message(nullptr, QStringLiteral("料理名 <b>x</b> が入力されていません。"), QStringLiteral("警告"),
                             Dialogs::Icon::Error, Dialogs::Buttons::Ok),
             Dialogs::kOk);
    QCOMPARE(texts, QStringList{QStringLiteral("OK")});
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(format, Qt::PlainText);
}

void TestHelpAndDialogs::printer_setup_reads_ok_and_cancel_changes_nothing()
{
    QPrinter printer;
    printer.setOutputFileName(QString());
    const QString before = printer.printerName();
    const QPageLayout layout = printer.pageLayout();
    QString ok_text;
    bool page_range = true;
    answer_when_shown<QPrintDialog>([&](QPrintDialog* dialog) {
        page_range = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            ok_text = plain(box->button(QDialogButtonBox::Ok)->text());
        dialog->reject();
    });
    QtDialogs dialogs;
    QVERIFY(!dialogs.printer_setup(nullptr, printer));
    QCOMPARE(ok_text, QStringLiteral("OK"));
    QVERIFY(!page_range);
    QCOMPARE(printer.printerName(), before);
    QVERIFY(printer.pageLayout().isEquivalentTo(layout));
}

void TestHelpAndDialogs::print_dialog_has_no_page_range()
{
    QPrinter printer;
    bool page_range = true;
    answer_when_shown<QPrintDialog>([&](QPrintDialog* dialog) {
        page_range = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        dialog->reject();
    });
    QtDialogs dialogs;
    QVERIFY(!dialogs.print_dialog(nullptr, printer));
    QVERIFY(!page_range);
}

void TestHelpAndDialogs::help_opens_at_contents_modeless_and_navigates()
{
    QWidget main_window;
    QtDialogs dialogs;
    dialogs.show_help(&main_window); // returns at once: nothing to answer
    HelpViewer* viewer = HelpViewer::instance();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(!viewer->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // A window of its own: no style sheet of the asking window, and it does
    // not keep the program running after the main window closed.
    QVERIFY(!viewer->parentWidget());
    QVERIFY(!viewer->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("ククリナ ヘルプ"));
    QTextBrowser* browser = viewer->browser();
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("目次")));

    // Follow the contents' link to the calorie page, then come back.
    browser->setSource(QUrl(QStringLiteral("calorie.html")));
    QCOMPARE(browser->source().fileName(), QStringLiteral("calorie.html"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("カロリーで検索")));
    auto* back = viewer->findChild<QPushButton*>(QStringLiteral("helpBack"));
    QVERIFY(back && back->isEnabled());
    back->click();
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));

    // Every page the contents list resolves and has its own heading.
    browser->setSource(QUrl(QStringLiteral("add.html")));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("同じ料理名が存在します。")));
    // The shared style sheet reaches every page: the title is coloured.
    QTextCursor title(browser->document());
    title.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QCOMPARE(title.charFormat().foreground().color(), QColor(0xc2, 0x18, 0x5b));

    // A second request reuses the window and goes back to the contents.
    viewer->close();
    dialogs.show_help(&main_window);
    QCOMPARE(HelpViewer::instance(), viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));
    viewer->close();
}

// "キャンセル" counts while the task steps; once it is busy with what must
// not stop, the window is up at once, says so, runs without an end and
// cannot be cancelled.
void TestHelpAndDialogs::progress_cancels_until_busy()
{
    QWidget main_window;
    main_window.show();
    QtDialogs dialogs;
    const std::unique_ptr<Progress> progress = dialogs.progress(&main_window, QStringLiteral("取り込み"), 10);
    auto* window = main_window.findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
    QVERIFY(window);
    auto* cancel = window->findChild<QPushButton*>();
    QVERIFY(cancel && cancel->isEnabled());
    QVERIFY(progress->step(3, QStringLiteral("読んでいます")));

    progress->busy(QStringLiteral("保存しています"));
    QVERIFY(window->isVisible());
    QCOMPARE(window->labelText(), QStringLiteral("保存しています"));
    QCOMPARE(window->maximum(), 0);
    QVERIFY(!cancel->isEnabled());
    progress->busy(QStringLiteral("待っています"));
    QCOMPARE(window->labelText(), QStringLiteral("待っています"));

    // Before it is busy, a click on "キャンセル" stops the task.
    const std::unique_ptr<Progress> other = dialogs.progress(&main_window, QStringLiteral("取り込み"), 10);
    auto windows = main_window.findChildren<QProgressDialog*>(QStringLiteral("progressDialog"));
    QCOMPARE(windows.size(), 2);
    windows.removeOne(window);
    windows.first()->findChild<QPushButton*>()->click();
    QVERIFY(!other->step(1, QStringLiteral("読んでいます")));
}

// The bar is named what is done now, then how far it is; its value is how
// far, as text and as a number; while it only shows that work goes on, the
// name says what is done and the value is empty.
void TestHelpAndDialogs::progress_bar_for_screen_readers()
{
    QWidget main_window;
    main_window.show();
    QtDialogs dialogs;
    const std::unique_ptr<Progress> progress = dialogs.progress(&main_window, QStringLiteral("取り込み"), 10);
    auto* bar = main_window.findChild<QProgressBar*>();
    QVERIFY(bar);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::ProgressBar);
    progress->step(3, QStringLiteral("「a.zip」を読んでいます"));
    a = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("「a.zip」を読んでいます 30%"));
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("30%"));
    QVERIFY(a->valueInterface());
    QCOMPARE(a->valueInterface()->currentValue().toInt(), 3);
    QCOMPARE(a->valueInterface()->maximumValue().toInt(), 10);
    progress->step(7, QStringLiteral("「b.json」を読んでいます"));
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("「b.json」を読んでいます 70%"));

    progress->busy(QStringLiteral("保存しています"));
    a = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("保存しています"));
    QCOMPARE(a->text(QAccessible::Value), QString());
}

QTEST_MAIN(TestHelpAndDialogs)
#include "test_help_and_dialogs.moc"
