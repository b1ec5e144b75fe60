// SPDX-License-Identifier: GPL-3.0-or-later
// Byte fixtures in and out of files, for every test: code page 932 text,
// CR LF lines, and files written or the test stopped.
#pragma once

#include "store/cp932.h"
#include "store/line_table.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Text to code page 932 bytes; every test text must be encodable.
inline QByteArray sjis(const QString& text)
{
    const Cp932Encoded e = cp932_encode(text);
    if (!e.ok())
        qFatal("test text not in code page 932: %s", qPrintable(text));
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

// Writes the file whole, or stops the test: a fixture that silently wrote
// nothing would make every check after it meaningless.
inline void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        qFatal("cannot write the fixture %s: %s", qPrintable(path), qPrintable(f.errorString()));
}

// The file's bytes; a null array when it cannot be read.
inline QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table holding exactly these lines.
inline LineTable table_of_lines(const QStringList& lines)
{
    LineTable t;
    t.assign(sjis_lines(lines));
    return t;
}
