// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/schema_recipe.h"

#include "core/cp932_lookalikes.h"
#include "store/vocabulary.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <utility>

namespace {

constexpr int kMaxDepth = 24;
const QString kCautionMark = QStringLiteral("【注意】");

// ---- HTML inside text ----

bool ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether a text holds a tag ("<p>", "</b>", "<br/>", "<!--") or an entity
// ("&amp;", "&#8211;"): most texts hold neither and are taken as they are.
bool holds_markup(QStringView t)
{
    const qsizetype n = t.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const char16_t c = t[i].unicode();
        const char16_t next = t[i + 1].unicode();
        if (c == u'<' && (ascii_letter(next) || next == u'/' || next == u'!'))
            return true;
        if (c == u'&' && (ascii_letter(next) || next == u'#')) {
            qsizetype j = i + 2;
            while (j < n && j - i < 12 && (ascii_letter(t[j].unicode()) || (t[j] >= u'0' && t[j] <= u'9')))
                ++j;
            if (j < n && t[j] == u';')
                return true;
        }
    }
    return false;
}

struct Fragment {
    QByteArray text;
    int skipping = 0; // inside script or style
};

// Elements whose end ends a line, as a browser shows them.
bool ends_line(const xmlChar* name)
{
    for (const char* e : {"p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "dd", "blockquote", "ul",
                          "ol", "table", "pre", "section", "article"})
        if (xmlStrcasecmp(name, BAD_CAST e) == 0)
            return true;
    return false;
}

void line_break(Fragment& f)
{
    if (!f.text.isEmpty() && !f.text.endsWith('\n'))
        f.text += '\n';
}

void fragment_start(void* ud, const xmlChar* name, const xmlChar**)
{
    auto& f = *static_cast<Fragment*>(ud);
    if (xmlStrcasecmp(name, BAD_CAST "script") == 0 || xmlStrcasecmp(name, BAD_CAST "style") == 0)
        ++f.skipping;
    else if (xmlStrcasecmp(name, BAD_CAST "br") == 0)
        f.text += '\n';
    else if (ends_line(name))
        line_break(f);
}

void fragment_end(void* ud, const xmlChar* name)
{
    auto& f = *static_cast<Fragment*>(ud);
    if (xmlStrcasecmp(name, BAD_CAST "script") == 0 || xmlStrcasecmp(name, BAD_CAST "style") == 0)
        f.skipping = qMax(0, f.skipping - 1);
    else if (ends_line(name))
        line_break(f);
}

void fragment_text(void* ud, const xmlChar* chars, int len)
{
    auto& f = *static_cast<Fragment*>(ud);
    if (f.skipping == 0)
        f.text.append(reinterpret_cast<const char*>(chars), len);
}

void fragment_quiet(void*, const char*, ...) { }
void fragment_error(void*, const xmlError*) { }

// A fragment of HTML as the text a browser shows: entities decoded, <br>
// and the ends of paragraphs and list items as line breaks, other markup
// dropped. libxml2's HTML parser reads it as it reads a page.
QString text_of_fragment(const QString& html)
{
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() > INT_MAX)
        return html;
    xmlSetGenericErrorFunc(nullptr, fragment_quiet);
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> ctxt(
        htmlCreateMemoryParserCtxt(bytes.constData(), int(bytes.size())), htmlFreeParserCtxt);
    if (!ctxt)
        return html;
    Fragment f;
    htmlSAXHandler sax{};
    sax.startElement = fragment_start;
    sax.endElement = fragment_end;
    sax.characters = fragment_text;
    sax.cdataBlock = fragment_text;
    sax.serror = [](void* ud, xmlErrorPtr e) { fragment_error(ud, e); };
    sax.initialized = XML_SAX2_MAGIC;
    *ctxt->sax = sax;
    ctxt->userData = &f;
    htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(ctxt.get());
    while (f.text.endsWith('\n'))
        f.text.chop(1);
    return QString::fromUtf8(f.text);
}

// A text field as a cook reads it: HTML in it, and HTML escaped once more
// ("&lt;p&gt;"), read as a browser shows it.
QString plain_text(const QString& text)
{
    if (!holds_markup(text))
        return text;
    QString once = text_of_fragment(text);
    return holds_markup(once) ? text_of_fragment(once) : once;
}

// ---- reading values whatever their JSON type ----

// Every text of a value: a string, a number as written, the texts of an
// array's members (nested arrays flattened), an object's "@value", "text",
// "name" or "@id" in that order.
void collect_texts(const QJsonValue& v, QStringList& out, int depth = 0)
{
    if (depth > kMaxDepth)
        return;
    switch (v.type()) {
    case QJsonValue::String: out << plain_text(v.toString()); break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are written without a decimal point; the range test
        // comes first, since converting a huge double is undefined.
        const bool whole = qAbs(d) < 1e15 && d == double(qint64(d));
        out << (whole ? QString::number(qint64(d)) : QString::number(d));
        break;
    }
    case QJsonValue::Array:
        for (const QJsonValue& m : v.toArray())
            collect_texts(m, out, depth + 1);
        break;
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        for (const char* key : {"@value", "text", "displayText", "display", "name"}) {
            if (o.contains(QLatin1String(key))) {
                collect_texts(o.value(QLatin1String(key)), out, depth + 1);
                return;
            }
        }
        break;
    }
    default: break;
    }
}

QStringList texts_of(const QJsonValue& v)
{
    QStringList out;
    collect_texts(v, out);
    return out;
}

// The lines of a text: any line break (CR LF, CR, LF, LS, PS) ends one;
// control characters other than tab are dropped; look-alikes mapped.
QStringList lines_of(const QString& text)
{
    const QString clean = map_cp932_lookalikes(text);
    const QChar* p = clean.constData();
    const qsizetype n = clean.size();
    QStringList lines;
    // Most lines are a run of the text as it is, taken whole; only a line
    // that loses a control character is put together.
    QString line;
    bool pieced = false;
    qsizetype start = 0;
    auto end_line = [&](qsizetype end) {
        if (pieced) {
            line.append(p + start, end - start);
            lines << line;
            line.clear();
            pieced = false;
        } else {
            lines << (start == 0 && end == n ? clean : clean.sliced(start, end - start));
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if ((c >= 0x20 && c != 0x7F && c != 0x85 && c != 0x2028 && c != 0x2029) || c == u'\t')
            continue;
        if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            end_line(i);
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
        } else {
            line.append(p + start, i - start);
            pieced = true;
        }
        start = i + 1;
    }
    end_line(n);
    return lines;
}

// A one-line field: its lines trimmed, the empty ones dropped, joined by a
// space. Used for categories, calories and keywords, where a break means
// nothing.
QString one_line(const QString& text)
{
    QStringList parts;
    for (const QString& l : lines_of(text))
        if (QString t = l.trimmed(); !t.isEmpty())
            parts << std::move(t);
    return parts.size() == 1 ? parts.first() : parts.join(u' ');
}

QStringList nonempty_lines(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        for (const QString& l : lines_of(t))
            if (!QStringView(l).trimmed().isEmpty())
                out << l;
    return out;
}

QString fullwidth_digits(const QString& ascii)
{
    QString out;
    out.reserve(ascii.size());
    for (const QChar c : ascii)
        out += (c >= u'0' && c <= u'9') ? QChar(char16_t(0xFF10 + (c.unicode() - u'0'))) : c;
    return out;
}

QString ascii_digits(QString s)
{
    for (QChar& c : s)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        else if (c == u'．')
            c = u'.';
        else if (c == u'，')
            c = u',';
    return s;
}

// ---- types ----

bool names_recipe(const QJsonValue& type)
{
    for (const QString& t : texts_of(type)) {
        const QString s = t.trimmed();
        if (s == u"Recipe" || s.endsWith(u"/Recipe") || s.endsWith(u":Recipe"))
            return true;
    }
    return false;
}

void find_in(const QJsonValue& v, QList<QJsonObject>& out, bool in_recipes, int depth)
{
    if (depth > kMaxDepth)
        return;
    if (v.isArray()) {
        for (const QJsonValue& m : v.toArray())
            find_in(m, out, in_recipes, depth + 1);
        return;
    }
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    if (names_recipe(o.value(u"@type")) || (in_recipes && !o.contains(u"@type") && o.contains(u"name"))) {
        out.append(o);
        return;
    }
    for (const char* key : {"@graph", "mainEntity", "itemListElement", "item"})
        if (o.contains(QLatin1String(key)))
            find_in(o.value(QLatin1String(key)), out, false, depth + 1);
    if (o.contains(u"recipes"))
        find_in(o.value(u"recipes"), out, true, depth + 1);
}

// ---- categories ----

struct Synonym {
    QStringView word;
    QStringView value;
};

// Words other programs and pages use, folded to lower case, and the value
// of ours each stands for; looked for inside each keyword, first hit wins.
constexpr std::array<Synonym, 18> kGenreWords = {{
    {u"和食", u"和食"},
    {u"日本", u"和食"},
    {u"japanese", u"和食"},
    {u"japan", u"和食"},
    {u"洋食", u"洋食"},
    {u"italian", u"洋食"},
    {u"french", u"洋食"},
    {u"western", u"洋食"},
    {u"イタリア", u"洋食"},
    {u"フレンチ", u"洋食"},
    {u"フランス", u"洋食"},
    {u"西洋", u"洋食"},
    {u"american", u"洋食"},
    {u"中華", u"中華"},
    {u"中国", u"中華"},
    {u"chinese", u"中華"},
    {u"china", u"中華"},
    {u"四川", u"中華"},
}};

constexpr std::array<Synonym, 44> kKindWords = {{
    {u"ご飯", u"ご飯類"},       {u"ごはん", u"ご飯類"},     {u"丼", u"ご飯類"},      {u"寿司", u"ご飯類"},
    {u"炊き込み", u"ご飯類"},   {u"rice", u"ご飯類"},       {u"魚", u"魚貝料理"},    {u"貝", u"魚貝料理"},
    {u"seafood", u"魚貝料理"},  {u"fish", u"魚貝料理"},     {u"肉", u"肉料理"},      {u"meat", u"肉料理"},
    {u"chicken", u"肉料理"},    {u"pork", u"肉料理"},       {u"beef", u"肉料理"},    {u"野菜", u"野菜料理"},
    {u"サラダ", u"野菜料理"},   {u"副菜", u"野菜料理"},     {u"salad", u"野菜料理"}, {u"vegetable", u"野菜料理"},
    {u"麺", u"めん類"},         {u"めん", u"めん類"},       {u"うどん", u"めん類"},  {u"そば", u"めん類"},
    {u"パスタ", u"めん類"},     {u"ラーメン", u"めん類"},   {u"pasta", u"めん類"},   {u"noodle", u"めん類"},
    {u"スープ", u"スープ類"},   {u"汁", u"スープ類"},       {u"soup", u"スープ類"},  {u"卵", u"たまご料理"},
    {u"玉子", u"たまご料理"},   {u"たまご", u"たまご料理"}, {u"egg", u"たまご料理"}, {u"デザート", u"デザート"},
    {u"スイーツ", u"デザート"}, {u"おやつ", u"デザート"},   {u"菓子", u"デザート"},  {u"dessert", u"デザート"},
    {u"sweets", u"デザート"},   {u"ケーキ", u"デザート"},   {u"cake", u"デザート"},  {u"snack", u"デザート"},
}};

// A main dish is told apart by what it is made of.
constexpr std::array<QStringView, 4> kMainDishWords = {u"主菜", u"メイン", u"main", u"entree"};
constexpr std::array<QStringView, 14> kMeatWords
    = {u"肉",   u"鶏",         u"豚",     u"牛",   u"ひき肉",  u"挽肉", u"ベーコン",
       u"ハム", u"ソーセージ", u"ささみ", u"手羽", u"chicken", u"pork", u"beef"};
constexpr std::array<QStringView, 16> kFishWords
    = {u"魚",     u"鮭",   u"さけ", u"サーモン", u"鯖",   u"さば",   u"ぶり", u"鰤",
       u"まぐろ", u"えび", u"海老", u"いか",     u"たこ", u"あさり", u"貝",   u"fish"};

constexpr std::array<Synonym, 26> kMethodWords = {{
    {u"炒め", u"炒める"},  {u"stir", u"炒める"},  {u"saute", u"炒める"}, {u"sauté", u"炒める"}, {u"揚げ", u"揚げる"},
    {u"fry", u"揚げる"},   {u"fried", u"揚げる"}, {u"焼", u"焼く"},      {u"grill", u"焼く"},   {u"bake", u"焼く"},
    {u"roast", u"焼く"},   {u"煮", u"煮る"},      {u"simmer", u"煮る"},  {u"stew", u"煮る"},    {u"braise", u"煮る"},
    {u"茹で", u"茹でる"},  {u"ゆで", u"茹でる"},  {u"boil", u"茹でる"},  {u"蒸", u"蒸す"},      {u"steam", u"蒸す"},
    {u"冷製", u"冷製"},    {u"冷や", u"冷製"},    {u"冷たい", u"冷製"},  {u"chill", u"冷製"},   {u"cold", u"冷製"},
    {u"no-cook", u"冷製"},
}};

QStringList keywords_of(const QJsonObject& r)
{
    QStringList out;
    for (const QString& t : texts_of(r.value(u"keywords"))) {
        const QString line = one_line(t);
        // Text with a lone surrogate is not cut: no match in broken text.
        const bool whole = !QStringView(line).isValidUtf16();
        qsizetype start = 0;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i < line.size() && (whole || !QStringView(u",、，;").contains(line.at(i))))
                continue;
            if (const QString part = QStringView(line).sliced(start, i - start).trimmed().toString(); !part.isEmpty())
                out << part;
            start = i + 1;
        }
    }
    return out;
}

QStringList words_of(const QJsonValue& v)
{
    QStringList out;
    for (const QString& t : texts_of(v))
        if (QString l = one_line(t); !l.isEmpty())
            out << std::move(l);
    return out;
}

template <size_t N>
std::optional<QString> in_vocabulary(const QStringList& words, const std::array<QStringView, N>& vocab)
{
    for (const QString& w : words)
        for (const QStringView v : vocab)
            if (w == v)
                return v.toString();
    return std::nullopt;
}

template <size_t N> std::optional<QString> by_synonym(const QStringList& words, const std::array<Synonym, N>& table)
{
    for (const QString& w : words) {
        const QString folded = w.toCaseFolded();
        for (const Synonym& s : table)
            if (folded.contains(s.word))
                return s.value.toString();
    }
    return std::nullopt;
}

template <size_t N> bool mentions(const QString& text, const std::array<QStringView, N>& words)
{
    const QString folded = text.toCaseFolded();
    for (const QStringView w : words)
        if (folded.contains(w))
            return true;
    return false;
}

// The vocabulary's own words first, in every source, then the synonyms.
template <size_t N, size_t M>
QString category(const QList<QStringList>& sources, const std::array<QStringView, N>& vocab,
                 const std::array<Synonym, M>& table)
{
    for (const QStringList& words : sources)
        if (auto v = in_vocabulary(words, vocab); v && *v != u"その他")
            return *v;
    for (const QStringList& words : sources)
        if (auto v = by_synonym(words, table))
            return *v;
    return QStringLiteral("その他");
}

// ---- yield, steps, calories ----

bool any_digit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }

// "4", 4, "4人分", "4人前", "4 servings" read as "＜４人分＞"; any other text
// as "＜text＞" unless it has those brackets already.
QString yield_line(const QString& text)
{
    thread_local const QRegularExpression people(
        QStringLiteral("^\\s*([0-9０-９]{1,4})\\s*(人分|人前|servings?|people|persons?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    if (const auto m = people.match(t); m.hasMatch())
        return QStringLiteral("＜%1人分＞").arg(fullwidth_digits(QString::number(ascii_digits(m.captured(1)).toInt())));
    if (t.startsWith(u'＜') && t.endsWith(u'＞'))
        return t;
    return QStringLiteral("＜%1＞").arg(t);
}

// The texts of a yield in each form schema.org allows: a number, a text, a
// list (several forms of one yield, "4" and "4 servings": the first says
// it) or a QuantitativeValue ({"value": 6, "unitText": "servings"}, or a
// range from minValue to maxValue).
QStringList yield_texts(const QJsonValue& y, int depth = 0)
{
    if (depth > kMaxDepth)
        return {};
    if (y.isArray()) {
        const QJsonArray a = y.toArray();
        for (const QJsonValue& m : a)
            if (QStringList t = yield_texts(m, depth + 1); !t.isEmpty())
                return t;
        return {};
    }
    if (!y.isObject())
        return texts_of(y);
    const QJsonObject o = y.toObject();
    auto first_text = [&](const char* key) {
        const QStringList t = texts_of(o.value(QLatin1String(key)));
        return t.isEmpty() ? QString() : one_line(t.first());
    };
    QString amount = first_text("value");
    if (amount.isEmpty()) {
        const QString low = first_text("minValue");
        const QString high = first_text("maxValue");
        amount = low.isEmpty() || high.isEmpty() || low == high ? low + high : low + u'～' + high;
    }
    if (amount.isEmpty())
        return texts_of(y);
    QString unit = first_text("unitText");
    thread_local const QRegularExpression servings(
        QStringLiteral("^(人分|人前|人|servings?|people|persons?|portions?)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (unit.isEmpty() || servings.match(unit).hasMatch())
        unit = QStringLiteral("人分");
    return {amount + unit};
}

// The number of servings a yield's text gives: its first number ("４個分"
// as 4, "2～3人分" as 2), 1 where it has none.
int servings_in(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !any_digit(text[i]))
        ++i;
    int n = 0;
    for (int digits = 0; i < text.size() && any_digit(text[i]) && digits < 4; ++i, ++digits)
        n = n * 10 + (text[i].unicode() >= u'０' ? text[i].unicode() - u'０' : text[i].unicode() - u'0');
    return n > 0 ? n : 1;
}

QString numbered(int n, QStringView text)
{
    QString out = fullwidth_digits(QString::number(n));
    out.reserve(out.size() + 1 + text.size());
    out += u'．';
    out += text;
    return out;
}

// The spaces around a list number: ASCII white space only.
bool pattern_space(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// The length of the list number that starts t ("1. ", "２）"), 0 for none,
// and its value. Digits that go on as a number are none: "1.5リットル",
// "0.5秒", "10:30".
qsizetype step_number_length(QStringView t, int* value = nullptr)
{
    // Like the pattern, nothing is matched in text with a lone surrogate.
    if (!t.isValidUtf16())
        return 0;
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto spaces = [&] {
        while (i < n && pattern_space(t[i].unicode()))
            ++i;
    };
    spaces();
    const qsizetype digits = i;
    const bool wide = i < n && t[i] >= u'０';
    int number = 0;
    while (i < n && any_digit(t[i])) {
        number = number * 10 + (t[i].unicode() >= u'０' ? t[i].unicode() - u'０' : t[i].unicode() - u'0');
        ++i;
    }
    if (i == digits || i - digits > 4)
        return 0;
    spaces();
    if (i == n || !QStringView(u".．)）、:：").contains(t[i]))
        return 0;
    ++i;
    // A number goes on in digits of its own width ("1.5", "１．５"); ours
    // in front of the cook's ("１．1.5リットル") is still a list number.
    if (i < n && any_digit(t[i]) && (t[i] >= u'０') == wide)
        return 0;
    spaces();
    if (value)
        *value = number;
    return i;
}

struct Steps {
    QStringList lines;
    int next = 1;
    int in_section = 1; // the number a list restarting in each section gives
    QStringList memo_rest;
};

// The length of the step's own list number at the start of t, 0 for none:
// a number that is not the step's ("6) を加える" in step 8) refers to
// another step and is the cook's text.
qsizetype own_number_length(QStringView t, const Steps& s)
{
    int value = 0;
    const qsizetype length = step_number_length(t, &value);
    return length > 0 && (value == s.next || value == s.in_section) ? length : 0;
}

// A step that starts with a marker of its own (①, ⑴, ❶, ➀ ...) keeps it
// and gets no number of ours in front.
bool has_own_marker(QStringView t)
{
    if (t.isEmpty())
        return false;
    const char16_t c = t.front().unicode();
    return (c >= 0x2460 && c <= 0x24FF) // circled, parenthesized and full-stop numbers
        || (c >= 0x2776 && c <= 0x2793) // dingbat circled numbers
        || (c >= 0x3251 && c <= 0x325F) || (c >= 0x32B1 && c <= 0x32BF); // circled 21 to 50
}

void add_step(Steps& s, QStringView text)
{
    if (has_own_marker(text)) {
        s.lines << text.toString();
        return;
    }
    s.lines << numbered(s.next++, text);
    ++s.in_section;
}

// The text of one step. A list of steps in one text ("1. ...\n2. ...")
// becomes steps; otherwise its further lines (hard-wrapped text) continue
// the step and take no number. A text that is a list of its own (the
// instructions as one string) has a step a line.
void add_step_text(Steps& s, const QString& text, bool line_a_step)
{
    bool started = false;
    for (const QString& line : lines_of(text)) {
        const QStringView t = QStringView(line).trimmed();
        if (t.isEmpty())
            continue;
        const qsizetype number = own_number_length(t, s);
        const QStringView rest = t.sliced(number);
        if (rest.isEmpty()) {
            // A number on a line of its own: the step starts below it.
            started = false;
            continue;
        }
        if (!started || number > 0 || line_a_step) {
            add_step(s, rest);
            started = true;
        } else {
            s.lines << rest.toString();
        }
    }
}

void collect_steps(const QJsonValue& v, Steps& s, int depth)
{
    if (depth > kMaxDepth)
        return;
    if (v.isArray()) {
        for (const QJsonValue& m : v.toArray())
            collect_steps(m, s, depth + 1);
        return;
    }
    if (!v.isObject()) {
        for (const QString& t : texts_of(v))
            add_step_text(s, t, true);
        return;
    }
    const QJsonObject o = v.toObject();
    const QStringList name = texts_of(o.value(u"name"));
    if (o.contains(u"itemListElement")) {
        // A section: its name as a heading line, then its steps numbered on.
        for (const QString& l : nonempty_lines(name))
            s.lines << QStringLiteral("【%1】").arg(l.trimmed());
        s.in_section = 1;
        collect_steps(o.value(u"itemListElement"), s, depth + 1);
        return;
    }
    if (name.size() == 1 && name.first() == kMemoRestStep && o.contains(u"text")) {
        s.memo_rest << texts_of(o.value(u"text")).join(QString());
        return;
    }
    const QStringList text = texts_of(o.value(o.contains(u"text") ? u"text" : u"name"));
    for (const QString& t : text)
        add_step_text(s, t, false);
}

// The calories text as written, less the unit one trailing "kcal" gives
// ("約870 kcal" as "約870", "510kcal kcal" as "510kcal"); a plain number is
// written plainly ("1,200 kcal" as "1200", "12.50" as "12.5").
QString calories_text(const QJsonValue& nutrition)
{
    QJsonValue n = nutrition;
    if (n.isArray())
        n = n.toArray().isEmpty() ? QJsonValue() : n.toArray().first();
    if (!n.isObject())
        return {};
    thread_local const QRegularExpression unit(QStringLiteral("\\s*(kcal|ｋｃａｌ|キロカロリー)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression plain(QStringLiteral("^[0-9]+(?:,[0-9]{3})*(?:\\.[0-9]+)?$"));
    QStringList texts = texts_of(n.toObject().value(u"calories"));
    // Of several ("abc", "12.50 kcal"), the first that gives a number.
    const auto with_digit = std::find_if(texts.begin(), texts.end(), [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    });
    if (with_digit != texts.end())
        texts = QStringList{*with_digit};
    for (const QString& t : texts) {
        QString text = one_line(t);
        const auto m = unit.match(text);
        if (m.hasMatch())
            text.truncate(m.capturedStart());
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        if (!plain.match(ascii_digits(text)).hasMatch())
            return text.left(100);
        QString digits = ascii_digits(text).remove(u',');
        if (digits.contains(u'.')) {
            while (digits.endsWith(u'0'))
                digits.chop(1);
            if (digits.endsWith(u'.'))
                digits.chop(1);
        }
        // Leading zeros say nothing and "007" would not list as 7.
        while (digits.size() > 1 && digits.startsWith(u'0') && digits.at(1) != u'.')
            digits.remove(0, 1);
        return digits.left(12);
    }
    return {};
}

// The nutrition values beside the calories, for the memo: "たんぱく質 20g、脂質 10g".
QString nutrition_text(const QJsonValue& nutrition)
{
    QJsonValue n = nutrition;
    if (n.isArray())
        n = n.toArray().isEmpty() ? QJsonValue() : n.toArray().first();
    if (!n.isObject())
        return {};
    static const std::pair<const char*, QStringView> labels[] = {
        {"proteinContent", u"たんぱく質"},
        {"fatContent", u"脂質"},
        {"saturatedFatContent", u"飽和脂肪酸"},
        {"transFatContent", u"トランス脂肪酸"},
        {"unsaturatedFatContent", u"不飽和脂肪酸"},
        {"cholesterolContent", u"コレステロール"},
        {"carbohydrateContent", u"炭水化物"},
        {"sugarContent", u"糖質"},
        {"fiberContent", u"食物繊維"},
        {"sodiumContent", u"ナトリウム"},
        {"saltContent", u"食塩相当量"},
    };
    const QJsonObject o = n.toObject();
    QStringList parts;
    for (const auto& [key, label] : labels)
        for (const QString& t : texts_of(o.value(QLatin1String(key))))
            if (const QString v = one_line(t); !v.isEmpty())
                parts << label.toString() + u' ' + v;
    // Values under names of their own ("食塩相当量": "2.1g"), as the page gives them.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key.startsWith(u'@') || key == u"calories" || key == u"servingSize"
            || std::any_of(std::begin(labels), std::end(labels),
                           [&](const auto& l) { return key == QLatin1String(l.first); }))
            continue;
        // A name is text from outside too: no breaks or control characters.
        const QString name = one_line(key);
        for (const QString& t : texts_of(it.value()))
            if (const QString v = one_line(t); !v.isEmpty() && !name.isEmpty())
                parts << name + u' ' + v;
    }
    return parts.join(QStringLiteral("、"));
}

// The address of a video: a VideoObject's contentUrl, embedUrl or url, or a text.
QStringList video_addresses(const QJsonValue& video)
{
    QStringList out;
    const QJsonArray all = video.isArray() ? video.toArray() : QJsonArray{video};
    for (const QJsonValue& v : all) {
        if (v.isString()) {
            if (const QString t = one_line(v.toString()); !t.isEmpty())
                out << t;
            continue;
        }
        const QJsonObject o = v.toObject();
        for (const char* key : {"contentUrl", "embedUrl", "url"}) {
            const QStringList t = words_of(o.value(QLatin1String(key)));
            if (!t.isEmpty()) {
                out << t.first();
                break;
            }
        }
    }
    return out;
}

// "PT1H30M" as "1時間30分"; anything else as it is.
QString duration_text(const QString& iso)
{
    thread_local const QRegularExpression re(
        QStringLiteral("^P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
    const auto m = re.match(iso.trimmed());
    if (!m.hasMatch() || iso.trimmed() == u"P" || iso.trimmed() == u"PT")
        return one_line(iso);
    QString out;
    const char16_t* units[] = {u"日", u"時間", u"分", u"秒"};
    for (int i = 0; i < 4; ++i)
        if (!m.captured(i + 1).isEmpty() && m.captured(i + 1).toLongLong() > 0)
            out += QString::number(m.captured(i + 1).toLongLong()) + QString::fromUtf16(units[i]);
    return out.isEmpty() ? QStringLiteral("0分") : out;
}

// A heading with its lines; a heading the source has with nothing under it
// (present) is kept as the cook left it.
void append_section(QStringList& body, QStringView heading, const QStringList& lines, bool present = false)
{
    if (lines.isEmpty() && !present)
        return;
    if (!body.isEmpty())
        body << QString();
    body << heading.toString();
    body += lines;
}

// The steps of a record as HowToStep objects, its 【section】 lines as
// HowToSection objects holding the steps below them. A step keeps the
// lines under it that have no number of their own.
QJsonArray instructions_of(const QStringList& lines)
{
    QJsonArray top;
    QJsonObject section;
    QJsonArray in_section;
    QJsonObject step;
    QString text;
    bool numbered_step = false;
    int n = 1;
    int within = 1;
    auto end_step = [&] {
        if (step.isEmpty())
            return;
        step.insert(QStringLiteral("text"), text);
        (section.isEmpty() ? top : in_section).append(step);
        step = {};
    };
    auto end_section = [&] {
        end_step();
        if (section.isEmpty())
            return;
        section.insert(QStringLiteral("itemListElement"), in_section);
        top.append(section);
        section = {};
        in_section = {};
    };
    for (const QString& line : lines) {
        const QStringView t = QStringView(line).trimmed();
        if (t.isEmpty())
            continue;
        if (t.size() > 2 && t.startsWith(u'【') && t.endsWith(u'】') && t.count(u'【') == 1) {
            end_section();
            section.insert(QStringLiteral("@type"), QStringLiteral("HowToSection"));
            section.insert(QStringLiteral("name"), t.sliced(1, t.size() - 2).toString());
            within = 1;
            continue;
        }
        int value = 0;
        const qsizetype length = step_number_length(line, &value);
        const bool own_number = length > 0 && (value == n || value == within);
        const bool starts = own_number || has_own_marker(t);
        if (!step.isEmpty() && numbered_step && !starts) {
            text += u'\n' + line;
            continue;
        }
        end_step();
        step.insert(QStringLiteral("@type"), QStringLiteral("HowToStep"));
        step.insert(QStringLiteral("name"), QStringLiteral("手順%1").arg(n++));
        ++within;
        text = own_number ? line.sliced(length) : line;
        numbered_step = starts;
    }
    end_section();
    return top;
}

} // namespace

QList<QJsonObject> find_recipe_objects(const QJsonValue& document)
{
    QList<QJsonObject> out;
    find_in(document, out, false, 0);
    return out;
}

RecipeFields fields_from_schema(const QJsonObject& r)
{
    RecipeFields f;
    // The name: trimmed, its breaks kept for the checks to refuse.
    f.name = lines_of(texts_of(r.value(u"name")).join(u' ')).join(QStringLiteral("\r\n")).trimmed();

    const QStringList keywords = keywords_of(r);
    const QStringList cuisine = words_of(r.value(u"recipeCuisine"));
    const QStringList category_words = words_of(r.value(u"recipeCategory"));
    const QStringList method_words = words_of(r.value(u"cookingMethod"));
    f.genre = category({cuisine, keywords, category_words}, vocabulary::genres, kGenreWords);

    f.kind = category({category_words, keywords}, vocabulary::kinds, kKindWords);
    const QStringList ingredients
        = nonempty_lines(texts_of(r.value(r.contains(u"recipeIngredient") ? u"recipeIngredient" : u"ingredients")));
    if (f.kind == u"その他") {
        // A main dish by what it is made of: the name first, then the ingredients.
        bool main_dish = false;
        for (const QString& w : category_words + keywords)
            main_dish |= mentions(w, kMainDishWords);
        if (main_dish) {
            const QString made_of = f.name + u'\n' + ingredients.join(u'\n');
            if (mentions(f.name, kFishWords))
                f.kind = QStringLiteral("魚貝料理");
            else if (mentions(f.name, kMeatWords) || mentions(made_of, kMeatWords))
                f.kind = QStringLiteral("肉料理");
            else if (mentions(made_of, kFishWords))
                f.kind = QStringLiteral("魚貝料理");
        }
    }
    f.method = category({method_words, keywords}, vocabulary::methods, kMethodWords);
    f.calories = calories_text(r.value(u"nutrition"));

    // Our own exports keep the yield as written in "yield" ([] for none),
    // beside the number in recipeYield.
    const bool own_yield = r.contains(u"yield") && (r.value(u"yield").isString() || r.value(u"yield").isArray());
    const QJsonValue y = r.value(own_yield ? u"yield" : u"recipeYield");
    QStringList yield;
    for (const QString& l : nonempty_lines(yield_texts(y)))
        yield << yield_line(l);
    const bool yield_present = own_yield ? !(y.isArray() && y.toArray().isEmpty()) : r.contains(u"recipeYield");

    Steps steps;
    collect_steps(r.value(u"recipeInstructions"), steps, 0);

    // The memo: the description (its cautions apart), then what maps nowhere else.
    QString description = texts_of(r.value(u"description")).join(u'\n') + steps.memo_rest.join(QString());
    QStringList memo, caution;
    bool in_caution = false;
    bool caution_heading = false;
    for (const QString& l : lines_of(description)) {
        if (l.trimmed() == kCautionMark) {
            in_caution = caution_heading = true;
            continue;
        }
        (in_caution ? caution : memo) << l;
    }
    while (!memo.isEmpty() && memo.last().trimmed().isEmpty())
        memo.removeLast();
    while (!memo.isEmpty() && memo.first().trimmed().isEmpty())
        memo.removeFirst();
    while (!caution.isEmpty() && caution.last().trimmed().isEmpty())
        caution.removeLast();

    const std::pair<const char*, QStringView> times[]
        = {{"prepTime", u"下ごしらえ"}, {"cookTime", u"調理時間"}, {"totalTime", u"合計時間"}};
    for (const auto& [key, label] : times)
        for (const QString& t : texts_of(r.value(QLatin1String(key))))
            if (!duration_text(t).isEmpty())
                memo << label.toString() + u'：' + duration_text(t);
    for (const QString& a : words_of(r.value(u"author")))
        memo << QStringLiteral("作者：") + a;
    if (const QString values = nutrition_text(r.value(u"nutrition")); !values.isEmpty())
        memo << QStringLiteral("栄養（1人分）：") + values;
    if (const QStringList tools = words_of(r.value(u"tool")); !tools.isEmpty())
        memo << QStringLiteral("道具：") + tools.join(QStringLiteral("、"));
    for (const QString& v : video_addresses(r.value(u"video")))
        memo << QStringLiteral("動画：") + v;
    QStringList other_keywords;
    // A keyword that gave a category says nothing more in the memo.
    auto known = [&](const QString& k) {
        return k == f.genre || k == f.kind || k == f.method || k == u"その他"
            || by_synonym(QStringList{k}, kGenreWords) == f.genre || by_synonym(QStringList{k}, kKindWords) == f.kind
            || by_synonym(QStringList{k}, kMethodWords) == f.method;
    };
    for (const QString& k : keywords)
        if (!known(k) && !other_keywords.contains(k))
            other_keywords << k;
    if (!other_keywords.isEmpty())
        memo << QStringLiteral("キーワード：") + other_keywords.join(QStringLiteral("、"));
    for (const QString& u : words_of(r.value(u"url")))
        memo << QStringLiteral("出典：") + u;

    QStringList body;
    append_section(body, vocabulary::body_headings[0], yield, yield_present);
    append_section(body, vocabulary::body_headings[1], ingredients,
                   r.contains(u"recipeIngredient") || r.contains(u"ingredients"));
    // (The memo's rest comes as a step: it alone says nothing of a heading.)
    append_section(body, vocabulary::body_headings[2], steps.lines,
                   r.contains(u"recipeInstructions") && steps.memo_rest.isEmpty());
    append_section(body, vocabulary::body_headings[3], memo, r.contains(u"description"));
    append_section(body, vocabulary::body_headings[4], caution, caution_heading);
    f.body = body.join(QStringLiteral("\r\n"));
    return f;
}

QJsonObject schema_from_record(const RecipeView& v, const QStringList& body_lines)
{
    // The body by its headings; lines before the first heading join the memo.
    QList<QStringList> sections(vocabulary::body_headings.size() + 1);
    QList<bool> present(vocabulary::body_headings.size() + 1, false);
    qsizetype current = qsizetype(vocabulary::body_headings.size()); // the lines before any heading
    for (const QString& line : body_lines) {
        qsizetype h = 0;
        while (h < qsizetype(vocabulary::body_headings.size()) && vocabulary::body_headings[size_t(h)] != line)
            ++h;
        if (h < qsizetype(vocabulary::body_headings.size()))
            present[current = h] = true;
        else
            sections[current] << line;
    }
    for (QStringList& s : sections)
        while (!s.isEmpty() && s.last().isEmpty())
            s.removeLast();
    const QStringList& before = sections[vocabulary::body_headings.size()];
    const QStringList& yield = sections[0];
    const QStringList& ingredients = sections[1];
    const QStringList& steps = sections[2];
    QStringList memo = before + sections[3];
    const QStringList& caution = sections[4];

    QJsonObject o;
    o.insert(QStringLiteral("@context"), QStringLiteral("https://schema.org"));
    o.insert(QStringLiteral("@type"), QStringLiteral("Recipe"));
    o.insert(QStringLiteral("name"), v.name);
    o.insert(QStringLiteral("recipeCuisine"), v.genre);
    o.insert(QStringLiteral("recipeCategory"), v.kind);
    o.insert(QStringLiteral("cookingMethod"), v.method);
    o.insert(QStringLiteral("keywords"), QStringList{v.genre, v.kind, v.method}.join(u','));
    if (!v.calories.isEmpty()) {
        QJsonObject n;
        n.insert(QStringLiteral("@type"), QStringLiteral("NutritionInformation"));
        // The text as written, "約870" and "510kcal" too: reading takes
        // one "kcal" off again.
        n.insert(QStringLiteral("calories"), v.calories + QStringLiteral(" kcal"));
        n.insert(QStringLiteral("servingSize"), QStringLiteral("1人分"));
        o.insert(QStringLiteral("nutrition"), n);
    }
    // recipeYield always, as the number of servings, which every importer
    // takes: 1 where the recipe says none. Any other yield goes as written
    // into "yield", which managers leave alone and our reading prefers.
    static const QRegularExpression people(QStringLiteral("^＜([０-９]{1,4})人分＞$"));
    const auto m = yield.isEmpty() ? QRegularExpressionMatch() : people.match(yield.first());
    if (yield.size() == 1 && m.hasMatch() && !m.captured(1).startsWith(u'０')) {
        o.insert(QStringLiteral("recipeYield"), ascii_digits(m.captured(1)).toInt());
    } else {
        QStringList shown;
        for (const QString& l : yield)
            shown << ((l.startsWith(u'＜') && l.endsWith(u'＞') && l.size() > 2) ? l.mid(1, l.size() - 2) : l);
        o.insert(QStringLiteral("recipeYield"), servings_in(shown.join(u'\n')));
        // No 分量 heading at all: an empty list, which JSON-LD reads as no value.
        o.insert(QStringLiteral("yield"), present[0] ? QJsonValue(shown.join(u'\n')) : QJsonValue(QJsonArray()));
    }
    // Headings the record has, empty ones too, and no others: reading
    // gives each key present its heading.
    if (present[1] || !ingredients.isEmpty())
        o.insert(QStringLiteral("recipeIngredient"), QJsonArray::fromStringList(ingredients));

    const QJsonArray instructions = instructions_of(steps);
    QString description = memo.join(u'\n');
    if (!caution.isEmpty() || present[4])
        description += (description.isEmpty() ? QString() : QStringLiteral("\n\n")) + kCautionMark + u'\n'
            + caution.join(u'\n');
    if (present[2] || !instructions.isEmpty())
        o.insert(QStringLiteral("recipeInstructions"), instructions);
    if (present[3] || !description.isEmpty())
        o.insert(QStringLiteral("description"), description);
    return o;
}
