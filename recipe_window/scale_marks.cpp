// SPDX-License-Identifier: GPL-3.0-or-later
#include "recipe_window/scale_marks.h"

#include "controls/rich_text_box.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Only ASCII 0–9 are shifted, each by its distance from '0' onto the full-width digits, so "12人"
// becomes "１２人". Every other character is left as it is, including digits from other scripts. The
// text is taken by value and changed in place.
QString full_width_digits(QString text)
{
    for (QChar& c : text) {
        if (c >= u'0' && c <= u'9')
            c = QChar(u'０' + (c.unicode() - u'0'));
    }
    return text;
}

// Unsure and Kept are decided before any comparison, so such a line keeps its own ground whether
// or not its text matches the stored one. Only the remaining outcomes are compared with the stored
// text. An invalid QColor means no mark: mark_scaled_lines tests isValid(), and the other callers
// compare against the three constants.
QColor scaled_line_mark(const amounts::ScaledLine& line, QStringView stored)
{
    using amounts::LineOutcome;
    if (line.outcome == LineOutcome::Unsure)
        return kUnsureLineColor;
    if (line.outcome == LineOutcome::Kept)
        return kKeptLineColor;
    // Any line shown otherwise than stored is marked, whatever the reader
    // called it (the 分量 line's number of people); rounding can give back
    // the very text stored, and then there is nothing to look at.
    return line.text != stored ? kChangedLineColor : QColor();
}

namespace {
struct Counts {
    int changed = 0;
    int unsure = 0;
    int kept = 0;
};

// Lines are tallied by the colour scaled_line_mark gives them, so the summary counts exactly what
// mark_scaled_lines paints. A line past the end of stored is compared with an empty view, so any
// non-empty scaled text there counts as changed.
Counts count(const QList<amounts::ScaledLine>& lines, const QStringList& stored)
{
    Counts n;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QColor mark = scaled_line_mark(lines[i], i < stored.size() ? QStringView(stored[i]) : QStringView());
        // Each comparison adds 0 or 1, and the three constants differ, so each line adds to at
        // most one count.
        n.changed += mark == kChangedLineColor;
        n.unsure += mark == kUnsureLineColor;
        n.kept += mark == kKeptLineColor;
    }
    return n;
}

QString number(int n) { return full_width_digits(QString::number(n)); }
} // namespace

// The first clause is always present, either a count or the "no line changed" sentence. The other
// two clauses appear only when nonzero. They are joined by 。 with none at the end. Example: 3
// changed, 1 unsure, 0 kept gives 「３行を変えました。１行は読み取れずそのまま」.
QString scale_summary(const QList<amounts::ScaledLine>& lines, const QStringList& stored)
{
    const Counts n = count(lines, stored);
    QStringList parts;
    parts << (n.changed > 0 ? QStringLiteral("%1行を変えました").arg(number(n.changed))
                            : QStringLiteral("変えた行はありません"));
    if (n.unsure > 0)
        parts << QStringLiteral("%1行は読み取れずそのまま").arg(number(n.unsure));
    if (n.kept > 0)
        parts << QStringLiteral("%1行はわざとそのまま").arg(number(n.kept));
    return parts.join(u'。');
}

QString scale_details(const QList<amounts::ScaledLine>& lines, const QStringList& stored)
{
    // Each Unsure or Kept line that has a note adds a line 「text」：note under the summary, in list
    // order. Such lines without a note are only counted in the summary.
    QStringList parts{scale_summary(lines, stored)};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QColor mark = scaled_line_mark(lines[i], i < stored.size() ? QStringView(stored[i]) : QStringView());
        if ((mark == kUnsureLineColor || mark == kKeptLineColor) && !lines[i].note.isEmpty())
            parts << QStringLiteral("「%1」：%2").arg(lines[i].text, lines[i].note);
    }
    return parts.join(u'\n');
}

void mark_scaled_lines(RichTextBox* box, const QList<amounts::ScaledLine>& lines, const QStringList& stored)
{
    QTextDocument* doc = box->document();
    QTextCursor c(doc);
    // One edit block makes all the marks a single undo step.
    c.beginEditBlock();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QColor mark = scaled_line_mark(lines[i], i < stored.size() ? QStringView(stored[i]) : QStringView());
        // Line i of lines is taken to be block i of the document. A number past the last block
        // gives an invalid block, and that line is skipped.
        const QTextBlock block = doc->findBlockByNumber(int(i));
        if (!mark.isValid() || !block.isValid())
            continue;
        // The whole line's width, so a mark shows even on a short line.
        c.setPosition(block.position());
        QTextBlockFormat ground;
        ground.setBackground(mark);
        c.mergeBlockFormat(ground);
        if (!lines[i].note.isEmpty()) {
            // The selection runs from the block start to just before its end, because a block's
            // length counts its closing separator. The tooltip is merged onto those characters
            // only.
            c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            QTextCharFormat tip;
            tip.setToolTip(lines[i].note);
            c.mergeCharFormat(tip);
            c.clearSelection();
        }
    }
    c.endEditBlock();
}
