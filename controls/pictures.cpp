// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QList>
#include <QResource>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <utility>

namespace {
// QIcon(svg) that hands out the sizes the build drew and keeps what it
// handed out. The SVG icon itself (and Qt's plugin for it) is only made
// for what the build did not draw.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(const QString& svg) : svg_(svg) { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode != QIcon::Normal || state != QIcon::Off)
            return icon().pixmap(size, 1.0, mode, state);
        for (const auto& [s, pm] : kept_)
            if (s == size)
                return pm;
        const QImage drawn = drawn_at_build(svg_, size);
        const QPixmap pm = drawn.isNull() ? icon().pixmap(size, 1.0, mode, state) : QPixmap::fromImage(drawn);
        kept_.append({size, pm});
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    // As the SVG icon: no sizes of its own (a window's creation then asks
    // for the sizes the build drew).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QIconEngine* clone() const override { return new DrawnIconEngine(svg_); }
    QString key() const override { return QStringLiteral("KukurinaDrawnSvg"); }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return !QFile::exists(svg_); }

private:
    QIcon& icon()
    {
        if (!icon_)
            icon_.emplace(svg_);
        return *icon_;
    }

    QString svg_;
    std::optional<QIcon> icon_;
    QList<std::pair<QSize, QPixmap>> kept_;
};

QString drawn_name(const QString& svg, QSize size)
{
    return QStringLiteral(":/drawn/%1_%2x%3.argb")
        .arg(QFileInfo(svg).completeBaseName())
        .arg(size.width())
        .arg(size.height());
}
} // namespace

QImage drawn_at_build(const QString& svg, QSize size)
{
    if (!svg.startsWith(QLatin1String(":/images/")) || qGuiApp->devicePixelRatio() != 1.0)
        return {};
    const QResource resource(drawn_name(svg, size));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() < 8)
        return {};
    // The width and the height, then the rows of premultiplied pixels.
    const uchar* bytes = resource.data();
    quint32 header[2];
    std::memcpy(header, bytes, sizeof header);
    const int width = int(qFromLittleEndian(header[0]));
    const int height = int(qFromLittleEndian(header[1]));
    if (width <= 0 || height <= 0 || resource.size() != 8 + qint64(width) * height * 4)
        return {};
    // The resource lies in the program's memory for the whole run.
    return QImage(bytes + 8, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
}

QPixmap svg_picture(const QString& svg, QSize size)
{
    const QImage drawn = drawn_at_build(svg, size);
    if (!drawn.isNull())
        return QPixmap::fromImage(drawn);
    return QIcon(svg).pixmap(size);
}

QIcon svg_icon(const QString& svg) { return QIcon(new DrawnIconEngine(svg)); }
