// SPDX-License-Identifier: GPL-3.0-or-later
// The reader: finds the amounts in one ingredient line and reads each
// exactly, with where it stands in the line and how it was written, so the
// writer can put a scaled amount in its place in the same style. It keeps
// no text of its own and allocates nothing.
#pragma once

#include "amounts/rational.h"

#include <QStringView>

#include <array>

namespace amounts::detail {

enum class Unit : quint8 { Tbsp, Tsp, Cup, Go, Ml, L, G, Kg, Cm, Counter };
enum class Mark : quint8 { None, Strong, Weak }; // 強, 弱
enum class Joiner : quint8 { To, Dot, None }; // 1と1/2, 1・1/2, 1½

// How a number was written, so that its scaled twin reads the same.
struct NumberStyle {
    bool wide = false; // full-width digits
    bool wide_slash = false; // ／
    bool any_slash = false; // the line wrote a fraction with a slash
    Joiner joiner = Joiner::To;
    bool vulgar = false; // ½
    bool decimal = false; // 1.5
    bool comma = false; // 1,000
    bool han_suffix = false; // １個半, 大さじ１杯半
    bool han_word = false; // 半分, 半個: a half with no digits
};

struct Amount {
    qsizetype begin = 0, end = 0; // the span the writer replaces
    qsizetype num_begin = 0, num_end = 0; // the number (or range) in it
    Unit unit = Unit::Counter;
    qsizetype unit_pos = 0, unit_len = 0; // the unit as written
    bool unit_before = false; // 大さじ１, カップ１ (not １カップ)
    bool hai = false; // 大さじ１杯
    bool bun = false; // １個分: the yield of so many
    Rational low, high; // high == low unless a range
    bool range = false;
    char16_t range_sep = 0;
    Mark mark = Mark::None;
    NumberStyle style;
};

enum class Problem : quint8 {
    None,
    BareNumber, // a number with no unit: 「鶏肉　300」
    UnitWithoutNumber, // 「大さじ山盛り」, 「卵　一個」
    BadNumber, // too large, 1/0
    TooMany, // more amounts than a line holds
};

inline constexpr int kMaxAmounts = 8;

struct ReadLine {
    std::array<Amount, kMaxAmounts> amounts;
    int count = 0;
    Problem problem = Problem::None;
    qsizetype name_end = 0; // the name part is line[0, name_end), trimmed
    qsizetype word_pos = -1; // an unscalable word (少々 …), or -1
    qsizetype word_len = 0;
    bool sentence = false; // 「※…」, 「…。」: never scaled
};

ReadLine read_line(QStringView line);

// The size of a measure in ml or g; 0 for a counter.
Rational unit_size(Unit unit);

// The trimmed name part of a line read.
QStringView name_part(QStringView line, const ReadLine& read);

} // namespace amounts::detail
