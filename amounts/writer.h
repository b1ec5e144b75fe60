// SPDX-License-Identifier: GPL-3.0-or-later
// The writer: a scaled amount back in the cook's own measures and in the
// style its line was written in.
//
// Spoons, cups and 合 go to the fractions cooks measure: 1/4, 1/3, 1/2, 2/3
// and 3/4 below three, halves below ten, whole numbers above; where none of
// them is within 5 %, the nearest is written with 強 (a little more) or 弱
// (a little less). A spoon amount may be written in 小さじ below 15 ml, in
// 大さじ from 7.5 ml to below 200 ml, in カップ from 50 ml; of those, the
// one that writes it exactly wins, then the line's own measure if its number
// is plain (2, 1/2), then the simplest number (大さじ12 counts as hard as a
// mixed number); never ml. Two
// joined (大さじ１と小さじ１／２) are scaled as their sum. Counted things go
// to halves (thirds, quarters and eighths below one); eggs to whole eggs,
// and below one egg the line stays as written. Grams, millilitres and
// centimetres keep up to three significant figures when the exact value has
// no more, else two.
#pragma once

#include "amounts/reader.h"

#include <QString>

namespace amounts::detail {

// A value on the cooks' grid of fractions, with the mark its distance asks.
struct Rounded {
    Rational value;
    Mark mark = Mark::None;
    bool ok = false; // false: too small to measure (below 1/6)
};
enum class Grid : quint8 { Spoon, Count };
Rounded round_to_grid(Rational v, Grid grid);

// Grams and millilitres: three significant figures when exact, else two;
// invalid below 0.01.
Rational round_metric(Rational v);

// Numbers in a line's style: spoons and counts (１と１／２), and metric
// measures (１２．５).
void append_cook_number(QString& out, Rational v, const NumberStyle& style);
QString cook_number(Rational v, const NumberStyle& style);
void append_decimal_number(QString& out, Rational v, const NumberStyle& style);

} // namespace amounts::detail
