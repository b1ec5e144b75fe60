// SPDX-License-Identifier: GPL-3.0-or-later
// The 献立 window: a week of 朝・昼・夕, each meal's 主食・主菜・副菜・汁物
// in a grid of days, dishes chosen from the collection or by おまかせ,
// each day's calories against the daily target, the plan kept in its file
// beside the data file and printed on one A4 landscape page.
#pragma once

#include "plan/plan.h"

#include <QWidget>

struct AppState;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class frmKondate : public QWidget {
    Q_OBJECT
public:
    explicit frmKondate(AppState& state, QWidget* parent = nullptr);

    const plan::WeekPlan& week() const { return plan_; }
    bool unsaved() const { return dirty_; }
    QTableWidget* grid() const { return grid_; }

    // The selected cell's slot: a dish chosen from the collection, or emptied.
    void choose_dish();
    // Another dish of the selected cell's course (a second 副菜).
    void add_dish();
    void empty_slot();
    // The selected cell's meal switched off or on again; its dishes are kept.
    void toggle_meal();
    void fill_by_omakase();
    // Which kinds 「おまかせ」 takes each course from, and whether a dish
    // may come twice in the week: a dialog, for the window's life.
    void change_omakase_rules();
    const plan::OmakaseOptions& omakase_options() const { return omakase_; }
    bool save();
    void print();

    // Grid columns: meal × course, then the day's calories.
    static int column_of(plan::Meal meal, plan::Course course);
    static constexpr int kCaloriesColumn = plan::kMealCount * plan::kCourseCount;

signals:
    void shoppingListRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void open_plan();
    // The plan looked up again in the collection, and every cell shown anew.
    void refresh();
    void show_controls();
    void show_omakase_rules();
    // The selected cell's meal, or nothing on the calories column.
    plan::MealPlan* current_meal();
    QString day_caption(int day) const;
    QString calories_text(int day) const;
    void set_dirty();
    void use_reference_value(int index);
    // The dish the chooser gives for the selected cell: in the course's
    // first slot, or in a new one after it when another is asked for.
    void pick_for_cell(bool another);
    // Puts dish in the course's first slot of the meal at the grid's cell.
    void put_dish(int row, int col, const QString& dish, bool another);

    AppState& state_;
    plan::WeekPlan plan_;
    plan::OmakaseOptions omakase_;
    QLabel* mapping_ = nullptr;
    QPushButton* omakase_button_ = nullptr;
    bool dirty_ = false;
    // The plan file could not be read when the window opened: saving would
    // replace what the user may still want, so it asks first.
    bool file_unreadable_ = false;
    bool showing_ = false; // controls being set from the plan, not by the user
    QDateEdit* start_ = nullptr;
    QSpinBox* people_ = nullptr;
    QSpinBox* target_ = nullptr;
    QSpinBox* meal_people_ = nullptr; // the selected cell's meal; 0: the week's
    QComboBox* reference_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLabel* status_ = nullptr;
};
