// SPDX-License-Identifier: GPL-3.0-or-later
// Exact fractions for amounts: 1/3 of 大さじ１ must come back as 大さじ１
// when tripled, which floating point does not promise. Every operation
// checks for overflow; a result that does not fit is "not a number", and
// the line it came from is left as written.
#pragma once

#include <QtGlobal>

#include <cstdlib>
#include <numeric>

namespace amounts::detail {

struct Rational {
    static constexpr __int128 limit64 = __int128(1) << 62;
    qint64 n = 0;
    qint64 d = 1; // > 0 when valid; 0 marks an overflow or a division by zero

    bool valid() const { return d > 0; }
    static Rational invalid() { return {0, 0}; }

    static Rational make(__int128 num, __int128 den)
    {
        if (den == 0)
            return invalid();
        // Amounts are small: 64-bit division where it suffices, a 128-bit
        // one costs several times as much.
        if (num > -limit64 && num < limit64 && den > -limit64 && den < limit64) {
            qint64 n = qint64(num), d = qint64(den);
            if (d < 0) {
                n = -n;
                d = -d;
            }
            const qint64 g = std::gcd(n, d);
            return {n / g, d / g};
        }
        if (den < 0) {
            num = -num;
            den = -den;
        }
        __int128 a = num < 0 ? -num : num, b = den;
        while (b != 0) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        if (a > 1) {
            num /= a;
            den /= a;
        }
        constexpr __int128 limit = __int128(1) << 62;
        if (num >= limit || num <= -limit || den >= limit)
            return invalid();
        return {qint64(num), qint64(den)};
    }
    static Rational whole(qint64 v) { return {v, 1}; }

    friend Rational operator*(Rational a, Rational b)
    {
        if (!a.valid() || !b.valid())
            return invalid();
        return make(__int128(a.n) * b.n, __int128(a.d) * b.d);
    }
    friend Rational operator/(Rational a, Rational b)
    {
        if (!a.valid() || !b.valid())
            return invalid();
        return make(__int128(a.n) * b.d, __int128(a.d) * b.n);
    }
    friend Rational operator+(Rational a, Rational b)
    {
        if (!a.valid() || !b.valid())
            return invalid();
        return make(__int128(a.n) * b.d + __int128(b.n) * a.d, __int128(a.d) * b.d);
    }
    friend Rational operator-(Rational a, Rational b) { return a + Rational{-b.n, b.d}; }
    // Both sides valid; fractions are kept in lowest terms, so equal values
    // have equal parts.
    friend bool operator==(Rational a, Rational b) { return a.n == b.n && a.d == b.d; }
    friend bool operator<(Rational a, Rational b) { return __int128(a.n) * b.d < __int128(b.n) * a.d; }
    friend bool operator<=(Rational a, Rational b) { return !(b < a); }

    qint64 floor() const { return n >= 0 ? n / d : -((-n + d - 1) / d); }
    bool is_whole() const { return d == 1; }
    double to_double() const { return double(n) / double(d); }
};

} // namespace amounts::detail
