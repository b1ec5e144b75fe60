// SPDX-License-Identifier: GPL-3.0-or-later
// Draws SVG pictures at the sizes the first windows show them, at build
// time, into files that the program takes as they are (pictures.h): the
// premultiplied 32-bit pixels, after the width and the height.
// Usage: draw_pictures [SOURCE.svg OUTPUT WIDTH HEIGHT]...
// The credit picture has text, so fonts are needed: run it on the offscreen
// platform.
#include "controls/svg_drawing.h"

#include <QFile>
#include <QGuiApplication>
#include <QtEndian>

#include <cstdio>

namespace {
bool draw(const QString& svg, const QString& output, QSize size)
{
    const QImage image = draw_svg(svg, size);
    if (image.isNull()) {
        std::fprintf(stderr, "draw_pictures: cannot draw %s at %dx%d\n", qPrintable(svg), size.width(), size.height());
        return false;
    }
    QFile out(output);
    const quint32 header[2] = {qToLittleEndian(quint32(image.width())), qToLittleEndian(quint32(image.height()))};
    bool ok = out.open(QIODevice::WriteOnly)
        && out.write(reinterpret_cast<const char*>(header), sizeof header) == qint64(sizeof header);
    for (int y = 0; ok && y < image.height(); ++y)
        ok = out.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4)
            == qint64(image.width()) * 4;
    if (!ok || !out.flush()) {
        std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() % 4 != 0) {
        std::fprintf(stderr, "usage: %s [SOURCE.svg OUTPUT WIDTH HEIGHT]...\n", argv[0]);
        return 2;
    }
    for (qsizetype i = 0; i < args.size(); i += 4)
        if (!draw(args[i], args[i + 1], QSize(args[i + 2].toInt(), args[i + 3].toInt())))
            return 1;
    return 0;
}
