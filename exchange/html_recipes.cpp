// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/html_recipes.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

namespace {

void quiet(void*, const char*, ...) { }

bool is_ld_json(xmlNode* node)
{
    if (node->type != XML_ELEMENT_NODE || xmlStrcasecmp(node->name, BAD_CAST "script") != 0)
        return false;
    xmlChar* type = xmlGetProp(node, BAD_CAST "type");
    if (!type)
        return false;
    // "application/ld+json", any case, perhaps with parameters.
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(type)).trimmed().toLower();
    xmlFree(type);
    return t == u"application/ld+json" || t.startsWith(u"application/ld+json;");
}

void walk(xmlNode* node, QStringList& out, int depth)
{
    // libxml2 limits the depth of the tree it builds; this keeps our own
    // stack small whatever it allows.
    if (depth > 512)
        return;
    for (xmlNode* n = node; n; n = n->next) {
        if (is_ld_json(n)) {
            xmlChar* text = xmlNodeGetContent(n);
            if (text) {
                out << QString::fromUtf8(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
            continue;
        }
        if (n->children)
            walk(n->children, out, depth + 1);
    }
}

} // namespace

QStringList ld_json_scripts(QByteArrayView html)
{
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    if (html.isEmpty() || html.size() > INT_MAX)
        return {};
    // Errors in the page are the page's; the parser mends what it can.
    xmlSetGenericErrorFunc(nullptr, quiet);
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        htmlReadMemory(html.data(), int(html.size()), nullptr, nullptr, options), xmlFreeDoc);
    if (!doc)
        return {};
    QStringList scripts;
    walk(xmlDocGetRootElement(doc.get()), scripts, 0);
    // iconv reads Shift_JIS byte 5C as the yen sign and 7E as an overline;
    // browsers, and the page's author, read a backslash and a tilde. In a
    // script they are JSON's escapes, so they are read as browsers read them.
    const QString charset = doc->encoding ? QString::fromLatin1(reinterpret_cast<const char*>(doc->encoding)).toLower()
                                          : QString();
    static const QStringList shift_jis = {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "windows-31j",
                                          "cp932", "csshiftjis"};
    if (shift_jis.contains(charset))
        for (QString& s : scripts) {
            s.replace(QChar(u'\u00A5'), QLatin1Char('\\'));
            s.replace(QChar(u'\u203E'), QLatin1Char('~'));
        }
    return scripts;
}
