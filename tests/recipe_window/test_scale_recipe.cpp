// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe window's control for the number of people: the body redrawn
// and marked, the stored recipe untouched, printed as shown, and saved as
// a new recipe through the ordinary save.
#include "fixture.h"

#include "amounts/amounts.h"
#include "controls/rich_text_box.h"
#include "controls/sscommand.h"
#include "core/recipe_view.h"
#include "recipe_window/form3.h"
#include "recipe_window/scale_marks.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>

namespace {
using amounts::LineOutcome;
using amounts::ScaledLine;

// The sample file with one more recipe that states no number of people.
QStringList lines_with_easy_amount()
{
    // sample_lines ends with the EOF line. It is removed so the new record goes before the
    // terminator, which is added back last.
    QStringList l = sample_lines();
    l.removeLast(); // EOF
    // A record is written as heading and value lines; the body lines follow 分量 without a value
    // pair.
    l << "料理名" << "卵焼き" << "ジャンル" << "和食" << "種別" << "たまご料理" << "調理法" << "焼く"
      << "カロリー" << "200" << "分量" << "作りやすい分量" << "材料" << "卵　３個" << "砂糖　大さじ１"
      << "塩　少々" << "作り方" << "巻きながら焼く" << "EOF";
    return l;
}

// RecipeEnv gets the extended sample encoded by sjis_lines, then the form is built on its state
// and shown.
struct ScaleEnv : RecipeEnv {
    // QPointer becomes null if the form is deleted elsewhere, and deleting null in the destructor
    // does nothing.
    QPointer<Form3> form;
    ScaleEnv() : RecipeEnv(sjis_lines(lines_with_easy_amount()))
    {
        // The save test expects this count to reach 5 after one recipe is appended.
        state.dish_count = 4;
        form = new Form3(state);
        form->show();
    }
    // This body runs before RecipeEnv's destructor, so the form is deleted while the state it was
    // built from still exists.
    ~ScaleEnv() { delete form.data(); }
    // Looks a control up by objectName. A missing one aborts the run with its name instead of
    // returning null to the caller.
    template <class W> W* get(const char* name) const
    {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void view(const QString& dish)
    {
        // QVERIFY returns from this void helper on failure, so show_recipe is never called with an
        // empty optional.
        const std::optional<RecipeView> r = read_recipe(state.book.table(), dish);
        QVERIFY(r);
        form->show_recipe(*r);
    }
    // These accessors use the form's own object names.
    RichTextBox* body() const { return get<RichTextBox>("RichTextBox1"); }
    QSpinBox* people() const { return get<QSpinBox>("ScalePeople"); }
    QComboBox* factor() const { return get<QComboBox>("ScaleFactor"); }
    QLabel* status() const { return get<QLabel>("ScaleStatus"); }
    QPushButton* save_scaled() const { return get<QPushButton>("SaveScaled"); }
    QLineEdit* name() const { return get<QLineEdit>("Text1_0"); }
};

QColor ground_of_line(RichTextBox* box, int line)
{
    // Lines are block numbers counted from 0.
    return box->document()->findBlockByNumber(line).blockFormat().background().color();
}


// The text of a PDF as pdftotext reads it, blanks dropped.
QString pdf_text(const QString& pdf)
{
    QProcess p;
    // "-layout" keeps printed lines together, and "-" sends the text to standard output; the wait
    // is 30 seconds.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed");
    // Removing ASCII and ideographic blanks makes the comparison ignore layout spacing. The
    // expected lines such as "卵３個" are written without them.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression("[ \\x{3000}]"));
}
} // namespace

// Lets QList<ScaledLine> be used as a test data column.
Q_DECLARE_METATYPE(QList<amounts::ScaledLine>)

class TestScaleRecipe : public QObject {
    Q_OBJECT
private slots:
    // Which lines are marked and what the sentence says, for outcomes as
    // the reader may give them.
    void marks_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<ScaledLine>>("scaled");
        QTest::addColumn<QList<QColor>>("grounds");
        QTest::addColumn<QString>("summary");
        // An invalid colour stands for a line that gets no background property at all.
        const QColor none;
        const QStringList four = {"材料", "卵　１個", "塩　少々", "砂糖　大さじ１"};
        // Only Scaled lines whose text differs from the stored line are marked as changed. The
        // Unscalable line is left unmarked, and the summary counts 2.
        QTest::newRow("changed and unscalable")
            << four
            << QList<ScaledLine>{{"材料", LineOutcome::Text, {}},
                                 {"卵　２個", LineOutcome::Scaled, {}},
                                 {"塩　少々", LineOutcome::Unscalable, {}},
                                 {"砂糖　大さじ２", LineOutcome::Scaled, {}}}
            << QList<QColor>{none, kChangedLineColor, none, kChangedLineColor} << "２行を変えました";
        // Changes are judged against the stored text, so a Scaled outcome with unchanged text gets
        // no mark.
        QTest::newRow("scaled to the same text is not a change")
            << four
            << QList<ScaledLine>{{"材料", LineOutcome::Text, {}},
                                 {"卵　１個", LineOutcome::Scaled, {}},
                                 {"塩　少々", LineOutcome::Unscalable, {}},
                                 {"砂糖　大さじ１", LineOutcome::Scaled, {}}}
            << QList<QColor>{none, none, none, none} << "変えた行はありません";
        // A rewritten line counts as changed whatever its outcome: here a Text line goes from
        // ＜２人分＞ to ＜４人分＞.
        QTest::newRow("a line rewritten counts whatever its outcome")
            << QStringList{"分量", "＜２人分＞"}
            << QList<ScaledLine>{{"分量", LineOutcome::Text, {}}, {"＜４人分＞", LineOutcome::Text, {}}}
            << QList<QColor>{none, kChangedLineColor} << "１行を変えました";
        // Kept and Unsure lines get their own colours. The summary tells changed lines first, then
        // unsure lines, then kept lines.
        QTest::newRow("unsure and kept apart")
            << four
            << QList<ScaledLine>{{"材料", LineOutcome::Text, {}},
                                 {"卵　１個", LineOutcome::Kept, "卵は半分にしません"},
                                 {"塩　少々", LineOutcome::Unscalable, {}},
                                 {"砂糖　大さじ１", LineOutcome::Unsure, "読み取れません"}}
            << QList<QColor>{none, kKeptLineColor, none, kUnsureLineColor}
            << "変えた行はありません。１行は読み取れずそのまま。１行はわざとそのまま";
        // Two lines change, and the line with two amounts is Unsure and keeps its note.
        QTest::newRow("three changed, one unsure")
            << QStringList{"分量", "＜２人分＞", "材料", "豚肉　２００ｇ", "油揚げ　適量か1枚"}
            << QList<ScaledLine>{{"分量", LineOutcome::Text, {}},
                                 {"＜４人分＞", LineOutcome::Scaled, {}},
                                 {"材料", LineOutcome::Text, {}},
                                 {"豚肉　４００ｇ", LineOutcome::Scaled, {}},
                                 {"油揚げ　適量か1枚", LineOutcome::Unsure, "量が二つあります"}}
            << QList<QColor>{none, kChangedLineColor, none, kChangedLineColor, kUnsureLineColor}
            << "２行を変えました。１行は読み取れずそのまま";
    }
    void marks()
    {
        QFETCH(QStringList, stored);
        QFETCH(QList<ScaledLine>, scaled);
        QFETCH(QList<QColor>, grounds);
        QFETCH(QString, summary);
        RichTextBox box;
        QStringList shown;
        for (const ScaledLine& l : scaled)
            shown << l.text;
        // The box's text uses CRLF between lines, as the stored body does.
        box.setText(shown.join("\r\n"));
        mark_scaled_lines(&box, scaled, stored);
        for (int i = 0; i < scaled.size(); ++i) {
            const QTextBlock block = box.document()->findBlockByNumber(i);
            // A background property must be present exactly when a colour is expected.
            QCOMPARE(block.blockFormat().hasProperty(QTextFormat::BackgroundBrush), grounds[i].isValid());
            if (grounds[i].isValid())
                QCOMPARE(block.blockFormat().background().color(), grounds[i]);
            // The note is the line's tooltip.
            QTextCursor c(block);
            // charFormat gives the format of the character before the cursor, so moving one step
            // right reads the first character's tooltip.
            c.movePosition(QTextCursor::Right);
            QCOMPARE(c.charFormat().toolTip(), scaled[i].note);
        }
        // Marks are formats only: the text is the scaled text.
        QCOMPARE(box.Text(), shown.join("\r\n"));
        // The summary is built from the same outcomes and stored lines as the marks.
        QCOMPARE(scale_summary(scaled, stored), summary);
        // Screen readers get each line left as written with its reason.
        const QString details = scale_details(scaled, stored);
        QVERIFY(details.startsWith(summary));
        for (const ScaledLine& l : scaled)
            if (!l.note.isEmpty())
                QVERIFY2(details.contains(QString("「%1」：%2").arg(l.text, l.note)), qPrintable(details));
    }

    // The control is there for a stored recipe shown, and only then; a
    // recipe that states no number of people gets the factors.
    void control_in_view_mode_only()
    {
        // Before any recipe is shown, the factor box, the people box and the save button are all
        // hidden.
        ScaleEnv env;
        QVERIFY(!env.people()->isVisible() && !env.factor()->isVisible() && !env.save_scaled()->isVisible());
        env.view("卵焼き");
        QVERIFY(env.factor()->isVisible());
        QVERIFY(!env.people()->isVisible());
        // The factors are ×1/2, ×1, ×2 and ×3 at indexes 0 to 3, and a shown recipe starts at ×1.
        QCOMPARE(env.factor()->count(), 4);
        QCOMPARE(env.factor()->itemText(0), QString("×1/2"));
        QCOMPARE(env.factor()->currentText(), QString("×1"));
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(env.factor());
        QCOMPARE(told->text(QAccessible::Name), QString("分量の倍率"));
        QCOMPARE(told->text(QAccessible::Value), QString("×1"));
        auto* label = env.get<QLabel>("ScaleLabel");
        QCOMPARE(label->buddy(), env.factor());
        // The "(&N)" mnemonic on the buddy label is what makes Alt+N below move focus to the
        // factor box.
        QVERIFY(label->text().contains("(&N)"));
        QVERIFY(!env.save_scaled()->isEnabled());
        QCOMPARE(env.status()->text(), QString("保存されている分量です"));
        // It covers nothing the window had: the hint's row is hidden here.
        QVERIFY(!env.get<QLabel>("Label4")->isVisible());
        const QRect body = env.body()->geometry();
        // Each new control must avoid the body and Combo2, and must lie inside the form.
        for (QWidget* w : {static_cast<QWidget*>(env.factor()), static_cast<QWidget*>(env.status()),
                           static_cast<QWidget*>(env.save_scaled())}) {
            QVERIFY(!w->geometry().intersects(body));
            QVERIFY(!w->geometry().intersects(env.get<QComboBox>("Combo2")->geometry()));
            QVERIFY(env.form->rect().contains(w->geometry()));
        }
        // Tab goes from the last category to the control, then to the body.
        auto* combo2 = env.get<QComboBox>("Combo2");
        QWidget* w = combo2->nextInFocusChain();
        // Skips Combo2's own children, hidden widgets and widgets that take no Tab focus, leaving
        // the next real Tab stop.
        while (combo2->isAncestorOf(w) || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        QCOMPARE(w, env.factor());
        // Its access key reaches it from anywhere in the window.
        env.form->activateWindow();
        // The window must be active before the key click reaches the shortcut.
        QVERIFY(QTest::qWaitForWindowActive(env.form));
        env.name()->setFocus();
        QTest::keyClick(env.name(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), env.factor());

        // Starting a new recipe hides the controls.
        env.form->start_new_recipe();
        QVERIFY(!env.factor()->isVisible() && !env.status()->isVisible() && !env.save_scaled()->isVisible());
        env.view("卵焼き");
        QVERIFY(env.factor()->isVisible());
        const std::optional<OpenedRecord> opened = open_record(env.state.book.table(), "卵焼き");
        QVERIFY(opened);
        // Correction mode hides the controls too, so they show only while a stored recipe is being
        // viewed.
        env.form->start_correction(*read_recipe(env.state.book.table(), u"卵焼き"), *opened);
        QVERIFY(!env.factor()->isVisible() && !env.status()->isVisible() && !env.save_scaled()->isVisible());
    }

    // Scaled and back: the stored text exactly, headings coloured, the
    // data file never touched.
    void back_to_stored_text_and_file_untouched()
    {
        ScaleEnv env;
        // Holds the data file's bytes for the final comparison.
        const QByteArray before = env.file();
        env.view("卵焼き");
        const QString stored = env.body()->Text();
        // Index 2 is ×2, kept as the ratio 2/1.
        env.factor()->setCurrentIndex(2); // ×2
        QCOMPARE(env.form->shown_ratio(), (amounts::Ratio{2, 1}));
        QVERIFY(env.save_scaled()->isEnabled());
        // The body must equal the amounts library's scaling of the stored text, not a separate
        // rewrite.
        QCOMPARE(env.body()->Text(), amounts::scale_body(stored, {2, 1}).text());
        verify_headings(env.body());
        QVERIFY(!env.status()->text().isEmpty());
        // The status tooltip is also the factor box's accessible description, so screen readers
        // hear the same details.
        QCOMPARE(env.factor()->accessibleDescription(), env.status()->toolTip());
        env.factor()->setCurrentIndex(0); // ×1/2
        // Going through ×1/2 and back to ×1 must restore the stored text exactly and remove every
        // mark.
        env.factor()->setCurrentIndex(1); // ×1
        QCOMPARE(env.body()->Text(), stored);
        QCOMPARE(env.status()->text(), QString("保存されている分量です"));
        QVERIFY(!env.save_scaled()->isEnabled());
        for (int i = 0; i < env.body()->document()->blockCount(); ++i)
            QVERIFY2(!env.body()->document()->findBlockByNumber(i).blockFormat().hasProperty(
                         QTextFormat::BackgroundBrush),
                     qPrintable(QString::number(i)));
        verify_headings(env.body());
        // Scaling only redraws the body; the file on disk is unchanged.
        QCOMPARE(env.file(), before);
        // Another recipe shown starts at its own amounts.
        env.factor()->setCurrentIndex(3);
        env.view("卵焼き");
        QCOMPARE(env.factor()->currentText(), QString("×1"));
        QCOMPARE(env.body()->Text(), stored);
    }

    // 2人分 to 4人分 with the real reader: amounts changed and marked,
    // 少々 untouched.
    void people_from_two_to_four()
    {
        ScaleEnv env;
        env.view("肉じゃが");
        QVERIFY(env.people()->isVisible());
        QVERIFY(!env.factor()->isVisible());
        // The people box starts at the 2 stated in ＜２人分＞, and the factor box stays hidden.
        QCOMPARE(env.people()->value(), 2);
        QCOMPARE(env.people()->accessibleName(), QString("人数"));
        const QString stored = env.body()->Text();
        env.people()->setValue(4);
        // The ratio is kept unreduced as 4/2.
        QCOMPARE(env.form->shown_ratio(), (amounts::Ratio{4, 2}));
        const QStringList lines = env.body()->Text().split("\r\n");
        QCOMPARE(lines.mid(0, 5), (QStringList{"分量", "＜４人分＞", "", "材料", "じゃがいも　６個"}));
        // Only the changed lines, 1 and 4, get the changed colour, which gives the status
        // "２行を変えました".
        QCOMPARE(ground_of_line(env.body(), 1), kChangedLineColor);
        QCOMPARE(ground_of_line(env.body(), 4), kChangedLineColor);
        QCOMPARE(env.status()->text(), QString("２行を変えました"));
        verify_headings(env.body());
        // Setting the stored count again restores the stored text.
        env.people()->setValue(2);
        QCOMPARE(env.body()->Text(), stored);
    }

    // A recipe stating no number, scaled by the real reader: 少々 stays.
    void factor_leaves_a_pinch()
    {
        ScaleEnv env;
        env.view("卵焼き");
        env.factor()->setCurrentIndex(2);
        const QStringList lines = env.body()->Text().split("\r\n");
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"分量", "作りやすい分量", "", "材料", "卵　６個", "砂糖　大さじ２", "塩　少々"}));
        QCOMPARE(ground_of_line(env.body(), 4), kChangedLineColor);
        QVERIFY(!env.body()->document()->findBlockByNumber(6).blockFormat().hasProperty(QTextFormat::BackgroundBrush));
    }

    // 「この分量で新しいレシピとして保存」: input mode with every field,
    // the scaled body and the new name selected; the ordinary save appends
    // it after the stored records, which stay byte for byte.
    void save_as_new_recipe_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<int>("choice"); // people, or the factor's index
        QTest::addColumn<QString>("new_name");
        QTest::addColumn<QStringList>("expected_body"); // empty: as the reader scales it
        // The factor at index 2 adds "（×2）" to the name. The people row adds the count in
        // full-width digits, and its body is given explicitly, blank lines and headings included.
        QTest::newRow("factor") << "卵焼き" << 2 << "卵焼き（×2）" << QStringList{};
        QTest::newRow("people") << "肉じゃが" << 4 << "肉じゃが（４人分）"
                                << QStringList{"分量", "＜４人分＞", "", "材料", "じゃがいも　６個", "",
                                               "作り方", "弱火で煮る", "", "メモ", "", "注意", ""};
    }
    void save_as_new_recipe()
    {
        QFETCH(QString, dish);
        QFETCH(int, choice);
        QFETCH(QString, new_name);
        QFETCH(QStringList, expected_body);
        ScaleEnv env;
        const QByteArray before = env.file();
        env.view(dish);
        const RecipeView stored = *read_recipe(env.state.book.table(), dish);
        // The people box is used only for recipes that state a number, so its visibility picks
        // which control to set.
        if (env.people()->isVisibleTo(env.form))
            env.people()->setValue(choice);
        else
            env.factor()->setCurrentIndex(choice);
        const QString shown = env.body()->Text();
        // For the factor row, the expected body is what scale_body gives for the form's current
        // ratio.
        if (expected_body.isEmpty())
            expected_body = amounts::scale_body(stored.body_text, env.form->shown_ratio()).lines;
        env.save_scaled()->click();

        QCOMPARE(env.name()->text(), new_name);
        QCOMPARE(env.name()->selectedText(), new_name);
        // The new name is selected and focused, ready to be overtyped.
        QCOMPARE(env.form->focusWidget(), env.name());
        QCOMPARE(env.body()->Text(), shown);
        QCOMPARE(env.get<QComboBox>("Combo3")->currentText(), stored.genre);
        QCOMPARE(env.get<QComboBox>("Combo1")->currentText(), stored.kind);
        QCOMPARE(env.get<QComboBox>("Combo2")->currentText(), stored.method);
        QCOMPARE(env.get<QLineEdit>("Text2")->text(), stored.calories);
        // SSCommand4 is the ordinary save button of input mode.
        QVERIFY(env.get<SSCommand>("SSCommand4")->isVisible());
        QVERIFY(!env.save_scaled()->isVisible());
        verify_headings(env.body());
        // The marks stay behind: the new recipe is plain text to edit.
        for (int i = 0; i < env.body()->document()->blockCount(); ++i)
            QVERIFY(!env.body()->document()->findBlockByNumber(i).blockFormat().hasProperty(
                QTextFormat::BackgroundBrush));
        // The prefilled form does not count as unsaved input.
        QVERIFY(!env.form->has_unsaved_input());

        env.get<SSCommand>("SSCommand4")->click();
        // Only the confirmation dialog appears; no refusal or field question is raised.
        QCOMPARE(env.dialogs.messages.size(), 1); // the confirmation only
        QCOMPARE(env.dialogs.messages[0].text, QString("このレシピを保存します。よろしいですか？"));
        QStringList record = {"料理名", new_name,       "ジャンル", stored.genre, "種別",
                              stored.kind, "調理法", stored.method, "カロリー",   stored.calories};
        record << expected_body;
        // The old file minus its final "EOF\r\n" must stay byte for byte. The new record replaces
        // the terminator and ends with its own EOF.
        const QByteArray old_without_eof = before.left(before.size() - QByteArray("EOF\r\n").size());
        QVERIFY(before.endsWith("EOF\r\n"));
        const QByteArray after = env.file();
        QVERIFY(after.startsWith(old_without_eof));
        QCOMPARE(after.mid(old_without_eof.size()), sjis_lines(record << "EOF"));
        // Appending one record raises the count from 4 to 5.
        QCOMPARE(env.state.dish_count, 5);
    }

    // Printing one recipe prints what is shown, the number of people or
    // the factor beside the name.
    void print_shows_the_scale_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body_line"); // empty: not checked
        // Index 1 is ×1, so the title has no suffix; at index 3 it gains "（×3）".
        QTest::newRow("as stored") << "卵焼き" << 1 << "☆☆☆卵焼き☆☆☆" << "卵３個";
        // An empty body line skips that check for the row.
        QTest::newRow("factor") << "卵焼き" << 3 << "☆☆☆卵焼き（×3）☆☆☆" << "";
        QTest::newRow("people") << "肉じゃが" << 4 << "☆☆☆肉じゃが（４人分）☆☆☆" << "じゃがいも６個";
    }
    void print_shows_the_scale()
    {
        QFETCH(QString, dish);
        QFETCH(int, choice);
        QFETCH(QString, title);
        QFETCH(QString, body_line);
        ScaleEnv env;
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = env.dir.filePath("scaled.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The printer lives on this stack frame for the whole test, so the state's pointer to it
        // stays valid while printing.
        env.state.printer = &printer;
        env.view(dish);
        if (env.people()->isVisibleTo(env.form))
            env.people()->setValue(choice);
        else
            env.factor()->setCurrentIndex(choice);
        // SSCommand2 prints the recipe shown.
        env.get<SSCommand>("SSCommand2")->click();
        // Setting this variable keeps a copy of the PDF for inspection.
        if (qEnvironmentVariableIsSet("KUKU_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KUKU_KEEP_PDF"));
        const QStringList printed = pdf_text(pdf).split('\n');
        QVERIFY2(printed.contains(title), qPrintable(printed.join('|')));
        if (!body_line.isEmpty())
            QVERIFY2(printed.contains(body_line), qPrintable(printed.join('|')));
        // Every body line as shown, in order.
        qsizetype from = 0;
        for (QString line : env.body()->Text().split("\r\n")) {
            line.remove(QRegularExpression("[ \\x{3000}]"));
            if (line.isEmpty())
                continue;
            // Each line is searched for from the last match onward, so the shown lines must appear
            // in the same order in the print.
            from = printed.indexOf(line, from);
            QVERIFY2(from >= 0, qPrintable(line));
        }
        // The name stays the dish's own.
        QCOMPARE(env.name()->text(), dish);
    }
};

// The form needs widgets, so a full application is created.
QTEST_MAIN(TestScaleRecipe)
#include "test_scale_recipe.moc"
