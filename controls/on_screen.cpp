// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/on_screen.h"

#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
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
            make_room();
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

    // The frame around the inside: the window system's once it has framed
    // the window, before that an estimate (a title bar and thin borders, as
    // most window managers draw them).
    QMargins frame_margins() const
    {
        return framed() ? window_->windowHandle()->frameMargins() : QMargins(4, 28, 4, 4);
    }

    // A window of fixed layout larger than the screen's available area (a
    // small screen, a large scale factor) keeps its layout at its size and
    // shows it through a scroll area as large as the screen allows: every
    // control stays reachable, by scrolling or by the keyboard, which
    // scrolls to the control it moves to.
    void make_room()
    {
        QScreen* screen = window_->screen();
        if (scrolled_ || !screen)
            return;
        const QSize room = screen->availableGeometry().size().shrunkBy(frame_margins());
        const QSize size = window_->size();
        if (size.width() <= room.width() && size.height() <= room.height())
            return;
        // A window that may be resized lays itself out anew at a size that fits.
        if (window_->minimumSize() != window_->maximumSize()) {
            window_->resize(size.boundedTo(room).expandedTo(window_->minimumSize()));
            return;
        }
        scrolled_ = true;
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("kuku_room"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->viewport()->setAutoFillBackground(false);
        if (auto* main = qobject_cast<QMainWindow*>(window_)) {
            QWidget* central = main->takeCentralWidget();
            central->setFixedSize(central->size());
            scroll->setWidget(central);
            main->setCentralWidget(scroll);
        } else {
            // The window's controls move into one inside of the window's
            // size, in the same places and the same order for Tab.
            QList<QWidget*> chain;
            for (QWidget* w = window_->nextInFocusChain(); w && w != window_; w = w->nextInFocusChain())
                chain << w;
            auto* inside = new QWidget;
            inside->setFixedSize(size);
            inside->setAutoFillBackground(true);
            for (QObject* child : window_->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (w && !w->isWindow()) {
                    const QRect at = w->geometry();
                    const bool shown = !w->isHidden();
                    w->setParent(inside);
                    w->setGeometry(at);
                    w->setVisible(shown);
                }
            }
            scroll->setParent(window_);
            scroll->setWidget(inside);
            for (qsizetype i = 1; i < chain.size(); ++i)
                if (chain[i - 1]->focusPolicy() != Qt::NoFocus && chain[i]->focusPolicy() != Qt::NoFocus)
                    QWidget::setTabOrder(chain[i - 1], chain[i]);
        }
        window_->setFixedSize(size.boundedTo(room));
        if (!qobject_cast<QMainWindow*>(window_)) {
            scroll->setGeometry(window_->rect());
            scroll->show();
        }
    }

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
        // estimated frame.
        const QMargins estimate = frame_margins();
        const QRect frame(window_->pos(), window_->size().grownBy(estimate));
        const QPoint to = fit_inside(frame, available);
        if (to == frame.topLeft())
            return false;
        window_->move(to + QPoint(estimate.left(), estimate.top()));
        return true;
    }

    QWidget* window_;
    bool scrolled_ = false;
    bool settled_ = false;
    bool recheck_pending_ = false;
    int tries_ = 0;
};

} // namespace

void keep_on_screen(QWidget* window) { new OnScreen(window); }
