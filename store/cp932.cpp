#include "store/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// iconv descriptors are costly to open; one per direction per thread is enough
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

Converter& decoder()
{
    thread_local Converter c("UTF-16LE", "CP932");
    return c;
}

Converter& encoder()
{
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

bool encode_raw(QStringView text, QByteArray& out)
{
    out.resize(text.size() * 2 + 4);
    iconv_t cd = encoder().get();
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t in_left = size_t(text.size()) * 2;
    char* op = out.data();
    size_t out_left = size_t(out.size());
    const size_t r = iconv(cd, &in, &in_left, &op, &out_left);
    if (r == size_t(-1) || in_left != 0)
        return false;
    out.resize(op - out.data());
    return true;
}

} // namespace

void cp932_decode_append(QByteArrayView bytes, QString& out)
{
    const qsizetype start = out.size();
    // Code page 932 never yields more UTF-16 units than it has bytes.
    out.resize(start + bytes.size());
    char16_t* base = reinterpret_cast<char16_t*>(out.data());
    char* op = reinterpret_cast<char*>(base + start);
    size_t out_left = size_t(bytes.size()) * 2;
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = size_t(bytes.size());
    iconv_t cd = decoder().get();
    while (in_left > 0) {
        const size_t r = iconv(cd, &in, &in_left, &op, &out_left);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) // cannot happen given the size above; be safe
            break;
        // EILSEQ or EINVAL: one undecodable byte becomes U+FFFD.
        *reinterpret_cast<char16_t*>(op) = u'\uFFFD';
        op += 2;
        out_left -= 2;
        ++in;
        --in_left;
    }
    out.resize((reinterpret_cast<char16_t*>(op)) - base);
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
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()
                               && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView one = text.mid(i, len);
        const char32_t cp = len == 2 ? QChar::surrogateToUcs4(one.at(0), one.at(1))
                                     : one.at(0).unicode();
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
