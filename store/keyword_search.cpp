// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/keyword_search.h"

#include "store/cp932.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__) && !defined(KUKU_PLAIN)
#include <emmintrin.h>
#endif

namespace {
// In the character table: "this character does not fold to exactly one
// character on its own" (it folds to several, composes with the character
// before it, or needs the whole line normalised). U+FFFF is a noncharacter,
// and is itself given this mark.
constexpr char16_t kSpecial = 0xFFFF;

// What the scan does at a character: pass it, try the word from it (it
// folds to the word's first character), or fold the line first.
enum : unsigned char { kPass = 0, kFirst = 1, kFold = 2 };

// Katakana to hiragana, then case, for one character already in NFKC.
// ヷヸヹヺ have no hiragana of their own: they become the hiragana with a
// combining voiced mark, which is also what わ and the mark read as, so
// "ﾜﾞ", "ヷ" and "わ゙" all meet.
void append_post_fold(QString& out, char16_t c)
{
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
        out.append(QChar(char16_t(c - 0x60)));
    } else if (c >= 0x30F7 && c <= 0x30FA) {
        static constexpr char16_t base[] = {u'わ', u'ゐ', u'ゑ', u'を'};
        out.append(QChar(base[c - 0x30F7]));
        out.append(QChar(char16_t(0x3099)));
    } else {
        out.append(QChar(QChar::toCaseFolded(c)));
    }
}

QString post_fold(QStringView nfkc)
{
    QString out;
    out.reserve(nfkc.size());
    for (const QChar c : nfkc)
        append_post_fold(out, c.unicode());
    return out;
}

bool is_sound_mark(char16_t c)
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

FoldTables::FoldTables()
{
    // Characters that can stand second in a canonical composition though
    // they do not combine: such a character next to a plain one can change
    // it, so the line must be normalised whole.
    std::vector<bool> second(0x10000, false);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            continue;
        const QString d = QChar::decomposition(c);
        if (d.size() == 2)
            second[d.at(1).unicode()] = true;
    }
    for (char16_t c = 0x1161; c <= 0x1175; ++c) // Hangul vowels and finals
        second[c] = true;
    for (char16_t c = 0x11A8; c <= 0x11C2; ++c)
        second[c] = true;
    auto composes = [&](char16_t d) { return QChar::combiningClass(d) != 0 || second[d]; };

    for (char32_t u = 0; u < 0x10000; ++u) {
        const char16_t c = char16_t(u);
        fold[c] = kSpecial;
        if (QChar::isSurrogate(c) || c == kSpecial || is_sound_mark(c))
            continue;
        // As the character reads once stored (a typed "\\" is "¥").
        const char16_t r = char16_t(cp932_reading_form(c));
        // Hangul syllables are their own NFKC; skip normalising 11,172 of them.
        const bool own_nfkc = QChar::decompositionTag(r) == QChar::NoDecomposition || (r >= 0xAC00 && r <= 0xD7A3);
        const QString nfkc = own_nfkc ? QString(QChar(r)) : QString(QChar(r)).normalized(QString::NormalizationForm_KC);
        if (std::any_of(nfkc.cbegin(), nfkc.cend(), [&](QChar d) { return composes(d.unicode()); }))
            continue;
        const QString folded = post_fold(nfkc);
        if (folded.size() == 1 && folded.front().unicode() != kSpecial)
            fold[c] = folded.front().unicode();
        else
            expansions.insert(c, folded);
    }
    for (size_t c = 0; c < 0x10000; ++c) {
        steps[c] = fold[c] == kSpecial ? kFold : kPass;
        if (fold[c] != kSpecial && fold[c] != c)
            folded_from.emplace_back(fold[c], char16_t(c));
    }
    std::sort(folded_from.begin(), folded_from.end());
    for (char16_t b = 0x3000; b < 0x3100; ++b) {
        for (int v = 0; v < 2; ++v) {
            const QString pair = QString(QChar(b)) + QChar(char16_t(v == 0 ? 0x3099 : 0x309A));
            const QString folded = post_fold(pair.normalized(QString::NormalizationForm_KC));
            composed[v][b - 0x3000] = folded.size() == 1 ? folded.front().unicode() : 0;
        }
    }
}

const FoldTables& tables()
{
    static const std::unique_ptr<const FoldTables> t = std::make_unique<const FoldTables>();
    return *t;
}

// In the tables by code: the character takes two bytes (its step class is
// in the two bits below).
constexpr unsigned char kTwoBytes = 4;
constexpr unsigned char kClass = 3;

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

// The characters the byte filter passes by without a look at the tables:
// a single byte other than the half-width sound marks, and two bytes that
// make a kanji of the first and second levels, a katakana, a hiragana, a
// full-width digit or small letter, or common punctuation. That is nearly
// everything recipes are written in, told in a few comparisons of 16 bytes
// at a time; the rest (other symbols, the rarer rows, bytes that make no
// character, and the codes of the word's first character) is looked up.
// A 64-byte block with nothing to look up costs no branch the processor can
// mispredict: covering the full-width digits, rows 88 and 98 and the wider
// punctuation made a scan of 3,000,000 lines about 15% faster for the
// vector work it adds (bench/README.md, the keyword search).
constexpr bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool passed_by_filter(unsigned b, unsigned n)
{
    if (!is_lead_byte(b))
        return b != 0xDE && b != 0xDF;
    auto in = [](unsigned x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
    const bool trail = in(n, 0x40, 0xFC) && n != 0x7F;
    const bool kanji = (in(b, 0x89, 0xE9) && b != 0x98) || (b == 0x88 && n >= 0x9F) || (b == 0x98 && n <= 0x72);
    const bool kana
        = (b == 0x83 && n <= 0x96) || (b == 0x82 && (in(n, 0x4F, 0x58) || in(n, 0x81, 0x9A) || in(n, 0x9F, 0xF1)));
    const bool punctuation
        = b == 0x81 && (in(n, 0x40, 0x49) || in(n, 0x51, 0x62) || in(n, 0x65, 0x8C) || in(n, 0x8F, 0xAC));
    return (kanji || kana || punctuation) && trail;
}

// The byte filter for one word: of 64 bytes, which are lead bytes, and
// which start a character the scan must look up (were they a character's
// start): all but those passed_by_filter passes by, and the codes of the
// word's first character among those, which it looks for by value.
class ByteFilter {
public:
    // Enough for every character's codes but U+FFFD's.
    static constexpr int kPairs = 2, kSingles = 2;

    // False when the word's first character has more codes than the
    // filter looks for (only U+FFFD has); every character is looked up then.
    bool set_probes(const std::vector<quint16>& probes)
    {
#if defined(__SSE2__) && !defined(KUKU_PLAIN)
        // Unused probes look for byte FF, which is no character: what they
        // find is merely looked up.
        unsigned char pair_lead[kPairs] = {0xFF, 0xFF}, pair_trail[kPairs] = {0xFF, 0xFF};
        unsigned char single[kSingles] = {0xFF, 0xFF};
        int pairs = 0, singles = 0;
        for (const quint16 code : probes) {
            if (code >= 0x100 && pairs < kPairs) {
                pair_lead[pairs] = code >> 8;
                pair_trail[pairs++] = code & 0xFF;
            } else if (code < 0x100 && singles < kSingles) {
                single[singles++] = code;
            } else {
                return false;
            }
        }
        for (int k = 0; k < kPairs; ++k) {
            pair_lead_[k] = _mm_set1_epi8(char(pair_lead[k]));
            pair_trail_[k] = _mm_set1_epi8(char(pair_trail[k]));
        }
        for (int k = 0; k < kSingles; ++k)
            single_[k] = _mm_set1_epi8(char(single[k]));
#endif
        return probes.size() <= size_t(kPairs + kSingles);
    }

    // p[0..64] readable.
    Q_ALWAYS_INLINE quint64 masks(const unsigned char* p, bool filter, quint64& lead) const
    {
#if defined(__SSE2__) && !defined(KUKU_PLAIN)
        if (filter) {
            quint64 l = 0, look = 0;
            for (int i = 0; i < 4; ++i) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
                const __m128i is_lead = in_range(_mm_xor_si128(b, _mm_set1_epi8(0x20)), 0xA1, 0xDC);
                auto eq = [&](int c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(char(c))); };
                auto either = [](__m128i x, __m128i y) { return _mm_or_si128(x, y); };
                const __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi8(n, _mm_set1_epi8(0x7F)), in_range(n, 0x40, 0xFC));
                const __m128i kanji = either(_mm_andnot_si128(eq(0x98), in_range(b, 0x89, 0xE9)),
                                             either(_mm_and_si128(eq(0x88), in_range(n, 0x9F, 0xFF)),
                                                    _mm_and_si128(eq(0x98), in_range(n, 0x00, 0x72))));
                const __m128i kana
                    = either(_mm_and_si128(eq(0x83), in_range(n, 0x00, 0x96)),
                             _mm_and_si128(eq(0x82),
                                           either(either(in_range(n, 0x4F, 0x58), in_range(n, 0x81, 0x9A)),
                                                  in_range(n, 0x9F, 0xF1))));
                const __m128i punct = _mm_and_si128(eq(0x81),
                                                    either(either(in_range(n, 0x40, 0x49), in_range(n, 0x51, 0x62)),
                                                           either(in_range(n, 0x65, 0x8C), in_range(n, 0x8F, 0xAC))));
                const __m128i passed = _mm_and_si128(either(either(kanji, kana), punct), trail);
                __m128i m = _mm_or_si128(_mm_andnot_si128(passed, is_lead), in_range(b, 0xDE, 0xDF));
                for (int k = 0; k < kPairs; ++k)
                    m = _mm_or_si128(
                        m, _mm_and_si128(_mm_cmpeq_epi8(b, pair_lead_[k]), _mm_cmpeq_epi8(n, pair_trail_[k])));
                for (int k = 0; k < kSingles; ++k)
                    m = _mm_or_si128(m, _mm_cmpeq_epi8(b, single_[k]));
                l |= quint64(quint32(_mm_movemask_epi8(is_lead))) << (16 * i);
                look |= quint64(quint32(_mm_movemask_epi8(m))) << (16 * i);
            }
            lead = l;
            return look;
        }
#else
        Q_UNUSED(filter);
#endif
        const Cp932Table& dt = cp932_table();
        quint64 l = 0;
        for (int i = 0; i < 64; ++i)
            l |= quint64(dt.lead(p[i])) << i;
        lead = l;
        return ~quint64(0);
    }

private:
#if defined(__SSE2__) && !defined(KUKU_PLAIN)
    // Which bytes of x lie in lo..hi: shifted to start at -128, one signed
    // comparison.
    static Q_ALWAYS_INLINE __m128i in_range(__m128i x, int lo, int hi)
    {
        return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - lo))),
                              _mm_set1_epi8(char(-128 + (hi - lo + 1))));
    }
    __m128i pair_lead_[kPairs], pair_trail_[kPairs], single_[kSingles];
#endif
};

CodeTables::CodeTables()
{
    const Cp932Table& dt = cp932_table();
    const FoldTables& t = tables();
    for (unsigned b = 0; b < 0x100; ++b) {
        byte_filter = byte_filter && dt.lead(b) == is_lead_byte(b);
        const size_t row = size_t(b) << 8;
        if (!dt.lead(b)) {
            const char16_t f = t.fold[dt.single(b)];
            // CR ends a line and is in no line's text: never a character
            // the scan looks at.
            const unsigned char step = f == kSpecial && b != '\r' ? kFold : kPass;
            std::fill_n(fold.begin() + row, 0x100, f);
            std::fill_n(steps.begin() + row, 0x100, step);
            if (f != kSpecial && b != '\r')
                folded_from.emplace_back(f, quint16(b));
            if (const auto it = t.expansions.constFind(dt.single(b)); it != t.expansions.cend())
                expansions.emplace_back(quint16(b), *it);
            continue;
        }
        for (unsigned tb = 0; tb < 0x100; ++tb) {
            const char16_t c = dt.pair(b, tb);
            const char16_t f = c ? t.fold[c] : t.fold[u'\uFFFD'];
            fold[row + tb] = f;
            steps[row + tb] = !c ? kFold : (f == kSpecial ? kFold : kPass) | kTwoBytes;
            if (c && f != kSpecial)
                folded_from.emplace_back(f, quint16(row + tb));
            if (const auto it = c ? t.expansions.constFind(c) : t.expansions.cend(); it != t.expansions.cend())
                expansions.emplace_back(quint16(row + tb), *it);
        }
    }
    for (unsigned u = 0; u < 0x10000; ++u)
        byte_filter = byte_filter && (!passed_by_filter(u >> 8, u & 0xFF) || (steps[u] & kClass) == kPass);
    // And the vector filter passes by nothing passed_by_filter does not:
    // each lead byte with every byte after it, 32 pairs to 64 bytes.
    ByteFilter filter;
    filter.set_probes({});
    alignas(16) unsigned char pairs[80] = {};
    for (unsigned b = 0; b < 0x100 && byte_filter; ++b) {
        for (unsigned n0 = 0; n0 < 0x100; n0 += 32) {
            for (unsigned j = 0; j < 32; ++j) {
                pairs[2 * j] = static_cast<unsigned char>(b);
                pairs[2 * j + 1] = static_cast<unsigned char>(n0 + j);
            }
            quint64 lead = 0;
            const quint64 look = filter.masks(pairs, true, lead);
            for (unsigned j = 0; j < 32; ++j)
                if (!(look >> (2 * j) & 1) && !passed_by_filter(b, n0 + j))
                    byte_filter = false;
        }
    }
    if (!byte_filter)
        qWarning("keyword search: the byte filter disagrees with the code tables; every character is looked up");
    std::sort(folded_from.begin(), folded_from.end());
}

const CodeTables& code_tables()
{
    static const std::unique_ptr<const CodeTables> t = std::make_unique<const CodeTables>();
    return *t;
}

// Which of 64 bytes start a character, from their lead-byte mask, given
// whether the run of lead bytes right before them has odd length (then
// updated for the next 64). A byte after a byte that is no lead byte starts
// a character; in a run of lead bytes they pair off from its start, so a
// byte is a trail byte when the run of lead bytes right before it has odd
// length. That holds as long as every lead byte at a start makes a
// character with the byte after it; the scan folds a line that breaks it.
// The runs are told apart without a loop: adding a run's lowest bit clears
// the whole run, so adding the starts of the runs that start at even
// positions clears exactly those runs.
Q_ALWAYS_INLINE quint64 char_starts(quint64 lead, quint64& odd_run)
{
    constexpr quint64 kEven = 0x5555555555555555;
    const quint64 run_starts = lead & ~(lead << 1);
    // A run going on from the 64 bytes before counts from where it began.
    const quint64 even_starts = run_starts & kEven & ~odd_run;
    const quint64 even_runs = lead & ~(lead + even_starts);
    const quint64 odd_runs = lead & ~even_runs;
    const quint64 trails = ((even_runs << 1) & ~kEven) | ((odd_runs << 1) & kEven) | odd_run;
    odd_run = odd_runs >> 63;
    return ~trails;
}

// Folds line into out as fold_for_search would, but through the tables, so
// that a line with a half-width sound mark or a "℃" costs a few nanoseconds
// a character rather than a normalisation. Falls back to the normalisation
// for anything the tables do not cover.
void fold_line(QStringView line, QString& out)
{
    const FoldTables& t = tables();
    out.resize(0);
    const qsizetype n = line.size();
    const char16_t* p = line.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        const char16_t f = t.fold[c];
        const bool mark_next = i + 1 < n && is_sound_mark(p[i + 1]);
        if (f != kSpecial) {
            if (mark_next) {
                if (const char16_t both = t.compose(f, p[i + 1])) {
                    out.append(QChar(both));
                    ++i;
                    continue;
                }
            }
            out.append(QChar(f));
        } else if (is_sound_mark(c)) {
            // Not taken by the character before it: the combining mark alone.
            out.append(QChar(char16_t(c == 0xFF9E || c == 0x3099 ? 0x3099 : 0x309A)));
        } else if (const auto it = t.expansions.constFind(c); it != t.expansions.cend() && !mark_next) {
            out.append(*it);
        } else {
            out = fold_for_search(line);
            return;
        }
    }
}

// A scan of a line through the character table alone, without folding it.
enum class Scan { Found, Missing, NeedsFolding };

Q_ALWAYS_INLINE Scan scan_unfolded(const unsigned char* steps, const char16_t* fold, QStringView line,
                                   const char16_t* w, qsizetype m)
{
    const char16_t* p = line.utf16();
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char step = steps[p[i]];
        if (step == kPass)
            continue;
        if (step == kFold)
            return Scan::NeedsFolding;
        if (n - i >= m) {
            qsizetype j = 1;
            while (j < m && fold[p[i + j]] == w[j])
                ++j;
            // A sound mark right after would change the last character.
            if (j == m && (i + m == n || fold[p[i + m]] != kSpecial))
                return Scan::Found;
        }
    }
    return Scan::Missing;
}

// The records of the table: [label, end) for each "料理名" label.
template <typename F> void for_each_record(const LineTable& t, F f)
{
    const auto labels = t.label_lines(LineTag::NameLabel);
    const auto eofs = t.label_lines(LineTag::Eof);
    const qsizetype n = t.line_count();
    auto eof = eofs.begin();
    for (size_t r = 0; r < labels.size(); ++r) {
        const qsizetype k = labels[r];
        qsizetype end = r + 1 < labels.size() ? labels[r + 1] : n;
        while (eof != eofs.end() && *eof < k)
            ++eof;
        if (eof != eofs.end() && *eof < end)
            end = *eof;
        f(k, end);
    }
}

bool names_a_dish(const LineTable& t, qsizetype label) { return t.tag(label + 1) != LineTag::GenreLabel; }
} // namespace

QString fold_for_search(QStringView text)
{
    return post_fold(cp932_reading_text(text).normalized(QString::NormalizationForm_KC));
}

QStringList search_words(QStringView typed)
{
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && typed[i] != u' ' && typed[i] != u'\u3000')
            continue;
        if (i > start)
            words.append(fold_for_search(typed.mid(start, i - start)));
        start = i + 1;
    }
    return words;
}

WordMatcher::WordMatcher(QString folded_word) : word_(std::move(folded_word))
{
    fold_always_ = word_.isEmpty() || word_.contains(QChar(kSpecial));
    if (fold_always_)
        return;
    const FoldTables& t = tables();
    fold_ = t.fold.data();
    const char16_t w0 = word_.front().unicode();
    steps_ = std::make_unique<std::array<unsigned char, 0x10000>>(t.steps);
    if (t.fold[w0] == w0)
        (*steps_)[w0] = kFirst;
    const auto from = std::lower_bound(t.folded_from.begin(), t.folded_from.end(), std::pair(w0, char16_t(0)));
    for (auto it = from; it != t.folded_from.end() && it->first == w0; ++it)
        (*steps_)[it->second] = kFirst;

    const CodeTables& ct = code_tables();
    code_fold_ = ct.fold.data();
    code_steps_ = std::make_unique<std::array<unsigned char, 0x10000>>(ct.steps);
    auto& steps = *code_steps_;
    const auto by_code = std::lower_bound(ct.folded_from.begin(), ct.folded_from.end(), std::pair(w0, quint16(0)));
    for (auto it = by_code; it != ct.folded_from.end() && it->first == w0; ++it) {
        const size_t code = it->second;
        const size_t first = code < 0x100 ? code << 8 : code;
        const size_t last = code < 0x100 ? first + 0x100 : first + 1;
        for (size_t u = first; u < last; ++u)
            steps[u] = (steps[u] & ~kClass) | kFirst;
        if (code < 0x100 ? passed_by_filter(unsigned(code), 0)
                         : passed_by_filter(unsigned(code >> 8), unsigned(code & 0xFF)))
            probes_.push_back(quint16(code));
    }
    // A character that folds to several, none of which the word holds, can
    // be no part of a match, nor change its neighbours: the scan passes it
    // by rather than fold the line ("１７０℃の油" for any word without "°"
    // or "c").
    for (const auto& [code, text] : ct.expansions) {
        if (std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return word_.contains(c); }))
            continue;
        const size_t first = code < 0x100 ? size_t(code) << 8 : code;
        const size_t last = code < 0x100 ? first + 0x100 : first + 1;
        for (size_t u = first; u < last; ++u)
            steps[u] = (steps[u] & ~kClass) | kPass;
    }
}

bool WordMatcher::found_by_folding(QStringView line) const
{
    fold_line(line, buffer_);
    return buffer_.contains(word_);
}

bool WordMatcher::found_in(QStringView line) const
{
    if (!fold_always_) {
        const Scan s = scan_unfolded(steps_->data(), fold_, line, QStringView(word_).utf16(), word_.size());
        if (s != Scan::NeedsFolding)
            return s == Scan::Found;
    }
    return found_by_folding(line);
}

bool WordMatcher::line_found_by_folding(const LineTable& table, qsizetype k) const
{
    decoded_.resize(0);
    cp932_decode_append(table.raw_line(k), decoded_);
    return found_by_folding(decoded_);
}

bool WordMatcher::matches_at(const unsigned char* b, qsizetype at, qsizetype end) const
{
    // A line feed after a carriage return ends a line: it is in no text.
    if (b[at] == '\n' && at > 0 && b[at - 1] == '\r')
        return false;
    const unsigned char* steps = code_steps_->data();
    auto code = [&](qsizetype q) { return unsigned(b[q]) << 8 | (q + 1 < end ? b[q + 1] : 0u); };
    const char16_t* w = QStringView(word_).utf16();
    const qsizetype m = word_.size();
    qsizetype q = at + 1 + (steps[code(at)] >> 2);
    for (qsizetype j = 1; j < m; ++j) {
        if (q >= end || b[q] == '\r')
            return false;
        const unsigned u = code(q);
        if (code_fold_[u] != w[j])
            return false;
        q += 1 + (steps[u] >> 2);
    }
    // A sound mark right after would change the last character.
    return q >= end || b[q] == '\r' || (steps[code(q)] & kClass) != kFold;
}

namespace {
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
    ByteFilter filter;
    bool filtered; // false: every character is looked up
};

ScanWord scan_word(const unsigned char* steps, const char16_t* fold, const QString& word,
                   const std::vector<quint16>& probes)
{
    ScanWord w{steps, fold, word.size() > 1 ? int(word.at(1).unicode()) : -1, {}, false};
    w.filtered = code_tables().byte_filter && w.filter.set_probes(probes);
    return w;
}

// Scans the bytes [first, last) of whole lines, line ends included, 64 at a
// time; line ends are no lead bytes, so characters' starts are found across
// them as within a line.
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
} // namespace

bool WordMatcher::found_in_lines(const LineTable& table, qsizetype from, qsizetype end) const
{
    from = std::max<qsizetype>(from, 0);
    end = std::min(end, table.line_count());
    if (fold_always_) {
        for (qsizetype k = from; k < end; ++k)
            if (line_found_by_folding(table, k))
                return true;
        return false;
    }
    if (from >= end)
        return false;
    const std::span<const quint32> starts = table.raw_starts();
    const auto* b = reinterpret_cast<const unsigned char*>(table.raw_bytes().data());
    const qsizetype last = starts[size_t(end)];

    class Hits final : public ScanHits {
    public:
        Hits(const WordMatcher& w, const LineTable& t, qsizetype from, qsizetype end, qsizetype last)
            : w_(w), t_(t), from_(from), end_(end), last_(last)
        {
        }
        qsizetype first(qsizetype at) override
        {
            found = w_.matches_at(reinterpret_cast<const unsigned char*>(t_.raw_bytes().data()), at, last_);
            return found ? last_ : at + 1;
        }
        qsizetype fold(qsizetype at) override
        {
            const std::span<const quint32> starts = t_.raw_starts();
            const qsizetype k
                = qsizetype(std::upper_bound(starts.begin() + from_, starts.begin() + end_ + 1, quint32(at))
                            - starts.begin())
                - 1;
            found = w_.line_found_by_folding(t_, k);
            return found ? last_ : starts[size_t(k) + 1];
        }
        bool found = false;

    private:
        const WordMatcher& w_;
        const LineTable& t_;
        qsizetype from_, end_, last_;
    } hits(*this, table, from, end, last);

    scan_bytes(b, table.raw_bytes().size(), starts[size_t(from)], last,
               scan_word(code_steps_->data(), code_fold_, word_, probes_), hits);
    return hits.found;
}

std::vector<size_t> WordMatcher::records_holding(const LineTable& table, std::span<const LineRange> records) const
{
    std::vector<size_t> found;
    if (fold_always_) {
        for (size_t r = 0; r < records.size(); ++r)
            if (found_in_lines(table, records[r].first, records[r].second))
                found.push_back(r);
        return found;
    }
    const std::span<const quint32> starts = table.raw_starts();
    const auto* b = reinterpret_cast<const unsigned char*>(table.raw_bytes().data());

    // Through one run of adjacent records: at a hit, the record it lies in
    // is found and the scan goes on at the next.
    class Hits final : public ScanHits {
    public:
        Hits(const WordMatcher& w, const LineTable& t, std::span<const LineRange> records, std::vector<size_t>& found)
            : w_(w), t_(t), records_(records), found_(found)
        {
        }
        size_t r = 0; // the record the scan is in
        qsizetype first(qsizetype at) override
        {
            enter(at);
            const qsizetype end = byte_end();
            if (!w_.matches_at(reinterpret_cast<const unsigned char*>(t_.raw_bytes().data()), at, end))
                return at + 1;
            found_.push_back(r);
            return end;
        }
        qsizetype fold(qsizetype at) override
        {
            enter(at);
            const std::span<const quint32> starts = t_.raw_starts();
            const qsizetype k = qsizetype(std::upper_bound(starts.begin() + records_[r].first,
                                                           starts.begin() + records_[r].second + 1, quint32(at))
                                          - starts.begin())
                - 1;
            if (!w_.line_found_by_folding(t_, k))
                return starts[size_t(k) + 1];
            found_.push_back(r);
            return byte_end();
        }

    private:
        qsizetype byte_end() const { return t_.raw_starts()[size_t(records_[r].second)]; }
        void enter(qsizetype at)
        {
            while (byte_end() <= at)
                ++r;
        }
        const WordMatcher& w_;
        const LineTable& t_;
        std::span<const LineRange> records_;
        std::vector<size_t>& found_;
    } hits(*this, table, records, found);

    const ScanWord word = scan_word(code_steps_->data(), code_fold_, word_, probes_);
    for (size_t r = 0; r < records.size();) {
        size_t run_end = r + 1;
        while (run_end < records.size() && records[run_end].first == records[run_end - 1].second)
            ++run_end;
        hits.r = r;
        scan_bytes(b, table.raw_bytes().size(), starts[size_t(records[r].first)],
                   starts[size_t(records[run_end - 1].second)], word, hits);
        r = run_end;
    }
    return found;
}

std::vector<qsizetype> find_records_with_words(const LineTable& table, const QStringList& folded_words)
{
    std::vector<WordMatcher::LineRange> records;
    records.reserve(table.label_lines(LineTag::NameLabel).size());
    for_each_record(table, [&](qsizetype k, qsizetype end) {
        if (names_a_dish(table, k))
            records.emplace_back(k, end);
    });
    std::vector<qsizetype> found;
    if (folded_words.isEmpty()) {
        for (const auto& [k, end] : records)
            found.push_back(k + 1);
        return found;
    }
    std::vector<WordMatcher> words;
    for (const QString& w : folded_words)
        words.emplace_back(w);

    // Look first for the word the fewest records hold, so that most records
    // are dismissed after one scan: count hits in a spread sample of records.
    if (words.size() > 1) {
        constexpr size_t kSample = 128;
        const size_t step = std::max<size_t>(1, records.size() / kSample);
        std::vector<std::pair<int, size_t>> hits; // records holding it, word
        for (size_t w = 0; w < words.size(); ++w)
            hits.emplace_back(0, w);
        for (size_t r = 0; r < records.size(); r += step)
            for (auto& [h, w] : hits)
                h += words[w].found_in_lines(table, records[r].first, records[r].second);
        std::stable_sort(hits.begin(), hits.end(), [](auto a, auto b) { return a.first < b.first; });
        std::vector<WordMatcher> ordered;
        for (const auto& [h, w] : hits)
            ordered.push_back(std::move(words[w]));
        words = std::move(ordered);
    }

    // Each word only through the records that hold the words before it.
    for (const WordMatcher& w : words) {
        const std::vector<size_t> holding = w.records_holding(table, records);
        for (size_t i = 0; i < holding.size(); ++i)
            records[i] = records[holding[i]];
        records.resize(holding.size());
    }
    found.reserve(records.size());
    for (const auto& [k, end] : records)
        found.push_back(k + 1);
    return found;
}
