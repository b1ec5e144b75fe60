// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/app_style.h"

#include <QIconEngine>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {
// Stands for a style's icon and asks the style for it the first time it is
// drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    // QPointer needs non-const objects, hence the casts. If the style or the widget is deleted,
    // the pointer turns null and icon() falls back to an empty icon or a call without a widget.
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override
    {
        // A copy shares the icon already loaded, if any, so it does not ask the style again.
        auto* copy = new DeferredIconEngine(style_, which_, widget_);
        copy->icon_ = icon_;
        return copy;
    }
    QString key() const override { return QStringLiteral("KukurinaDeferredStyleIcon"); }
    QString iconName() override { return icon().name(); }
    // Always false, so Qt treats the icon as present without loading it; asking the style here
    // would defeat the deferral.
    bool isNull() override { return false; }

private:
    // The first call asks the style, and later calls reuse the stored icon.
    QIcon& icon()
    {
        if (!icon_)
            icon_.emplace(style_ ? style_->standardIcon(which_, nullptr, widget_) : QIcon());
        return *icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    std::optional<QIcon> icon_;
};
} // namespace

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Only the toolbar extension icons requested without a style option are deferred. Every other
    // request goes straight to the base style.
    if (option == nullptr && (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new DeferredIconEngine(baseStyle(), icon, widget));
    return QProxyStyle::standardIcon(icon, option, widget);
}
