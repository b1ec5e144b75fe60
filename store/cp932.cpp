// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// iconv descriptors are costly to open; one encoder per thread is enough
// since everything runs on the user-interface thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t get()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr); // reset shift state
        return cd_;
    }

private:
    iconv_t cd_;
};

Converter& encoder()
{
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

bool encode_raw(QStringView text, QByteArray& out)
{
    // The yen sign is byte 5C, like the backslash; iconv is not asked
    // whether it agrees.
    if (text.contains(QChar(kYenSign))) {
        QString plain = text.toString();
        plain.replace(QChar(kYenSign), QChar(u'\\'));
        return encode_raw(plain, out);
    }
    out.resize(text.size() * 2 + 4);
    iconv_t cd = encoder().get();
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t in_left = size_t(text.size()) * 2;
    char* op = out.data();
    size_t out_left = size_t(out.size());
    // A positive result counts irreversible conversions: refuse those too.
    // (glibc counts none for CP932, so the read-back check in cp932_encode
    // is what catches ¥ and its like.)
    const size_t r = iconv(cd, &in, &in_left, &op, &out_left);
    if (r != 0 || in_left != 0)
        return false;
    out.resize(op - out.data());
    return true;
}

// Whether exactly these bytes decode to one UTF-16 unit, and which.
bool decode_one(iconv_t cd, const char* bytes, size_t n, char16_t& c, int& err)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t out[4] = {};
    char* in = const_cast<char*>(bytes);
    size_t in_left = n;
    char* op = reinterpret_cast<char*>(out);
    size_t out_left = sizeof(out);
    err = 0;
    if (iconv(cd, &in, &in_left, &op, &out_left) == size_t(-1)) {
        err = errno;
        return false;
    }
    c = out[0];
    return in_left == 0 && op == reinterpret_cast<char*>(out + 1);
}

} // namespace

// Decoding goes through a table filled once from iconv itself, so it reads
// every byte sequence exactly as glibc does, at a fraction of iconv's cost
// (the whole file is decoded at start-up and twice in every save).
Cp932Table::Cp932Table()
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open failed: CP932 -> UTF-16LE");
    for (int b = 0; b < 256; ++b) {
        const char one[1] = {char(b)};
        int err = 0;
        char16_t c = 0;
        const bool ok = decode_one(cd, one, 1, c, err);
        lead_[b] = !ok && err == EINVAL; // needs a second byte
        single_[b] = b < 0x80 ? cp932_ascii_char(static_cast<unsigned char>(b)) : ok ? c : u'\uFFFD';
        if (!lead_[b])
            continue;
        for (int t = 0; t < 256; ++t) {
            const char two[2] = {char(b), char(t)};
            if (decode_one(cd, two, 2, c, err))
                pair_[size_t(b - 0x80) * 256 + size_t(t)] = c;
        }
    }
    iconv_close(cd);
}

const Cp932Table& cp932_table()
{
    static const Cp932Table table;
    return table;
}

// Appends the decoded text of bytes to out (one growing buffer, no temporaries).
void cp932_decode_append(QByteArrayView bytes, QString& out)
{
    const Cp932Table& dt = cp932_table();
    const qsizetype start = out.size();
    // Code page 932 never yields more UTF-16 units than it has bytes.
    out.resize(start + bytes.size());
    char16_t* const base = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* o = base;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;)
        i += cp932_char_at(dt, b, i, n, *o++);
    out.resize(start + (o - base));
}

qsizetype cp932_decode_to_cr(const char* bytes, qsizetype i, qsizetype n, char16_t*& out)
{
    const Cp932Table& dt = cp932_table();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = out;
    while (i < n && b[i] != '\r')
        i += cp932_char_at(dt, b, i, n, *o++);
    out = o;
    return i;
}

QString cp932_decode(QByteArrayView bytes)
{
    QString out;
    cp932_decode_append(bytes, out);
    return out;
}

char32_t cp932_reading_form(char32_t c)
{
    switch (c) {
    case 0x005C: return kYenSign; // REVERSE SOLIDUS: byte 5C reads as the yen sign
    case 0x301C: return 0xFF5E; // WAVE DASH -> FULLWIDTH TILDE
    case 0x2016: return 0x2225; // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x2212: return 0xFF0D; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    case 0x00A2: return 0xFFE0; // CENT SIGN
    case 0x00A3: return 0xFFE1; // POUND SIGN
    case 0x00AC: return 0xFFE2; // NOT SIGN
    case 0x2014: return 0x2015; // EM DASH -> HORIZONTAL BAR
    default: return c;
    }
}

QString cp932_reading_text(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out)
        c = QChar(char16_t(cp932_reading_form(c.unicode())));
    return out;
}

Cp932Encoded cp932_encode(QStringView text)
{
    Cp932Encoded result;
    QByteArray bytes;
    if (encode_raw(text, bytes)) {
        // Fast path: everything encodes and reads back in the expected form.
        const QString back = cp932_decode(bytes);
        bool same = back.size() == text.size();
        for (qsizetype i = 0; same && i < text.size(); ++i)
            same = back.at(i).unicode() == cp932_reading_form(text.at(i).unicode());
        if (same) {
            result.bytes = std::move(bytes);
            return result;
        }
    }
    // Slow path: find the first character, by code point, that fails.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len
            = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView one = text.mid(i, len);
        const char32_t cp = len == 2 ? QChar::surrogateToUcs4(one.at(0), one.at(1)) : one.at(0).unicode();
        QByteArray b;
        bool good = len == 1 && encode_raw(one, b);
        if (good) {
            const QString back = cp932_decode(b);
            good = back.size() == 1 && back.at(0).unicode() == cp932_reading_form(cp);
        }
        if (!good) {
            result.bad_char = cp;
            result.bad_index = i;
            return result;
        }
        i += len;
    }
    // Every character alone is fine yet the whole was not; should not happen
    // with a stateless code page, but never write what we could not verify.
    result.bad_char = text.isEmpty() ? U'\0' : char32_t(text.at(0).unicode());
    result.bad_index = 0;
    return result;
}
