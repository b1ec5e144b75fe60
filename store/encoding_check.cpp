// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/encoding_check.h"

#include "store/cp932.h"

#include <QFileInfo>

#include <cstring>

namespace {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(QByteArrayView bytes, bool& beyond_ascii)
{
    beyond_ascii = false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        beyond_ascii = true;
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        if (i + more >= n)
            return false;
        if (b[i + 1] < lo || b[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

bool has_bare_lf(QByteArrayView bytes, int step, int offset)
{
    // In UTF-16 the LF is a unit of its own; step and offset pick the low byte.
    bool lf = false;
    for (qsizetype i = offset; i < bytes.size(); i += step) {
        if (bytes[i] == '\r')
            return false;
        lf = lf || bytes[i] == '\n';
    }
    return lf;
}

} // namespace

std::optional<ForeignEncoding> foreign_encoding(QByteArrayView bytes)
{
    ForeignEncoding f;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        f.name = QStringLiteral("UTF-8（BOM 付き）");
        f.iconv_from = QStringLiteral("UTF-8");
        f.bom = true;
        f.bare_lf = has_bare_lf(bytes, 1, 0);
        return f;
    }
    const bool le_mark = bytes.startsWith("\xFF\xFE");
    const bool be_mark = bytes.startsWith("\xFE\xFF");
    // UTF-16 holds a NUL in every ASCII character (line ends, digits, the
    // "EOF" line), always on the same side; a code page 932 file holds a
    // stray NUL at most, which a save keeps as it is.
    // Counted with memchr: a code page 932 file has none, and every save
    // and change runs this over the whole file.
    qsizetype nul_even = 0, nul_odd = 0;
    const char* const b = bytes.data();
    const char* const end = b + bytes.size();
    for (const char* p = b; p < end && (p = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)))); ++p)
        ++((p - b) % 2 ? nul_odd : nul_even);
    const auto many = [&](qsizetype nuls) { return nuls > 0 && nuls * 2 * 10 >= bytes.size(); }; // a tenth of the units
    const bool le = le_mark || (many(nul_odd) && nul_even == 0);
    const bool be = !le && (be_mark || (many(nul_even) && nul_odd == 0));
    if (le || be) {
        f.name = QString::fromLatin1(le ? "UTF-16LE" : "UTF-16BE");
        // iconv's "UTF-16" reads the mark and drops it.
        f.iconv_from = le_mark || be_mark ? QStringLiteral("UTF-16") : f.name;
        f.bare_lf = has_bare_lf(bytes, 2, le ? 0 : 1);
        return f;
    }
    if (nul_even || nul_odd)
        return std::nullopt;
    bool beyond_ascii = false;
    if (!valid_utf8(bytes, beyond_ascii) || !beyond_ascii)
        return std::nullopt;
    static const QByteArray name_label = cp932_encode(u"料理名").bytes;
    if (bytes.indexOf(QByteArrayView(name_label)) >= 0)
        return std::nullopt;
    f.name = QStringLiteral("UTF-8");
    f.iconv_from = f.name;
    f.bare_lf = has_bare_lf(bytes, 1, 0);
    return f;
}

QString ForeignEncoding::convert_command(const QString& file) const
{
    const QString converted = QFileInfo(file).completeBaseName() + QStringLiteral("-cp932.txt");
    QString command = bom ? QStringLiteral("tail -c +4 %1 | iconv -f %2 -t CP932").arg(file, iconv_from)
                          : QStringLiteral("iconv -f %2 -t CP932 %1").arg(file, iconv_from);
    if (bare_lf)
        command += QStringLiteral(" | sed 's/$/\\r/'");
    return command + QStringLiteral(" > %1 && mv %1 %2").arg(converted, file);
}

QString foreign_encoding_message(const ForeignEncoding& found, const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("データファイル「%1」は %2 で書かれています。\n"
                          "ククリナが読み書きできるのは Shift_JIS（コードページ 932）のファイルだけです。"
                          "このままではレシピを表示できず、保存もできません。\n\n"
                          "ククリナを終了し、端末でファイルのあるフォルダーに移動して、次のコマンドで元に戻してください：\n"
                          "%3")
        .arg(info.absoluteFilePath(), found.name, found.convert_command(info.fileName()));
}
