// SPDX-License-Identifier: GPL-3.0-or-later
// Where a food is found in a shop, and which names are one food. Names are
// compared folded as the keyword search folds them (カタカナ and ひらがな,
// full and half width meet), with the common kanji spellings of a food
// (玉ねぎ, 玉葱) turned into its kana (たまねぎ) first, since the search's
// folding leaves kanji alone.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace shopping {

// In the order a shopping list shows them.
enum class Group : quint8 { Produce, Meat, Seafood, EggsDairy, Soy, Seasonings, DryGoods, Other };
inline constexpr int kGroupCount = 8;

// 「野菜・果物」 …, as the list and the overrides file write them.
QString group_title(Group group);
std::optional<Group> group_from_title(QStringView title);

// A user's corrections: a food as the user wrote it, and its group.
using Overrides = QMap<QString, Group>;

// The overrides file: UTF-8 lines 「food<TAB>group」; blank lines and lines
// starting with # are skipped. Lines that name no group of ours are
// skipped and returned in rejected, as written.
Overrides read_overrides(QByteArrayView utf8, QStringList* rejected = nullptr);
QByteArray write_overrides(const Overrides& overrides);

class FoodTable {
public:
    // The common foods built in, and no overrides.
    static const FoodTable& common();

    // The common foods with a user's corrections over them.
    FoodTable with_overrides(const Overrides& overrides) const;

    // A name folded, with the spellings the table knows turned into one:
    // 「玉ねぎ」, 「たまねぎ」, 「タマネギ」 and 「玉葱」 give the same.
    QString fold(QStringView name) const;

    // The group of a name (as written): the longest food of the table found
    // in it wins (鶏ひき肉 is 肉 though it holds ひき; 切り干し大根 is 乾物・粉
    // though it holds 大根); a tie goes to the one further right, where a
    // Japanese compound puts its head (豚バラ肉). A user's correction of
    // the same food replaces the table's. Nothing found: その他.
    Group group_of(QStringView name) const;

private:
    FoodTable() = default;
    void add(QStringView food, Group group);

    // Folded spellings to replace, by their first character, longest first.
    QHash<QChar, QList<std::pair<QString, QString>>> spellings_;
    QHash<QString, Group> groups_; // by folded food
    qsizetype longest_ = 0;
};

} // namespace shopping
