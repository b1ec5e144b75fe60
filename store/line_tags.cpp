// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/line_tags.h"

#include "store/cp932.h"
#include "store/vocabulary.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

const std::vector<QStringView>& category_words()
{
    // Genres, kinds and methods each with its all-text; "その他" once.
    static const std::vector<QStringView> words = [] {
        std::vector<QStringView> w;
        auto add = [&w](auto list, QStringView all) {
            for (const QStringView word : list)
                if (std::find(w.begin(), w.end(), word) == w.end())
                    w.push_back(word);
            w.push_back(all);
        };
        add(vocabulary::genres, vocabulary::all_genres);
        add(vocabulary::kinds, vocabulary::all_kinds);
        add(vocabulary::methods, vocabulary::all_methods);
        return w;
    }();
    return words;
}

namespace {

struct TaggedText {
    QStringView text;
    LineTag tag;
};

// The tagged texts grouped by length, so a line is compared only with the
// few texts as long as itself. Every one is two to five characters long.
constexpr qsizetype kShortest = 2;
constexpr qsizetype kLongest = 5;

const std::vector<TaggedText>* tagged_by_length()
{
    static const auto table = [] {
        std::array<std::vector<TaggedText>, kLongest + 1> by_length;
        const TaggedText labels[] = {
            {vocabulary::name_label, LineTag::NameLabel},         {vocabulary::genre_label, LineTag::GenreLabel},
            {vocabulary::kind_label, LineTag::KindLabel},         {vocabulary::method_label, LineTag::MethodLabel},
            {vocabulary::calories_label, LineTag::CaloriesLabel}, {vocabulary::end_of_file, LineTag::Eof},
        };
        for (const TaggedText& t : labels)
            by_length[size_t(t.text.size())].push_back(t);
        const auto& words = category_words();
        for (size_t i = 0; i < words.size(); ++i)
            by_length[size_t(words[i].size())].push_back({words[i], LineTag(int(LineTag::FirstWord) + int(i))});
        return by_length;
    }();
    return table.data();
}

} // namespace

LineTag classify_line(QStringView text)
{
    const qsizetype len = text.size();
    if (len < kShortest || len > kLongest)
        return LineTag::Other; // most lines
    for (const TaggedText& t : tagged_by_length()[len])
        if (t.text.front() == text.front() && t.text == text)
            return t.tag;
    return LineTag::Other;
}

namespace {

// Characters that more than one byte sequence reads as (the NEC and IBM
// copies of some kanji and symbols, and U+FFFD, which any byte that starts
// no character reads as). A text made of other characters is read from one
// byte sequence only: its encoding.
const std::vector<bool>& shared_chars()
{
    static const std::vector<bool> shared = [] {
        std::vector<unsigned char> sources(0x10000);
        auto count = [&](char16_t c) {
            if (sources[c] < 2)
                ++sources[c];
        };
        const Cp932Table& t = cp932_table();
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80)
                count(cp932_ascii_char(uchar(b)));
            else if (!t.lead(uchar(b)))
                count(t.single(uchar(b)));
            else
                for (int trail = 0; trail < 256; ++trail)
                    if (const char16_t c = t.pair(uchar(b), uchar(trail)))
                        count(c);
        }
        std::vector<bool> more(0x10000);
        for (size_t c = 0; c < sources.size(); ++c)
            more[c] = sources[c] > 1;
        more[0xFFFD] = true;
        return more;
    }();
    return shared;
}

} // namespace

// The bytes that alone read as text, when only they do.
std::optional<QByteArray> only_encoding(QStringView text)
{
    const std::vector<bool>& shared = shared_chars();
    for (const QChar c : text)
        if (shared[c.unicode()])
            return std::nullopt;
    Cp932Encoded e = cp932_encode(text);
    if (!e.ok() || cp932_decode(e.bytes) != text)
        return std::nullopt;
    return std::move(e.bytes);
}

namespace {

// The tagged texts by the bytes that alone read as them, so that a line is
// tagged without decoding it. Empty when some tagged text could be read
// from other bytes too (not so in code page 932 as glibc reads it): lines
// are then decoded to be tagged.
struct TaggedBytes {
    QByteArray bytes;
    LineTag tag;
};

const std::array<std::vector<TaggedBytes>, kLongestTaggedBytes + 1>* tagged_bytes()
{
    static const auto table = [] {
        std::array<std::vector<TaggedBytes>, kLongestTaggedBytes + 1> by_length;
        for (qsizetype len = kShortest; len <= kLongest; ++len) {
            for (const TaggedText& t : tagged_by_length()[len]) {
                const std::optional<QByteArray> bytes = only_encoding(t.text);
                if (!bytes || size_t(bytes->size()) > kLongestTaggedBytes)
                    return std::optional<decltype(by_length)>();
                by_length[size_t(bytes->size())].push_back({*bytes, t.tag});
            }
        }
        return std::optional(by_length);
    }();
    return table ? &*table : nullptr;
}

// The tag of the line b[0 .. len), which holds no CR.
} // namespace

LineTag classify_tagged_length_bytes(const char* b, size_t len)
{
    if (const auto* by_length = tagged_bytes()) {
        for (const TaggedBytes& t : (*by_length)[len])
            if (t.bytes[0] == b[0] && std::memcmp(t.bytes.constData(), b, len) == 0)
                return t.tag;
        return LineTag::Other;
    }
    char16_t text[kLongestTaggedBytes];
    char16_t* o = text;
    cp932_decode_to_cr(b, 0, qsizetype(len), o);
    return classify_line(QStringView(text, o - text));
}
