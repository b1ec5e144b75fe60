// SPDX-License-Identifier: GPL-3.0-or-later
// The controls layer: the rich-text box's CR LF edge and colouring, the 3-D
// button, the font mapping, the compiled-in resources, the program's style.
#include "controls/app_style.h"
#include "controls/fonts.h"
#include "controls/rich_text_box.h"
#include "controls/sscommand.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleFactory>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <cstring>
#include <memory>

#include <link.h>

namespace {
const QColor kMagenta(0xFF, 0x00, 0xFF);

// The foreground colour of every character of the box, in document order,
// with block ends left out (they carry no character of the text).
QList<QColor> char_colours(const RichTextBox& box)
{
    QList<QColor> colours;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QColor c = f.charFormat().foreground().color();
            for (int i = 0; i < f.length(); ++i)
                colours.append(c);
        }
    }
    return colours;
}

// Characters of the box's text (blocks joined without separators) that are magenta.
QString magenta_chars(const RichTextBox& box)
{
    QString all;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        all += b.text();
    const QList<QColor> colours = char_colours(box);
    QString out;
    for (qsizetype i = 0; i < all.size(); ++i)
        out += colours[i] == kMagenta ? all[i] : QChar(u'.');
    return out;
}

void send_move(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

namespace {
// Whether an image format plugin has been loaded into this process.
bool image_plugin_loaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}
} // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { install_font_substitutions(); }

    // First, before anything else here reads a picture: a menu bar under the
    // program's style reads no icon file, and its icon, once drawn, is the
    // style's own.
    void style_defers_the_menu_bars_extension_icon()
    {
        QVERIFY(!image_plugin_loaded());
        auto* style = new AppStyle;
        QApplication::setStyle(style);
        {
            QMenuBar bar;
            bar.addMenu(QStringLiteral("ファイル(&F)"));
            QVERIFY(!image_plugin_loaded());
        }
        const QIcon deferred = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!deferred.isNull());
        std::unique_ptr<QStyle> plain(QStyleFactory::create(style->baseStyle()->name()));
        const QIcon own = plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        for (int size : {8, 16, 32})
            QCOMPARE(deferred.pixmap(size).toImage(), own.pixmap(size).toImage());
        QApplication::setStyle(QStyleFactory::create(style->baseStyle()->name()));
    }

    void text_round_trip_data();
    void text_round_trip();
    void colours_are_dropped_from_text();
    void find_selects_and_sel_color_colours_exactly_it();
    void find_of_missing_text_keeps_the_selection();
    void headings_of_the_template();

    void button_reports_every_move();
    void button_clicks_only_when_visible();
    void button_look_is_raised_then_pressed();
    void caption_edge_is_the_caption_drawn_beside_it_data();
    void caption_edge_is_the_caption_drawn_beside_it();
    void caption_edge_no_heavier_than_needed_data();
    void caption_edge_no_heavier_than_needed();

    void layout_fonts_resolve_to_ipa_data();
    void layout_fonts_resolve_to_ipa();
    void layout_fonts_apply_as_the_layout_sets_them();

    void resources_are_compiled_in_data();
    void resources_are_compiled_in();
};

void TestControls::text_round_trip_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("crlf lines") << "分量\r\n＜　人分＞\r\n\r\n材料"
                                << "分量\r\n＜　人分＞\r\n\r\n材料";
    QTest::newRow("lone cr ends a line") << "a\rb"
                                         << "a\r\nb";
    QTest::newRow("lf from a paste ends a line") << "a\nb"
                                                 << "a\r\nb";
    QTest::newRow("trailing crlf kept") << "a\r\n"
                                        << "a\r\n";
    QTest::newRow("trailing empty lines kept") << "a\r\n\r\n"
                                               << "a\r\n\r\n";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only a line break") << "\r\n"
                                       << "\r\n";
    QTest::newRow("no-break space kept") << "1\u00A0kg"
                                         << "1\u00A0kg";
    QTest::newRow("blanks and tabs kept") << "  a\t b  "
                                          << "  a\t b  ";
}

void TestControls::text_round_trip()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    RichTextBox box;
    box.setText(in);
    QCOMPARE(box.Text(), out);
}

void TestControls::colours_are_dropped_from_text()
{
    RichTextBox box;
    const QString text = QStringLiteral("分量\r\n２人分\r\n\r\n材料\r\n卵　２個");
    box.setText(text);
    QVERIFY(box.Find(QStringLiteral("材料")) >= 0);
    box.setSelColor(kMagenta);
    QVERIFY(magenta_chars(box).contains(QStringLiteral("材料")));
    QCOMPARE(box.Text(), text);
}

void TestControls::find_selects_and_sel_color_colours_exactly_it()
{
    RichTextBox box;
    box.setText(QStringLiteral("卵を溶く\r\nメモ\r\nメモ書き"));
    const int pos = box.Find(QStringLiteral("メモ"));
    QCOMPARE(pos, 5); // one position for the block end after the first line
    QCOMPARE(box.textCursor().selectedText(), QStringLiteral("メモ"));
    box.setSelColor(kMagenta);
    QCOMPARE(magenta_chars(box), QStringLiteral("....メモ...."));
}

void TestControls::find_of_missing_text_keeps_the_selection()
{
    RichTextBox box;
    box.setText(QStringLiteral("分量\r\n材料"));
    QVERIFY(box.Find(QStringLiteral("材料")) >= 0);
    QCOMPARE(box.Find(QStringLiteral("注意")), -1);
    QCOMPARE(box.Find(QString()), -1);
    QCOMPARE(box.textCursor().selectedText(), QStringLiteral("材料"));
}

// The colouring the recipe window runs: each heading found once and coloured.
void TestControls::headings_of_the_template()
{
    RichTextBox box;
    box.setText(QStringLiteral("分量\r\n＜　人分＞\r\n\r\n材料\r\n\r\n作り方\r\n\r\nメモ\r\n\r\n注意"));
    for (const char16_t* h : {u"分量", u"材料", u"作り方", u"メモ", u"注意"}) {
        QVERIFY(box.Find(QString::fromUtf16(h)) >= 0);
        box.setSelColor(kMagenta);
    }
    QCOMPARE(magenta_chars(box), QStringLiteral("分量.....材料作り方メモ注意"));

    // A heading word inside an earlier line is the occurrence Find selects.
    box.setText(QStringLiteral("分量\r\n材料は下の通り\r\n材料"));
    box.Find(QStringLiteral("材料"));
    box.setSelColor(kMagenta);
    QCOMPARE(magenta_chars(box), QStringLiteral("..材料......."));
}

void TestControls::button_reports_every_move()
{
    SSCommand button;
    button.resize(80, 25);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy moved(&button, &SSCommand::mouseMoved);
    QVERIFY(button.hasMouseTracking());
    send_move(&button, {5, 5});
    send_move(&button, {6, 5});
    send_move(&button, {7, 6}, Qt::LeftButton);
    QCOMPARE(moved.count(), 3);
}

void TestControls::button_clicks_only_when_visible()
{
    QWidget window;
    auto* button = new SSCommand(&window);
    button->setGeometry(10, 10, 80, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &SSCommand::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, {40, 12});
    QCOMPARE(clicked.count(), 1);
    button->hide();
    QTest::mouseClick(button, Qt::LeftButton, {}, {40, 12});
    QCOMPARE(clicked.count(), 1);
}

void TestControls::button_look_is_raised_then_pressed()
{
    SSCommand button;
    button.setText(QStringLiteral("和食"));
    QVERIFY(button.setProperty("foreColor", QColor(0xFF, 0x00, 0x00)));
    button.setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, QFont::Bold));
    button.resize(65, 25);
    const QImage up = button.grab().toImage();
    // Raised: light top-left edge, black bottom-right edge, caption in its colour.
    QCOMPARE(up.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(up.pixelColor(up.width() - 1, up.height() - 1), QColor(Qt::black));
    bool red = false;
    for (int y = 0; y < up.height() && !red; ++y)
        for (int x = 0; x < up.width() && !red; ++x)
            red = up.pixelColor(x, y) == QColor(0xFF, 0x00, 0x00);
    QVERIFY(red);
    button.setDown(true);
    const QImage down = button.grab().toImage();
    QVERIFY(down != up);
    QVERIFY(down.pixelColor(0, 0) != QColor(Qt::white));
}

void TestControls::caption_edge_is_the_caption_drawn_beside_it_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("light_edge");
    // Yellow and cyan need a dark edge on the grey face, a darker grey a light one.
    QTest::newRow("yellow") << "洋食" << QColor(0xFF, 0xFF, 0x00) << false << false;
    QTest::newRow("cyan, pressed") << "スープ類" << QColor(0x00, 0xFF, 0xFF) << true << false;
    QTest::newRow("grey, long, light edge") << "新規レシピ入力" << QColor(0x70, 0x70, 0x70) << false << true;
}

// The edge keeps 3:1 with the caption, and of the greys that do it is
// the nearest to the face: far lighter than the black or white edge that
// turned dense kanji into blots at 1x.
void TestControls::caption_edge_no_heavier_than_needed_data()
{
    QTest::addColumn<QColor>("caption");
    for (const QRgb c :
         {0xFFFF00u, 0x00FFFFu, 0x00FF00u, 0xFFFFC0u, 0xC0FFFFu, 0xFF8000u, 0x8080FFu, 0xFF00FFu, 0xFF0000u})
        QTest::addRow("#%06X", c) << QColor::fromRgb(c);
}

void TestControls::caption_edge_no_heavier_than_needed()
{
    QFETCH(QColor, caption);
    const std::optional<QColor> edge = caption_edge(caption);
    QVERIFY(edge);
    QVERIFY(contrast_ratio(caption, *edge) >= kMinCaptionContrast);
    const QColor face = button_face();
    const QColor old = contrast_ratio(caption, Qt::black) >= contrast_ratio(caption, Qt::white) ? QColor(Qt::black)
                                                                                                : QColor(Qt::white);
    QVERIFY2(contrast_ratio(*edge, face) < contrast_ratio(old, face) * 0.5,
             qPrintable(QString("%1 vs face %2").arg(edge->name()).arg(contrast_ratio(*edge, face))));
    for (int v = 0; v <= 255; ++v) {
        const QColor grey(v, v, v);
        if (contrast_ratio(caption, grey) >= kMinCaptionContrast)
            QVERIFY(contrast_ratio(grey, face) >= contrast_ratio(*edge, face));
    }
}

void TestControls::caption_edge_is_the_caption_drawn_beside_it()
{
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(bool, down);
    QFETCH(bool, light_edge);
    const std::optional<QColor> edge = caption_edge(colour);
    QVERIFY(edge);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"), 12, QFont::Bold);
    SSCommand button;
    button.setFont(font);
    button.resize(90, 25);
    button.setDown(down);
    // The bare bevel, then the caption drawn in the edge colour one pixel
    // off on one side (light above left, dark below right) and in its own
    // colour on top.
    QPixmap expected = button.grab();
    {
        QPainter p(&expected);
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        const QRect r = button.rect().adjusted(2, 2, -2, -2).translated(down ? 1 : 0, down ? 1 : 0);
        const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        p.setPen(*edge);
        p.drawText(r.translated(light_edge ? QPoint(-1, -1) : QPoint(1, 1)), flags, caption);
        p.setPen(colour);
        p.drawText(r, flags, caption);
    }
    button.setText(caption);
    button.setForeColor(colour);
    QCOMPARE(button.grab().toImage(), expected.toImage());
}

void TestControls::layout_fonts_resolve_to_ipa_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("ipa");
    QTest::newRow("P gothic") << "ＭＳ Ｐゴシック"
                              << "IPAPGothic";
    QTest::newRow("gothic") << "ＭＳ ゴシック"
                            << "IPAGothic";
    QTest::newRow("mincho") << "ＭＳ 明朝"
                            << "IPAMincho";
    QTest::newRow("P mincho") << "ＭＳ Ｐ明朝"
                              << "IPAPMincho";
}

void TestControls::layout_fonts_resolve_to_ipa()
{
    QFETCH(QString, layout);
    QFETCH(QString, ipa);
    QCOMPARE(installed_family(layout), ipa);
    for (const bool bold : {false, true}) {
        QFont font(layout, 12, bold ? QFont::Bold : QFont::Normal);
        QCOMPARE(QFontInfo(font).family(), ipa);
    }
}

// A stand-in for a window's generated layout: it sets a Windows font and an
// exact size, then measures, as a tab bar or a text box does while the
// layout is still being set up.
struct LayoutWithWindowsFont {
    QLabel* label = nullptr;
    QLabel* inner = nullptr;
    QFont measured_with;

    void setupUi(QWidget* window)
    {
        label = new QLabel(window);
        label->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 14, QFont::Bold));
        label->setProperty("pointSizeF", 14.25);
        measured_with = label->font();
        inner = new QLabel(label);
    }
};

void TestControls::layout_fonts_apply_as_the_layout_sets_them()
{
    QWidget window;
    LayoutWithWindowsFont ui;
    setup_with_layout_fonts(ui, &window);
    QCOMPARE(ui.measured_with.families(), QStringList{QStringLiteral("IPAPGothic")});
    QCOMPARE(ui.measured_with.pointSizeF(), 14.25);
    QCOMPARE(ui.measured_with.weight(), QFont::Bold);
    QCOMPARE(ui.label->font(), ui.measured_with);
    // A child without a font of its own keeps following its parent's.
    QVERIFY(!ui.inner->testAttribute(Qt::WA_SetFont));
    QCOMPARE(ui.inner->font(), ui.measured_with);

    // Past the setup, fonts are left as they are given.
    ui.label->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    QCOMPARE(ui.label->font().family(), QStringLiteral("ＭＳ ゴシック"));
}

void TestControls::resources_are_compiled_in_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("notebook") << ":/images/notebook.svg" << QSize(32, 32);
    QTest::newRow("hamburger") << ":/images/hamburger.svg" << QSize(32, 32);
    QTest::newRow("book magnifier") << ":/images/book_magnifier.svg" << QSize(32, 32);
    QTest::newRow("question balloon") << ":/images/question_balloon.svg" << QSize(32, 32);
    QTest::newRow("credit") << ":/images/credit.svg" << QSize(228, 95);
    for (const char* page : {"index", "browse", "calorie", "view", "add", "print"})
        QTest::newRow(page) << QStringLiteral(":/help/%1.html").arg(QLatin1String(page)) << QSize();
}

void TestControls::resources_are_compiled_in()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QVERIFY(QFile::exists(path));
    if (size.isValid()) {
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.defaultSize(), size);
    }
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
