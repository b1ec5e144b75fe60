// SPDX-License-Identifier: GPL-3.0-or-later
// Telling, 64 bytes of code page 932 text at a time, which bytes start a
// character and which of those a keyword scan must look up: SSE2 compares
// 16 bytes at once; the plain form, compiled everywhere, looks up every
// character.
#pragma once

#include "store/cp932.h"

#include <QtGlobal>

#include <vector>

#if defined(__SSE2__) && !defined(KUKU_PLAIN)
#include <emmintrin.h>
#endif

namespace byte_filter {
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
// vector work it adds (bench/RESULTS.md, the keyword search).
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

    // p[0..64] readable. Returns which bytes to look up (were they a
    // character's start) and sets lead to which are lead bytes.
    Q_ALWAYS_INLINE quint64 masks(const unsigned char* p, bool filter, quint64& lead) const
    {
#if defined(__SSE2__) && !defined(KUKU_PLAIN)
        if (filter)
            return masks_sse2(p, lead);
#else
        Q_UNUSED(filter);
#endif
        return masks_plain(p, lead);
    }

    // Without the filter: every character is looked up.
    static Q_ALWAYS_INLINE quint64 masks_plain(const unsigned char* p, quint64& lead)
    {
        const Cp932Table& dt = cp932_table();
        quint64 l = 0;
        for (int i = 0; i < 64; ++i)
            l |= quint64(dt.lead(p[i])) << i;
        lead = l;
        return ~quint64(0);
    }

#if defined(__SSE2__) && !defined(KUKU_PLAIN)
    Q_ALWAYS_INLINE quint64 masks_sse2(const unsigned char* p, quint64& lead) const
    {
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
            const __m128i kana = either(_mm_and_si128(eq(0x83), in_range(n, 0x00, 0x96)),
                                        _mm_and_si128(eq(0x82),
                                                      either(either(in_range(n, 0x4F, 0x58), in_range(n, 0x81, 0x9A)),
                                                             in_range(n, 0x9F, 0xF1))));
            const __m128i punct = _mm_and_si128(eq(0x81),
                                                either(either(in_range(n, 0x40, 0x49), in_range(n, 0x51, 0x62)),
                                                       either(in_range(n, 0x65, 0x8C), in_range(n, 0x8F, 0xAC))));
            const __m128i passed = _mm_and_si128(either(either(kanji, kana), punct), trail);
            __m128i m = _mm_or_si128(_mm_andnot_si128(passed, is_lead), in_range(b, 0xDE, 0xDF));
            for (int k = 0; k < kPairs; ++k)
                m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(b, pair_lead_[k]), _mm_cmpeq_epi8(n, pair_trail_[k])));
            for (int k = 0; k < kSingles; ++k)
                m = _mm_or_si128(m, _mm_cmpeq_epi8(b, single_[k]));
            l |= quint64(quint32(_mm_movemask_epi8(is_lead))) << (16 * i);
            look |= quint64(quint32(_mm_movemask_epi8(m))) << (16 * i);
        }
        lead = l;
        return look;
    }
#endif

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
} // namespace byte_filter
