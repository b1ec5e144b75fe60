// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/rich_text_box.h"

#include <QTextCursor>
#include <QTextDocument>

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Tab moves on to the buttons below, as in the window's other boxes;
    // a Tab typed into the body would trap keyboard users in it.
    setTabChangesFocus(true);
    // New text would otherwise take the format of the character before it,
    // a heading's magenta right after a heading.
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::plain_colour_for_typed);
}

QTextCharFormat RichTextBox::plain_format() const
{
    QTextCharFormat f;
    f.setForeground(palette().color(QPalette::Text));
    return f;
}

void RichTextBox::plain_colour_for_typed(int position, int /*removed*/, int added)
{
    if (own_change_ || added <= 0)
        return;
    // A change of colours alone reports as many added as removed; only
    // SelColor makes those, and it is our own change.
    own_change_ = true;
    QTextCursor c(document());
    c.setPosition(position);
    c.setPosition(qMin(position + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    // One undo step with the typing it belongs to.
    c.joinPreviousEditBlock();
    c.mergeCharFormat(plain_format());
    c.endEditBlock();
    own_change_ = false;
}

QString RichTextBox::Text() const
{
    // toPlainText() would also turn no-break spaces into plain ones; the raw
    // text keeps every character and marks block ends with U+2029.
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void RichTextBox::setText(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // New text starts in the box's own colour, not a heading's.
    own_change_ = true;
    setCurrentCharFormat(plain_format());
    setPlainText(plain);
    own_change_ = false;
}

int RichTextBox::Find(const QString& text)
{
    if (text.isEmpty())
        return -1;
    const QTextCursor found = document()->find(text, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return -1;
    setTextCursor(found);
    return found.selectionStart();
}

void RichTextBox::setSelColor(const QColor& color)
{
    QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    QTextCharFormat f;
    f.setForeground(color);
    own_change_ = true;
    c.mergeCharFormat(f);
    own_change_ = false;
}
