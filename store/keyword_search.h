// SPDX-License-Identifier: GPL-3.0-or-later
// Keyword search over the line table: which records hold every word the user
// typed, matched the way a Japanese reader expects rather than byte for byte.
//
// Folding: a text and a word are compared as they read once stored (a
// typed backslash is "¥", a typed "〜" is "～"), after NFKC (half-width katakana
// with their sound marks compose, full-width letters and digits become
// ASCII, "℃" becomes "°C"), katakana turned into hiragana, and case folded.
// Kanji readings are not guessed.
//
// The table is never folded, nor even decoded, as a whole: a folded copy of
// every line would cost more memory than the search may take, and decoding
// every line at every search more time. Lines are read as their code page
// 932 bytes: the characters' starts are found 64 bytes at a time, and a
// table by character code says which characters fold to the word's first
// one. Most lines consist of characters that fold one to one, and those are
// compared as they stand; only a line holding a half-width sound mark, a
// character that needs normalising, bytes that make no character, or a
// character that folds to several ("℃" is "°c") one of which the word
// holds, is decoded and folded, into small buffers, when a search reaches
// it.
#pragma once

#include "store/line_table.h"
#include "store/search_fold.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// One folded word, ready to look for in lines as the table holds them.
class WordMatcher {
public:
    explicit WordMatcher(QString folded_word);
    // Whether fold_for_search(line) holds the word. A word never spans lines.
    bool found_in(QStringView line) const;
    // Whether any of the lines from .. end-1 of table holds the word (the
    // text of line k being cp932_decode(table.raw_line(k))).
    bool found_in_lines(const LineTable& table, qsizetype from, qsizetype end) const;
    // Which of records (line ranges from .. end-1, ascending, none
    // overlapping) hold the word, as indexes into records, ascending. Runs
    // of adjacent records are scanned in one pass, not record by record.
    using LineRange = std::pair<qsizetype, qsizetype>;
    std::vector<size_t> records_holding(const LineTable& table, std::span<const LineRange> records) const;
    const QString& word() const { return word_; }

private:
    QString word_;
    // The word holds a character the character table uses as its mark for
    // "fold this line first", so every line is folded before comparing.
    bool found_by_folding(QStringView line) const;
    // Line k decoded and folded.
    bool line_found_by_folding(const LineTable& table, qsizetype k) const;
    // Whether the word lies at the character starting at b[at], which folds
    // to its first character; the bytes end at end (or sooner, at a CR).
    bool matches_at(const unsigned char* b, qsizetype at, qsizetype end) const;

    bool fold_always_ = false;
    // For found_in, by UTF-16 character: 0 nothing to do, 1 it folds to the
    // word's first character, 2 it does not fold to one character alone.
    // One byte a character keeps the scan's table small and its test single.
    std::unique_ptr<std::array<unsigned char, 0x10000>> steps_;
    const char16_t* fold_ = nullptr; // the shared character table
    // The same by code page 932 code (a character's first byte, shifted
    // left by 8, with the byte after it), plus whether the character takes
    // two bytes; bytes that make no character are to be folded.
    std::unique_ptr<std::array<unsigned char, 0x10000>> code_steps_;
    const char16_t* code_fold_ = nullptr; // shared: the folded character at a code
    // The codes that fold to the word's first character among those the
    // scan's byte filter would pass by: it looks for these by value.
    std::vector<quint16> probes_;
    mutable QString buffer_;
    mutable QString decoded_;
};

// The name lines (the line after each "料理名" label) of the records that
// hold every word, in table order, each record once. A record runs from its
// "料理名" label up to the next "料理名" label or "EOF" line; lines before
// the first label and between an "EOF" and the next label belong to none.
// A label directly followed by "ジャンル" names no dish and is skipped, as
// in the list of every dish. No words: every dish.
std::vector<qsizetype> find_records_with_words(const LineTable& table, const QStringList& folded_words);
