// SPDX-License-Identifier: GPL-3.0-or-later
#include "recipe_window/form3.h"

#include "ui_form3.h"

#include "controls/accessible_roles.h"
#include "controls/dialogs.h"
#include "controls/on_screen.h"
#include "controls/twips.h"
#include "app/app_state.h"
#include "book/outcome_messages.h"
#include "recipe_window/form4.h"
#include "controls/fonts.h"
#include "core/walk.h"
#include "recipe_window/print_page.h"
#include "recipe_window/scale_marks.h"
#include "core/save_checks.h"
#include "store/cp932.h"
#include "store/record.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QEventLoop>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

namespace {
const QColor kHeadingColor(0xFF, 0x00, 0xFF);

const QString kAsStored = QStringLiteral("保存されている分量です");

const QString kDiscardQuestion = QStringLiteral("入力中のレシピは保存されていません。破棄してよろしいですか？");

// Where a recipe states no number of people, a factor; 「×1」 is the
// recipe as stored.
struct Factor {
    const char16_t* caption;
    amounts::Ratio ratio;
};
constexpr Factor kFactors[] = {{u"×1/2", {1, 2}}, {u"×1", {1, 1}}, {u"×2", {2, 1}}, {u"×3", {3, 1}}};
constexpr int kFactorAsStored = 1;

// The body's lines, CR LF or LF.
QStringList body_lines(const QString& body)
{
    return QString(body).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
}

// The text of the body's 分量 section: its lines up to the next heading.
QString servings_section(const QString& body)
{
    const QStringList lines = body_lines(body);
    const qsizetype from = lines.indexOf(QStringLiteral("分量"));
    if (from < 0)
        return {};
    QStringList section;
    for (qsizetype i = from + 1; i < lines.size() && !body_headings().contains(lines[i]); ++i)
        section << lines[i];
    return section.join(u'\n');
}

QString recipe_template()
{
    return QStringLiteral("分量\r\n＜　人分＞\r\n\r\n材料\r\n\r\n作り方\r\n\r\nメモ\r\n\r\n注意");
}
} // namespace

Form3::Form3(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), ui_(std::make_unique<Ui::Form3>())
{
    setup_with_layout_fonts(*ui_, this);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setWindowIcon(QIcon(QStringLiteral(":/images/hamburger.svg")));
    move(twips_to_px(1470), twips_to_px(1395));
    // Fixed places, fixed size.
    setFixedSize(size());
    keep_on_screen(this);

    // The boxes start empty; their items are only offers.
    for (QComboBox* c : {ui_->Combo3, ui_->Combo1, ui_->Combo2}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    // Named by their labels, their texts as their values.
    name_combo(ui_->Combo3, ui_->Label1_1->text());
    name_combo(ui_->Combo1, ui_->Label1_0->text());
    name_combo(ui_->Combo2, ui_->Label2->text());
    set_window_role(this, QAccessible::Window);
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    ui_->Label4->adjustSize();
    ui_->Image1->setPixmap(QIcon(QStringLiteral(":/images/hamburger.svg")).pixmap(32, 32));
    build_scale_controls();

    connect(ui_->SSCommand3, &QPushButton::clicked, this, [this] {
        if (!confirm_discard(this))
            return;
        // The main window is shown before this one goes, so the program
        // never sees its last window closed when the main one had been.
        emit backRequested();
        close();
    });
    connect(ui_->SSCommand1, &QPushButton::clicked, this, &Form3::exitRequested);
    connect(ui_->SSCommand4, &QPushButton::clicked, this, [this] { correcting_ ? save_correction() : save_new_recipe(); });
    connect(ui_->SSCommand2, &QPushButton::clicked, this, &Form3::print_recipe);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            [this] { state_.dialogs->show_help(this); });
    // Ctrl+E corrects the stored recipe shown.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this, [this] {
        if (input_mode_ || correcting_ || shown_name_.isEmpty())
            return;
        const std::optional<OpenedRecord> opened = open_record(state_.book.table(), shown_name_);
        const std::optional<RecipeView> recipe = read_recipe(state_.book.table(), shown_name_);
        if (opened && recipe)
            start_correction(*recipe, *opened);
        else
            warn(QStringLiteral("「%1」のレシピがデータファイルに見つかりません。").arg(shown_name_));
    });
    // Esc closes the window as its frame's close button does, asking first
    // when typed work would be lost.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    timer1_ = new QTimer(this);
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &Form3::walk_tick);
    timer1_->start();
}

Form3::~Form3() = default;

void Form3::bring_to_front()
{
    // A window that is already open comes to the front; a new one is shown.
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void Form3::show_recipe(const RecipeView& recipe)
{
    bring_to_front();
    ui_->Text1_0->setText(recipe.name);
    ui_->Combo3->setEditText(recipe.genre);
    ui_->Combo1->setEditText(recipe.kind);
    ui_->Combo2->setEditText(recipe.method);
    ui_->Text2->setText(recipe.calories);
    ui_->RichTextBox1->setText(recipe.body_text);
    highlight_headings();
    stored_body_ = recipe.body_text;
    stated_people_ = amounts::servings_of(servings_section(recipe.body_text));
    // 「＜０人分＞」 gives nothing to scale from: the factors instead.
    if (stated_people_ && *stated_people_ <= 0)
        stated_people_.reset();
    ui_->SSCommand4->setVisible(false);
    ui_->Label4->setVisible(false);
    input_mode_ = false;
    correcting_.reset();
    shown_name_ = recipe.name;
    reset_scale_controls();
    show_mode();
}

void Form3::start_correction(const RecipeView& recipe, const OpenedRecord& opened)
{
    // The body exactly as its lines stand in the file, not as a view lays
    // it out (a blank line before each heading, a line break at the end):
    // what the user does not change is written back byte for byte.
    RecipeView exact = recipe;
    QStringList lines = cp932_decode(opened.lines).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    exact.body_text = lines.mid(10).join(QStringLiteral("\r\n"));
    show_recipe(exact);
    correcting_ = opened;
    shown_name_.clear();
    kept_ = current_texts();
    ui_->SSCommand4->setVisible(true);
    show_mode();
    ui_->Text1_0->setFocus();
}

void Form3::show_mode()
{
    ui_->SSCommand4->setText(correcting_ ? QStringLiteral("修正保存") : QStringLiteral("保存"));
    setWindowTitle(correcting_ ? QStringLiteral("レシピ画面（修正）") : QStringLiteral("レシピ画面"));
    // Scaling is for a stored recipe shown; in input the row is the hint's.
    const bool viewing = viewing_stored();
    scale_label_->setVisible(viewing);
    people_->setVisible(viewing && stated_people_.has_value());
    factor_->setVisible(viewing && !stated_people_.has_value());
    scale_status_->setVisible(viewing);
    save_scaled_->setVisible(viewing);
}

void Form3::build_scale_controls()
{
    // In view mode the row of the input hint is free: the controls stand
    // there, between the categories and the body, in that Tab order.
    const int top = 66;
    const int height = 21;
    QFont bold(installed_family(QStringLiteral("ＭＳ Ｐゴシック")));
    bold.setPointSizeF(10.5);
    bold.setBold(true);
    QFont plain = bold;
    plain.setBold(false);
    // The sentence and the long caption share what the row has left.
    QFont small = plain;
    small.setPointSizeF(9.75);

    scale_label_ = new QLabel(this);
    scale_label_->setObjectName(QStringLiteral("ScaleLabel"));
    scale_label_->setTextFormat(Qt::PlainText);
    scale_label_->setFont(bold);
    scale_label_->setGeometry(8, top, 56, height);

    people_ = new QSpinBox(this);
    people_->setObjectName(QStringLiteral("ScalePeople"));
    people_->setFont(plain);
    people_->setRange(1, 99);
    people_->setSuffix(QStringLiteral("人分"));
    people_->setGeometry(64, top, 84, height);
    people_->setAccessibleName(QStringLiteral("人数"));

    factor_ = new QComboBox(this);
    factor_->setObjectName(QStringLiteral("ScaleFactor"));
    factor_->setFont(plain);
    for (const Factor& f : kFactors)
        factor_->addItem(QString::fromUtf16(f.caption));
    factor_->setGeometry(64, top, 84, height);
    name_combo(factor_, QStringLiteral("分量の倍率"));

    save_scaled_ = new QPushButton(QStringLiteral("この分量で新しいレシピとして保存"), this);
    save_scaled_->setObjectName(QStringLiteral("SaveScaled"));
    save_scaled_->setFont(small);
    const int button_width = save_scaled_->sizeHint().width();
    save_scaled_->setGeometry(625 - button_width, top, button_width, height);

    scale_status_ = new QLabel(this);
    scale_status_->setObjectName(QStringLiteral("ScaleStatus"));
    scale_status_->setTextFormat(Qt::PlainText);
    scale_status_->setFont(small);
    scale_status_->setGeometry(154, top, save_scaled_->x() - 160, height);

    setTabOrder(ui_->Combo2, people_);
    setTabOrder(people_, factor_);
    setTabOrder(factor_, save_scaled_);
    setTabOrder(save_scaled_, ui_->RichTextBox1);

    connect(people_, &QSpinBox::valueChanged, this, &Form3::rescale);
    connect(factor_, &QComboBox::currentIndexChanged, this, &Form3::rescale);
    connect(save_scaled_, &QPushButton::clicked, this, &Form3::start_scaled_recipe);
    for (QWidget* w : std::initializer_list<QWidget*>{scale_label_, people_, factor_, scale_status_, save_scaled_})
        w->hide();
}

bool Form3::viewing_stored() const { return !input_mode_ && !correcting_ && !shown_name_.isEmpty(); }

bool Form3::scaled_shown() const
{
    const amounts::Ratio ratio = shown_ratio();
    return viewing_stored() && ratio.num != ratio.den;
}

void Form3::reset_scale_controls()
{
    // Set without a redraw: the body was just shown as stored.
    const QSignalBlocker people_quiet(people_);
    const QSignalBlocker factor_quiet(factor_);
    if (stated_people_) {
        // A party recipe's own number is never cut down to the box's range.
        people_->setMaximum(qMax(99, *stated_people_));
        people_->setValue(*stated_people_);
        scale_label_->setText(QStringLiteral("人数(&N)"));
        scale_label_->setBuddy(people_);
    } else {
        factor_->setCurrentIndex(kFactorAsStored);
        scale_label_->setText(QStringLiteral("分量(&N)"));
        scale_label_->setBuddy(factor_);
    }
    save_scaled_->setEnabled(false);
    show_scale_status(kAsStored, kAsStored);
}

amounts::Ratio Form3::shown_ratio() const
{
    if (stated_people_)
        return {people_->value(), *stated_people_};
    const int i = factor_->currentIndex();
    return i >= 0 && i < int(std::size(kFactors)) ? kFactors[i].ratio : amounts::Ratio{};
}

QString Form3::scale_suffix() const
{
    if (stated_people_)
        return QStringLiteral("（%1人分）").arg(full_width_digits(QString::number(people_->value())));
    return QStringLiteral("（%1）").arg(factor_->currentText());
}

void Form3::rescale()
{
    const amounts::Ratio ratio = shown_ratio();
    const bool as_stored = ratio.num == ratio.den;
    save_scaled_->setEnabled(!as_stored);
    if (as_stored) {
        // Back to the recipe's own number: its stored text, exactly, and
        // redrawn even when the text is the same, so no mark stays behind.
        ui_->RichTextBox1->setText(stored_body_);
        highlight_headings();
        show_scale_status(kAsStored, kAsStored);
        return;
    }
    const amounts::ScaledBody scaled = amounts::scale_body(stored_body_, ratio);
    const QStringList stored = body_lines(stored_body_);
    ui_->RichTextBox1->setText(scaled.text());
    mark_scaled_lines(ui_->RichTextBox1, scaled.line_outcomes, stored);
    highlight_headings();
    show_scale_status(scale_summary(scaled.line_outcomes, stored), scale_details(scaled.line_outcomes, stored));
}

void Form3::show_scale_status(const QString& summary, const QString& details)
{
    // Where the sentence is longer than its place, its end gives way to
    // "…"; the tooltip and screen readers have it whole.
    scale_status_->setText(
        scale_status_->fontMetrics().elidedText(summary, Qt::ElideRight, scale_status_->width()));
    scale_status_->setAccessibleName(summary);
    scale_status_->setToolTip(details);
    scale_status_->setAccessibleDescription(details);
    people_->setAccessibleDescription(details);
    factor_->setAccessibleDescription(details);
}

void Form3::start_scaled_recipe()
{
    if (!viewing_stored())
        return;
    // Every field as shown; the body without the marks, its text as scaled.
    const QString name = shown_name_ + scale_suffix();
    const QString body = ui_->RichTextBox1->Text();
    start_new_recipe();
    ui_->RichTextBox1->setText(body);
    highlight_headings();
    ui_->Text1_0->setText(name);
    ui_->Text1_0->selectAll();
    ui_->SSCommand4->setVisible(true);
    ui_->Label4->setVisible(true);
    kept_ = current_texts();
}

void Form3::start_new_recipe()
{
    bring_to_front();
    ui_->Text1_0->setText(QString());
    ui_->Text1_0->setFocus();
    ui_->RichTextBox1->setText(recipe_template());
    highlight_headings();
    input_mode_ = true;
    correcting_.reset();
    shown_name_.clear();
    show_mode();
    kept_ = current_texts();
}

bool Form3::has_unsaved_input() const { return (input_mode_ || correcting_) && current_texts() != kept_; }

bool Form3::confirm_discard(QWidget* asker)
{
    // The window system may ask to close while a save waits: the save
    // ends first.
    if (saving_)
        return false;
    if (!has_unsaved_input())
        return true;
    const int answer = state_.dialogs->message(asker ? asker : this, kDiscardQuestion, QStringLiteral("確認"),
                                               Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo);
    if (answer != Dialogs::kYes) {
        // The work kept is shown, not left behind the window that asked;
        // activation gives the focus back to the control that had it.
        raise();
        activateWindow();
        return false;
    }
    kept_ = current_texts();
    return true;
}

void Form3::closeEvent(QCloseEvent* event)
{
    if (!confirm_discard(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Form3::highlight_headings()
{
    RichTextBox* box = ui_->RichTextBox1;
    for (const QString& heading : body_headings()) {
        if (box->Find(heading) >= 0)
            box->setSelColor(kHeadingColor);
    }
    // Leave no selection behind: a selected heading would hide its colour.
    QTextCursor c = box->textCursor();
    c.movePosition(QTextCursor::Start);
    box->setTextCursor(c);
}

RecipeView Form3::current_texts() const
{
    RecipeView v;
    v.name = ui_->Text1_0->text();
    v.genre = ui_->Combo3->currentText();
    v.kind = ui_->Combo1->currentText();
    v.method = ui_->Combo2->currentText();
    v.calories = ui_->Text2->text();
    v.body_text = ui_->RichTextBox1->Text();
    return v;
}

void Form3::put_cursor_at(const UnencodableAt& at)
{
    QWidget* w = field_widget(at.field);
    w->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setCursorPosition(int(at.offset));
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(int(at.offset));
        return;
    }
    // The body's lines are its blocks; the column is counted in characters.
    RichTextBox* box = ui_->RichTextBox1;
    const QTextBlock block = box->document()->findBlockByNumber(at.line - 1);
    const QString line = block.text();
    int units = 0;
    for (int chars = 1; chars < at.column && units < line.size(); ++chars)
        units += line[units].isHighSurrogate() ? 2 : 1;
    QTextCursor c(block);
    c.setPosition(block.position() + units);
    box->setTextCursor(c);
    box->ensureCursorVisible();
}

void Form3::show_fields(const RecipeFields& f)
{
    ui_->Text1_0->setText(f.name);
    ui_->Combo3->setEditText(f.genre);
    ui_->Combo1->setEditText(f.kind);
    ui_->Combo2->setEditText(f.method);
    ui_->Text2->setText(f.calories);
    if (ui_->RichTextBox1->Text() != f.body) {
        ui_->RichTextBox1->setText(f.body);
        highlight_headings();
    }
}

QWidget* Form3::field_widget(RecipeField field) const
{
    switch (field) {
    case RecipeField::Name: return ui_->Text1_0;
    case RecipeField::Genre: return ui_->Combo3;
    case RecipeField::Kind: return ui_->Combo1;
    case RecipeField::Method: return ui_->Combo2;
    case RecipeField::Calories: return ui_->Text2;
    case RecipeField::Body: return ui_->RichTextBox1;
    }
    return ui_->Text1_0;
}

// Errors as warnings over the notice; the rest under title.
void Form3::tell(const QList<OutcomeMessage>& messages, const QString& title)
{
    for (const OutcomeMessage& m : messages) {
        if (m.severity == OutcomeMessage::Severity::Error)
            warn(m.text);
        else
            state_.dialogs->message(this, m.text, title,
                                    m.severity == OutcomeMessage::Severity::Warning ? Dialogs::Icon::Warning
                                                                                     : Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
    }
}

void Form3::warn(const QString& text)
{
    // During a save the notice is up: a message over it is never hidden by it.
    QWidget* parent = notice_ ? notice_.data() : this;
    state_.dialogs->message(parent, text, QStringLiteral("警告"), Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

bool Form3::fields_pass_checks(RecipeFields& fields)
{
    std::optional<QString> refusal = empty_field_refusal(fields);
    if (!refusal)
        refusal = record_structure_refusal(fields);
    if (refusal) {
        warn(*refusal);
        return false;
    }
    // Every character the file cannot hold is listed at once, with where it
    // stands; those with a look-alike the file holds can be replaced.
    if (QList<UnencodableAt> bad = find_all_unencodable(fields); !bad.isEmpty()) {
        if (!any_lookalike(bad)) {
            warn(unencodable_message(bad));
            put_cursor_at(bad.first());
            return false;
        }
        if (state_.dialogs->message(this, unencodable_message(bad), QStringLiteral("保存確認"),
                                    Dialogs::Icon::Warning, Dialogs::Buttons::YesNo)
            != Dialogs::kYes) {
            put_cursor_at(bad.first());
            return false;
        }
        fields = with_lookalikes(fields);
        show_fields(fields);
        bad = find_all_unencodable(fields);
        if (!bad.isEmpty()) {
            warn(unencodable_message(bad));
            put_cursor_at(bad.first());
            return false;
        }
    }
    if ((refusal = check_new_recipe(fields))) {
        warn(*refusal);
        return false;
    }
    // Words no filter knows are asked about, so that a slip of the Tab key
    // or a typo does not hide the dish from every filter unnoticed.
    if (const QList<FieldNote> notes = unusual_field_notes(fields); !notes.isEmpty()) {
        if (state_.dialogs->message(this, unusual_fields_question(notes), QStringLiteral("保存確認"),
                                    Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo)
            != Dialogs::kYes) {
            field_widget(notes.first().field)->setFocus();
            return false;
        }
    }
    return true;
}

void Form3::save_new_recipe()
{
    ui_->Text1_0->setFocus();
    const RecipeView texts = current_texts();
    RecipeFields fields{texts.name, texts.genre, texts.kind, texts.method, texts.calories, texts.body_text};
    if (!fields_pass_checks(fields))
        return;
    const int msg_answer
        = state_.dialogs->message(this, QStringLiteral("このレシピを保存します。よろしいですか？"),
                                  QStringLiteral("保存確認"), Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
    if (msg_answer != Dialogs::kYes)
        return;

    // The notice stays up until this function returns, whatever the outcome;
    // the messages below are shown while it is still on screen.
    const auto notice = std::make_unique<Form4>(this);
    notice_ = notice.get();
    notice->show();
    // Paint it before the file work holds the event loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const SaveResult result = save_with_windows_painted(fields, notice.get());
    if (recipe_stored(result.status)) {
        kept_ = current_texts();
        ++state_.dish_count;
    }
    tell(outcome_messages(result, BookWrite::AddOne, {fields.name}), QStringLiteral("保存"));
}

void Form3::save_correction()
{
    ui_->Text1_0->setFocus();
    const RecipeView texts = current_texts();
    RecipeFields fields{texts.name, texts.genre, texts.kind, texts.method, texts.calories, texts.body_text};
    if (!fields_pass_checks(fields))
        return;
    if (state_.dialogs->message(this, QStringLiteral("このレシピを修正します。よろしいですか？"),
                                QStringLiteral("保存確認"), Dialogs::Icon::Information, Dialogs::Buttons::YesNo)
        != Dialogs::kYes)
        return;
    const auto notice = std::make_unique<Form4>(this);
    notice_ = notice.get();
    notice->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QPointer<Form4> shown = notice.get();
    const QString name = correcting_->name;
    saving_ = true;
    const ChangeResult result = state_.book.correct(*correcting_, fields, [shown] {
        if (shown)
            shown->show_waiting();
    });
    saving_ = false;
    if (change_made(result.status)) {
        kept_ = current_texts();
        // Further corrections start from the record as it now stands.
        if (const std::optional<OpenedRecord> now = open_record(state_.book.table(), fields.name))
            correcting_ = *now;
    }
    tell(change_messages(result, BookChange::What::Corrected, name), QStringLiteral("修正"));
}

SaveResult Form3::save_with_windows_painted(const RecipeFields& fields, Form4* notice)
{
    QPointer<Form4> shown = notice;
    saving_ = true;
    const SaveResult result = state_.book.add(fields, [shown] {
        if (shown)
            shown->show_waiting();
    });
    saving_ = false;
    return result;
}

void Form3::print_recipe()
{
    if (!state_.printer || !state_.dialogs->print_dialog(this, *state_.printer))
        return;
    use_home_printer_margins(*state_.printer);
    // A print that fails is told, so nobody waits for a page that never comes.
    RecipeView texts = current_texts();
    if (scaled_shown())
        texts.name += scale_suffix();
    if (const QString why = ::print_recipe(*state_.printer, texts, QDateTime::currentDateTime());
        !why.isEmpty())
        warn(why);
}

void Form3::walk_tick()
{
    image1_left_ = walk_icon(image1_left_, kForm3WalkLimit);
    ui_->Image1->move(twips_to_px(image1_left_), ui_->Image1->y());
}
