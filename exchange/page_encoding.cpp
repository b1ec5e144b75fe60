// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/page_encoding.h"

#include <uchardet.h>

#include <QList>

#include <memory>
#include <optional>
#include <type_traits>

namespace {

// Only the first 1024 bytes of the body are searched for a meta, as in the HTML standard's
// prescan; a declaration further down is not seen, and the page falls to the guess.
constexpr qsizetype kPrescan = 1024;

// HTML's space characters: a vertical tab is not one of them.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// Lowers ASCII letters only, so bytes of a multibyte character pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `word` must already be lower case, since only the page's bytes are lowered. Fewer bytes left
// than the word holds gives false rather than reading past the end.
bool starts_with_nocase(QByteArrayView bytes, qsizetype at, QByteArrayView word)
{
    if (bytes.size() - at < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (lower(bytes[at + i]) != word[i])
            return false;
    return true;
}

// The charset of a Content-Type value ("text/html; charset=EUC-JP"), as
// the HTML standard takes it from a meta's content.
QByteArray charset_in_content(QByteArrayView s)
{
    qsizetype at = 0;
    // A "charset" not followed by "=" is passed over and the search goes on after it. For
    // "text/html; charset=EUC-JP", the word is found at 11, `at` becomes 18, the "=" ends the
    // loop, and the value from 19 reads "EUC-JP".
    for (;;) {
        while (at < s.size() && !starts_with_nocase(s, at, "charset"))
            ++at;
        if (at >= s.size())
            return {};
        at += 7;
        while (at < s.size() && space(s[at]))
            ++at;
        if (at < s.size() && s[at] == '=')
            break;
    }
    ++at;
    while (at < s.size() && space(s[at]))
        ++at;
    if (at >= s.size())
        return {};
    // A quoted value with no closing quote gives no charset at all.
    if (s[at] == '"' || s[at] == '\'') {
        const qsizetype end = s.indexOf(s[at], at + 1);
        return end < 0 ? QByteArray() : s.sliced(at + 1, end - at - 1).toByteArray();
    }
    qsizetype end = at;
    // An unquoted value ends at a space (a header line's trailing "\r" counts as one) or at ";".
    while (end < s.size() && !space(s[end]) && s[end] != ';')
        ++end;
    return s.sliced(at, end - at).toByteArray();
}

// Both parts are kept lower-cased, so callers compare them with lower-case literals.
struct Attribute {
    QByteArray name, value;
};

// One attribute of a tag at `at`, moving past it; none at the tag's end
// (or the prescan's).
std::optional<Attribute> next_attribute(QByteArrayView b, qsizetype& at)
{
    // Slashes between attributes are skipped like spaces, so "<meta/charset=x>" still yields its
    // attribute.
    while (at < b.size() && (space(b[at]) || b[at] == '/'))
        ++at;
    if (at >= b.size() || b[at] == '>')
        return std::nullopt;
    Attribute a;
    for (;; ++at) {
        if (at >= b.size())
            return std::nullopt;
        const char c = b[at];
        // An "=" at the very start of a name is taken as part of the name, not as the start of a
        // value.
        if (c == '=' && !a.name.isEmpty()) {
            ++at;
            break;
        }
        if (space(c)) {
            while (at < b.size() && space(b[at]))
                ++at;
            if (at >= b.size())
                return std::nullopt;
            // A name with spaces after it and no "=" is an attribute with an empty value; `at` is
            // left on the next attribute.
            if (b[at] != '=')
                return a;
            ++at;
            break;
        }
        // `at` stays on the "/" or ">", so the next call skips it or stops there.
        if (c == '/' || c == '>')
            return a;
        a.name += lower(c);
    }
    while (at < b.size() && space(b[at]))
        ++at;
    if (at >= b.size())
        return std::nullopt;
    // A quote that never closes ends the tag's attributes: the caller stops looking at this tag.
    if (b[at] == '"' || b[at] == '\'') {
        const char quote = b[at];
        const qsizetype end = b.indexOf(quote, at + 1);
        if (end < 0)
            return std::nullopt;
        for (qsizetype i = at + 1; i < end; ++i)
            a.value += lower(b[i]);
        at = end + 1;
        return a;
    }
    if (b[at] == '>')
        return a;
    while (at < b.size() && !space(b[at]) && b[at] != '>')
        a.value += lower(b[at++]);
    return a;
}

// The HTML standard's prescan: the first meta in the bytes that declares
// a charset browsers know, skipping comments and other tags' attributes.
QByteArray prescan(QByteArrayView b)
{
    qsizetype at = 0;
    while (at < b.size()) {
        // The search for "-->" starts two bytes in, so "<!-->" closes itself. A comment that never
        // closes ends the prescan with no charset.
        if (b.sliced(at).startsWith("<!--")) {
            const qsizetype end = b.indexOf("-->", at + 2);
            if (end < 0)
                return {};
            at = end + 3;
        } else if (starts_with_nocase(b, at, "<meta") && at + 5 < b.size() && (space(b[at + 5]) || b[at + 5] == '/')) {
            at += 6;
            QList<QByteArray> seen;
            bool got_pragma = false;
            // A content charset counts only with http-equiv="content-type"; a charset attribute
            // needs nothing. A charset attribute wins over a content charset in either order,
            // because content is used only while no charset has been set yet.
            int need_pragma = -1; // unknown, no, yes
            QByteArray charset;
            while (const std::optional<Attribute> a = next_attribute(b, at)) {
                // A repeated attribute is ignored: the first one of a name counts.
                if (seen.contains(a->name))
                    continue;
                seen << a->name;
                if (a->name == "http-equiv") {
                    got_pragma = got_pragma || a->value == "content-type";
                } else if (a->name == "content") {
                    const QByteArray c = charset_in_content(a->value);
                    if (charset.isEmpty() && !c.isEmpty()) {
                        charset = encoding_for_label(c);
                        need_pragma = 1;
                    }
                } else if (a->name == "charset") {
                    charset = encoding_for_label(a->value);
                    need_pragma = 0;
                }
            }
            // A meta that declares nothing usable, or a label not in the table, is skipped and the
            // scan goes on to the next tag.
            if (need_pragma < 0 || (need_pragma == 1 && !got_pragma) || charset.isEmpty())
                continue;
            // A page that says UTF-16 in ASCII is not UTF-16.
            return charset.startsWith("UTF-16") ? QByteArray("UTF-8") : charset;
        } else if (b[at] == '<' && at + 1 < b.size()
                   && (letter(b[at + 1]) || (b[at + 1] == '/' && at + 2 < b.size() && letter(b[at + 2])))) {
            // Another tag's name and attributes are read through, so a "<meta" inside an attribute
            // value is never taken for a tag.
            while (at < b.size() && !space(b[at]) && b[at] != '>')
                ++at;
            while (next_attribute(b, at)) { }
            // Steps past the ">" that ended the attributes.
            ++at;
        } else if (b.sliced(at).startsWith("<!") || b.sliced(at).startsWith("</") || b.sliced(at).startsWith("<?")) {
            // A "<!", "</" or "<?" that is not a tag as above is skipped to its ">"; none left
            // ends the scan with no charset.
            const qsizetype end = b.indexOf('>', at);
            if (end < 0)
                return {};
            at = end + 1;
        } else {
            ++at;
        }
    }
    return {};
}

// A page saved with its response's headers ahead of it (wget
// --save-headers, curl -i): the blank line that ends them, or -1.
qsizetype headers_end(QByteArrayView page)
{
    if (!page.startsWith("HTTP/"))
        return -1;
    // Only the first 16 KB are searched. Whichever blank line comes first, CRLF or LF, ends the
    // headers: "HTTP/1.1 200 OK\r\n\r\n" gives 19.
    const QByteArrayView head = page.first(qMin<qsizetype>(page.size(), 16384));
    const qsizetype crlf = head.indexOf("\r\n\r\n");
    const qsizetype lf = head.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

QByteArray content_type_charset(QByteArrayView headers)
{
    for (qsizetype at = 0; at < headers.size();) {
        qsizetype end = headers.indexOf('\n', at);
        if (end < 0)
            end = headers.size();
        if (starts_with_nocase(headers, at, "content-type:"))
            return encoding_for_label(charset_in_content(headers.sliced(at + 13, end - at - 13)));
        at = end + 1;
    }
    return {};
}

// Bytes that are plain ASCII, which UTF-8 reads as it is; not ISO-2022-JP,
// which is ASCII too, its kanji behind escapes.
bool plain_ascii(QByteArrayView b)
{
    for (const char c : b)
        if (uchar(c) >= 0x80 || c == '\x1B')
            return false;
    return true;
}

QByteArray guessed(QByteArrayView b)
{
    // The detector is freed by uchardet_delete on every return.
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> d(uchardet_new(), uchardet_delete);
    if (!d)
        return {};
    // Fed in pieces, as the detector stops looking once it is sure.
    constexpr qsizetype piece = 65536;
    for (qsizetype at = 0; at < b.size(); at += piece)
        if (uchardet_handle_data(d.get(), b.data() + at, size_t(qMin(piece, b.size() - at))) != 0)
            break;
    uchardet_data_end(d.get());
    const char* name = uchardet_get_charset(d.get());
    // A name the table does not know gives an empty result, the same as no guess.
    return name && *name ? encoding_for_label(name) : QByteArray();
}

} // namespace

QByteArray encoding_for_label(QByteArrayView label)
{
    // Labels match only exactly, after trimming and lowering; an unknown label gives an empty
    // name, which every caller treats as no declaration.
    QByteArray l = label.trimmed().toByteArray().toLower();
    static const QList<std::pair<QByteArray, QList<QByteArray>>> known = {
        {"UTF-8", {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"}},
        // Shift_JIS as browsers read it is Windows' code page 932, whose
        // extra rows (①, Ⅰ, ㈱...) Japanese pages use.
        {"CP932",
         {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "ms932", "windows-31j", "csshiftjis", "cp932"}},
        {"EUC-JP-MS", {"euc-jp", "x-euc-jp", "cseucpkdfmtjapanese", "eucjp", "euc_jp", "ujis"}},
        {"ISO-2022-JP", {"iso-2022-jp", "csiso2022jp"}},
        {"UTF-16LE", {"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2", "unicodefeff"}},
        {"UTF-16BE", {"utf-16be", "unicodefffe"}},
        {"CP1252",
         {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "latin1", "l1",
          "ascii", "us-ascii", "ansi_x3.4-1968", "cp819", "ibm819", "csisolatin1"}},
    };
    for (const auto& [name, labels] : known)
        if (labels.contains(l))
            return name;
    return {};
}

PageEncoding page_encoding(QByteArrayView page)
{
    PageEncoding e;
    // A byte order mark comes first, before headers or metas.
    if (page.startsWith("\xEF\xBB\xBF"))
        return {"UTF-8", PageEncoding::From::ByteOrderMark, 3, 0};
    if (page.startsWith("\xFF\xFE"))
        return {"UTF-16LE", PageEncoding::From::ByteOrderMark, 2, 0};
    if (page.startsWith("\xFE\xFF"))
        return {"UTF-16BE", PageEncoding::From::ByteOrderMark, 2, 0};
    const qsizetype headers = headers_end(page);
    if (headers > 0) {
        e.body_at = headers;
        // The number of lines the headers take.
        e.header_lines = int(page.first(headers).count('\n'));
        e.name = content_type_charset(page.first(headers));
        // Headers without a known charset still set where the body starts, and the meta prescan
        // then reads only the body.
        if (!e.name.isEmpty()) {
            e.from = PageEncoding::From::Headers;
            return e;
        }
    }
    const QByteArrayView body = page.sliced(e.body_at);
    e.name = prescan(body.first(qMin(kPrescan, body.size())));
    if (!e.name.isEmpty()) {
        e.from = PageEncoding::From::Meta;
        return e;
    }
    // Pure ASCII needs no guess: UTF-8 reads it exactly.
    if (plain_ascii(body)) {
        e.name = "UTF-8";
        e.from = PageEncoding::From::Guess;
        return e;
    }
    e.name = guessed(body);
    e.from = PageEncoding::From::Guess;
    if (e.name.isEmpty() || e.name == "CP1252") {
        // Nothing to go by, or bytes that look like Western text: a
        // Japanese reader's browser reads them as Shift_JIS.
        e.name = "CP932";
        e.from = PageEncoding::From::Default;
    }
    return e;
}

void as_browsers_read(QString& text, const QByteArray& encoding)
{
    // Only the two Japanese code pages are adjusted.
    if (encoding != "CP932" && encoding != "EUC-JP-MS")
        return;
    // Each pair maps a Windows form to the form browsers give the same bytes; for example U+FF5E
    // becomes U+301C.
    static constexpr std::pair<char16_t, char16_t> jis[] = {
        {u'\uFF5E', u'\u301C'}, {u'\u2225', u'\u2016'}, {u'\uFF0D', u'\u2212'},
        {u'\uFFE0', u'\u00A2'}, {u'\uFFE1', u'\u00A3'}, {u'\uFFE2', u'\u00AC'},
    };
    for (QChar& c : text)
        if (c.unicode() >= 0x2000)
            for (const auto& [windows, browsers] : jis)
                if (c.unicode() == windows)
                    c = QChar(browsers);
}
