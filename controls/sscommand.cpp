// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/sscommand.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <qdrawutil.h>

namespace {
const QColor kFace(0xC0, 0xC0, 0xC0);

double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relative_luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

std::optional<QColor> caption_edge(const QColor& caption)
{
    if (contrast_ratio(caption, kFace) >= kMinCaptionContrast)
        return std::nullopt;
    // Of the greys that keep the contrast, the one least unlike the face;
    // black or white when no grey between them does better.
    std::optional<QColor> best;
    double best_to_face = 0;
    for (int v = 0; v <= 255; ++v) {
        const QColor grey(v, v, v);
        if (contrast_ratio(caption, grey) < kMinCaptionContrast)
            continue;
        const double to_face = contrast_ratio(grey, kFace);
        if (!best || to_face < best_to_face) {
            best = grey;
            best_to_face = to_face;
        }
    }
    return best;
}

QPoint caption_edge_offset(const QColor& caption, const QColor& edge)
{
    return relative_luminance(edge) > relative_luminance(caption) ? QPoint(-1, -1) : QPoint(1, 1);
}

QColor button_face() { return kFace; }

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
    pal.setColor(QPalette::Button, kFace);
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
    pal.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Shadow, Qt::black);
    // The focused button gets a black frame round its bevel, as the
    // platform's buttons had; the style's own focus mark is faint or only
    // drawn after a Tab, and the focus must show however it came.
    const bool focused = hasFocus();
    QRect bevel = rect();
    if (focused) {
        p.setPen(kFocusMarkColor);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        bevel.adjust(1, 1, -1, -1);
    }
    qDrawWinButton(&p, bevel, pal, sunken, &pal.brush(QPalette::Button));

    QRect text_rect = rect().adjusted(2, 2, -2, -2);
    if (sunken)
        text_rect.translate(1, 1);
    // Crisp glyphs, as the platform's 3-D buttons drew them: no blend of
    // caption and face at the glyphs' borders to weaken the contrast.
    QFont f = font();
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    const QColor caption = isEnabled() ? fore_ : pal.color(QPalette::Disabled, QPalette::ButtonText);
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // A caption too close to the grey face gets a one-pixel edge on one
    // side, so the strokes stand out from the face and from each other.
    if (const std::optional<QColor> edge = caption_edge(caption)) {
        p.setPen(*edge);
        p.drawText(text_rect.translated(caption_edge_offset(caption, *edge)), flags, text());
    }
    p.setPen(caption);
    p.drawText(text_rect, flags, text());
    if (focused) {
        // And a dotted rectangle inside the bevel, every other pixel.
        QPen dots(kFocusMarkColor, 0);
        dots.setDashPattern({1, 1});
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

void SSCommand::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Held down, it clicks once: a repeat must not save or search again.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SSCommand::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved();
    QPushButton::mouseMoveEvent(event);
}

bool SSCommand::hitButton(const QPoint& pos) const { return isVisible() && QPushButton::hitButton(pos); }
