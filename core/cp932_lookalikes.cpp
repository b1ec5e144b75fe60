// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cp932_lookalikes.h"

#include "store/cp932.h"

namespace {

// The look-alikes that pages and other programs write where the file's code
// page has a character that reads the same.
QStringView lookalike(char32_t c)
{
    switch (c) {
    case 0x2212: return u"\uFF0D"; // MINUS SIGN
    case 0x2013: return u"\uFF0D"; // EN DASH
    case 0x2010:
    case 0x2011: return u"-";
    case 0x00BD: return u"1/2";
    case 0x2153: return u"1/3";
    case 0x2154: return u"2/3";
    case 0x00BC: return u"1/4";
    case 0x00BE: return u"3/4";
    case 0x2155: return u"1/5";
    case 0x2159: return u"1/6";
    case 0x215B: return u"1/8";
    case 0x2044: return u"/"; // FRACTION SLASH
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x202F:
    case 0x205F: return u" ";
    case 0x00B7:
    case 0x2022:
    case 0x2027:
    case 0x2219: return u"\u30FB";
    // Invisible: soft hyphen, zero-width spaces and joiners, direction
    // marks, invisible operators, a byte-order mark inside text.
    case 0x00AD:
    case 0x180E:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x200E:
    case 0x200F:
    case 0x2060:
    case 0x2061:
    case 0x2062:
    case 0x2063:
    case 0x2064:
    case 0xFEFF:
    case 0xFE0E:
    case 0xFE0F: return u"";
    default: return {};
    }
}

// Most text has nothing to map: one look at each unit decides. Only text
// with combining marks is composed, so that a compatibility ideograph the
// file holds (﨑) is not turned into its unified form elsewhere.
bool to_map(QStringView text, bool& combining)
{
    bool mapped_any = false;
    combining = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII, kana, kanji and the full-width forms, most of a Japanese
        // text, neither combine nor map: no need to ask the tables.
        if (u < 0x80 || (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF)
            || (u >= 0xFF01 && u <= 0xFF5E))
            continue;
        combining |= c.combiningClass() != 0;
        mapped_any |= !lookalike(u).isNull() || cp932_reading_form(u) != u;
    }
    return combining || mapped_any;
}

QString mapped_text(QStringView text, bool combining)
{
    const QString source = combining ? text.toString().normalized(QString::NormalizationForm_C) : text.toString();
    QString out;
    out.reserve(source.size());
    // Every look-alike is in the BMP, so surrogates pass through as units.
    for (const QChar c : source) {
        const QStringView mapped = lookalike(c.unicode());
        if (mapped.isNull()) {
            out += c;
            continue;
        }
        // "1½" reads "1と1/2", as Japanese recipes write a mixed number.
        if (mapped.size() == 3 && mapped.at(1) == u'/' && !out.isEmpty() && out.back().isDigit())
            out += u'と';
        out += mapped;
    }
    return cp932_reading_text(out);
}

} // namespace

QString map_cp932_lookalikes(QStringView text)
{
    bool combining = false;
    return to_map(text, combining) ? mapped_text(text, combining) : text.toString();
}

QString map_cp932_lookalikes(const QString& text)
{
    bool combining = false;
    return to_map(text, combining) ? mapped_text(text, combining) : text;
}

QList<char32_t> unencodable_chars(QStringView text)
{
    QList<char32_t> found;
    qsizetype from = 0;
    while (from < text.size()) {
        const Cp932Encoded e = cp932_encode(text.mid(from));
        if (e.ok())
            break;
        if (!found.contains(*e.bad_char))
            found.append(*e.bad_char);
        from += e.bad_index + (*e.bad_char > 0xFFFF ? 2 : 1);
    }
    return found;
}

QString replace_unencodable_text(QStringView text)
{
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        const Cp932Encoded e = cp932_encode(text.mid(from));
        if (e.ok()) {
            out += text.mid(from);
            break;
        }
        out += text.mid(from, e.bad_index);
        out += QChar(kGetaMark);
        from += e.bad_index + (*e.bad_char > 0xFFFF ? 2 : 1);
    }
    return out;
}
