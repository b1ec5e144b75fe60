// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the data file's record layout and of the category filters,
// named once: the line table tags them, a save writes them, the windows'
// buttons, menus and boxes offer them.
#pragma once

#include <QStringView>

#include <array>

namespace vocabulary {

// The labels of a record, in file order, and the file's last line.
inline constexpr QStringView name_label = u"料理名";
inline constexpr QStringView genre_label = u"ジャンル";
inline constexpr QStringView kind_label = u"種別";
inline constexpr QStringView method_label = u"調理法";
inline constexpr QStringView calories_label = u"カロリー";
inline constexpr QStringView end_of_file = u"EOF";
inline constexpr std::array<QStringView, 5> record_labels
    = {name_label, genre_label, kind_label, method_label, calories_label};

// The category words, in the order the buttons and menus offer them.
inline constexpr std::array<QStringView, 4> genres = {u"和食", u"洋食", u"中華", u"その他"};
inline constexpr std::array<QStringView, 9> kinds
    = {u"ご飯類", u"魚貝料理", u"肉料理", u"野菜料理", u"めん類", u"スープ類", u"たまご料理", u"デザート", u"その他"};
inline constexpr std::array<QStringView, 8> methods
    = {u"炒める", u"焼く", u"煮る", u"揚げる", u"茹でる", u"蒸す", u"冷製", u"その他"};

// What a filter that narrows nothing reads.
inline constexpr QStringView all_genres = u"全ジャンル";
inline constexpr QStringView all_kinds = u"全種別";
inline constexpr QStringView all_methods = u"全調理法";

// The body's headings, in the order the template has them.
inline constexpr std::array<QStringView, 5> body_headings = {u"分量", u"材料", u"作り方", u"メモ", u"注意"};

} // namespace vocabulary
