// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/html_recipes.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

void quiet(void*, const char*, ...) { }

bool is_ld_json_type(const xmlChar* type)
{
    // "application/ld+json", any case, perhaps with parameters.
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(type)).trimmed().toLower();
    return t == u"application/ld+json" || t.startsWith(u"application/ld+json;");
}

// What the parser's events collect: only the scripts' texts are kept, so
// a page takes little more memory than its bytes.
struct Collecting {
    QStringList scripts;
    QByteArray current;
    bool in_script = false;
    bool out_of_memory = false;
};

void start_element(void* ud, const xmlChar* name, const xmlChar** atts)
{
    auto* c = static_cast<Collecting*>(ud);
    if (xmlStrcasecmp(name, BAD_CAST "script") != 0 || !atts)
        return;
    for (const xmlChar** a = atts; a[0]; a += 2)
        if (xmlStrcasecmp(a[0], BAD_CAST "type") == 0 && a[1] && is_ld_json_type(a[1])) {
            c->in_script = true;
            c->current.clear();
            return;
        }
}

void end_element(void* ud, const xmlChar* name)
{
    auto* c = static_cast<Collecting*>(ud);
    if (!c->in_script || xmlStrcasecmp(name, BAD_CAST "script") != 0)
        return;
    c->scripts << QString::fromUtf8(c->current);
    c->current.clear();
    c->in_script = false;
}

void text(void* ud, const xmlChar* chars, int len)
{
    auto* c = static_cast<Collecting*>(ud);
    if (c->in_script)
        c->current.append(reinterpret_cast<const char*>(chars), len);
}

// Every error the parser or its buffers raise while a page is read; only
// running out of memory matters here, the page's own faults are mended.
void noted(void* ud, const xmlError* e)
{
    if (e && e->code == XML_ERR_NO_MEMORY)
        static_cast<Collecting*>(ud)->out_of_memory = true;
}
void noted_global(void* ud, xmlErrorPtr e) { noted(ud, e); }

} // namespace

PageScripts ld_json_scripts(QByteArrayView html)
{
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    PageScripts out;
    if (html.isEmpty() || html.size() > INT_MAX)
        return out;
    // Errors in the page are the page's; the parser mends what it can.
    xmlSetGenericErrorFunc(nullptr, quiet);
    Collecting c;
    // The buffers report running out of memory through the thread's
    // handler, not the parser's.
    xmlSetStructuredErrorFunc(&c, noted_global);
    struct Restore {
        ~Restore() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    } restore;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> ctxt(
        htmlCreateMemoryParserCtxt(html.data(), int(html.size())), htmlFreeParserCtxt);
    if (!ctxt) {
        out.out_of_memory = true;
        return out;
    }
    htmlSAXHandler sax{};
    sax.startElement = start_element;
    sax.endElement = end_element;
    sax.characters = text;
    sax.cdataBlock = text;
    sax.serror = noted_global;
    sax.initialized = XML_SAX2_MAGIC;
    *ctxt->sax = sax;
    ctxt->userData = &c;
    htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    htmlParseDocument(ctxt.get());
    // A parser that gave up left some of the page unread: what it found is
    // not the page, so none of it is kept. A comment left open runs to the
    // end, as browsers read it.
    const xmlParserInputPtr in = ctxt->input;
    const bool in_comment = in && in->cur && in->end && in->end - in->cur >= 4 && memcmp(in->cur, "<!--", 4) == 0;
    const bool unread = in && !in_comment
        && ((in->cur && in->end && in->cur < in->end) || (in->buf && in->buf->raw && xmlBufUse(in->buf->raw) > 0));
    if (c.out_of_memory || ctxt->errNo == XML_ERR_NO_MEMORY) {
        out.out_of_memory = true;
        return out;
    }
    if (unread) {
        out.stopped_at_line = qMax(1, in->line);
        return out;
    }
    if (c.in_script)
        c.scripts << QString::fromUtf8(c.current);
    out.scripts = std::move(c.scripts);
    // iconv reads Shift_JIS byte 5C as the yen sign and 7E as an overline;
    // browsers, and the page's author, read a backslash and a tilde. In a
    // script they are JSON's escapes, so they are read as browsers read them.
    const xmlChar* encoding = in && in->encoding ? in->encoding : ctxt->encoding;
    const QString charset
        = encoding ? QString::fromLatin1(reinterpret_cast<const char*>(encoding)).toLower() : QString();
    static const QStringList shift_jis
        = {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "windows-31j", "cp932", "csshiftjis"};
    if (shift_jis.contains(charset))
        for (QString& s : out.scripts) {
            s.replace(QChar(u'\u00A5'), QLatin1Char('\\'));
            s.replace(QChar(u'\u203E'), QLatin1Char('~'));
        }
    return out;
}
