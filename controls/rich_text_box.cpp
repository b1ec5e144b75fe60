#include "controls/rich_text_box.h"

#include <QTextCursor>
#include <QTextDocument>

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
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
    QTextCharFormat plain_format;
    plain_format.setForeground(palette().color(QPalette::Text));
    setCurrentCharFormat(plain_format);
    setPlainText(plain);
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
    c.mergeCharFormat(f);
}
