// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list of planned dishes: every 材料 line read, scaled for the
// people, and merged where it is the same food and the same kind of
// measure. Volumes are added in ml and written in 小さじ, 大さじ and カップ,
// weights in g, counts per counter (1個 + 1/2個 = 1と1/2個), ranges as
// ranges. What cannot be added is written side by side
// (「玉ねぎ　1と1/2個＋100g」); 少々 and 適量 once, with the dishes that need
// them; a line the reader is unsure of as written, with its dish. Nothing
// is dropped. QtCore only.
#pragma once

#include "amounts/amounts.h"
#include "shopping/food_table.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace shopping {

struct PlannedDish {
    QString name; // the dish's name, shown beside 少々 and unsure lines
    QStringList lines; // its 材料 section's lines as stored
    amounts::Ratio ratio; // people wanted over the recipe's people
};

struct Item {
    // Stays the same for the same food from one list to the next, so a
    // tick (「家にある」) can be kept by it: the food's folded name, or for a
    // line written as it is, its dish and line.
    QString key;
    QString name; // as the first line wrote it, labels and preparation notes left off
    Group group = Group::Other;
    QString amount; // 「1と1/2個＋100g」, 「少々（肉じゃが、豚汁）」; empty for a bare name
    // For a line the reader is unsure of: name is the line as written, and
    // amount its dish.
    bool as_written = false;
    QString text() const; // 「玉ねぎ　1と1/2個＋100g」
    bool operator==(const Item&) const = default;
};

// The food a line's name part names, for merging and grouping: a leading
// label (「（Ａ）」, 「【たれ】」, 「Ａ　」, 「☆」) and trailing notes that say how
// it is cut or used (「（みじん切り）」, 「（飾り用）」) left off. A note that
// says which one (「（もも）」, 「（絹ごし）」, 「（大）」) stays: it may be
// bought apart, and a big and a small onion are not two onions.
QString food_name(QStringView name_part);

// The list, in group order, each group in the order its foods first
// appear in the plan.
QList<Item> shopping_list(const QList<PlannedDish>& dishes, const FoodTable& table = FoodTable::common());

// As plain text for the clipboard or a phone: each group that has items
// under 「【野菜・果物】」 …, each item one line 「・玉ねぎ　1と1/2個」, groups
// apart by an empty line; items whose key is in at_home are left out.
QString plain_text(const QList<Item>& items, const QSet<QString>& at_home = {});

} // namespace shopping
