// SPDX-License-Identifier: GPL-3.0-or-later
// What a new user meets in the first hour: text typed next to a heading,
// markup in the data file, a failed print, the main window coming back after
// it was closed, the Japanese date, Label14's font, readable button
// captions and long dish names.
#include "fixture.h"
#include "../common/splash_counter.h"

#include "controls/fonts.h"
#include "controls/rich_text_box.h"
#include "controls/status_bar.h"
#include "main_window/frmabout.h"
#include "core/hints.h"
#include "recipe_window/print_page.h"

#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>

namespace {
const QColor kMagenta(0xFF, 0x00, 0xFF);

QColor colour_at(RichTextBox* box, int pos)
{
    QTextCursor c(box->document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
}

int red_pixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}

} // namespace

class TestFirstHour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { install_font_substitutions(); }

    // Text typed before, after or inside a coloured heading, or over a
    // selection that begins next to one, is in the box's plain colour; the
    // headings stay magenta.
    void typing_next_to_a_heading_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The template: "分量\n＜　人分＞\n\n材料\n..."; 材料 starts at 10.
        QTest::newRow("right after 分量") << 2 << 2;
        QTest::newRow("right before 材料") << 10 << 10;
        QTest::newRow("right after 材料") << 12 << 12;
        QTest::newRow("inside 分量") << 1 << 1;
        QTest::newRow("over a selection after 分量") << 2 << 4;
    }

    void typing_next_to_a_heading()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        MainEnv env;
        env.choose("SSCommand22");
        auto* box = env.in_recipe<RichTextBox>("RichTextBox1");
        QCOMPARE(box->toPlainText().indexOf("材料"), 10);
        QTextCursor c = box->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        box->setTextCursor(c);
        QTest::keyClicks(box, "abc");
        const QString text = box->toPlainText();
        const int typed = text.indexOf("abc");
        QVERIFY(typed >= 0);
        const QColor plain = box->palette().color(QPalette::Text);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(colour_at(box, typed + i), plain);
        // The heading words themselves keep their colour.
        const int material = text.indexOf("材料");
        QCOMPARE(colour_at(box, material), kMagenta);
        QCOMPARE(colour_at(box, material + 1), kMagenta);
        QCOMPARE(colour_at(box, text.indexOf("作り方")), kMagenta);
        // Text reads back as typed.
        QVERIFY(box->Text().contains("abc"));
    }

    // Markup in the data file is shown as the text it is.
    void markup_is_text_data()
    {
        QTest::addColumn<QString>("calories");
        QTest::newRow("heading") << "<h1 style='color:red'>9999</h1>";
        QTest::newRow("picture") << "<img src='%1'>";
    }

    void markup_is_text()
    {
        QFETCH(QString, calories);
        QTemporaryDir pictures;
        const QString red_png = pictures.filePath("red.png");
        QImage red(60, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(red_png));
        if (calories.contains("%1"))
            calories = calories.arg(red_png);
        const QString name = "<b style='color:red'>赤</b>" + calories;
        MainEnv env(record("A", "和食", "肉料理", "焼く", "300") + record(name, "和食", "肉料理", "焼く", calories));
        env.click_dish(name);
        auto* label2 = env.get<QLabel>("Label2");
        QCOMPARE(label2->text(), calories);
        QCOMPARE(red_pixels(label2->grab().toImage()), 0);
        QCOMPARE(red_pixels(env.dish_list()->viewport()->grab().toImage()), 0);

        // Every label of both windows and the status bar shows plain text.
        env.choose("SSCommand28");
        QList<QLabel*> labels = env.form->findChildren<QLabel*>() + env.form->recipe_window()->findChildren<QLabel*>();
        QVERIFY(labels.contains(env.form->status_bar()->panel1()));
        labels.removeIf(
            [&](QLabel* l) { return l->window() != env.form.get() && l->window() != env.form->recipe_window(); });
        for (QLabel* l : labels)
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
    }

    // A print that cannot start says so, with the reason.
    void failed_print_is_told()
    {
        MainEnv env;
        QTemporaryDir dir;
        const QString missing = dir.filePath("無い/フォルダ");
        env.printer.setOutputFormat(QPrinter::PdfFormat);
        env.printer.setOutputFileName(missing + "/recipe.pdf");
        env.click_dish("A");
        env.choose("SSCommand28");
        env.in_recipe<SSCommand>("SSCommand2")->click();
        QCOMPARE(env.dialogs.print_dialogs, 1);
        QCOMPARE(env.dialogs.messages.size(), 1);
        const ScriptedDialogs::Message& m = env.dialogs.messages[0];
        QCOMPARE(m.title, QString("警告"));
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        QVERIFY(m.text.startsWith("印刷できませんでした。\n"));
        QVERIFY2(m.text.contains(missing), qPrintable(m.text));

        // A print that works says nothing.
        env.printer.setOutputFileName(dir.filePath("recipe.pdf"));
        env.in_recipe<SSCommand>("SSCommand2")->click();
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(QFileInfo(dir.filePath("recipe.pdf")).size() > 0);
    }

    // "戻る" bringing back a main window the user had closed runs the
    // start-up again: splash, the file read afresh, every dish.
    void back_to_a_closed_main_window_starts_up()
    {
        MainEnv env;
        env.choose("SSCommand1");
        env.choose("SSCommand22");
        QPointer<Form3> recipe = env.form->recipe_window();
        env.form->status_bar()->set_panel1_text("something else");
        env.form->close();
        QVERIFY(!env.form->isVisible());
        write_bytes(env.state.book.path(), file_bytes(abc_records() + record("D", "中華", "肉料理", "炒める", "500")));

        SplashCounter splash;
        qApp->installEventFilter(&splash);
        env.in_recipe<SSCommand>("SSCommand3")->click();
        qApp->removeEventFilter(&splash);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!recipe);
        QVERIFY(env.form->isVisible());
        QCOMPARE(splash.shown, 1);
        QCOMPARE(env.entries(), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(env.get<QLabel>("Label7")->text(), QString("4"));
        QCOMPARE(env.form->status_bar()->panel1_text(), startup_hint());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmAbout*>(w) || !w->isVisible());

        // With the main window open, "戻る" lists the table as it stands, unread.
        write_bytes(env.state.book.path(), file_bytes(abc_records()));
        env.choose("SSCommand22");
        env.in_recipe<SSCommand>("SSCommand3")->click();
        QCOMPARE(env.entries(), (QStringList{"A", "B", "C", "D"}));
    }

    void label14_is_plain_14_25_points()
    {
        MainEnv env;
        const QFont f = env.get<QLabel>("Label14")->font();
        QVERIFY(!f.bold());
        QCOMPARE(f.pointSizeF(), 14.25);
    }

    // The test runs under the C locale (see main): dates are Japanese all the same.
    void dates_are_japanese()
    {
        QCOMPARE(QLocale::system().name(), QString("C"));
        MainEnv env;
        QCOMPARE(env.form->status_bar()->panel2_text(), QDate::currentDate().toString("yyyy/MM/dd"));
        QCOMPARE(general_date_text(QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7))), QString("2026/12/12 9:05:07"));
        QCOMPARE(general_date_text(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 0))), QString("2026/01/02 23:59:00"));
    }

    // On every 3-D button of both windows, each stroke of a caption has an
    // edge that contrasts with the caption colour at least 3 to 1, on one
    // side of it (the same side for the whole caption); and where the face
    // alone does not give that contrast, the other side still touches the
    // face, so that the one-pixel gaps of dense kanji stay open.
    void captions_stand_out()
    {
        MainEnv env;
        env.choose("SSCommand22");
        QList<SSCommand*> buttons
            = env.form->findChildren<SSCommand*>() + env.form->recipe_window()->findChildren<SSCommand*>();
        buttons.removeIf(
            [&](SSCommand* b) { return b->window() != env.form.get() && b->window() != env.form->recipe_window(); });
        QCOMPARE(buttons.size(), 31);
        int edged = 0;
        for (SSCommand* b : buttons) {
            b->clearFocus();
            const QImage image = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor caption(b->foreColor().rgb() | 0xFF000000);
            const QRgb face = button_face().rgb();
            const QString what = QString("%1 %2").arg(b->objectName(), b->text());
            // The worst contrast on each side of the strokes, and how many
            // neighbours are bare face.
            double worst_below_right = 21, worst_above_left = 21;
            int glyph_pixels = 0, bare = 0;
            for (int y = 1; y < image.height() - 1; ++y)
                for (int x = 1; x < image.width() - 1; ++x) {
                    if (image.pixel(x, y) != caption.rgb())
                        continue;
                    ++glyph_pixels;
                    auto side = [&](int dx, int dy, double& worst) {
                        const QRgb next = image.pixel(x + dx, y + dy);
                        if (next != caption.rgb())
                            worst = qMin(worst, contrast_ratio(caption, QColor(next)));
                    };
                    side(1, 1, worst_below_right);
                    side(-1, -1, worst_above_left);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            bare += image.pixel(x + dx, y + dy) == face;
                }
            QVERIFY2(glyph_pixels > 20, qPrintable(what));
            QVERIFY2(qMax(worst_below_right, worst_above_left) >= kMinCaptionContrast,
                     qPrintable(QString("%1: %2 / %3").arg(what).arg(worst_below_right).arg(worst_above_left)));
            if (caption_edge(caption)) {
                ++edged;
                QVERIFY2(bare > glyph_pixels / 2, qPrintable(QString("%1: strokes in a blot").arg(what)));
            }
        }
        QVERIFY(edged >= 10);
    }

    // A name wider than List1 is shown whole, reached by a horizontal
    // scroll bar, after every listing.
    void long_names_whole()
    {
        const QString long_name = QString("とても長い名前の料理").repeated(4);
        MainEnv env(record("A", "和食", "肉料理", "焼く", "300") + record(long_name, "和食", "肉料理", "焼く", "300")
                    + record("B", "洋食", "肉料理", "煮る", "450")
                    + record(long_name + "の続き", "洋食", "肉料理", "煮る", "450"));
        DishList* list = env.dish_list();
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
        for (const char* listing : {"", "SSCommand2", "SSCommand25", "SSCommand5"}) {
            if (*listing)
                env.choose(listing);
            QCoreApplication::processEvents();
            QCOMPARE(list->count() >= 2, true);
            QTRY_VERIFY2(list->horizontalScrollBar()->maximum() > 0, listing);
            QVERIFY(list->horizontalScrollBar()->isVisible());
            for (int i = 0; i < list->count(); ++i) {
                QVERIFY2(list->row_rect(i).width() >= list->fontMetrics().horizontalAdvance(list->text(i)), listing);
            }
        }
    }
};

int main(int argc, char* argv[])
{
    // The C locale, to show the dates do not follow the system's.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    QApplication app(argc, argv);
    TestFirstHour test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_first_hour.moc"
