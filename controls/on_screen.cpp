// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/on_screen.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QPoint fit_inside(const QRect& frame, const QRect& available)
{
    const auto fit = [](int pos, int size, int start, int length) {
        return std::max(start, std::min(pos, start + length - size));
    };
    return {fit(frame.x(), frame.width(), available.x(), available.width()),
            fit(frame.y(), frame.height(), available.y(), available.height())};
}

namespace {

class OnScreen : public QObject {
public:
    explicit OnScreen(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            tries_ = 0;
            settled_ = false;
            fit();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            // Until the window system has framed the window and placed it
            // inside: its frame and its rounding at a scale factor differ
            // from the estimate. A move by the user comes later and stays.
            if (!settled_ && framed())
                settle();
            break;
        default: break;
        }
        return false;
    }

private:
    // A window manager may still be placing the window when a move is asked
    // for, and drop it: asked again a little later, until the frame is
    // inside or a few tries have gone.
    void settle()
    {
        settled_ = !fit() || ++tries_ >= 10;
        if (!settled_ && !recheck_pending_) {
            recheck_pending_ = true;
            QTimer::singleShot(100, this, [this] {
                recheck_pending_ = false;
                if (!settled_ && framed())
                    settle();
            });
        }
    }

    bool framed() const { return window_->windowHandle() && !window_->windowHandle()->frameMargins().isNull(); }

    // Moves the window inside; false when it was inside already.
    bool fit()
    {
        QScreen* screen = window_->screen();
        if (!screen)
            return false;
        const QRect available = screen->availableGeometry();
        if (framed()) {
            const QRect frame = window_->frameGeometry();
            const QPoint to = fit_inside(frame, available);
            if (to == frame.topLeft())
                return false;
            // The inside's position, not the frame's: Qt drops a frame
            // position equal to the one it last asked for, though the window
            // manager may have placed the window elsewhere meanwhile.
            const QMargins m = window_->windowHandle()->frameMargins();
            window_->windowHandle()->setPosition(to + QPoint(m.left(), m.top()));
            return true;
        }
        // Not framed yet: the window is placed by its inside, below an
        // estimated frame (a title bar and thin borders, as most window
        // managers draw them).
        const QMargins estimate(4, 28, 4, 4);
        const QRect frame(window_->pos(), window_->size().grownBy(estimate));
        const QPoint to = fit_inside(frame, available);
        if (to == frame.topLeft())
            return false;
        window_->move(to + QPoint(estimate.left(), estimate.top()));
        return true;
    }

    QWidget* window_;
    bool settled_ = false;
    bool recheck_pending_ = false;
    int tries_ = 0;
};

} // namespace

void keep_on_screen(QWidget* window) { new OnScreen(window); }
