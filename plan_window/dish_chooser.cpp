// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan_window/dish_chooser.h"

#include "core/keyword_listing.h"
#include "core/listings.h"
#include "store/vocabulary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Item 0 is always the "all" text, so refill treats index 0 as "no filter" and any later index as
// a word to filter by.
template <size_t N> QComboBox* filter_box(QStringView all, const std::array<QStringView, N>& words, const QString& name)
{
    auto* box = new QComboBox;
    box->addItem(all.toString());
    for (QStringView w : words)
        box->addItem(w.toString());
    box->setObjectName(name);
    return box;
}
} // namespace

// The table is held by reference and read on every refill, so it must outlive the dialog.
DishChooser::DishChooser(const LineTable& table, const QString& title, QWidget* parent) : QDialog(parent), table_(table)
{
    setObjectName(QStringLiteral("DishChooser"));
    setWindowTitle(title);
    genre_ = filter_box(vocabulary::all_genres, vocabulary::genres, QStringLiteral("genre"));
    kind_ = filter_box(vocabulary::all_kinds, vocabulary::kinds, QStringLiteral("kind"));
    method_ = filter_box(vocabulary::all_methods, vocabulary::methods, QStringLiteral("method"));
    genre_->setAccessibleName(QStringLiteral("ジャンル"));
    kind_->setAccessibleName(QStringLiteral("種別"));
    method_->setAccessibleName(QStringLiteral("調理法"));
    words_ = new QLineEdit;
    words_->setObjectName(QStringLiteral("words"));
    words_->setAccessibleName(QStringLiteral("キーワード"));
    words_->setPlaceholderText(QStringLiteral("空白で区切って複数指定"));
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("dishes"));
    list_->setAccessibleName(QStringLiteral("料理"));

    auto* form = new QFormLayout;
    auto row = [&](const QString& text, QWidget* w) {
        auto* label = new QLabel(text);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row(QStringLiteral("ジャンル(&G)"), genre_);
    row(QStringLiteral("種別(&T)"), kind_);
    row(QStringLiteral("調理法(&M)"), method_);
    row(QStringLiteral("キーワード(&W)"), words_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("決定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating an item (double-click or Enter) accepts the dialog with that item current, so
    // chosen() returns it.
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    // Every change of a filter box and every keystroke in the keyword field rebuilds the list.
    for (QComboBox* box : {genre_, kind_, method_})
        connect(box, &QComboBox::currentIndexChanged, this, &DishChooser::refill);
    connect(words_, &QLineEdit::textChanged, this, &DishChooser::refill);
    // The first fill happens here, so the list already shows every dish (all filters at index 0,
    // no keywords) when the dialog opens.
    refill();
    resize(360, 480);
}

QString DishChooser::chosen() const
{
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->text() : QString();
}

void DishChooser::refill()
{
    ListingResult r;
    // Keywords search the whole collection, as the keyword window does;
    // otherwise the filters narrow from the top down.
    if (!words_->text().trimmed().isEmpty()) {
        // Keywords take precedence: while the field holds any non-blank text, the three filter
        // boxes are ignored.
        r = list_by_keywords(table_, words_->text());
    } else {
        // Each step narrows the previous result through its filter, so the order is fixed: genre,
        // then kind, then method. For example, with a kind chosen and genre at index 0,
        // list_by_kind starts from the filter of all dishes.
        r = genre_->currentIndex() == 0 ? list_all_dishes(table_) : list_by_genre(table_, genre_->currentText());
        if (kind_->currentIndex() > 0)
            r = list_by_kind(table_, r.filter, kind_->currentText());
        if (method_->currentIndex() > 0)
            r = list_by_method(table_, r.filter, method_->currentText());
    }
    // Empty names are dropped and duplicates removed, keeping the first occurrence, so each dish
    // appears once in the order the listing gave.
    r.dishes.removeAll(QString());
    r.dishes.removeDuplicates();
    list_->clear();
    list_->addItems(r.dishes);
    // The first row is made current so that OK picks a dish without a click. An empty list leaves
    // no current item, and chosen() then returns an empty string.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
}
