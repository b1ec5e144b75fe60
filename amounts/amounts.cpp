// SPDX-License-Identifier: GPL-3.0-or-later
#include "amounts/amounts.h"

namespace amounts {

ScaledLine scale_line(QStringView line, Ratio)
{
    return {line.toString(), LineOutcome::Text, {}};
}

std::optional<int> servings_of(QStringView)
{
    return std::nullopt;
}

ScaledBody scale_body(QStringView body_text, Ratio ratio)
{
    ScaledBody out;
    const QString text = body_text.toString();
    out.lines = text.split(QStringLiteral("\n"));
    for (QString& line : out.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        out.line_outcomes.append(scale_line(line, ratio));
    }
    return out;
}

} // namespace amounts
