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
// A name without the zip's UTF-8 mark is read as UTF-8 when it is valid
// UTF-8 and as code page 932 otherwise, as Japanese Windows writes names.
ZipRead read_zip(const QByteArray& zip, const std::function<bool(const QString&)>& want, const ZipLimits& limits = {},
                 const std::function<bool(qint64, qint64)>& progress = {});

// The same work with each entry handed over as soon as it is read: the
// entries are read on up to `threads` threads at once (0: one a core; under
// an address-space limit no more than it leaves room for), each
// with an archive of its own over the same bytes. prepare(n) is told how
// many entries are wanted before use(k, entry) is first called with the
// k-th of them, on the thread that read it, in no set order; neither is
// called for a zip that does not open or has too many entries. The outcome (error, cancelled) is the
// one read_zip gives, the first fault in the archive's order; entries stays
// empty. want and progress are called on the calling thread only.
ZipRead read_zip_each(const QByteArray& zip, const std::function<bool(const QString&)>& want, const ZipLimits& limits,
                      const std::function<bool(qint64, qint64)>& progress,
                      const std::function<void(qsizetype)>& prepare,
                      const std::function<void(qsizetype, ZipEntry&&)>& use, int threads = 0);

// An entry's name as stored (raw bytes), as the zip's readers show it.
QString zip_entry_name(QByteArrayView raw);

struct ZipWrite {
    QByteArray bytes;
    QString error;
    bool cancelled = false;
};

// A zip of the entries, deflated, names marked UTF-8. progress as above
// (as a fraction of 1000 while libzip writes).
ZipWrite write_zip(const QList<ZipEntry>& entries, const std::function<bool(qint64, qint64)>& progress = {});

// libzip dates every entry of a zip it opens with mktime, and glibc's
// mktime looks at /etc/localtime again at each call while TZ is unset: one
// stat for each of 10,000 recipes, a quarter of an import. Naming that same
// zone in TZ lets it look once (Qt reads the name as the same zone). Call
// at the start of main, before any thread; a TZ already set is kept.
void name_local_time_zone_once();
