// SPDX-License-Identifier: GPL-3.0-or-later
// Tagging a line by what it is to the record layout (a label, a category
// word, "EOF" or anything else), from its text or straight from its bytes.
#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// What a line is to the record layout, worked out once per load so that the
// listings can step from label to label and compare tags instead of texts.
// Every text that a record's labels and category fields commonly hold has a
// tag of its own; two lines with the same tag other than Other read the same.
enum class LineTag : unsigned char {
    Other,
    NameLabel, // "料理名"
    GenreLabel, // "ジャンル"
    KindLabel, // "種別"
    MethodLabel, // "調理法"
    CaloriesLabel, // "カロリー"
    Eof, // "EOF"
    FirstWord, // from here on: one tag for each word of category_words()
};

// The category vocabulary and the three all-texts, each with a tag of its
// own: FirstWord + its index here.
const std::vector<QStringView>& category_words();

// The tag of a line's text: classify_line(a) == classify_line(b) != Other
// means a == b.
LineTag classify_line(QStringView text);

// The longest and shortest byte length of a tagged text ("全ジャンル": five
// characters of two bytes; "EOF" and two-byte words).
inline constexpr size_t kShortestTaggedBytes = 2;
inline constexpr size_t kLongestTaggedBytes = 10;

// classify_bytes for a line of kShortestTaggedBytes to kLongestTaggedBytes.
LineTag classify_tagged_length_bytes(const char* b, size_t len);

// The tag of the line b[0 .. len), which holds no CR, without decoding it.
// Most lines are longer than any tagged text: those are told here.
inline LineTag classify_bytes(const char* b, size_t len)
{
    if (len < kShortestTaggedBytes || len > kLongestTaggedBytes)
        return LineTag::Other;
    return classify_tagged_length_bytes(b, len);
}

// The bytes that alone read as text in code page 932, when only they do (a
// text holding a character that several byte sequences read as has none).
std::optional<QByteArray> only_encoding(QStringView text);
