// SPDX-License-Identifier: GPL-3.0-or-later
// What a text reads as in a search: its stored reading, NFKC, katakana
// turned into hiragana, then case; and the tables that fold one character,
// or one code page 932 code, at a time, so that a line is rarely
// normalised whole.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

// The folded form of a text: its stored reading, NFKC, then katakana to
// hiragana, then case.
QString fold_for_search(QStringView text);

// The words of a typed search text, each folded: spaces, half or full
// width, separate them; empty words are dropped.
QStringList search_words(QStringView typed);

namespace search_fold {
// In the character table: "this character does not fold to exactly one
// character on its own" (it folds to several, composes with the character
// before it, or needs the whole line normalised). U+FFFF is a noncharacter,
// and is itself given this mark.
constexpr char16_t kSpecial = 0xFFFF;

// What the scan does at a character: pass it, try the word from it (it
// folds to the word's first character), or fold the line first.
enum : unsigned char { kPass = 0, kFirst = 1, kFold = 2 };

// In the tables by code: the character takes two bytes (its step class is
// in the two bits below).
constexpr unsigned char kTwoBytes = 4;
constexpr unsigned char kClass = 3;

inline bool is_sound_mark(char16_t c)
{
    // Half-width and combining voiced and semi-voiced marks.
    return c == 0xFF9E || c == 0xFF9F || c == 0x3099 || c == 0x309A;
}

// What every line is folded with, built at the first search and kept for
// the run (a few hundred kilobytes, the same for any table).
struct FoldTables {
    // The folded character of each character that folds to exactly one and
    // cannot compose with a neighbour; kSpecial for every other.
    std::array<char16_t, 0x10000> fold{};
    // Characters that fold to several, none of which composes: their folds.
    QHash<char16_t, QString> expansions;
    // A folded kana followed by a voiced (0) or semi-voiced (1) mark, as
    // one folded character; 0 where the pair does not compose.
    std::array<std::array<char16_t, 0x100>, 2> composed{};
    // kFold where fold is kSpecial, else kPass: each word's scan steps start
    // as a copy of it.
    std::array<unsigned char, 0x10000> steps{};
    // (folded, character) for every character that folds to another single
    // one, sorted: who else folds to a word's first character.
    std::vector<std::pair<char16_t, char16_t>> folded_from;

    FoldTables();
    char16_t compose(char16_t folded_base, char16_t mark) const
    {
        if (folded_base < 0x3000 || folded_base >= 0x3100)
            return 0;
        const int voiced = (mark == 0xFF9E || mark == 0x3099) ? 0 : 1;
        return composed[voiced][folded_base - 0x3000];
    }
};

// Built at the first call and kept for the run.
const FoldTables& tables();

// The character tables again, by code page 932 code: the byte a character
// starts at, shifted left by 8, with the byte after it (a single-byte
// character's row holds the same entry for any byte after it). A lead byte
// without a trail that makes a character with it is U+FFFD and takes one
// byte, as the decoder reads it.
struct CodeTables {
    // The folded character at each code; kSpecial as in FoldTables.
    std::array<char16_t, 0x10000> fold{};
    // kPass or kFold, and kTwoBytes. Bytes that make no character are
    // kFold too: the scan finds characters' starts by assuming they do.
    std::array<unsigned char, 0x10000> steps{};
    // (folded, code) for every character that folds to a single one,
    // sorted; a code below 100 (hex) is a single-byte character's row.
    std::vector<std::pair<char16_t, quint16>> folded_from;
    // (code, folded text) for every character that folds to several and
    // composes with nothing ("℃", "㌔"), codes as in folded_from.
    std::vector<std::pair<quint16, QString>> expansions;
    // Whether the byte filter below may be used: the lead bytes are those
    // it tests for, and every code it passes by is kPass here.
    bool byte_filter = true;

    CodeTables();
};

const CodeTables& code_tables();

// Folds line into out as fold_for_search would, but through the tables, so
// that a line with a half-width sound mark or a "℃" costs a few nanoseconds
// a character rather than a normalisation. Falls back to the normalisation
// for anything the tables do not cover.
void fold_line(QStringView line, QString& out);
} // namespace search_fold
