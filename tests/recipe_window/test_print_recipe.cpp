// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "controls/sscommand.h"
#include "recipe_window/form3.h"
#include "recipe_window/print_page.h"
#include "core/recipe_view.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

namespace {
// One word box from the bbox output of pdftotext, with its page counted from zero; the bottom edge
// is not kept.
struct Word {
    int page;
    double x0, y0, x1;
    QString text;
};
// Words on one page whose tops lie within 2 points of the line's first word, merged in
// left-to-right order; x and x1 span all merged words, while y stays the first word's top.
struct Line {
    int page;
    double x, y;
    QString text; // blanks and ideographic spaces dropped
    double x1 = 0; // right edge
};

QString squeeze(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return s;
}

// The PDF's text lines with their top-left corners, in points from the
// paper's corner, as pdftotext sees them.
QList<Line> pdf_lines(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A timeout or a non-zero exit aborts the whole test run through qFatal, instead of failing
    // only the current test.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed");
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // The alternation matches either the start of a page element or a whole word element, so the
    // matches come in document order with page markers between the words.
    static const QRegularExpression word(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> words;
    // Starts at -1 so that the first page marker makes it 0.
    int page = -1;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        words.append(
            {page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    // pdftotext keeps the drawing order, not the reading order.
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        // Sorts by page, then by top, then by left, so the words of one printed row become
        // neighbours.
        if (a.page != b.page)
            return a.page < b.page;
        if (a.y0 != b.y0)
            return a.y0 < b.y0;
        return a.x0 < b.x0;
    });
    QList<Line> lines;
    for (const Word& w : words) {
        // The comparison is against the line's unchanged first top. Words at tops 100.0 and 101.5
        // join, but a word at 102.5 starts a new line even if the word before it was at 101.5.
        if (!lines.isEmpty() && lines.last().page == w.page && qAbs(lines.last().y - w.y0) < 2.0) {
            lines.last().text += squeeze(w.text);
            lines.last().x = qMin(lines.last().x, w.x0);
            lines.last().x1 = qMax(lines.last().x1, w.x1);
        } else {
            lines.append({w.page, w.x0, w.y0, squeeze(w.text), w.x1});
        }
    }
    return lines;
}

int pdf_pages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    // Unlike pdf_lines, a failure here is not fatal. A missing "Pages:" field yields -1, which
    // fails every page-count check below.
    p.waitForFinished(30000);
    const auto m
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void make_pdf_printer(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// Its body uses CRLF breaks, a blank line and an ideographic space. The expected texts below rely
// on squeeze and on blank lines producing no text.
const RecipeView kRecipe{"肉じゃが", "和食", "肉料理",
                         "煮る",     "350",  "分量\r\n＜２人分＞\r\n\r\n材料\r\nじゃがいも　３個\r\n"};
} // namespace

class TestPrintRecipe : public QObject {
    Q_OBJECT
private slots:
    // Each row in its place, in twips from the printable area's corner.
    void rows_in_place()
    {
        RecipeEnv env;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath("page.pdf");
        make_pdf_printer(printer, pdf);
        // The form prints through env.state.printer, so the PDF read below is whatever the click
        // produced.
        env.state.printer = &printer;

        auto* form = new Form3(env.state);
        form->show_recipe(kRecipe);
        // before and after bracket the click, so that the printed clock must fall between them.
        const QDateTime before = QDateTime::currentDateTime();
        form->findChild<SSCommand*>("SSCommand2")->click();
        const QDateTime after = QDateTime::currentDateTime();
        delete form;
        // The printable area as printing set it for a PDF file.
        const QRectF area = printer.pageLayout().paintRectPoints();
        const QPointF origin = area.topLeft();
        // The fixture counts the print dialogs shown. One click must show exactly one.
        QCOMPARE(env.dialogs.print_dialogs, 1);
        // Setting KUKU_KEEP_PDF keeps a copy of the output at that path; QFile::copy does not
        // overwrite an existing file.
        if (qEnvironmentVariableIsSet("KUKU_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KUKU_KEEP_PDF"));

        const QList<Line> lines = pdf_lines(pdf);
        struct Expect {
            int x, y; // twips
            QString text;
        };
        // Twips are 1/20 point, so 9000 twips is 450 pt right of the area's left edge. A y of -1
        // skips the vertical check. An empty text skips the text check; the date is checked later
        // against clock_texts.
        const QList<Expect> expected = {
            {9000, 300, QString()}, // the date and time
            {0, 800, "☆☆☆肉じゃが☆☆☆"}, {0, 1500, "種別：肉料理"},          {0, 2000, "ジャンル：和食"},
            {0, 2500, "調理法：煮る"},  {0, 3000, "１人分のカロリー：350"}, {0, 4000, "分量"},
            {0, -1, "＜２人分＞"},
        };
        // The expected rows are the first lines in reading order, so at least that many lines must
        // exist.
        QVERIFY2(lines.size() >= expected.size(), qPrintable(QString::number(lines.size())));
        for (int i = 0; i < expected.size(); ++i) {
            const Line& l = lines[i];
            const Expect& e = expected[i];
            if (!e.text.isEmpty())
                QCOMPARE(l.text, e.text);
            // The date keeps its place unless it would run past the right
            // edge of the printable area; then it ends there.
            if (e.x > 0 && origin.x() + e.x / 20.0 + (l.x1 - l.x) > area.right())
                QVERIFY2(qAbs(l.x1 - area.right()) < 1.5 && l.x < origin.x() + e.x / 20.0,
                         qPrintable(QString("%1: %2..%3").arg(l.text).arg(l.x).arg(l.x1)));
            else
                QVERIFY2(qAbs(l.x - (origin.x() + e.x / 20.0)) < 1.5,
                         qPrintable(QString("%1: x %2").arg(l.text).arg(l.x)));
            // The vertical tolerance of 2.5 pt is looser than the horizontal 1.5 pt.
            if (e.y >= 0)
                QVERIFY2(qAbs(l.y - (origin.y() + e.y / 20.0)) < 2.5,
                         qPrintable(QString("%1: y %2").arg(l.text).arg(l.y)));
        }
        QStringList clock_texts; // the date line as printed at some second of the print
        // Dropping the milliseconds makes the loop visit each whole second the print could have
        // read. For example, before 09:05:07.800 and after 09:05:08.100 yield 09:05:07 and
        // 09:05:08.
        for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
            clock_texts << squeeze(general_date_text(t));
        QVERIFY2(clock_texts.contains(lines[0].text), qPrintable(lines[0].text));
        // The last line is the body's last text line, with its ideographic space squeezed out.
        QCOMPARE(lines.last().text, QString("じゃがいも３個"));
        QCOMPARE(pdf_pages(pdf), 1);

        QProcess fonts;
        fonts.start("pdffonts", {pdf});
        fonts.waitForFinished(30000);
        const QString font_list = QString::fromUtf8(fonts.readAllStandardOutput());
        // The page must embed both fonts and no bold face.
        QVERIFY2(font_list.contains("IPAPGothic") && font_list.contains("IPAMincho"), qPrintable(font_list));
        QVERIFY2(!font_list.contains("Bold"), qPrintable(font_list));
    }

    // A name longer than the line wraps inside the page and keeps its
    // closing stars; a PDF file is printed inside margins of about 10 mm,
    // and the rows below the title make room for its second line.
    void long_title_wraps_inside_margins()
    {
        RecipeEnv env;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath("title.pdf");
        make_pdf_printer(printer, pdf);
        env.state.printer = &printer;
        RecipeView r = kRecipe;
        // 13 characters repeated three times plus 3 more make a 42-character name.
        r.name = QString("とても長い名前の具だくさん").repeated(3) + "の煮物";
        auto* form = new Form3(env.state);
        form->show_recipe(r);
        form->findChild<SSCommand*>("SSCommand2")->click();
        delete form;
        if (qEnvironmentVariableIsSet("KUKU_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KUKU_KEEP_PDF"));

        // 10 mm in points: 72 / 25.4 × 10 ≈ 28.35.
        const double mm10 = 72.0 / 25.4 * 10;
        const QSizeF paper = printer.pageLayout().fullRectPoints().size();
        const QList<Line> lines = pdf_lines(pdf);
        QString title;
        double title_bottom = 0;
        double kind_top = -1;
        for (const Line& l : lines) {
            // Each line must keep within the 10 mm margins left, right and top, with 1 pt of
            // slack.
            QVERIFY2(l.x >= mm10 - 1 && l.x1 <= paper.width() - mm10 + 1,
                     qPrintable(QString("%1: %2..%3").arg(l.text).arg(l.x).arg(l.x1)));
            QVERIFY2(l.y >= mm10 - 1, qPrintable(l.text));
            if (l.text.startsWith("種別"))
                kind_top = l.y;
            else if (kind_top < 0 && (l.text.contains("☆") || !title.isEmpty()) && !l.text.contains("/")) {
                title += l.text;
                title_bottom = l.y;
            }
        }
        // squeeze drops the ideographic spaces, so the wrapped pieces joined together must equal
        // the stars and the whole name with no gaps.
        QCOMPARE(title, squeeze("☆☆☆　" + r.name + "　☆☆☆"));
        // The 種別 row's top must lie more than 16 pt below the top of the title's last line,
        // leaving room for the wrapped line.
        QVERIFY2(kind_top > title_bottom + 16, qPrintable(QString("%1 %2").arg(kind_top).arg(title_bottom)));
    }

    void cancel_prints_nothing()
    {
        RecipeEnv env;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath("page.pdf");
        make_pdf_printer(printer, pdf);
        env.state.printer = &printer;
        // The print dialog answers "no" here. No file may be written and no message shown.
        env.dialogs.print_dialog_answer = false;
        auto* form = new Form3(env.state);
        form->start_new_recipe();
        form->findChild<SSCommand*>("SSCommand2")->click();
        delete form;
        QCOMPARE(env.dialogs.print_dialogs, 1);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(env.dialogs.messages.isEmpty());
    }

    void two_prints_differ_only_in_the_date()
    {
        QTemporaryDir dir;
        QList<QList<Line>> prints;
        const QDateTime times[]
            = {QDateTime(QDate(2026, 4, 1), QTime(9, 5, 7)), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))};
        for (const QDateTime& t : times) {
            QPrinter printer(QPrinter::HighResolution);
            const QString pdf = dir.filePath(QString::number(prints.size()) + ".pdf");
            make_pdf_printer(printer, pdf);
            QPainter painter(&printer);
            // Draws directly with a fixed time, without the form or a dialog; the call must report
            // success.
            QVERIFY(draw_recipe_page(painter, kRecipe, t));
            painter.end();
            prints.append(pdf_lines(pdf));
        }
        QCOMPARE(prints[0].size(), prints[1].size());
        QCOMPARE(prints[0][0].text, squeeze(general_date_text(times[0])));
        QCOMPARE(prints[1][0].text, squeeze(general_date_text(times[1])));
        // Index 0 is the date. Every other line must match in text and in exact vertical position.
        for (int i = 1; i < prints[0].size(); ++i) {
            QCOMPARE(prints[0][i].text, prints[1][i].text);
            QCOMPARE(prints[0][i].y, prints[1][i].y);
        }
    }

    // Nothing typed is lost on paper: long bodies go on to further pages,
    // wide lines wrap at the right edge.
    void long_body_continues()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = dir.filePath("long.pdf");
        make_pdf_printer(printer, pdf);
        const QRectF area = printer.pageLayout().paintRectPoints();
        // 40 repeats of five characters plus "おわり" give 203 characters, wider than one printed
        // line.
        const QString wide = QString("あいうえお").repeated(40) + "おわり";
        RecipeView r = kRecipe;
        QStringList body;
        // Zero-padded numbers 行001..行150 keep each label distinct, so "|行1|" cannot match part of
        // "|行10|".
        for (int i = 1; i <= 150; ++i)
            body << QString("行%1").arg(i, 3, 10, QChar('0'));
        // Index 10 places the wide line right after 行010.
        body.insert(10, wide);
        r.body_text = body.join("\r\n");
        QPainter painter(&printer);
        QVERIFY(draw_recipe_page(painter, r, QDateTime::currentDateTime()));
        painter.end();

        QVERIFY(pdf_pages(pdf) >= 2);
        const QList<Line> lines = pdf_lines(pdf);
        QString all;
        int max_page = 0;
        for (const Line& l : lines) {
            QVERIFY2(l.x >= area.left() - 1, qPrintable(l.text));
            // The "|" separators make each count below match one whole printed line.
            all += l.text + "|";
            max_page = qMax(max_page, l.page);
        }
        for (int i = 1; i <= 150; ++i)
            QCOMPARE(all.count(QString("|行%1|").arg(i, 3, 10, QChar('0'))), 1);
        // The wide line comes out whole, over several printed lines.
        QString joined;
        // Only the pieces of the wide line start with these kana. The body's other lines start
        // with 行, and the recipe's fixed rows start with other characters.
        for (const Line& l : lines)
            if (l.text.startsWith("あ") || l.text.startsWith("い") || l.text.startsWith("う") || l.text.startsWith("え")
                || l.text.startsWith("お"))
                joined += l.text;
        QCOMPARE(joined, wide);
        // The second page starts at the top of its printable area, in the body font.
        for (const Line& l : lines) {
            // Page index 1 is the second page. Thanks to the sort, its first line is its topmost.
            if (l.page == 1) {
                QVERIFY2(qAbs(l.y - area.top()) < 2.5, qPrintable(QString::number(l.y)));
                break;
            }
        }
    }
};

QTEST_MAIN(TestPrintRecipe)
#include "test_print_recipe.moc"
