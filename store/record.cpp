// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/record.h"

qsizetype find_name_line(const LineTable& table, QStringView text)
{
    const qsizetype k = table.find_line(text);
    return k < 0 ? table.line_count() + 1 : k;
}

std::optional<QString> lookup_calories(const LineTable& table, QStringView text)
{
    // Every equal line counts; the last one decides.
    std::optional<qsizetype> last;
    for (qsizetype k = table.find_line(text); k >= 0; k = table.find_line(text, k + 1))
        last = k;
    if (!last)
        return std::nullopt;
    return table.rec_lines(*last + record_offset::calories);
}

BodyLines extract_body(const LineTable& table, qsizetype name_line)
{
    BodyLines body;
    // No window limit: the body runs to its terminator however long it is.
    // A record with no terminator ends at the empty text after the last line.
    qsizetype i = 0;
    for (;; ++i) {
        const qsizetype k = name_line + i;
        if (k >= table.line_count())
            break;
        const LineTag tag = table.tag(k);
        if (tag == LineTag::Eof || tag == LineTag::NameLabel)
            break;
    }
    body.end_offset = i;
    for (qsizetype j = record_offset::body; j <= body.end_offset; ++j)
        body.cells.append(table.rec_lines(name_line + j));
    return body;
}

QString assemble_recipe_text(const BodyLines& body)
{
    QString text;
    const QStringList& headings = body_headings();
    // cells[i] is offset 9 + i; the last cell is the terminator.
    for (qsizetype i = 0; i + 1 < body.cells.size(); ++i) {
        text += body.cells.at(i);
        text += QLatin1String("\r\n");
        if (headings.contains(body.cells.at(i + 1)))
            text += QLatin1String("\r\n");
    }
    return text;
}
