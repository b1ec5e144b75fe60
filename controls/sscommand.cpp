#include "controls/sscommand.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <qdrawutil.h>

SSCommand::SSCommand(QWidget* parent) : QPushButton(parent)
{
    setMouseTracking(true);
    setAutoDefault(false);
}

void SSCommand::setForeColor(const QColor& c)
{
    fore_ = c;
    update();
}

void SSCommand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool sunken = isDown();
    QPalette pal = palette();
    pal.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
    pal.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Shadow, Qt::black);
    qDrawWinButton(&p, rect(), pal, sunken, &pal.brush(QPalette::Button));

    QRect text_rect = rect().adjusted(2, 2, -2, -2);
    if (sunken)
        text_rect.translate(1, 1);
    p.setFont(font());
    p.setPen(isEnabled() ? fore_ : pal.color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        fr.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
    }
}

void SSCommand::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved();
    QPushButton::mouseMoveEvent(event);
}

bool SSCommand::hitButton(const QPoint& pos) const
{
    return isVisible() && QPushButton::hitButton(pos);
}
