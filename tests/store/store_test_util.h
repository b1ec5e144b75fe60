// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the store tests: byte fixtures in and out of files.
#pragma once

#include "store/cp932.h"
#include "store/line_table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <unistd.h>

namespace store_test {

inline bool running_as_root() { return ::geteuid() == 0; }

// Text to code page 932 bytes; every test text must be encodable.
inline QByteArray sjis(const QString& text)
{
    const Cp932Encoded e = cp932_encode(text);
    if (!e.ok())
        qFatal("test text not in code page 932");
    return e.bytes;
}

// Lines joined and each ended with CR LF, as the program writes them.
inline QByteArray sjis_lines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

inline void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList table_lines(const LineTable& t)
{
    QStringList out;
    for (qsizetype k = 0; k < t.line_count(); ++k)
        out << t.rec_lines(k);
    return out;
}

inline QStringList folder_entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A table holding exactly these lines.
inline LineTable table_of(const QStringList& lines)
{
    LineTable t;
    t.assign(sjis_lines(lines));
    return t;
}

} // namespace store_test
