// SPDX-License-Identifier: GPL-3.0-or-later
// Zips read and written in memory with libzip: nothing is ever extracted
// to disk, so an entry's name (.., an absolute path) is only a name.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What a zip may hold before it is refused as a bomb or a mistake.
struct ZipLimits {
    qint64 max_entries = 200000;
    qint64 max_total = qint64(512) << 20; // uncompressed bytes of the entries read
    qint64 max_entry = qint64(16) << 20;
};

struct ZipEntry {
    QString name;
    QByteArray data;
};

struct ZipRead {
    QList<ZipEntry> entries; // those wanted, in the archive's order
    QString error; // in Japanese; empty when the zip was read
    bool cancelled = false;
};

// Reads the entries of the zip whose names want() accepts. Sizes are
// counted as the bytes come out, not as the zip states them. progress gets
// (done, of) as entries are read and may cancel by returning false.
ZipRead read_zip(const QByteArray& zip, const std::function<bool(const QString&)>& want,
                 const ZipLimits& limits = {}, const std::function<bool(qint64, qint64)>& progress = {});

struct ZipWrite {
    QByteArray bytes;
    QString error;
    bool cancelled = false;
};

// A zip of the entries, deflated, names marked UTF-8. progress as above
// (as a fraction of 1000 while libzip writes).
ZipWrite write_zip(const QList<ZipEntry>& entries, const std::function<bool(qint64, qint64)>& progress = {});
