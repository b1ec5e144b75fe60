// SPDX-License-Identifier: GPL-3.0-or-later
// One input is a ratio (its first two bytes) and a text (the rest, as
// UTF-8), read as ingredient lines and as a recipe body. Checked:
//  - a line not scaled comes back exactly, and only Kept and Unsure lines
//    carry a note;
//  - a line at ×1 is the line;
//  - what the reader calls text, unscalable or unsure, the scaler does too;
//  - a scaled line reads back as amounts (the writer writes nothing its
//    reader cannot read);
//  - a body keeps its number of lines, changes nothing outside 分量 and 材料,
//    and at ×1 is the body with CR LF line ends.
// Built for libFuzzer (clang) and, without it, replayed over the kept inputs.
#include "amounts/amounts.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace amounts;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_amounts: %s\n", what);
        std::abort();
    }
}

void check_line(const QString& line, Ratio ratio)
{
    const ScaledLine s = scale_line(line, ratio);
    if (s.outcome != LineOutcome::Scaled)
        check(s.text == line, "a line not scaled changed");
    const bool marked = s.outcome == LineOutcome::Kept || s.outcome == LineOutcome::Unsure;
    check(s.note.isEmpty() != marked, "a note where none belongs, or none where one does");
    check(scale_line(line, {1, 1}).text == line, "a line at x1 changed");

    const ParsedLine p = parse_line(line);
    switch (p.outcome) {
    case LineOutcome::Text:
    case LineOutcome::Unscalable:
        check(s.outcome == p.outcome, "reader and scaler disagree on a line without amounts");
        break;
    case LineOutcome::Unsure:
        check(s.outcome == LineOutcome::Unsure, "the scaler scaled what the reader is unsure of");
        break;
    case LineOutcome::Scaled:
        check(!p.quantities.isEmpty(), "amounts read, none given");
        check(s.outcome != LineOutcome::Text && s.outcome != LineOutcome::Unscalable, "amounts read, line called text");
        break;
    case LineOutcome::Kept: check(false, "the reader keeps nothing");
    }
    if (s.outcome == LineOutcome::Scaled)
        check(parse_line(s.text).outcome == LineOutcome::Scaled, "a scaled line does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Mostly the ratios a window offers; now and then any at all.
    const Ratio ratio = data[0] >= 0xf0 ? Ratio{qint64(int8_t(data[1])) << (data[0] & 0x0f), qint64(data[0] & 0x07)}
                                        : Ratio{qint64(data[0] % 12) + 1, qint64(data[1] % 12) + 1};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        check_line(line, ratio);
    }
    servings_of(text);

    // The text as a body, and under each heading in turn.
    for (const QString& heading :
         {QString(), QStringLiteral("分量\n"), QStringLiteral("材料\n"), QStringLiteral("作り方\n")}) {
        const QString body_text = heading + text;
        QStringList body_lines = body_text.split(u'\n');
        for (QString& line : body_lines)
            if (line.endsWith(u'\r'))
                line.chop(1);
        const ScaledBody body = scale_body(body_text, ratio);
        check(body.lines.size() == body_lines.size(), "a body's line count changed");
        check(body.line_outcomes.size() == body_lines.size(), "one outcome per line");
        for (qsizetype i = 0; i < body_lines.size(); ++i) {
            check(body.lines[i] == body.line_outcomes[i].text, "a body's line and its outcome differ");
            if (body.line_outcomes[i].outcome != LineOutcome::Scaled)
                check(body.lines[i] == body_lines[i], "a body line not scaled changed");
        }
        bool has_scaled_section = false;
        for (const QString& line : body_lines)
            has_scaled_section = has_scaled_section || line.trimmed() == u"分量" || line.trimmed() == u"材料";
        if (!has_scaled_section)
            check(body.lines == body_lines, "a body without 分量 or 材料 changed");
        check(scale_body(body_text, {1, 1}).text() == body_lines.join(QStringLiteral("\r\n")), "a body at x1 changed");
    }
    return 0;
}
