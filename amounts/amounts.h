// SPDX-License-Identifier: GPL-3.0-or-later
// Amounts in a Japanese ingredient line, read and scaled the way a cook
// writes them: 「砂糖　大さじ１と１／２」, 「玉ねぎ　１／２個」,
// 「卵　２〜３個」, 「塩　少々」. QtCore only; what the reader is not sure
// of it leaves as written and says so, never guessing silently.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace amounts {

// An exact ratio, people wanted over people the recipe is written for
// (4人分 from 2人分 is {4, 2}); kept exact so 1/3 of 3 is 1 again.
struct Ratio {
    qint64 num = 1;
    qint64 den = 1;
    bool operator==(const Ratio&) const = default;
};

// What became of one line.
enum class LineOutcome {
    Text,       // not an ingredient (heading, blank line, sentence): as written
    Unscalable, // 少々, 適量, お好みで …: as written
    Scaled,     // its amounts rewritten
    Kept,       // an amount left whole on purpose (one egg halved): as written, with a note
    Unsure,     // the reader could not read it surely: as written, with a note
};

struct ScaledLine {
    QString text;             // the line to show
    LineOutcome outcome = LineOutcome::Text;
    QString note;             // for Kept and Unsure: why, in Japanese, for the mark and screen readers
    bool operator==(const ScaledLine&) const = default;
};

// One ingredient line scaled by ratio.
ScaledLine scale_line(QStringView line, Ratio ratio);

// What a quantity measures, for adding quantities up (a shopping list).
enum class QuantityKind {
    Volume,      // in ml: 大さじ, 小さじ, カップ, 合, ml, cc, l
    Weight,      // in g: g, kg
    Count,       // so many of a counter: 個, 本, 枚 …
    NotScalable, // 少々, 適量 …: no number
};

// One quantity of a line, exact.
struct Quantity {
    Ratio low;  // ml for Volume, g for Weight, the number for Count
    Ratio high; // equal to low, unless a range (２〜３個)
    QuantityKind kind = QuantityKind::NotScalable;
    QString unit; // "ml" ("合" where the line measured in 合), "g", the counter as written (個), or the word (少々)
    // Written in brackets after another amount of the line (１個（２００ｇ）):
    // the same food again in another measure, not more of it.
    bool aside = false;
    bool operator==(const Quantity&) const = default;
};

// A quantity (a total, scaled or summed) written the way a cook measures,
// with half-width digits: volumes in 小さじ, 大さじ or カップ by the scaling's
// rules (ml only below a quarter of 小さじ), or in 合 where unit is 合,
// weights in g, counts on the
// counting grid with their counter; a range as 「２〜３個」.
QString write_quantity(const Quantity& quantity);

// An ingredient line read, not scaled: its name part and its quantities.
// Two spoon amounts joined by と (大さじ１と小さじ１／２) are one quantity,
// their sum, as scaling takes them.
struct ParsedLine {
    QString name;                // 「砂糖」 of 「砂糖　大さじ２」
    QList<Quantity> quantities;  // in the order the line has them
    LineOutcome outcome = LineOutcome::Text; // Scaled: readable and scalable
    QString note;                // for Unsure: why
    bool operator==(const ParsedLine&) const = default;
};
ParsedLine parse_line(QStringView line);

// The number of people a 分量 text states (「＜４人分＞」, 「2人前」,
// 「２〜３人分」 gives the first), or nothing (「作りやすい分量」).
std::optional<int> servings_of(QStringView text);

// A recipe body (CR LF or LF lines, headings as the file has them) with the
// 材料 section's lines scaled and the 分量 section's number of people
// rewritten; every other line as written.
struct ScaledBody {
    QStringList lines;               // the body's lines, in order
    QList<ScaledLine> line_outcomes; // one per line
    QString text() const { return lines.join(QStringLiteral("\r\n")); }
};
ScaledBody scale_body(QStringView body_text, Ratio ratio);

} // namespace amounts
