// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword scan over whole lines of the table's bytes: 64 bytes at a
// time, it finds the characters that fold to a word's first one, or that
// need their line folded, and hands them to the caller.
#pragma once

#include "store/byte_filter.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace byte_scan {
// What the byte scan does at the characters the tables flag. Each returns
// where the scan goes on: past the character (at + 1), further on to skip
// bytes (at a line's start), or at the scan's end or beyond to stop.
class ScanHits {
public:
    // The character at `at` folds to the word's first one.
    virtual qsizetype first(qsizetype at) = 0;
    // The character at `at` needs its line folded.
    virtual qsizetype fold(qsizetype at) = 0;

protected:
    ~ScanHits() = default;
};

// What the byte scan needs of the word.
struct ScanWord {
    const unsigned char* steps; // WordMatcher::code_steps_
    const char16_t* fold; // the folded character at each code
    int second; // the word's second character; -1 if none
    byte_filter::ByteFilter filter;
    bool filtered; // false: every character is looked up
};

ScanWord scan_word(const unsigned char* steps, const char16_t* fold, const QString& word,
                   const std::vector<quint16>& probes);

// Scans the bytes [first, last) of whole lines, line ends included, 64 at a
// time; line ends are no lead bytes, so characters' starts are found across
// them as within a line.
void scan_bytes(const unsigned char* b, qsizetype size, qsizetype first, qsizetype last, const ScanWord& w,
                ScanHits& hits);
} // namespace byte_scan
