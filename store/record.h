// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a dish's record in the line table and turning its body into the
// text the recipe window shows.
#pragma once

#include "store/line_table.h"
#include "store/vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

// Record layout, as offsets from the name line.
namespace record_offset {
inline constexpr int label = -1;
inline constexpr int genre = 2;
inline constexpr int kind = 4;
inline constexpr int method = 6;
inline constexpr int calories = 8;
inline constexpr int body = 9;
} // namespace record_offset

// The five body headings, in the order the template has them.
inline const QStringList& body_headings()
{
    static const QStringList h = [] {
        QStringList list;
        for (const QStringView heading : vocabulary::body_headings)
            list << heading.toString();
        return list;
    }();
    return h;
}

// The first line k in 0..line_count that equals text; line_count + 1 when
// none does. (Line line_count reads as the empty text.)
qsizetype find_name_line(const LineTable& table, QStringView text);

// The line eight below the last line equal to text, or nothing.
std::optional<QString> lookup_calories(const LineTable& table, QStringView text);

// A record's body as cut out of the table: cells 9 .. end_offset by offset
// from the name line, the terminator (next "料理名", "EOF", or the empty text
// after the last loaded line) included as the look-ahead cell.
struct BodyLines {
    qsizetype end_offset = 0;
    QStringList cells; // cells[i] is offset 9 + i
};

BodyLines extract_body(const LineTable& table, qsizetype name_line);

// The body lines joined with CR LF, with one extra empty line before every
// heading that follows another body line.
QString assemble_recipe_text(const BodyLines& body);
