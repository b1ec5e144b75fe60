// SPDX-License-Identifier: GPL-3.0-or-later
// Records and whole data files built from them, for the tests of the
// listings and the windows.
#pragma once

#include "tests/common/data_files.h"

// The ten fixed lines of a record, then its body.
inline QStringList record(const QString& name, const QString& genre, const QString& kind, const QString& method,
                          const QString& calories, const QStringList& body = {})
{
    QStringList r
        = {QStringLiteral("料理名"), name,   QStringLiteral("ジャンル"), genre,   QStringLiteral("種別"), kind,
           QStringLiteral("調理法"), method, QStringLiteral("カロリー"), calories};
    return r + body;
}

// A whole file: an empty header line, the records, "EOF".
inline QByteArray file_bytes(const QStringList& records_lines)
{
    return sjis_lines(QStringList{QString()} + records_lines + QStringList{QStringLiteral("EOF")});
}

// A table of that whole file.
inline LineTable table_of_records(const QStringList& records_lines)
{
    LineTable t;
    t.assign(file_bytes(records_lines));
    return t;
}

// The records A, B and C of the filter walk-through.
inline QStringList abc_records()
{
    return record("A", "和食", "肉料理", "焼く", "300") + record("B", "洋食", "肉料理", "煮る", "450")
        + record("C", "和食", "魚貝料理", "焼く", "200");
}
