// SPDX-License-Identifier: GPL-3.0-or-later
// The new data file as pieces: the old lines as they lie, each ending mended
// to CR LF, the "EOF" lines left out, then the new records and "EOF".
#pragma once

#include "store/line_table.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// The new file's bytes: every loaded line except those reading "EOF", byte for
// byte as read, then the record, then "EOF". An empty table gets an empty
// header line first so that the record starts at line 1.
QByteArray compose_file(const LineTable& table, QByteArrayView record);

// Whether the file compose_file makes would be too large to load again.
bool composed_too_large(const LineTable& table, QByteArrayView records);

// Walks the new file as pieces, in order: runs of old lines that already end
// in CR LF, straight from the loaded bytes; the other old lines, each followed
// by its own CR LF; then the record and "EOF". Up to the first line that does
// not end in CR LF the table's "EOF" lines are all there is to skip; from
// there the line starts tell where each line ends, so only the byte before
// each start is looked at, and nothing per line is kept: a file of ten
// million empty lines costs no more than its bytes.
template <class Emit> void walk_pieces(const LineTable& table, QByteArrayView record, Emit&& put_piece)
{
    static const QByteArrayView crlf_piece("\r\n", 2);
    // Runs are handed on in pieces of this size at most, so that the bytes
    // just looked at are still in the cache when they are written.
    constexpr size_t kRunPiece = size_t(1) << 19;
    const char* const b = table.raw_bytes().data();
    const std::span<const quint32> starts = table.raw_starts();
    const size_t count = starts.size() - 1;
    size_t run = 0, run_end = 0; // run_end == run: no run open
    bool any = false;
    auto flush = [&] {
        if (run_end > run) {
            put_piece(QByteArrayView(b + run, qsizetype(run_end - run)));
            any = true;
        }
        run = run_end = 0;
    };
    // The lines the table knows to end in CR LF go as whole runs between
    // the "EOF" lines among them, without a look at any line.
    const size_t clean = size_t(table.crlf_lines());
    size_t from = 0;
    auto run_to = [&](size_t line) {
        if (starts[line] > starts[from]) {
            put_piece(QByteArrayView(b + starts[from], qsizetype(starts[line] - starts[from])));
            any = true;
        }
    };
    for (const qsizetype eof : table.label_lines(LineTag::Eof)) {
        if (size_t(eof) >= clean)
            break;
        run_to(size_t(eof));
        from = size_t(eof) + 1;
    }
    if (clean > from) {
        run = starts[from];
        run_end = starts[clean];
    }
    constexpr size_t kBlock = 16;
    size_t by_line_to = 0; // lines before this go one by one
    for (size_t k = clean; k < count; ++k) {
        // Most lines end in CR LF and are not "EOF": a block of such lines
        // (none of them the last) only lengthens the run, without a branch
        // per line. Any other block goes line by line.
        while (k >= by_line_to && k + kBlock < count) {
            bool other = false;
            for (size_t j = k; j < k + kBlock; ++j) {
                const size_t at = starts[j], to = starts[j + 1];
                other |= (b[to - 1] != '\n') | ((to - at == 5) & (b[at] == 'E'));
            }
            if (other) {
                by_line_to = k + kBlock;
                break;
            }
            if (run_end == run)
                run = starts[k];
            else if (starts[k + kBlock] - run > kRunPiece) {
                flush();
                run = starts[k];
            }
            run_end = starts[k + kBlock];
            k += kBlock;
        }
        if (k >= count)
            break;
        const size_t pos = starts[k], next = starts[k + 1];
        if (next == pos)
            continue;
        // A line ends at CR LF or a lone CR; only the last line may have no
        // end, and only there can a LF before the next start be its own text.
        bool crlf;
        size_t end;
        if (k + 1 < count) {
            crlf = b[next - 1] == '\n';
            end = next - (crlf ? 2 : 1);
        } else {
            crlf = next - pos >= 2 && b[next - 1] == '\n' && b[next - 2] == '\r';
            end = crlf ? next - 2 : (b[next - 1] == '\r' ? next - 1 : next);
        }
        // Only the bytes "EOF" decode to the text "EOF".
        if (end - pos == 3 && std::memcmp(b + pos, "EOF", 3) == 0) {
            flush();
        } else if (crlf) {
            if (run_end == run)
                run = pos;
            else if (next - run > kRunPiece) {
                flush();
                run = pos;
            }
            run_end = next;
        } else {
            flush();
            put_piece(QByteArrayView(b + pos, qsizetype(end - pos)));
            put_piece(crlf_piece);
            any = true;
        }
    }
    flush();
    // A new file (or one that held nothing but "EOF") gets an empty header
    // line, so the record starts at line 1 as the readers expect.
    if (!any)
        put_piece(crlf_piece);
    put_piece(record);
    put_piece(QByteArrayView("EOF\r\n", 5));
}
