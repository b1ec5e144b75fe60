// SPDX-License-Identifier: GPL-3.0-or-later
// Finding where lines end in the data file's bytes: a CR always ends a line
// (it is never the second byte of a character), so no decoding is needed.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && !defined(KUKU_PLAIN)
#include <emmintrin.h>
#endif

// Where the next CR is, at or after p; n when there is none.
inline size_t next_cr_plain(const char* b, size_t p, size_t n)
{
    const void* at = std::memchr(b + p, '\r', n - p);
    return at ? size_t(static_cast<const char*>(at) - b) : n;
}

#if defined(__SSE2__) && !defined(KUKU_PLAIN)
// The same, 16 bytes at a time in the loop itself: recipe lines are short
// (about 17 bytes), and a call to memchr per line costs more than the line.
// Measured on the sample recipes repeated to 50 MB (2.9 million lines), a
// scan of every line end: 25 ms against memchr's 36-38 ms, in four rounds
// of five (a small program timing both on the same bytes, -O2); that is
// about a sixth of a 3-million-line load.
inline size_t next_cr_sse2(const char* b, size_t p, size_t n)
{
    const __m128i cr = _mm_set1_epi8('\r');
    for (; p + 16 <= n; p += 16) {
        const unsigned hits
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p)), cr)));
        if (hits)
            return p + size_t(__builtin_ctz(hits));
    }
    return next_cr_plain(b, p, n);
}
#endif

inline size_t next_cr(const char* b, size_t p, size_t n)
{
#if defined(__SSE2__) && !defined(KUKU_PLAIN)
    return next_cr_sse2(b, p, n);
#else
    return next_cr_plain(b, p, n);
#endif
}
