// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan_window/frmkondate.h"

#include "app/app_state.h"
#include "controls/dialogs.h"
#include "plan/energy.h"
#include "plan/plan_file.h"
#include "plan_window/dish_chooser.h"
#include "recipe_window/print_page.h"
#include "store/vocabulary.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using plan::Course;
using plan::Meal;

namespace {
const QString kTitle = QStringLiteral("献立");
// This red is used both for dishes no longer found and for a day's calories above the target.
const QColor kMissingColour(0xC0, 0x00, 0x00);
const QColor kOffColour(0x80, 0x80, 0x80);

QString weekday(const QDate& d)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the list starts with Monday and is
    // indexed by that value minus one.
    static const QStringView names[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};
    return names[d.dayOfWeek() - 1].toString();
}

// The dishes of one course of a meal, one a line; a dish no longer in the
// collection says so.
QString course_text(const plan::MealPlan& meal, Course course, bool* missing)
{
    QStringList lines;
    for (const plan::Slot& s : meal.items) {
        // Slots of other courses and empty slots are skipped. *missing is only ever set to true,
        // so the caller must clear it first.
        if (s.course != course || s.dish.isEmpty())
            continue;
        if (s.status == plan::DishStatus::Missing) {
            *missing = true;
            lines.append(s.dish + QStringLiteral("（見つかりません）"));
        } else {
            lines.append(s.dish);
        }
    }
    // Several dishes of one course become several lines of the same cell.
    return lines.join(QLatin1Char('\n'));
}

QString mapping_text(const plan::KindMapping& m)
{
    QStringList parts;
    // One part per course, in course order, each listing the kinds that omakase draws from for it;
    // a course with no kinds shows the arrow with nothing after it.
    for (int c = 0; c < plan::kCourseCount; ++c)
        parts.append(plan::course_name(Course(c)).toString() + QStringLiteral("←")
                     + m.of(Course(c)).join(QStringLiteral("・")));
    return QStringLiteral("おまかせの選び方：") + parts.join(QStringLiteral("　"));
}
} // namespace

frmKondate::frmKondate(AppState& state, QWidget* parent) : QWidget(parent, Qt::Window), state_(state)
{
    setObjectName(QStringLiteral("frmKondate"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // build() must run before open_plan(), which writes to status_ and selects a grid cell.
    build();
    open_plan();
    // When the collection changes, refresh() resolves the plan again, so missing marks and
    // calories follow edits made in the main window.
    connect(&state_.book, &RecipeBook::changed, this, [this] { refresh(); });
}

// Columns are grouped by meal and then course; dividing a column by kCourseCount gives back the
// meal, and the remainder gives the course. For instance, were kCourseCount 4, meal 1 course 2
// would be column 6.
int frmKondate::column_of(Meal meal, Course course) { return int(meal) * plan::kCourseCount + int(course); }

void frmKondate::build()
{
    // The buddy lets the label's mnemonic move focus to the widget. Only the label is returned,
    // and the caller adds the widget itself.
    auto labelled = [](const QString& text, QWidget* w, const QString& name) {
        auto* label = new QLabel(text);
        label->setBuddy(w);
        w->setAccessibleName(name);
        return label;
    };
    start_ = new QDateEdit;
    start_->setObjectName(QStringLiteral("start"));
    start_->setCalendarPopup(true);
    start_->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    people_ = new QSpinBox;
    people_->setObjectName(QStringLiteral("people"));
    people_->setRange(1, 99);
    people_->setSuffix(QStringLiteral("人"));
    target_ = new QSpinBox;
    target_->setObjectName(QStringLiteral("target"));
    // Zero shows the special "none" text and means no target; encode_plan omits a zero target from
    // the file.
    target_->setRange(0, 99999);
    target_->setSingleStep(50);
    target_->setSuffix(QStringLiteral(" kcal"));
    target_->setSpecialValueText(QStringLiteral("なし"));
    meal_people_ = new QSpinBox;
    meal_people_->setObjectName(QStringLiteral("meal_people"));
    // Zero means the meal follows the week's count and is shown with the special text.
    meal_people_->setRange(0, 99);
    meal_people_->setSuffix(QStringLiteral("人"));
    meal_people_->setSpecialValueText(QStringLiteral("週と同じ"));
    meal_people_->setToolTip(QStringLiteral("選んだ食事だけ人数が違うときに変えます。"));
    reference_ = new QComboBox;
    reference_->setObjectName(QStringLiteral("reference"));
    // Item 0 is a prompt with no data; use_reference_value ignores it.
    reference_->addItem(QStringLiteral("参考値から（1人分×人数）"));
    const QStringView sexes[] = {u"男性", u"女性"};
    // One item is added per band and sex, using element 1 of the band's male or female values; a
    // value of zero or less adds no item. A band whose age_to is zero is shown as open-ended.
    for (const plan::EnergyBand& band : plan::energy_bands()) {
        const QString ages = band.age_to ? QStringLiteral("%1〜%2歳").arg(band.age_from).arg(band.age_to)
                                         : QStringLiteral("%1歳以上").arg(band.age_from);
        for (int sex = 0; sex < 2; ++sex) {
            const int kcal = (sex == 0 ? band.male : band.female)[1];
            if (kcal > 0)
                reference_->addItem(QStringLiteral("%1 %2 %3kcal").arg(ages, sexes[sex].toString()).arg(kcal), kcal);
        }
    }
    const QString source
        = QStringLiteral("身体活動レベルⅡ（ふつう）の推定エネルギー必要量。出典：") + plan::energy_source();
    reference_->setToolTip(source);

    auto* top = new QHBoxLayout;
    top->addWidget(labelled(QStringLiteral("開始日(&D)"), start_, QStringLiteral("開始日")));
    top->addWidget(start_);
    top->addWidget(labelled(QStringLiteral("人数(&N)"), people_, QStringLiteral("人数")));
    top->addWidget(people_);
    top->addWidget(labelled(QStringLiteral("この食事(&Y)"), meal_people_, QStringLiteral("選んだ食事の人数")));
    top->addWidget(meal_people_);
    top->addWidget(labelled(QStringLiteral("1日の目標(&T)"), target_, QStringLiteral("1日の目標カロリー")));
    top->addWidget(target_);
    reference_->setAccessibleName(QStringLiteral("目標の参考値"));
    reference_->setAccessibleDescription(source);
    top->addWidget(reference_);
    top->addStretch();

    // There is one row per day; the columns follow column_of's order and end with the calories
    // column.
    grid_ = new QTableWidget(plan::kDayCount, kCaloriesColumn + 1);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(QStringLiteral("1週間の献立"));
    // Cells are never edited in place; dishes change only through the chooser, a drop or the
    // buttons.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(true);
    // With tab navigation off, Tab moves focus out of the grid to the next control instead of to
    // the next cell.
    grid_->setTabKeyNavigation(false);
    QStringList headers;
    for (int m = 0; m < plan::kMealCount; ++m)
        for (int c = 0; c < plan::kCourseCount; ++c)
            headers.append(plan::meal_name(Meal(m)).toString() + QLatin1Char('\n')
                           + plan::course_name(Course(c)).toString());
    headers.append(QStringLiteral("カロリー"));
    grid_->setHorizontalHeaderLabels(headers);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->horizontalHeader()->setSectionResizeMode(kCaloriesColumn, QHeaderView::ResizeToContents);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The grid's key presses go through eventFilter, where Return opens the chooser and Delete
    // clears the cell.
    grid_->installEventFilter(this);
    // Dishes dragged from the main window's list land in the cell dropped on.
    grid_->viewport()->setAcceptDrops(true);
    grid_->viewport()->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { choose_dish(); });

    auto button = [this](const QString& text, const QString& name, void (frmKondate::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        // A null slot lets the caller connect its own handler; save() returns a bool, so it is
        // connected through a lambda.
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* choose
        = button(QStringLiteral("料理を選ぶ(&C)..."), QStringLiteral("choose"), &frmKondate::choose_dish);
    QPushButton* more = button(QStringLiteral("もう1品(&A)..."), QStringLiteral("add"), &frmKondate::add_dish);
    QPushButton* off = button(QStringLiteral("食事の休み(&R)"), QStringLiteral("meal_off"), &frmKondate::toggle_meal);
    off->setToolTip(QStringLiteral("選んだ食事を休みにします。もう一度押すと戻ります。"));
    QPushButton* clear = button(QStringLiteral("空にする(&E)"), QStringLiteral("clear"), &frmKondate::empty_slot);
    QPushButton* omakase
        = button(QStringLiteral("おまかせ(&O)"), QStringLiteral("omakase"), &frmKondate::fill_by_omakase);
    omakase_button_ = omakase;
    QPushButton* rules
        = button(QStringLiteral("選び方(&W)..."), QStringLiteral("omakase_rules"), &frmKondate::change_omakase_rules);
    rules->setToolTip(QStringLiteral("おまかせで、どの種別の料理を主食・主菜・副菜・汁物に選ぶかを変えます。"));
    QPushButton* save_button = button(QStringLiteral("保存(&S)"), QStringLiteral("save"), nullptr);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    QPushButton* print_button = button(QStringLiteral("印刷(&P)..."), QStringLiteral("print"), &frmKondate::print);
    auto* shopping = new QPushButton(QStringLiteral("買い物リスト(&L)"));
    shopping->setObjectName(QStringLiteral("shopping"));
    connect(shopping, &QPushButton::clicked, this, &frmKondate::shoppingListRequested);
    QPushButton* close_button = button(QStringLiteral("閉じる"), QStringLiteral("close"), nullptr);
    // Closing through QWidget::close runs closeEvent, so the unsaved-changes question is asked for
    // this button too.
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {choose, more, clear, off, omakase, rules, save_button, print_button, shopping})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close_button);

    auto* mapping = new QLabel;
    mapping_ = mapping;
    mapping->setObjectName(QStringLiteral("mapping"));
    mapping->setWordWrap(true);
    mapping->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // This must come after mapping_ and omakase_button_ are set, since it writes to both.
    show_omakase_rules();
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setAccessibleName(QStringLiteral("お知らせ"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(mapping);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    connect(start_, &QDateEdit::dateChanged, this, [this](QDate d) {
        // show_controls sets these widgets, which emit change signals; showing_ and the equality
        // check keep those from marking the plan dirty or calling refresh again.
        if (showing_ || d == plan_.start)
            return;
        plan_.start = d;
        set_dirty();
        refresh();
    });
    connect(people_, &QSpinBox::valueChanged, this, [this](int n) {
        if (showing_ || n == plan_.people)
            return;
        plan_.people = n;
        set_dirty();
        refresh();
    });
    connect(target_, &QSpinBox::valueChanged, this, [this](int kcal) {
        if (showing_ || kcal == plan_.target)
            return;
        plan_.target = kcal;
        set_dirty();
        refresh();
    });
    connect(meal_people_, &QSpinBox::valueChanged, this, [this](int n) {
        // The count applies to the meal of the current cell; with the calories column selected
        // there is none, and the change is ignored.
        plan::MealPlan* meal = current_meal();
        if (showing_ || !meal || meal->people == n)
            return;
        meal->people = n;
        set_dirty();
        refresh();
    });
    // Moving to another cell updates the per-meal count shown for the newly selected meal.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this] { show_controls(); });
    // activated fires only on a user's choice, not when the index is set in code.
    connect(reference_, &QComboBox::activated, this, &frmKondate::use_reference_value);
    resize(1000, 700);
}

void frmKondate::open_plan()
{
    const QString path = plan::plan_file_path(state_.book.path());
    plan::ReadPlan read = plan::read_plan_file(path);
    switch (read.status) {
    case LoadStatus::Loaded: plan_ = read.plan; break;
    // A missing file starts a new week from today for two people, with no message.
    case LoadStatus::Missing: plan_ = plan::new_week(QDate::currentDate(), 2); break;
    case LoadStatus::Unreadable:
        plan_ = plan::new_week(QDate::currentDate(), 2);
        // The flag makes save() ask before a plan the user never saw is overwritten.
        file_unreadable_ = true;
        status_->setText(QStringLiteral("献立のファイル「%1」を読めませんでした。新しい週で始めます。\n理由：%2")
                             .arg(path, read.reason));
        break;
    }
    // The new week counts as unchanged, so closing right away asks nothing.
    dirty_ = false;
    refresh();
    // Selecting the first cell gives the buttons and the per-meal count a meal to act on from the
    // start.
    grid_->setCurrentCell(0, 0);
}

void frmKondate::show_controls()
{
    showing_ = true;
    start_->setDate(plan_.start);
    people_->setValue(plan_.people);
    target_->setValue(plan_.target);
    const plan::MealPlan* meal = current_meal();
    // With no meal selected, the box is disabled and shows 0, its special "same as the week" text.
    meal_people_->setEnabled(meal != nullptr);
    meal_people_->setValue(meal ? meal->people : 0);
    showing_ = false;
}

plan::MealPlan* frmKondate::current_meal()
{
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    if (row < 0 || col < 0 || col >= kCaloriesColumn)
        return nullptr;
    // This returns a pointer into plan_, valid only until plan_ is replaced, as open_plan does.
    return &plan_.meal(row, Meal(col / plan::kCourseCount));
}

QString frmKondate::day_caption(int day) const
{
    const QDate d = plan_.start.addDays(day);
    return QStringLiteral("%1/%2（%3）").arg(d.month()).arg(d.day()).arg(weekday(d));
}

QString frmKondate::calories_text(int day) const
{
    const plan::DayCalories cal = plan::day_calories(plan_, day, state_.book.table());
    // Calories are rounded to whole kcal. The target is added after a slash only when set, and
    // dishes of unknown energy are counted on a second line.
    QString text = QStringLiteral("%1 kcal").arg(std::lround(cal.kcal));
    if (plan_.target > 0)
        text += QStringLiteral(" / %1").arg(plan_.target);
    if (cal.unknown > 0)
        text += QStringLiteral("\n不明 %1品").arg(cal.unknown);
    return text;
}

void frmKondate::refresh()
{
    // The table must not be read while a write replaces it; the book says
    // changed when it is done, and this runs again.
    if (state_.book.writing())
        return;
    // Resolving first updates each slot's status against the current table, so missing dishes are
    // marked before the cells are filled.
    plan::resolve(plan_, state_.book.table());
    show_controls();
    QStringList days;
    for (int day = 0; day < plan::kDayCount; ++day) {
        days.append(day_caption(day));
        for (int m = 0; m < plan::kMealCount; ++m) {
            const plan::MealPlan& meal = plan_.meal(day, Meal(m));
            for (int c = 0; c < plan::kCourseCount; ++c) {
                bool missing = false;
                QString text = course_text(meal, Course(c), &missing);
                // Every cell item is made anew on each refresh and replaces the old one.
                auto* item = new QTableWidgetItem;
                // A meal that is switched off shows the off marker in all its course cells,
                // whatever dishes it still holds.
                if (!meal.enabled) {
                    text = QStringLiteral("（休み）");
                    item->setForeground(kOffColour);
                } else if (missing) {
                    item->setForeground(kMissingColour);
                }
                item->setText(text);
                if (meal.people > 0)
                    item->setToolTip(QStringLiteral("この食事は%1人分").arg(meal.people));
                // Screen readers get day, meal and course with the cell text, or a placeholder
                // word when the cell is empty.
                item->setData(Qt::AccessibleTextRole,
                              QStringLiteral("%1 %2 %3：%4")
                                  .arg(day_caption(day), plan::meal_name(Meal(m)).toString(),
                                       plan::course_name(Course(c)).toString(),
                                       text.isEmpty() ? QStringLiteral("未定") : text));
                grid_->setItem(day, column_of(Meal(m), Course(c)), item);
            }
        }
        auto* kcal = new QTableWidgetItem(calories_text(day));
        // The day's calories are computed again here to colour the cell red when they exceed a set
        // target.
        const plan::DayCalories cal = plan::day_calories(plan_, day, state_.book.table());
        if (plan_.target > 0 && cal.kcal > plan_.target)
            kcal->setForeground(kMissingColour);
        grid_->setItem(day, kCaloriesColumn, kcal);
    }
    grid_->setVerticalHeaderLabels(days);
    // An asterisk in the title marks unsaved changes.
    setWindowTitle(dirty_ ? kTitle + QStringLiteral(" *") : kTitle);
}

void frmKondate::set_dirty() { dirty_ = true; }

void frmKondate::use_reference_value(int index)
{
    if (index <= 0)
        return;
    // The reference is a per-person value, so it is multiplied by the week's count: 2000 kcal for
    // three people gives a target of 6000.
    plan_.target = reference_->itemData(index).toInt() * plan_.people;
    set_dirty();
    refresh();
    status_->setText(
        QStringLiteral("目標を%1人分の参考値にしました（%2）。").arg(plan_.people).arg(reference_->toolTip()));
}

void frmKondate::choose_dish() { pick_for_cell(false); }

void frmKondate::add_dish() { pick_for_cell(true); }

void frmKondate::pick_for_cell(bool another)
{
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    if (row < 0 || col < 0 || col >= kCaloriesColumn)
        return;
    // The column gives the meal by division and the course by remainder, the inverse of column_of.
    const Meal meal = Meal(col / plan::kCourseCount);
    const Course course = Course(col % plan::kCourseCount);
    DishChooser chooser(
        state_.book.table(),
        QStringLiteral("%1 %2の%3")
            .arg(day_caption(row), plan::meal_name(meal).toString(), plan::course_name(course).toString()),
        this);
    // Cancelling, or accepting with no dish selected, leaves the plan unchanged.
    if (!state_.dialogs->run_modal(chooser) || chooser.chosen().isEmpty())
        return;
    put_dish(row, col, chooser.chosen(), another);
}

void frmKondate::put_dish(int row, int col, const QString& dish, bool another)
{
    const Meal meal = Meal(col / plan::kCourseCount);
    const Course course = Course(col % plan::kCourseCount);
    plan::MealPlan& m = plan_.meal(row, meal);
    // The first slot of the course takes the dish unless another is asked
    // for; a meal without one gets one.
    qsizetype at = -1;
    // When another dish is asked for, the loop does not run, at stays -1, and a new slot is added.
    // Otherwise the first slot of the course is reused and any later ones are left as they are.
    for (qsizetype i = 0; i < m.items.size() && at < 0 && !another; ++i)
        if (m.items[i].course == course)
            at = i;
    if (at < 0)
        at = plan::add_slot(m, course);
    m.items[at].dish = dish;
    set_dirty();
    refresh();
}

void frmKondate::toggle_meal()
{
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    if (row < 0 || col < 0 || col >= kCaloriesColumn)
        return;
    plan::MealPlan& m = plan_.meal(row, Meal(col / plan::kCourseCount));
    // Switching a meal off keeps its slots, so switching it on again brings its dishes back.
    m.enabled = !m.enabled;
    set_dirty();
    refresh();
}

void frmKondate::empty_slot()
{
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    if (row < 0 || col < 0 || col >= kCaloriesColumn)
        return;
    const Course course = Course(col % plan::kCourseCount);
    bool changed = false;
    // Every slot of the course loses its dish, but the slots themselves stay; a cell that is
    // already empty changes nothing and leaves the dirty flag alone.
    for (plan::Slot& s : plan_.meal(row, Meal(col / plan::kCourseCount)).items)
        if (s.course == course && !s.dish.isEmpty()) {
            s.dish.clear();
            changed = true;
        }
    if (changed) {
        set_dirty();
        refresh();
    }
}

void frmKondate::fill_by_omakase()
{
    // As in refresh(), the table is not read while a write is replacing it.
    if (state_.book.writing())
        return;
    const plan::OmakaseResult r = plan::omakase(plan_, state_.book.table(), omakase_);
    // The plan becomes dirty only if something was filled, but the grid is redrawn and a message
    // shown either way.
    if (r.filled > 0)
        set_dirty();
    refresh();
    QString text = QStringLiteral("おまかせで%1品を選びました。").arg(r.filled);
    if (r.unfilled > 0)
        text += QStringLiteral("%1か所は合う料理が足りず、空いたままです。").arg(r.unfilled);
    status_->setText(text);
}

void frmKondate::show_omakase_rules()
{
    QString text = mapping_text(omakase_.mapping);
    if (omakase_.allow_repeats)
        text += QStringLiteral("（同じ料理が週に2度以上でも可）");
    mapping_->setText(text);
    omakase_button_->setToolTip(text);
}

void frmKondate::change_omakase_rules()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("omakaseRules"));
    dialog.setWindowTitle(QStringLiteral("おまかせの選び方"));
    auto* form = new QGridLayout;
    // One row a course, one check box a kind of the collection.
    std::array<QList<QCheckBox*>, plan::kCourseCount> boxes;
    // Grid row 0 holds the kind names and column 0 the course names, so box (c, k) sits at row
    // c+1, column k+1.
    for (int k = 0; k < int(vocabulary::kinds.size()); ++k)
        form->addWidget(new QLabel(vocabulary::kinds[size_t(k)].toString()), 0, k + 1, Qt::AlignCenter);
    for (int c = 0; c < plan::kCourseCount; ++c) {
        const QString course = plan::course_name(Course(c)).toString();
        form->addWidget(new QLabel(course), c + 1, 0);
        for (int k = 0; k < int(vocabulary::kinds.size()); ++k) {
            const QString kind = vocabulary::kinds[size_t(k)].toString();
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("rule_%1_%2").arg(c).arg(k));
            box->setAccessibleName(QStringLiteral("%1に%2").arg(course, kind));
            box->setChecked(omakase_.mapping.of(Course(c)).contains(kind));
            form->addWidget(box, c + 1, k + 1, Qt::AlignCenter);
            boxes[size_t(c)].append(box);
        }
    }
    auto* repeats = new QCheckBox(QStringLiteral("同じ料理を週に2度以上選んでもよい(&R)"));
    repeats->setObjectName(QStringLiteral("allow_repeats"));
    repeats->setChecked(omakase_.allow_repeats);
    auto* standard = new QPushButton(QStringLiteral("はじめの選び方に戻す(&D)"));
    // The standard button only resets the check boxes and the repeats box; nothing changes until
    // OK is pressed.
    connect(standard, &QPushButton::clicked, &dialog, [&] {
        const plan::KindMapping m = plan::KindMapping::standard();
        for (int c = 0; c < plan::kCourseCount; ++c)
            for (int k = 0; k < int(vocabulary::kinds.size()); ++k)
                boxes[size_t(c)][k]->setChecked(m.of(Course(c)).contains(vocabulary::kinds[size_t(k)].toString()));
        repeats->setChecked(false);
    });
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    ok->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(ok, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(ok, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(repeats);
    layout->addWidget(standard, 0, Qt::AlignLeft);
    layout->addWidget(ok);
    // Cancel leaves the rules as they were.
    if (!state_.dialogs->run_modal(dialog))
        return;
    for (int c = 0; c < plan::kCourseCount; ++c) {
        QStringList kinds;
        for (int k = 0; k < int(vocabulary::kinds.size()); ++k)
            if (boxes[size_t(c)][k]->isChecked())
                kinds.append(vocabulary::kinds[size_t(k)].toString());
        // Each course's kinds are rebuilt from its checked boxes in vocabulary order. The grid is
        // not redrawn, since the rules take effect only at the next omakase.
        omakase_.mapping.of(Course(c)) = kinds;
    }
    omakase_.allow_repeats = repeats->isChecked();
    show_omakase_rules();
}

bool frmKondate::save()
{
    const QString path = plan::plan_file_path(state_.book.path());
    // After a failed read the user must confirm the overwrite, and the default answer is No.
    // Declining returns false, so closeEvent keeps the window open.
    if (file_unreadable_
        && state_.dialogs->message(this,
                                   QStringLiteral("献立のファイル「%1」は読めなかったため、開いたときの内容が"
                                                  "表示されていません。この献立で置き換えますか？")
                                       .arg(path),
                                   kTitle, Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo)
            != Dialogs::kYes)
        return false;
    const WriteResult r = plan::write_plan_file(path, plan_);
    if (!r.ok) {
        state_.dialogs->message(this,
                                QStringLiteral("献立を「%1」に保存できませんでした。\n理由：%2").arg(path, r.reason),
                                kTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return false;
    }
    // Both flags are cleared only after a successful write, so after a failure the next attempt
    // asks again.
    dirty_ = false;
    file_unreadable_ = false;
    setWindowTitle(kTitle);
    status_->setText(QStringLiteral("献立を保存しました。"));
    return true;
}

void frmKondate::closeEvent(QCloseEvent* event)
{
    if (dirty_) {
        const int answer = state_.dialogs->message(this, QStringLiteral("献立は保存されていません。保存しますか？"),
                                                   kTitle, Dialogs::Icon::Warning, Dialogs::Buttons::YesNo);
        // Answering No closes the window and discards the changes; answering Yes closes it only if
        // the save succeeds.
        if (answer == Dialogs::kYes && !save()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

bool frmKondate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter opens the chooser for the current cell instead of moving the selection.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose_dish();
            return true;
        }
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            empty_slot();
            return true;
        }
    }
    if (watched == grid_->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QModelIndex at = grid_->indexAt(drop->position().toPoint());
        // Only the first line of the dragged text counts, trimmed, so "A\nB" places the dish "A".
        const QString dish = drop->mimeData()->text().section(QLatin1Char('\n'), 0, 0).trimmed();
        // Text that is empty, a drop outside any cell, or a drop on the calories column is
        // refused.
        if (!drop->mimeData()->hasText() || dish.isEmpty() || !at.isValid() || at.column() >= kCaloriesColumn) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            // On drop, the cell dropped on becomes current and its first slot of that course takes
            // the dish, as choose does.
            grid_->setCurrentCell(at.row(), at.column());
            put_dish(at.row(), at.column(), dish, false);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmKondate::print()
{
    // With no printer, or if the dialog is cancelled, nothing is printed.
    if (!state_.printer || !state_.dialogs->print_dialog(this, *state_.printer))
        return;
    QPrinter& printer = *state_.printer;
    // The printer is shared with the recipe pages, which stay portrait: the
    // week's layout is put back once it is printed.
    const QPageLayout shared_layout = printer.pageLayout();
    // The destructor puts the shared layout back on every return path, the failure paths included.
    struct Restore {
        QPrinter& printer;
        QPageLayout layout;
        ~Restore() { printer.setPageLayout(layout); }
    } restore{printer, shared_layout};
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    auto fail = [&](const QString& why) {
        state_.dialogs->message(this, QStringLiteral("印刷できませんでした。\n") + why, kTitle, Dialogs::Icon::Error,
                                Dialogs::Buttons::Ok);
    };
    // A PDF file is written as every file of the program is: whole, or the
    // old one left as it was.
    PdfTarget target(printer);
    if (!target.ok())
        return fail(target.failure());
    QPainter p;
    if (!p.begin(&printer))
        return fail(target.stopped(print_start_failure(printer)));
    // The page is shifted to start at (0, 0), matching the painter's coordinates, which begin at
    // the top-left of the printable area.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.resolution())
                            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    const double dpi = printer.resolution();
    QFont title_font(QStringLiteral("Noto Sans CJK JP"));
    title_font.setPointSizeF(14);
    QFont cell_font = title_font;
    cell_font.setPointSizeF(8);
    p.setFont(title_font);
    const QDate end = plan_.start.addDays(plan::kDayCount - 1);
    QString title
        = QStringLiteral("献立　%1〜%2　%3人")
              .arg(plan_.start.toString(QStringLiteral("yyyy年M月d日")), end.toString(QStringLiteral("M月d日")))
              .arg(plan_.people);
    if (plan_.target > 0)
        title += QStringLiteral("　1日の目標 %1 kcal").arg(plan_.target);
    // Sizes are given in inches times the resolution: at 300 dpi the title is 105 px high, the day
    // column 270 px wide and the calories column 330 px wide.
    const double title_h = dpi * 0.35;
    p.drawText(QRectF(page.left(), page.top(), page.width(), title_h), Qt::AlignLeft | Qt::AlignVCenter, title);

    // A day column, then the three meals (each listing its courses), then calories.
    const double top = page.top() + title_h + dpi * 0.05;
    const double head_h = dpi * 0.3;
    const double day_w = dpi * 0.9;
    const double cal_w = dpi * 1.1;
    // The remaining width is shared equally among the meals, and the remaining height equally
    // among the days.
    const double meal_w = (page.width() - day_w - cal_w) / plan::kMealCount;
    const double row_h = (page.bottom() - top - head_h) / plan::kDayCount;
    p.setFont(cell_font);
    // The pen width follows the resolution: 2 px at 300 dpi.
    p.setPen(QPen(Qt::black, dpi / 150.0));
    // Each cell draws its border, then its text wrapped inside a padding of 0.04 inch on every
    // side.
    auto cell = [&](double x, double y, double w, double h, const QString& text, int align) {
        p.drawRect(QRectF(x, y, w, h));
        const double pad = dpi * 0.04;
        p.drawText(QRectF(x + pad, y + pad, w - 2 * pad, h - 2 * pad), align | Qt::TextWordWrap, text);
    };
    const int centred = Qt::AlignCenter;
    const int top_left = Qt::AlignLeft | Qt::AlignTop;
    cell(page.left(), top, day_w, head_h, QStringLiteral("日付"), centred);
    for (int m = 0; m < plan::kMealCount; ++m)
        cell(page.left() + day_w + m * meal_w, top, meal_w, head_h, plan::meal_name(Meal(m)).toString(), centred);
    cell(page.left() + day_w + plan::kMealCount * meal_w, top, cal_w, head_h, QStringLiteral("カロリー"), centred);
    for (int day = 0; day < plan::kDayCount; ++day) {
        const double y = top + head_h + day * row_h;
        cell(page.left(), y, day_w, row_h, day_caption(day), centred);
        for (int m = 0; m < plan::kMealCount; ++m) {
            const plan::MealPlan& meal = plan_.meal(day, Meal(m));
            QStringList lines;
            // A meal that is switched off prints only the off marker. Otherwise each course with
            // dishes prints one line, with several dishes joined by a comma instead of a line
            // break, and empty courses are left out.
            if (!meal.enabled) {
                lines.append(QStringLiteral("（休み）"));
            } else {
                for (int c = 0; c < plan::kCourseCount; ++c) {
                    bool missing = false;
                    const QString dishes = course_text(meal, Course(c), &missing);
                    if (!dishes.isEmpty())
                        lines.append(plan::course_name(Course(c)).toString() + QStringLiteral("：")
                                     + QString(dishes).replace(QLatin1Char('\n'), QStringLiteral("、")));
                }
            }
            cell(page.left() + day_w + m * meal_w, y, meal_w, row_h, lines.join(QLatin1Char('\n')), top_left);
        }
        cell(page.left() + day_w + plan::kMealCount * meal_w, y, cal_w, row_h, calories_text(day), top_left);
    }
    if (!p.end())
        return fail(target.stopped(QStringLiteral("印刷の終わりでプリンタがエラーを返しました。")));
    // Only a non-empty reason from finish() is reported as a failure.
    if (const QString why = target.finish(); !why.isEmpty())
        fail(why);
}
