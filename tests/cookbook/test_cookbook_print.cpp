// SPDX-License-Identifier: GPL-3.0-or-later
// "一覧の印刷" from the real main window to a PDF file, read back with
// poppler's and qpdf's tools: contents, pages, page numbers, bookmarks,
// title and fonts; cancelling and failures.
#include "../common/scripted_dialogs.h"
#include "tests/common/records.h"
#include "app/app_state.h"
#include "controls/sscommand.h"
#include "core/pdf_outline.h"
#include "main_window/form1.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
QString run(const QString& program, const QStringList& args, int* exit_code = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        qFatal("%s did not finish", qPrintable(program));
    if (exit_code)
        *exit_code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page as pdftotext -layout gives it, blanks squeezed out
// of each line (ideographic ones too); empty lines dropped.
QList<QStringList> page_lines(const QString& pdf)
{
    QList<QStringList> pages;
    for (const QString& page : run("pdftotext", {"-layout", pdf, "-"}).split('\f')) {
        QStringList lines;
        for (QString line : page.split('\n')) {
            line.remove(QRegularExpression("[\\s\\x{3000}]"));
            if (!line.isEmpty())
                lines << line;
        }
        pages << lines;
    }
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfinfo_field(const QString& pdf, const QString& field)
{
    const auto m = QRegularExpression("^" + field + ":\\s*(.*)$", QRegularExpression::MultilineOption)
                       .match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The bookmarks as qpdf reads them: title and page counted from 1.
QList<QPair<QString, int>> outline(const QString& pdf)
{
    const QJsonObject json
        = QJsonDocument::fromJson(run("qpdf", {"--json", "--json-key=outlines", pdf}).toUtf8()).object();
    QList<QPair<QString, int>> out;
    for (const QJsonValue& v : json.value("outlines").toArray())
        out.append({v.toObject().value("title").toString(), v.toObject().value("destpageposfrom1").toInt()});
    return out;
}

// 150 numbered lines: more than a page of the body font.
QStringList long_body()
{
    QStringList b = {"作り方"};
    for (int i = 1; i <= 150; ++i)
        b << QString("手順%1").arg(i, 3, 10, QChar('0'));
    return b;
}

const QString kWide
    = QString("あいうえおかきくけこ").repeated(19) + "さしすせそおわり" + "。。"; // 200 characters on one line

QStringList cookbook_records()
{
    return record("肉じゃが", "和食", "肉料理", "煮る", "350", {"材料", kWide, "じゃがいも　３個"})
        + record("ハンバーグ", "洋食", "肉料理", "焼く", "500", {"材料", "合いびき肉"})
        + record("焼き魚", "和食", "魚貝料理", "焼く", "200", long_body())
        + record("親子丼", "和食", "ご飯類", "煮る", "600", {"材料", "鶏肉　卵"});
}

// The main window over a data file, printing to a PDF in its folder.
struct Fixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QPrinter printer{QPrinter::HighResolution};
    AppState state;
    std::unique_ptr<Form1> form;
    QString pdf;

    Fixture()
    {
        state.book.set_path(dir.filePath("kukudat2.txt"));
        write_bytes(state.book.path(), file_bytes(cookbook_records()));
        state.dialogs = &dialogs;
        state.printer = &printer;
        pdf = dir.filePath("レシピ集.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        form = std::make_unique<Form1>(state);
        form->start_up();
        form->findChild<QTimer*>("Timer1")->stop();
    }
    void click(const QString& button) { form->findChild<SSCommand*>(button)->click(); }
    void print_list() { form->findChild<QAction*>("menu_itiran")->trigger(); }
};
} // namespace

class TestCookbookPrint : public QObject {
    Q_OBJECT
private slots:
    void filtered_listing_as_pdf()
    {
        Fixture f;
        f.click("SSCommand1"); // 和食: three of the four records
        f.print_list();
        QCOMPARE(f.dialogs.print_dialogs, 1);
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.value(0).text));
        if (qEnvironmentVariableIsSet("KUKU_KEEP_PDF"))
            QFile::copy(f.pdf, qEnvironmentVariable("KUKU_KEEP_PDF"));
        // The print dialog offered the document's name; the printer keeps its own.
        QCOMPARE(f.printer.docName(), QString());

        const QList<QStringList> pages = page_lines(f.pdf);
        QCOMPARE(pdfinfo_field(f.pdf, "Pages").toInt(), pages.size());
        QCOMPARE(pdfinfo_field(f.pdf, "Title"), QString("ククリナ　レシピ集"));

        // Every page ends with its number.
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(pages[i].last(), QString("-%1-").arg(i + 1));

        // The contents: title, listing and count, then the kinds in the
        // vocabulary's order (the genre is the listing's own), each dish with
        // the page its recipe starts on.
        const QStringList& contents = pages[0];
        QVERIFY2(contents.contains("ククリナレシピ集"), qPrintable(contents.join('\n')));
        QVERIFY2(contents.contains("和食・全種別・全調理法3品"), qPrintable(contents.join('\n')));
        QStringList rows;
        QMap<QString, int> listed_page;
        static const QRegularExpression dish_row("^(肉じゃが|焼き魚|親子丼)\\.*(\\d+)$");
        for (const QString& line : contents) {
            if (line == "ご飯類" || line == "魚貝料理" || line == "肉料理")
                rows << line;
            if (const auto m = dish_row.match(line); m.hasMatch()) {
                rows << m.captured(1);
                listed_page[m.captured(1)] = m.captured(2).toInt();
            }
        }
        QCOMPARE(rows, (QStringList{"ご飯類", "親子丼", "魚貝料理", "焼き魚", "肉料理", "肉じゃが"}));

        // Each recipe starts on the page the contents gives, in the list's
        // order, its title the first line there.
        QCOMPARE(listed_page.value("肉じゃが"), 2);
        QCOMPARE(listed_page.value("焼き魚"), 3);
        QVERIFY(listed_page.value("親子丼") > 4); // after the long body's pages
        for (auto it = listed_page.cbegin(); it != listed_page.cend(); ++it) {
            const QStringList& page = pages.value(it.value() - 1);
            QVERIFY2(page.mid(0, 2).contains("☆☆☆" + it.key() + "☆☆☆"), qPrintable(it.key()));
            QVERIFY(page.contains("ジャンル：和食"));
        }
        QVERIFY(!run("pdftotext", {f.pdf, "-"}).contains("ハンバーグ"));

        // The long body goes on over the pages before the next recipe, every
        // line once, in order.
        QStringList steps;
        for (int p = 2; p < listed_page.value("親子丼") - 1; ++p)
            for (const QString& line : pages[p])
                if (line.startsWith("手順"))
                    steps << line;
        QCOMPARE(steps.size(), 150);
        QCOMPARE(steps.first(), QString("手順001"));
        QCOMPARE(steps.last(), QString("手順150"));

        // The 200-character line wraps: whole, over several lines, inside the page.
        const QStringList& nikujaga = pages[1];
        const int first = int(nikujaga.indexOf(QRegularExpression("^あいうえお.*")));
        QVERIFY(first >= 0);
        QString joined;
        int wrapped = 0;
        for (int i = first; i < nikujaga.size() && !nikujaga[i].startsWith("じゃがいも"); ++i, ++wrapped)
            joined += nikujaga[i];
        QCOMPARE(joined, kWide);
        QVERIFY(wrapped >= 2);
        const QRectF area = f.printer.pageLayout().paintRectPoints();
        static const QRegularExpression word_box("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"");
        const QString boxes = run("pdftotext", {"-bbox", f.pdf, "-"});
        // Every word inside the printable area, the date of each page too.
        for (auto it = word_box.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            QVERIFY2(m.captured(1).toDouble() >= area.left() - 1, qPrintable(m.captured(0)));
            QVERIFY2(m.captured(2).toDouble() <= area.right() + 1, qPrintable(m.captured(0)));
        }

        // One bookmark per recipe, in the book's order, to its first page;
        // the file passes qpdf's structural check.
        QCOMPARE(outline(f.pdf),
                 (QList<QPair<QString, int>>{{"肉じゃが", 2}, {"焼き魚", 3}, {"親子丼", listed_page.value("親子丼")}}));
        int check = -1;
        const QString checked = run("qpdf", {"--check", f.pdf}, &check);
        QVERIFY2(check == 0, qPrintable(checked));

        // Japanese in the embedded IPA fonts.
        const QString fonts = run("pdffonts", {f.pdf});
        for (const QString family : {"IPAPGothic", "IPAMincho"}) {
            const auto m = QRegularExpression(family + ".*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)").match(fonts);
            QVERIFY2(m.hasMatch() && m.captured(1) == "yes", qPrintable(fonts));
        }
    }

    // The calorie search's and keyword search's listings name themselves, and
    // every dish is grouped under its genre and kind.
    void searches_name_their_listing()
    {
        Fixture f;
        f.form->findChild<QLineEdit*>("Text3")->setText("300");
        f.form->findChild<QLineEdit*>("Text4")->setText("600");
        f.click("SSCommand25");
        f.print_list();
        const QStringList contents = page_lines(f.pdf).value(0);
        QVERIFY2(contents.contains("カロリー300〜6003品"), qPrintable(contents.join('\n')));
        const int wa = int(contents.indexOf("和食")), yo = int(contents.indexOf("洋食"));
        QVERIFY2(wa > 0 && yo > wa, qPrintable(contents.join('\n')));
        QCOMPARE(outline(f.pdf).size(), 3);
    }

    void cancel_removes_the_pdf_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("file_before");
        QTest::newRow("while laying out, a file of the same name kept") << 2 << true;
        QTest::newRow("while drawing, the half-made file removed") << 5 << false;
        QTest::newRow("at the last recipe drawn") << 6 << false;
        QTest::newRow("while drawing, a file of the same name kept") << 5 << true;
        QTest::newRow("at the last recipe drawn, a file of the same name kept") << 6 << true;
    }
    void cancel_removes_the_pdf()
    {
        QFETCH(int, step);
        QFETCH(bool, file_before);
        Fixture f;
        if (file_before)
            write_bytes(f.pdf, "before");
        f.click("SSCommand1");
        f.dialogs.cancel_at_step = step;
        f.print_list();
        QCOMPARE(f.dialogs.progress_steps.size(), step);
        QVERIFY2(f.dialogs.progress_steps.last().contains("「"), qPrintable(f.dialogs.progress_steps.last()));
        QCOMPARE(QFile::exists(f.pdf), file_before);
        if (file_before)
            QCOMPARE(read_bytes(f.pdf), QByteArray("before"));
        QVERIFY(QDir(QFileInfo(f.pdf).path()).entryList({"*.saving-*"}, QDir::Files).isEmpty());
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, QString("一覧の印刷を中止しました。\nPDFファイルは作りませんでした。"));
        QCOMPARE(f.dialogs.messages[0].progress_open, 0);
    }

    void failures_are_told()
    {
        Fixture f;
        f.printer.setOutputFileName(f.dir.filePath("ない/レシピ集.pdf"));
        f.print_list();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].title, QString("警告"));
        QVERIFY2(f.dialogs.messages[0].text.startsWith("印刷できませんでした。\nフォルダ「"),
                 qPrintable(f.dialogs.messages[0].text));

        // An empty list asks for nothing.
        Fixture empty;
        empty.form->findChild<QLineEdit*>("Text3")->setText("9000");
        empty.click("SSCommand25");
        empty.print_list();
        QCOMPARE(empty.dialogs.print_dialogs, 0);
        QCOMPARE(empty.dialogs.messages.size(), 1);
    }

    // The outline is an update appended to what was written: a file that is
    // not a PDF is refused untouched, and a second update stacks on the first.
    void outline_update()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath("not.pdf");
        write_bytes(text, "%PDF-1.4\nno objects\n");
        QVERIFY(!add_pdf_outline(text, "x", {{"a", 0}}).isEmpty());
        QFile t(text);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("%PDF-1.4\nno objects\n"));

        const QString pdf = dir.filePath("two.pdf");
        {
            QPdfWriter w(pdf);
            QPainter p(&w);
            p.drawText(100, 100, "one");
            w.newPage();
            p.drawText(100, 100, "two");
        }
        QVERIFY(!add_pdf_outline(pdf, "x", {{"a", 5}}).isEmpty()); // no such page
        QCOMPARE(add_pdf_outline(pdf, "最初", {{"一", 0}}), QString());
        QCOMPARE(add_pdf_outline(pdf, "二度目 (x)", {{"（二）", 1}, {"一", 0}}), QString());
        QCOMPARE(outline(pdf), (QList<QPair<QString, int>>{{"（二）", 2}, {"一", 1}}));
        QCOMPARE(pdfinfo_field(pdf, "Title"), QString("二度目 (x)"));
        int check = -1;
        const QString checked = run("qpdf", {"--check", pdf}, &check);
        QVERIFY2(check == 0, qPrintable(checked));
    }
};

QTEST_MAIN(TestCookbookPrint)
#include "test_cookbook_print.moc"
