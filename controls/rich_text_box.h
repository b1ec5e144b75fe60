// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe body editor: plain text in and out with CR LF line breaks, and
// the find-and-colour calls that the heading highlighter uses.
#pragma once

#include <QColor>
#include <QTextCharFormat>
#include <QTextEdit>

class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    // The plain text, colours dropped, lines separated by CR LF.
    QString Text() const;
    // Replaces everything with plain text; CR LF and lone CR end lines.
    void setText(const QString& text);

    // Searches the whole text from its start and selects the first
    // occurrence. Returns its position, or -1 (the selection then stays).
    int Find(const QString& text);
    // Colours the current selection. Only text coloured so stays coloured:
    // whatever is typed or pasted later, next to it or inside it, takes the
    // box's plain colour.
    void setSelColor(const QColor& color);

private:
    void plain_colour_for_typed(int position, int removed, int added);

    QTextCharFormat plain_format() const;
    bool own_change_ = false;
};
