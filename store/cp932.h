// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion between the data file's code page 932 bytes and Unicode text,
// through glibc iconv ("CP932").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The yen sign. Byte 5C reads as it (as on the systems that made these
// files), and both it and a typed backslash are stored as byte 5C.
inline constexpr char16_t kYenSign = u'\u00A5';

// How each byte and byte pair of code page 932 reads, taken once from glibc
// iconv "CP932" itself, so that decoding agrees with it byte for byte.
class Cp932Table {
public:
    Cp932Table();

    // Whether b starts a two-byte character (81-9F and E0-FC).
    bool lead(unsigned char b) const { return lead_[b]; }
    // The character of a byte that is not a lead byte: byte 5C is the yen
    // sign, a byte that is no character at all (80, A0, FD-FF) is U+FFFD.
    char16_t single(unsigned char b) const { return single_[b]; }
    // The character of a lead and trail byte, 0 when they make none.
    char16_t pair(unsigned char b, unsigned char t) const { return pair_[size_t(b - 0x80) * 256 + t]; }

private:
    bool lead_[256] = {};
    char16_t single_[256] = {};
    char16_t pair_[128 * 256] = {};
};

// The table, made on first use.
const Cp932Table& cp932_table();

// A byte below 80: itself, except byte 5C, which is the yen sign on the
// systems that made these files and reads as such to their users.
inline char16_t cp932_ascii_char(unsigned char c) { return c == 0x5C ? kYenSign : char16_t(c); }

// The character at b[i] of the n bytes b into c, and how many bytes it
// takes. A lead byte without a trail that makes a character with it reads
// as U+FFFD and takes one byte, so decoding goes on with the byte after it.
inline qsizetype cp932_char_at(const Cp932Table& t, const unsigned char* b, qsizetype i, qsizetype n, char16_t& c)
{
    const unsigned char x = b[i];
    if (x < 0x80) {
        c = cp932_ascii_char(x);
        return 1;
    }
    if (t.lead(x)) {
        const char16_t two = i + 1 < n ? t.pair(x, b[i + 1]) : 0;
        c = two ? two : u'\uFFFD';
        return two ? 2 : 1;
    }
    c = t.single(x);
    return 1;
}

// The bytes a character takes in code page 932: one for ASCII, the yen sign
// (byte 5C), half-width katakana and U+FFFD (a byte that starts no
// character); two for any other. No character is read both from a single
// byte and from a pair, so a text is read only from bytes this long.
inline size_t cp932_byte_width(char16_t c)
{
    return (c < 0x80 || c == kYenSign || (c >= 0xFF61 && c <= 0xFF9F) || c == 0xFFFD) ? 1 : 2;
}

// Decodes code page 932 as glibc iconv "CP932" reads it, except that byte 5C
// reads as the yen sign rather than a backslash. A byte that
// does not start a valid character reads as U+FFFD and decoding goes on with
// the next byte, so CR and LF always decode as themselves and line structure
// survives broken bytes.
QString cp932_decode(QByteArrayView bytes);
// As cp932_decode, appended to out (which keeps its allocation between calls).
void cp932_decode_append(QByteArrayView bytes, QString& out);

// Decodes bytes[i..n) up to the first CR (or n) into out, which has room for
// n - i units and is moved past the text; returns where decoding stopped: at
// the CR or at n. A line's text is what lies between its start and its CR.
qsizetype cp932_decode_to_cr(const char* bytes, qsizetype i, qsizetype n, char16_t*& out);

struct Cp932Encoded {
    QByteArray bytes;
    // Set when some character would not read back as typed: its code point
    // and its index in the text. bytes is then empty.
    std::optional<char32_t> bad_char;
    qsizetype bad_index = -1;
    bool ok() const { return !bad_char.has_value(); }
};

// Encodes text so that it reads back exactly as typed. The JIS forms that
// Linux input methods type (〜 ‖ − ¢ £ ¬ —) are stored as their code page
// 932 counterparts and read back in the Microsoft form, and a backslash is
// stored as byte 5C and reads back as ¥; any other character that would
// change on the way back (emoji have no code at all) is reported and nothing
// is encoded.
Cp932Encoded cp932_encode(QStringView text);

// The Microsoft form that a JIS form character reads back as, or the
// character itself.
char32_t cp932_reading_form(char32_t c);
// The text as it reads back once stored: every JIS form in its Microsoft form.
QString cp932_reading_text(QStringView text);
