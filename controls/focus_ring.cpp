// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/focus_ring.h"

#include "controls/sscommand.h"

#include <QApplication>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>

namespace {
// QFocusFrame follows its widget as it moves, resizes, hides and changes
// parent; only the drawing is ours, a solid ring the same on every style.
class FocusRing : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;

protected:
    // QFocusFrame stacks itself under its widget, where a neighbour laid
    // out later would cover it (a label right beside a borderless box).
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool eaten = QFocusFrame::eventFilter(watched, event);
        if (isVisible())
            raise();
        return eaten;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        const int w = kFocusRingWidth;
        p.fillRect(QRect(r.left(), r.top(), r.width(), w), kFocusRingColor);
        p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), kFocusRingColor);
        p.fillRect(QRect(r.left(), r.top(), w, r.height()), kFocusRingColor);
        p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), kFocusRingColor);
    }
};

bool wears_ring(const QWidget* w)
{
    // Menus mark their own active item; the buttons draw their own mark.
    return w && !(w->window()->windowType() == Qt::Popup) && !qobject_cast<const SSCommand*>(w);
}
} // namespace

void show_focus_everywhere(QApplication& app)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The ring lives in the focused control's window and goes with it when
    // that window is deleted; a new one is made for the next focus.
    static QPointer<FocusRing> ring;
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget*, QWidget* now) {
        if (!wears_ring(now)) {
            if (ring)
                ring->setWidget(nullptr);
            return;
        }
        if (!ring)
            ring = new FocusRing(now);
        ring->setWidget(now);
        if (ring->isVisible())
            ring->raise();
    });
}
