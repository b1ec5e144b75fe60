// SPDX-License-Identifier: GPL-3.0-or-later
#include "shopping_window/frmshopping.h"

#include "book/recipe_book.h"
#include "controls/dialogs.h"
#include "controls/on_screen.h"
#include "shopping_window/planned_dishes.h"
#include "shopping_window/print_list.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kItemRole = Qt::UserRole; // index into items_, -1 for a group's heading

// The date reads as in heading()'s example, month/day and the weekday's short name in brackets;
// the day boxes and the printed heading both use it.
QString day_text(QDate date)
{
    // Japanese whatever the system's locale, like the rest of the interface.
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(date, QStringLiteral("M/d（ddd）"));
}

} // namespace

// Builds the widgets, connects them, reads the group corrections and only then calls rebuild,
// which needs the day boxes, the list, the notes and table_ all in place.
frmShopping::frmShopping(const RecipeBook& book, const plan::WeekPlan& plan, Dialogs& dialogs, QWidget* parent,
                         QPrinter* printer)
    : QDialog(parent), book_(book), plan_(plan), dialogs_(dialogs), printer_(printer),
      table_(shopping::FoodTable::common())
{
    setObjectName(QStringLiteral("frmShopping"));
    setWindowTitle(QStringLiteral("買い物リスト"));

    auto* days_box = new QGroupBox(QStringLiteral("買う日(&D)"));
    days_box->setObjectName(QStringLiteral("Days"));
    auto* days_row = new QHBoxLayout(days_box);
    // Each box is ticked before it is connected, so building the boxes runs no rebuild while days_
    // still has fewer than plan::kDayCount boxes, which rebuild and heading index by day.
    for (int d = 0; d < plan::kDayCount; ++d) {
        auto* box = new QCheckBox(day_text(plan_.start.addDays(d)));
        box->setObjectName(QStringLiteral("Day%1").arg(d + 1));
        box->setChecked(true);
        days_row->addWidget(box);
        days_.append(box);
        connect(box, &QCheckBox::toggled, this, &frmShopping::rebuild);
    }
    days_row->addStretch(1);

    auto* list_label = new QLabel(QStringLiteral("買うもの(&L)　家にあるものはチェックします（スペースキー）。"
                                                 "売り場の違うものは右クリックかメニューキーで移せます。"));
    list_label->setWordWrap(true);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("List"));
    list_->setAccessibleName(QStringLiteral("買うもの"));
    list_->setAccessibleDescription(
        QStringLiteral("売り場ごとの品物と分量。チェックした品物は家にあるものとして、コピーと印刷から外します"));
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    // Right-click and the menu key then emit customContextMenuRequested with a viewport position,
    // which show_group_menu takes as it is.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_label->setBuddy(list_);

    notes_ = new QLabel;
    notes_->setObjectName(QStringLiteral("Notes"));
    notes_->setWordWrap(true);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    move_ = new QPushButton(QStringLiteral("売り場を変える(&G)"));
    move_->setObjectName(QStringLiteral("Move"));
    auto* copy = new QPushButton(QStringLiteral("コピー(&C)"));
    copy->setObjectName(QStringLiteral("Copy"));
    auto* print = new QPushButton(QStringLiteral("印刷(&P)"));
    print->setObjectName(QStringLiteral("Print"));
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("Close"));
    // Enter in the list must not press a button: closing the list or
    // printing it by a stray key would surprise.
    for (QPushButton* b : {move_, copy, print, close})
        b->setAutoDefault(false);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("Status"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(move_);
    buttons->addStretch(1);
    buttons->addWidget(status_);
    buttons->addWidget(copy);
    buttons->addWidget(print);
    buttons->addWidget(close);

    group_menu_ = new QMenu(this);
    group_menu_->setObjectName(QStringLiteral("GroupMenu"));
    group_menu_->setTitle(QStringLiteral("売り場"));
    auto* groups = new QActionGroup(group_menu_);
    // One checkable action per group, added in the groups' own order, so an action's index in the
    // menu is its group's number, which show_group_menu relies on; the QActionGroup keeps only one
    // of them ticked.
    for (int g = 0; g < shopping::kGroupCount; ++g) {
        QAction* a = group_menu_->addAction(shopping::group_title(shopping::Group(g)));
        a->setObjectName(QStringLiteral("Group%1").arg(g));
        a->setCheckable(true);
        groups->addAction(a);
        connect(a, &QAction::triggered, this, [this, g] { move_current_to(shopping::Group(g)); });
    }

    auto* all = new QVBoxLayout(this);
    all->addWidget(days_box);
    all->addWidget(list_label);
    all->addWidget(list_, 1);
    all->addWidget(notes_);
    all->addLayout(buttons);

    connect(list_, &QTreeWidget::itemChanged, this, &frmShopping::item_changed);
    connect(list_, &QTreeWidget::customContextMenuRequested, this, &frmShopping::show_group_menu);
    // Group headings and the empty-list placeholder are not items, so Move is switched off on
    // them.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* row) { move_->setEnabled(item_of(row) != nullptr); });
    // The button opens the same menu at the current row's foot; visualItemRect is in viewport
    // coordinates, as show_group_menu expects.
    connect(move_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* row = list_->currentItem())
            show_group_menu(list_->visualItemRect(row).bottomLeft());
    });
    connect(copy, &QPushButton::clicked, this, &frmShopping::copy_list);
    connect(print, &QPushButton::clicked, this, &frmShopping::print_list);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // An edit to the book while the window is open rebuilds the list; ticks survive it, being kept
    // by key in at_home_.
    connect(&book_, &RecipeBook::changed, this, &frmShopping::rebuild);

    const QString overrides_path = shopping_window::overrides_file_path(book_.path());
    // A missing file gives no corrections and no error; an unreadable one leaves the common table
    // and only a message in the status line, and the window still opens.
    const shopping_window::ReadOverrides read = shopping_window::read_overrides_file(overrides_path);
    overrides_ = read.overrides;
    kept_lines_ = read.rejected;
    table_ = shopping::FoodTable::common().with_overrides(overrides_);
    if (!read.error.isEmpty())
        status_->setText(read.error);

    resize(560, 680);
    keep_on_screen(this);
    // Last, once every widget and table_ is ready: fills the list with every day ticked.
    rebuild();
}

frmShopping::~frmShopping() = default;

// The pointer is into items_ and holds only until the next rebuild replaces it. A row with nothing
// in kItemRole, such as the placeholder for an empty list, reads as 0, which is out of range
// because items_ is then empty.
const shopping::Item* frmShopping::item_of(const QTreeWidgetItem* row) const
{
    if (!row)
        return nullptr;
    const int k = row->data(0, kItemRole).toInt();
    return k >= 0 && k < items_.size() ? &items_[k] : nullptr;
}

// A run of two or more days with none skipped is written first〜last; any other choice, one day
// included, lists each date joined by 、. For days at 0, 2 and 3, 3 − 0 is not 3 − 1, so the three
// dates are listed; with none chosen only the title is left.
QString frmShopping::heading() const
{
    QList<int> chosen;
    for (int d = 0; d < plan::kDayCount; ++d)
        if (days_[d]->isChecked())
            chosen << d;
    QString when;
    if (chosen.size() > 1 && chosen.last() - chosen.first() == chosen.size() - 1) {
        when = day_text(plan_.start.addDays(chosen.first())) + u'〜' + day_text(plan_.start.addDays(chosen.last()));
    } else {
        QStringList parts;
        for (int d : chosen)
            parts << day_text(plan_.start.addDays(d));
        when = parts.join(u'、');
    }
    return when.isEmpty() ? windowTitle() : windowTitle() + u'　' + when;
}

void frmShopping::rebuild()
{
    shopping_window::DaySet days{};
    for (int d = 0; d < plan::kDayCount; ++d)
        days[size_t(d)] = days_[d]->isChecked();
    // The plan is looked up in the book's table as it stands now, so a renamed or deleted recipe
    // turns up in planned.missing.
    const shopping_window::PlannedDishes planned = shopping_window::planned_dishes(plan_, book_.table(), days);
    // The row the user is on stays current in the new list, by its food.
    const shopping::Item* current = item_of(list_->currentItem());
    // Read before the next line replaces items_, which current points into.
    const QString current_key = current ? current->key : QString();
    items_ = shopping::shopping_list(planned.dishes, table_);

    QStringList notes;
    if (planned.dishes.isEmpty())
        notes << QStringLiteral("選んだ日の献立に料理がありません。");
    if (!planned.missing.isEmpty())
        notes << QStringLiteral("レシピが見つからない料理（削除か名前の変更）の材料は入っていません：%1")
                     .arg(planned.missing.join(u'、'));
    if (!planned.unscaled.isEmpty())
        notes << QStringLiteral("分量に人数が書かれていない料理は、レシピのままの量です：%1")
                     .arg(planned.unscaled.join(u'、'));
    notes_->setText(notes.join(u'\n'));
    // The notes take no room when there is nothing to say.
    notes_->setVisible(!notes.isEmpty());
    fill_list(current_key);
}

// Needs items_ in group order, as shopping_list gives it: a heading row is made each time the
// group changes, so a list out of that order would show a group twice.
void frmShopping::fill_list(const QString& current_key)
{
    // filling_ stops item_changed from taking the itemChanged signals that building the rows sends
    // as the user's ticks.
    filling_ = true;
    list_->clear();
    QTreeWidgetItem* group_row = nullptr;
    QTreeWidgetItem* select = nullptr;
    int group = -1;
    QFont heading_font = list_->font();
    heading_font.setBold(true);
    for (qsizetype k = 0; k < items_.size(); ++k) {
        const shopping::Item& item = items_[k];
        if (int(item.group) != group) {
            group = int(item.group);
            group_row = new QTreeWidgetItem(list_, {shopping::group_title(item.group)});
            group_row->setData(0, kItemRole, -1);
            group_row->setFont(0, heading_font);
            group_row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        auto* row = new QTreeWidgetItem(group_row, {item.text()});
        row->setData(0, kItemRole, int(k));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The tick comes from at_home_ by key, so it survives a rebuild and a change of days.
        row->setCheckState(0, at_home_.contains(item.key) ? Qt::Checked : Qt::Unchecked);
        // item_changed is let through once for this row, to give a ticked row its grey and its
        // spoken text; filling_ is raised again straight after.
        filling_ = false;
        item_changed(row); // its look and what a screen reader hears
        filling_ = true;
        if (item.key == current_key)
            select = row;
    }
    list_->expandAll();
    filling_ = false;
    // When the former current item is gone, the first group's first item is used: a group row is
    // only made with an item under it, so child(0) exists.
    if (!select && list_->topLevelItemCount() > 0)
        select = list_->topLevelItem(0)->child(0);
    list_->setCurrentItem(select);
    move_->setEnabled(item_of(select) != nullptr);
    // The placeholder is added after the current row is chosen, so it is never made current and
    // carries no kItemRole.
    if (items_.isEmpty())
        new QTreeWidgetItem(list_, {QStringLiteral("買うものはありません。")});
}

// Reached through itemChanged for each tick the user sets and for any data change to a row, which
// is why filling_ brackets the look changes below.
void frmShopping::item_changed(QTreeWidgetItem* row)
{
    const shopping::Item* item = item_of(row);
    // Headings and the placeholder have no item, and while fill_list is building the signal is
    // ignored.
    if (filling_ || !item)
        return;
    const bool home = row->checkState(0) == Qt::Checked;
    if (home)
        at_home_.insert(item->key);
    else
        at_home_.remove(item->key);
    // Setting the look changes the item again: not a tick.
    filling_ = true;
    // A ticked row is drawn in the palette's disabled text colour; an empty QVariant gives the
    // default colour back.
    row->setData(0, Qt::ForegroundRole,
                 home ? QVariant(list_->palette().brush(QPalette::Disabled, QPalette::Text)) : QVariant());
    // The grey is lost on a screen reader: the row says it, with its group.
    row->setData(0, Qt::AccessibleTextRole, home ? item->text() + QStringLiteral("、家にある") : item->text());
    row->setData(0, Qt::AccessibleDescriptionRole, shopping::group_title(item->group));
    filling_ = false;
}

// at is in the list's viewport coordinates. When it is on no row, the current row is used instead;
// a heading or the placeholder gives no menu.
void frmShopping::show_group_menu(const QPoint& at)
{
    QTreeWidgetItem* row = list_->itemAt(at);
    if (!row)
        row = list_->currentItem();
    const shopping::Item* item = item_of(row);
    if (!item)
        return;
    list_->setCurrentItem(row);
    // The action at the group's number is that group's, as the constructor built the menu; ticking
    // it unticks the rest through the QActionGroup.
    QAction* now = group_menu_->actions().value(int(item->group));
    now->setChecked(true);
    // Not modal: the menu's choice does the work when it comes. It opens
    // on the item's group, so the arrow keys start from there.
    group_menu_->popup(list_->viewport()->mapToGlobal(at), now);
    group_menu_->setActiveAction(now);
}

// item points into items_, so everything read from it comes before rebuild replaces the list.
void frmShopping::move_current_to(shopping::Group group)
{
    const shopping::Item* item = item_of(list_->currentItem());
    if (!item || item->group == group)
        return;
    const QString food = shopping_window::override_food(*item);
    const shopping::FoodTable& common = shopping::FoodTable::common();
    // One correction a food, whatever spelling an earlier one used; moved
    // back where the common table puts it, none at all.
    const QString folded = common.fold(food);
    // A correction saved under another spelling that folds to the same key is erased here, so the
    // new one never sits beside it.
    for (auto it = overrides_.begin(); it != overrides_.end();)
        it = common.fold(it.key()) == folded ? overrides_.erase(it) : std::next(it);
    if (common.group_of(food) != group)
        overrides_.insert(food, group);
    table_ = common.with_overrides(overrides_);

    // The file gets every correction, then the kept lines, replacing the old file.
    const WriteResult written = shopping_window::write_overrides_file(
        shopping_window::overrides_file_path(book_.path()), overrides_, kept_lines_);
    // Rebuilt whether or not the write worked, so the moved item shows in its new group and stays
    // current by its key.
    rebuild();
    // The menu took the focus, so it is given back to the list.
    list_->setFocus();
    if (!written.ok)
        dialogs_.message(this,
                         QStringLiteral("売り場の修正を保存できませんでした。この画面を閉じるまでは修正した売り場で表示します。\n%1")
                             .arg(written.reason),
                         windowTitle(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
}

// Ticked items are left out. When the text comes back empty the clipboard is still set to it, and
// the status line says there is nothing to buy.
void frmShopping::copy_list()
{
    const QString text = shopping::plain_text(items_, at_home_);
    QGuiApplication::clipboard()->setText(text);
    status_->setText(text.isEmpty() ? QStringLiteral("買うものはありません。")
                                    : QStringLiteral("クリップボードにコピーしました。"));
}

void frmShopping::print_list()
{
    // Without a shared printer, one is made on first use and kept in own_printer_ for the window's
    // life, so the choices made in one print dialog are there for the next.
    if (!printer_) {
        if (!own_printer_)
            own_printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_ = own_printer_.get();
    }
    QPrinter& printer = *printer_;
    // The list is an A4 page; the shared printer gets back what it had,
    // for the next recipe.
    const QPageLayout before = printer.pageLayout();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // Margins are set only for a PDF; a real printer keeps its own.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    if (dialogs_.print_dialog(this, printer)) {
        // heading() is read at print time, so it names the days ticked now.
        const QString why = print_shopping_list(printer, heading(), items_, at_home_);
        if (!why.isEmpty())
            dialogs_.message(this, why, windowTitle(), Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    }
    // Restored whether the dialog was accepted or cancelled.
    printer.setPageLayout(before);
}
