// Keyword search over the line table: which records hold every word the user
// typed, matched the way a Japanese reader expects rather than byte for byte.
//
// Folding: a text and a word are compared as they read once stored (a
// typed backslash is "¥", a typed "〜" is "～"), after NFKC (half-width katakana
// with their sound marks compose, full-width letters and digits become
// ASCII, "℃" becomes "°C"), katakana turned into hiragana, and case folded.
// Kanji readings are not guessed.
//
// The table is never folded as a whole: a folded copy of every line would
// cost more memory than the search may take. Most lines consist of
// characters that fold one to one, and those are compared through a
// character table as they stand; only a line holding a character that folds
// to several or composes with its neighbour is folded, into a small buffer,
// when a search reaches it.
#pragma once

#include "store/line_table.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

// The folded form of a text: its stored reading, NFKC, then katakana to
// hiragana, then case.
QString fold_for_search(QStringView text);

// The words of a typed search text, each folded: spaces, half or full
// width, separate them; empty words are dropped.
QStringList search_words(QStringView typed);

// One folded word, ready to look for in lines as the table holds them.
class WordMatcher {
public:
    explicit WordMatcher(QString folded_word);
    // Whether fold_for_search(line) holds the word. A word never spans lines.
    bool found_in(QStringView line) const;
    // Whether any of the lines from .. end-1 of table holds the word.
    bool found_in_lines(const LineTable& table, qsizetype from, qsizetype end) const;
    const QString& word() const { return word_; }

private:
    QString word_;
    // The word holds a character the character table uses as its mark for
    // "fold this line first", so every line is folded before comparing.
    bool found_by_folding(QStringView line) const;

    bool fold_always_ = false;
    // For each character of a line: 0 nothing to do, 1 it folds to the
    // word's first character, 2 it does not fold to one character alone.
    // One byte a character keeps the scan's table small and its test single.
    std::unique_ptr<std::array<unsigned char, 0x10000>> steps_;
    const char16_t* fold_ = nullptr; // the shared character table
    mutable QString buffer_;
};

// The name lines (the line after each "料理名" label) of the records that
// hold every word, in table order, each record once. A record runs from its
// "料理名" label up to the next "料理名" label or "EOF" line; lines before
// the first label and between an "EOF" and the next label belong to none.
// A label directly followed by "ジャンル" names no dish and is skipped, as
// in the list of every dish. No words: every dish.
std::vector<qsizetype> find_records_with_words(const LineTable& table, const QStringList& folded_words);
