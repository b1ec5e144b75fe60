// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/html_recipes.h"

#include "exchange/page_encoding.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <QJsonObject>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void quiet(void*, const char*, ...) { }

bool is_ld_json_type(const xmlChar* type)
{
    // "application/ld+json", any case, perhaps with parameters.
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(type)).trimmed().toLower();
    return t == u"application/ld+json" || t.startsWith(u"application/ld+json;");
}

bool is(const xmlChar* name, const char* what) { return std::strcmp(reinterpret_cast<const char*>(name), what) == 0; }

// The parser gives element and attribute names in lower case.
const xmlChar* attribute(const xmlChar** atts, const char* name)
{
    if (atts)
        for (const xmlChar** a = atts; a[0]; a += 2)
            if (is(a[0], name))
                return a[1] ? a[1] : BAD_CAST "";
    return nullptr;
}

// The attribute that holds an element's microdata value, where its text
// does not (the microdata standard's list).
const char* value_attribute(const xmlChar* element)
{
    static constexpr std::pair<const char*, const char*> by_element[] = {
        {"meta", "content"}, {"a", "href"},      {"area", "href"},  {"link", "href"},   {"img", "src"},
        {"audio", "src"},    {"embed", "src"},   {"iframe", "src"}, {"source", "src"},  {"track", "src"},
        {"video", "src"},    {"object", "data"}, {"data", "value"}, {"meter", "value"},
    };
    for (const auto& [e, a] : by_element)
        if (is(element, e))
            return a;
    return nullptr;
}

// Elements whose start or end breaks a line of the text they are in.
bool breaks_line(const xmlChar* element)
{
    static constexpr const char* blocks[]
        = {"br", "p",  "div", "li", "ol", "ul",      "dd",      "dt",    "tr",        "h1",
           "h2", "h3", "h4",  "h5", "h6", "section", "article", "table", "blockquote"};
    for (const char* b : blocks)
        if (is(element, b))
            return true;
    return false;
}

// A property's or type's name: the last part of a URL, as schema.org's
// own (http://schema.org/Recipe, https://schema.org/recipeYield).
QString short_name(QStringView token)
{
    const qsizetype cut = qMax(token.lastIndexOf(u'/'), token.lastIndexOf(u'#'));
    return token.mid(cut + 1).toString();
}

QStringList tokens(const xmlChar* value)
{
    QStringList out;
    for (const QString& t : QString::fromUtf8(reinterpret_cast<const char*>(value)).split(u' ', Qt::SkipEmptyParts))
        if (const QString n = short_name(t.trimmed()); !n.isEmpty())
            out << n;
    return out;
}

// Text as a browser lays it out: runs of HTML's spaces one space, each
// line trimmed, no empty lines. Other spaces (the ideographic space
// between an ingredient and its amount) are the text's own.
QString laid_out(const QString& text)
{
    const auto html_space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\r'; };
    QString out;
    out.reserve(text.size());
    bool pending_space = false;
    for (const QChar c : text) {
        if (c == u'\n') {
            if (!out.isEmpty() && !out.endsWith(u'\n'))
                out += u'\n';
            pending_space = false;
        } else if (html_space(c)) {
            pending_space = !out.isEmpty() && !out.endsWith(u'\n');
        } else {
            if (pending_space)
                out += u' ';
            pending_space = false;
            out += c;
        }
    }
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

void add_value(QJsonObject& item, const QStringList& names, const QJsonValue& value)
{
    for (const QString& name : names) {
        const QJsonValue old = item.value(name);
        if (old.isUndefined()) {
            item.insert(name, value);
        } else {
            QJsonArray values = old.isArray() ? old.toArray() : QJsonArray{old};
            values.append(value);
            item.insert(name, values);
        }
    }
}

// What the parser's events collect: the scripts' texts, and the microdata
// items as they are built; a page takes little more memory than its bytes.
struct Collecting {
    QByteArray encoding;
    QStringList scripts;
    QByteArray current;
    bool in_script = false;
    bool out_of_memory = false;

    // Microdata. An open item, and an element whose text is a value.
    struct Item {
        QJsonObject object;
        QStringList names; // its itemprop, when it is a property of `owner`
        int owner = -1; // the open item it belongs to
    };
    struct Text {
        QStringList names;
        int owner;
        qsizetype from; // where its text starts in `text`
    };
    // What an element opened, to close at its end.
    struct Frame {
        bool item = false;
        bool text = false;
    };
    std::vector<Item> items;
    std::vector<Text> texts;
    std::vector<Frame> frames;
    QByteArray text; // the text of the open text values, one copy shared
    QJsonArray top;
    qsizetype made = 0;
    // Nested properties each hold their inner text again: what they hold
    // together is bounded by a few times the page.
    qint64 kept = 0;
    qint64 most_kept = 0;
    bool too_many_items = false;

    QString decoded(const QByteArray& utf8) const
    {
        QString s = QString::fromUtf8(utf8);
        as_browsers_read(s, encoding);
        return s;
    }
    QString decoded(const xmlChar* utf8) const { return decoded(QByteArray(reinterpret_cast<const char*>(utf8))); }

    void close_item()
    {
        Item it = std::move(items.back());
        items.pop_back();
        if (it.owner >= 0 && !it.names.isEmpty())
            add_value(items[size_t(it.owner)].object, it.names, it.object);
        else
            top.append(it.object);
    }
};

void microdata_start(Collecting* c, const xmlChar* name, const xmlChar** atts)
{
    Collecting::Frame f;
    const xmlChar* prop = attribute(atts, "itemprop");
    const int owner = int(c->items.size()) - 1;
    const QStringList names = prop && owner >= 0 ? tokens(prop) : QStringList();
    if (attribute(atts, "itemscope")) {
        if (++c->made > kMaxPageItems) {
            c->too_many_items = true;
        } else {
            Collecting::Item it;
            if (const xmlChar* type = attribute(atts, "itemtype")) {
                const QStringList types = tokens(type);
                if (types.size() == 1)
                    it.object.insert(QStringLiteral("@type"), types.first());
                else if (!types.isEmpty())
                    it.object.insert(QStringLiteral("@type"), QJsonArray::fromStringList(types));
            }
            it.names = names;
            it.owner = owner;
            c->items.push_back(std::move(it));
            f.item = true;
        }
    } else if (!names.isEmpty()) {
        const char* from = value_attribute(name);
        const xmlChar* value = from ? attribute(atts, from) : nullptr;
        if (!value && is(name, "time"))
            value = attribute(atts, "datetime");
        if (value) {
            add_value(c->items[size_t(owner)].object, names, c->decoded(value));
        } else if (!from) {
            c->texts.push_back({names, owner, c->text.size()});
            f.text = true;
        }
    }
    if (!c->texts.empty() && breaks_line(name))
        c->text += '\n';
    c->frames.push_back(f);
}

void microdata_end(Collecting* c, const xmlChar* name)
{
    if (c->frames.empty())
        return;
    if (!c->texts.empty() && breaks_line(name))
        c->text += '\n';
    const Collecting::Frame f = c->frames.back();
    c->frames.pop_back();
    if (f.text) {
        const Collecting::Text t = std::move(c->texts.back());
        c->texts.pop_back();
        c->kept += c->text.size() - t.from;
        if (c->kept > c->most_kept)
            c->too_many_items = true;
        else
            add_value(c->items[size_t(t.owner)].object, t.names, laid_out(c->decoded(c->text.mid(t.from))));
        if (c->texts.empty())
            c->text.clear();
    }
    if (f.item)
        c->close_item();
}

void start_element(void* ud, const xmlChar* name, const xmlChar** atts)
{
    auto* c = static_cast<Collecting*>(ud);
    microdata_start(c, name, atts);
    if (!is(name, "script") || !atts)
        return;
    if (const xmlChar* type = attribute(atts, "type"); type && is_ld_json_type(type)) {
        c->in_script = true;
        c->current.clear();
    }
}

void end_element(void* ud, const xmlChar* name)
{
    auto* c = static_cast<Collecting*>(ud);
    microdata_end(c, name);
    if (!c->in_script || !is(name, "script"))
        return;
    c->scripts << c->decoded(c->current);
    c->current.clear();
    c->in_script = false;
}

void text(void* ud, const xmlChar* chars, int len)
{
    auto* c = static_cast<Collecting*>(ud);
    if (!c->texts.empty())
        c->text.append(reinterpret_cast<const char*>(chars), len);
}

// A script's or a style's text: only a JSON-LD script's is kept.
void raw_text(void* ud, const xmlChar* chars, int len)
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

PageScripts read_page(QByteArrayView html)
{
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    PageScripts out;
    if (html.isEmpty() || html.size() > INT_MAX)
        return out;
    const PageEncoding encoding = page_encoding(html);
    out.encoding = encoding.name;
    const QByteArrayView body = html.sliced(encoding.body_at);
    if (body.isEmpty())
        return out;
    // Errors in the page are the page's; the parser mends what it can.
    xmlSetGenericErrorFunc(nullptr, quiet);
    Collecting c;
    c.encoding = encoding.name;
    c.most_kept = 4 * qint64(body.size()) + (qint64(1) << 20);
    // The buffers report running out of memory through the thread's
    // handler, not the parser's.
    xmlSetStructuredErrorFunc(&c, noted_global);
    struct Restore {
        ~Restore() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    } restore;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> ctxt(
        htmlCreateMemoryParserCtxt(body.data(), int(body.size())), htmlFreeParserCtxt);
    if (!ctxt) {
        out.out_of_memory = true;
        return out;
    }
    htmlSAXHandler sax{};
    sax.startElement = start_element;
    sax.endElement = end_element;
    sax.characters = text;
    sax.cdataBlock = raw_text;
    sax.serror = noted_global;
    sax.initialized = XML_SAX2_MAGIC;
    *ctxt->sax = sax;
    ctxt->userData = &c;
    // The encoding decided above, whatever the page says further on.
    htmlCtxtUseOptions(ctxt.get(),
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                           | HTML_PARSE_IGNORE_ENC);
    if (encoding.name == "UTF-8") {
        xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
    } else {
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.name.constData());
        if (!handler) {
            out.unknown_encoding = true;
            return out;
        }
        xmlSwitchToEncoding(ctxt.get(), handler);
    }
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
        out.stopped_at_line = qMax(1, in->line) + encoding.header_lines;
        return out;
    }
    if (c.too_many_items) {
        out.too_many_items = true;
        return out;
    }
    if (c.in_script)
        c.scripts << c.decoded(c.current);
    // Elements the parser left open at the end close there.
    while (!c.frames.empty())
        microdata_end(&c, BAD_CAST "");
    out.scripts = std::move(c.scripts);
    out.items = std::move(c.top);
    return out;
}
