// SPDX-License-Identifier: GPL-3.0-or-later
// The real import of one file in a process of its own, for the reliability
// tests to run under an address-space limit, on a named pipe, or as
// another user: the file read as the window reads it, then the preview's
// rows built from it.
//
//   import_probe PATH
//   import_probe --zip-threads N PATH   the zip's entries read on N threads
//                                        (as a machine of N cores reads them),
//                                        then their recipes
//
// The outcome, one "key value" per line: recipes (how many were read),
// rows (how many the preview would show), first and last (the names of the
// first and last recipe), peak (the process's largest address space, kB),
// error (the reason, empty when the file was read). Exit 0 whenever the
// import itself came back, whatever it said.
#include "exchange/import_files.h"
#include "exchange/import_rows.h"
#include "exchange/zip_archive.h"

#include <QFile>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// VmPeak from /proc/self/status.
long long peak_kb()
{
    long long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmPeak: %lld", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}

} // namespace

int main(int argc, char** argv)
{
    const bool zip_threads = argc == 4 && std::strcmp(argv[1], "--zip-threads") == 0;
    if (argc != 2 && !zip_threads) {
        std::fprintf(stderr, "usage: import_probe [--zip-threads N] PATH\n");
        return 2;
    }
    ImportRead read;
    if (zip_threads) {
        QFile f(QString::fromLocal8Bit(argv[3]));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QList<QByteArray> entries;
        const ZipRead zip = read_zip_each(
            bytes, [](const QString&) { return true; }, {}, {}, [&](qsizetype n) { entries.resize(n); },
            [&](qsizetype k, ZipEntry&& e) { entries[k] = std::move(e.data); }, std::atoi(argv[2]));
        read.error = zip.error;
        if (zip.error.isEmpty())
            for (const QByteArray& e : entries)
                read.recipes += read_import_bytes(e, ImportFormat::Json, QStringLiteral("e.json")).recipes;
    } else {
        read = read_import_file(QString::fromLocal8Bit(argv[1]));
    }
    const qsizetype rows = read.recipes.isEmpty() ? 0 : rows_of(read.recipes).size();
    const QString first = read.recipes.isEmpty() ? QString() : read.recipes.first().fields.name;
    const QString last = read.recipes.isEmpty() ? QString() : read.recipes.last().fields.name;
    std::printf("recipes %lld\nrows %lld\nfirst %s\nlast %s\npeak %lld\nerror %s\n",
                static_cast<long long>(read.recipes.size()), static_cast<long long>(rows), first.toUtf8().constData(),
                last.toUtf8().constData(), peak_kb(), read.error.toUtf8().constData());
    return 0;
}
