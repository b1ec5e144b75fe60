// SPDX-License-Identifier: GPL-3.0-or-later
// 「買い物リスト」: the ingredients of the planned dishes of the days chosen,
// merged and grouped by where a shop keeps them, each to be ticked off as
// 「家にある」; copied as plain text for a phone, or printed on one page.
// An item's group can be corrected; the correction is kept beside the data
// file and read each time the window opens.
#pragma once

#include "plan/plan.h"
#include "shopping/food_table.h"
#include "shopping/shopping_list.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>

class Dialogs;
class QCheckBox;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class RecipeBook;

class frmShopping : public QDialog {
    Q_OBJECT
public:
    // The list of plan's dishes as book holds them now; it follows the
    // book's changes while open. printer is the one the program shares,
    // so that what the printer set-up chose applies; without it the window
    // prints through one of its own.
    frmShopping(const RecipeBook& book, const plan::WeekPlan& plan, Dialogs& dialogs, QWidget* parent = nullptr,
                QPrinter* printer = nullptr);
    ~frmShopping() override;

    // The list as it stands, and the keys of the items ticked 「家にある」.
    const QList<shopping::Item>& items() const { return items_; }
    const QSet<QString>& at_home() const { return at_home_; }

    // The first line of the printed page: 「買い物リスト　12/14（月）〜12/20（日）」.
    QString heading() const;

private:
    void rebuild();
    void fill_list(const QString& current_key);
    void item_changed(QTreeWidgetItem* row);
    void show_group_menu(const QPoint& at);
    void move_current_to(shopping::Group group);
    void copy_list();
    void print_list();
    const shopping::Item* item_of(const QTreeWidgetItem* row) const;

    const RecipeBook& book_;
    const plan::WeekPlan plan_;
    Dialogs& dialogs_;
    QPrinter* printer_;
    std::unique_ptr<QPrinter> own_printer_;

    shopping::Overrides overrides_;
    QStringList kept_lines_; // lines of the overrides file we could not read, written back as they were
    shopping::FoodTable table_;
    QList<shopping::Item> items_;
    QSet<QString> at_home_;
    bool filling_ = false;

    QList<QCheckBox*> days_;
    QTreeWidget* list_;
    QLabel* notes_;
    QLabel* status_;
    QMenu* group_menu_;
    QPushButton* move_;
};
