// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a realistic data file of at least N lines for the start-up
// benchmark: kukurina_make_data DIR N puts DIR/kukudat2.txt (N = 0 gives an
// empty file).
#include "bench/datagen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR LINES\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const qsizetype lines = QByteArray(argv[2]).toLongLong();
    if (lines == 0) {
        QDir().mkpath(dir);
        QFile f(QDir(dir).filePath(QStringLiteral("kukudat2.txt")));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) ? 0 : 1;
    }
    const BenchFile f = make_bench_file(dir, lines);
    std::printf("%s %lld\n", qPrintable(f.path), static_cast<long long>(f.lines));
    return 0;
}
