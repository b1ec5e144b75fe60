// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/file_composition.h"

namespace {

// An upper bound on the size of the file that walk_pieces makes, without
// walking: each line not ending in CR LF gains at most one byte.
quint64 composed_size_bound(const LineTable& table, QByteArrayView record)
{
    return quint64(table.raw_bytes().size()) + quint64(table.line_count() - table.crlf_lines()) + quint64(record.size())
        + 7;
}

} // namespace

bool composed_too_large(const LineTable& table, QByteArrayView record)
{
    if (composed_size_bound(table, record) <= quint64(LineTable::kMaxBytes))
        return false;
    quint64 size = 0;
    walk_pieces(table, record, [&](QByteArrayView p) { size += quint64(p.size()); });
    return size > quint64(LineTable::kMaxBytes);
}

QByteArray compose_file(const LineTable& table, QByteArrayView record)
{
    qsizetype size = 0;
    walk_pieces(table, record, [&](QByteArrayView p) { size += p.size(); });
    QByteArray out;
    out.reserve(size);
    walk_pieces(table, record, [&](QByteArrayView p) { out.append(p); });
    return out;
}
