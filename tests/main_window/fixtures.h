// SPDX-License-Identifier: GPL-3.0-or-later
// Small line tables and data files for the main window's tests.
#pragma once

#include "store/cp932.h"
#include "store/line_table.h"

#include <QFile>
#include <QStringList>

// The ten fixed lines of a record, then its body.
inline QStringList record(const QString& name, const QString& genre, const QString& kind, const QString& method,
                          const QString& calories, const QStringList& body = {})
{
    QStringList r
        = {QStringLiteral("料理名"), name,   QStringLiteral("ジャンル"), genre,   QStringLiteral("種別"), kind,
           QStringLiteral("調理法"), method, QStringLiteral("カロリー"), calories};
    return r + body;
}

// A whole file: header line, the records, "EOF".
inline QByteArray file_bytes(const QStringList& records_lines)
{
    const QStringList lines = QStringList{QString()} + records_lines + QStringList{QStringLiteral("EOF")};
    return cp932_encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).bytes;
}

inline LineTable table_of(const QStringList& records_lines)
{
    LineTable t;
    t.assign(file_bytes(records_lines));
    return t;
}

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The records A, B and C of the filter walk-through.
inline QStringList abc_records()
{
    return record("A", "和食", "肉料理", "焼く", "300") + record("B", "洋食", "肉料理", "煮る", "450")
        + record("C", "和食", "魚貝料理", "焼く", "200");
}
