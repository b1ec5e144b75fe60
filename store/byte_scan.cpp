// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/byte_scan.h"

#include "store/search_fold.h"

#include <bit>
#include <cstring>

namespace byte_scan {
using namespace search_fold;
using byte_filter::char_starts;

ScanWord scan_word(const unsigned char* steps, const char16_t* fold, const QString& word,
                   const std::vector<quint16>& probes)
{
    ScanWord w{steps, fold, word.size() > 1 ? int(word.at(1).unicode()) : -1, {}, false};
    w.filtered = code_tables().byte_filter && w.filter.set_probes(probes);
    return w;
}

void scan_bytes(const unsigned char* b, qsizetype size, qsizetype first, qsizetype last, const ScanWord& w,
                ScanHits& hits)
{
    const unsigned char* const steps = w.steps;
    quint64 odd_run = 0;
    qsizetype skip = first; // the bytes before it are done
    alignas(16) unsigned char pad[80];
    for (qsizetype at = first; at < last;) {
        // 64 bytes and the one after them, zeros past the table's end.
        const unsigned char* p = b + at;
        if (size - at < 65) {
            std::memset(pad, 0, sizeof pad);
            std::memcpy(pad, p, size_t(size - at));
            p = pad;
        }
        quint64 lead = 0;
        const quint64 look = w.filter.masks(p, w.filtered, lead);
        quint64 todo = char_starts(lead, odd_run) & look;
        if (last - at < 64)
            todo &= (quint64(1) << (last - at)) - 1;
        // The characters the tables flag, found without a branch each:
        // almost all are passed by.
        quint64 flagged = 0;
        for (; todo; todo &= todo - 1) {
            const int i = std::countr_zero(todo);
            flagged |= quint64((steps[unsigned(p[i]) << 8 | p[i + 1]] & kClass) != kPass) << i;
        }
        if (skip > at)
            flagged &= ~quint64(0) << (skip - at);
        while (flagged) {
            const int i = std::countr_zero(flagged);
            flagged &= flagged - 1;
            const unsigned u = unsigned(p[i]) << 8 | p[i + 1];
            const unsigned char step = steps[u] & kClass;
            if (step == kFirst && w.second >= 0) {
                // Most characters that fold to the word's first one are not
                // followed by its second: those need no call.
                const qsizetype q = at + i + 1 + (steps[u] >> 2);
                if (q >= last || w.fold[unsigned(b[q]) << 8 | (q + 1 < last ? b[q + 1] : 0u)] != w.second)
                    continue;
            }
            const qsizetype next = step == kFirst ? hits.first(at + i) : hits.fold(at + i);
            if (next <= at + i + 1)
                continue;
            if (next >= last)
                return;
            skip = next;
            flagged = skip - at >= 64 ? 0 : flagged & (~quint64(0) << (skip - at));
        }
        // Bytes to skip start a line: the byte before ends one, so no run
        // of lead bytes goes on into them.
        if (skip > at + 64) {
            at = skip;
            odd_run = 0;
        } else {
            at += 64;
        }
    }
}
} // namespace byte_scan
