// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/import_files.h"

#include "exchange/html_recipes.h"
#include "exchange/schema_recipe.h"
#include "exchange/zip_archive.h"
#include "store/file_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Pages wrap their JSON-LD in comment or CDATA marks now and then.
QByteArray unwrapped(QString script)
{
    script = script.trimmed();
    for (const QStringView mark : {u"<!--", u"//<![CDATA[", u"<![CDATA["})
        if (script.startsWith(mark))
            script = script.mid(mark.size()).trimmed();
    for (const QStringView mark : {u"-->", u"//]]>", u"]]>"})
        if (script.endsWith(mark))
            script.chop(mark.size());
    return script.trimmed().toUtf8();
}

QString out_of_memory(const QString& source)
{
    return QStringLiteral("「%1」を取り込めません。%2。").arg(source, describe_out_of_memory());
}

// What the recipes read so far take, counted as they are made; the threads
// reading a zip share it.
struct Budget {
    std::atomic<qint64> recipes{0};
    std::atomic<qint64> chars{0};
    std::atomic<qint64> lines{0};
    std::atomic<bool> over{false};

    // Counts one recipe; false once any bound is passed.
    bool take(const RecipeFields& f)
    {
        const qint64 c
            = f.name.size() + f.genre.size() + f.kind.size() + f.method.size() + f.calories.size() + f.body.size();
        // Five tag lines and five values, then the body's lines.
        const qint64 l = 10 + (f.body.isEmpty() ? 0 : f.body.count(u'\n') + 1);
        const bool fits = recipes.fetch_add(1) + 1 <= kMaxImportRecipes && chars.fetch_add(c) + c <= kMaxImportChars
            && lines.fetch_add(l) + l <= kMaxImportLines;
        if (!fits)
            over = true;
        return fits;
    }

    QString refusal(const QString& source) const
    {
        const QLocale ja(QLocale::Japanese, QLocale::Japan);
        if (recipes > kMaxImportRecipes)
            return QStringLiteral("「%1」はレシピが多すぎます（1つのファイルから%2品まで）。")
                .arg(source, ja.toString(kMaxImportRecipes));
        if (chars > kMaxImportChars)
            return QStringLiteral("「%1」はレシピの文字が多すぎます（1つのファイルから合計%2字まで）。")
                .arg(source, ja.toString(kMaxImportChars));
        return QStringLiteral("「%1」はレシピの行が多すぎます（1つのファイルから合計%2行まで）。")
            .arg(source, ja.toString(kMaxImportLines));
    }
};

// Adds the recipes of a document; false once the budget is spent (what
// was added then is thrown away by the caller).
bool add_recipes(const QJsonDocument& doc, const QString& source, QList<ImportedRecipe>& out, Budget& budget)
{
    const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    for (const QJsonObject& o : find_recipe_objects(root)) {
        if (budget.over)
            return false;
        ImportedRecipe r{fields_from_schema(o), source, {}};
        if (!budget.take(r.fields))
            return false;
        out.append(std::move(r));
    }
    return !budget.over;
}

// A JSON document is built whole, and takes some 400 bytes for each of its
// objects and arrays whatever their size: the count is bounded before it
// is built. A file of tiny recipes in one array is read a member at a time
// and bounded by the recipes instead.
constexpr qint64 kMaxContainers = 500000; // in a document built whole: some 200 MB
constexpr qint64 kMaxEntryContainers = 50000; // in one entry of a zip, read on every core at once

// The objects and arrays in a JSON text, counted outside strings, up to
// most + 1.
qint64 containers(QByteArrayView json, qint64 most)
{
    qint64 n = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < json.size() && n <= most; ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++n;
        }
    }
    return n;
}

QString too_many_containers(const QString& source, qint64 most)
{
    return QStringLiteral(
               "「%1」は JSON の項目が細かすぎて読めません（1つの文書にオブジェクトと配列が合わせて%2個まで）。")
        .arg(source, QLocale(QLocale::Japanese, QLocale::Japan).toString(most));
}

QString no_recipe(const QString& source)
{
    return QStringLiteral("「%1」にレシピ（schema.org の Recipe）が見つかりません。").arg(source);
}

QString json_error_text(QJsonParseError::ParseError e)
{
    switch (e) {
    case QJsonParseError::NoError: break;
    case QJsonParseError::UnterminatedObject: return QStringLiteral("オブジェクトが } で閉じていません");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("名前のあとに : がありません");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("配列が ] で閉じていません");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("値と値のあいだに , がありません");
    case QJsonParseError::IllegalValue: return QStringLiteral("値として読めないものがあります");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("数値の途中で終わっています");
    case QJsonParseError::IllegalNumber: return QStringLiteral("数値として読めません");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("\\ に続く文字が正しくありません");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("UTF-8 として正しくない文字があります");
    case QJsonParseError::UnterminatedString: return QStringLiteral("文字列が \" で閉じていません");
    case QJsonParseError::MissingObject: return QStringLiteral("オブジェクトか配列で始まっていません");
    case QJsonParseError::DeepNesting: return QStringLiteral("入れ子が深すぎます");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("大きすぎます");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("終わりのあとに余計な文字があります");
    }
    return QStringLiteral("読めない書き方です");
}

QString not_json(const QString& source, qint64 offset, QJsonParseError::ParseError e)
{
    return QStringLiteral("「%1」は JSON として読めません（%2 バイト目：%3）。")
        .arg(source)
        .arg(offset + 1)
        .arg(json_error_text(e));
}

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skip_space(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && json_space(bytes[at]))
        ++at;
    return at;
}

// Where the value starting at `at` ends: a string, or brackets counted
// until they close, outside strings; anything else runs to the next
// separator. What lies inside is the member's parser's to judge.
qsizetype value_end(const QByteArray& bytes, qsizetype at)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    int depth = 0;
    bool in_string = false;
    for (; at < n; ++at) {
        const char c = p[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
            if (!in_string && depth == 0)
                return at + 1;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
            if (depth == 0)
                return at;
            if (--depth == 0)
                return at + 1;
            break;
        case ',':
            if (depth == 0)
                return at;
            break;
        default:
            if (depth == 0 && json_space(c))
                return at;
        }
    }
    return n;
}

// One array of recipes, the common shape of a large file (ククリナ's own
// export among them), read a member at a time: only one member's document
// is ever built, and the bounds on the recipes stop it early.
ImportRead read_json_array(const QByteArray& bytes, qsizetype at, const QString& source, const ImportProgress& progress)
{
    ImportRead r;
    Budget budget;
    auto fail = [&](qint64 offset, QJsonParseError::ParseError e) {
        r.recipes.clear();
        r.error = not_json(source, offset, e);
        return r;
    };
    at = skip_space(bytes, at + 1);
    if (at < bytes.size() && bytes[at] == ']')
        at = skip_space(bytes, at + 1);
    else
        for (qint64 count = 0;; ++count) {
            if (at >= bytes.size())
                return fail(at, QJsonParseError::UnterminatedArray);
            const qsizetype end = value_end(bytes, at);
            // A separator or the end where a member belongs; the byte
            // named is the one after it, as the whole document's parser says.
            if (end == at)
                return fail(at + 1,
                            count > 0 && bytes[at] == ']' ? QJsonParseError::MissingObject
                                                          : QJsonParseError::IllegalValue);
            // One member is built whole, so it is held to the cap on a
            // file read whole.
            if (end - at > kMaxImportText) {
                r.recipes.clear();
                r.error = QStringLiteral("「%1」の %2 番目の項目が大きすぎます（1項目 %3 MB まで）。")
                              .arg(source)
                              .arg(count + 1)
                              .arg(kMaxImportText >> 20);
                return r;
            }
            // A member that is not an object or array is checked inside one.
            const char first = bytes[at];
            const bool container = first == '{' || first == '[';
            const QByteArray member = container ? QByteArray::fromRawData(bytes.constData() + at, end - at)
                                                : '[' + bytes.mid(at, end - at) + ']';
            if (containers(member, kMaxContainers) > kMaxContainers) {
                r.recipes.clear();
                r.error = too_many_containers(source, kMaxContainers);
                return r;
            }
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(member, &err);
            if (doc.isNull())
                return fail(container ? at + err.offset : end, err.error);
            if (container && !add_recipes(doc, source, r.recipes, budget)) {
                r.recipes.clear();
                r.error = budget.refusal(source);
                return r;
            }
            at = skip_space(bytes, end);
            if (at >= bytes.size())
                return fail(at, QJsonParseError::UnterminatedArray);
            if (bytes[at] == ']') {
                at = skip_space(bytes, at + 1);
                break;
            }
            if (bytes[at] != ',')
                return fail(at + 1, QJsonParseError::MissingValueSeparator);
            at = skip_space(bytes, at + 1);
            if (progress && count % 256 == 0 && !progress(at, bytes.size())) {
                r.recipes.clear();
                r.cancelled = true;
                return r;
            }
        }
    if (at < bytes.size())
        return fail(at, QJsonParseError::GarbageAtEnd);
    if (r.recipes.isEmpty())
        r.error = no_recipe(source);
    return r;
}

ImportRead read_json(const QByteArray& bytes, const QString& source, const ImportProgress& progress)
{
    const qsizetype at = skip_space(bytes, 0);
    if (at < bytes.size() && bytes[at] == '[')
        return read_json_array(bytes, at, source, progress);
    ImportRead r;
    if (containers(bytes, kMaxContainers) > kMaxContainers) {
        r.error = too_many_containers(source, kMaxContainers);
        return r;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull()) {
        r.error = not_json(source, err.offset, err.error);
        return r;
    }
    Budget budget;
    if (!add_recipes(doc, source, r.recipes, budget)) {
        r.recipes.clear();
        r.error = budget.refusal(source);
        return r;
    }
    if (r.recipes.isEmpty())
        r.error = no_recipe(source);
    return r;
}

ImportRead read_html(const QByteArray& bytes, const QString& source)
{
    ImportRead r;
    const PageScripts page = read_page(bytes);
    if (page.out_of_memory) {
        r.error = out_of_memory(source);
        return r;
    }
    if (page.stopped_at_line > 0) {
        r.error = QStringLiteral(
                      "「%1」のページは %2 行目から先を読めません（HTML として読めない文字か書き方があります）。")
                      .arg(source)
                      .arg(page.stopped_at_line);
        return r;
    }
    if (page.unknown_encoding) {
        r.error = QStringLiteral("「%1」のページの文字コード（%2）は読めません。")
                      .arg(source, QString::fromLatin1(page.encoding));
        return r;
    }
    if (page.too_many_items) {
        r.error = QStringLiteral("「%1」のページはマイクロデータの項目が多すぎて読めません（1ページに%2個まで）。")
                      .arg(source, QLocale(QLocale::Japanese, QLocale::Japan).toString(kMaxPageItems));
        return r;
    }
    Budget budget;
    QString unreadable; // the first block that could not be read, and why
    for (qsizetype i = 0; i < page.scripts.size(); ++i) {
        // The first complete value of a block, as search engines read it:
        // what follows it (a ";", a comment's end) is not the data's.
        const QByteArray json = unwrapped(page.scripts[i]);
        const qsizetype at = skip_space(json, 0);
        if (at >= json.size())
            continue;
        const QByteArray value = json.mid(at, value_end(json, at) - at);
        if (containers(value, kMaxContainers) > kMaxContainers) {
            r.recipes.clear();
            r.error = too_many_containers(source, kMaxContainers);
            return r;
        }
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(value, &err);
        if (doc.isNull()) {
            if (unreadable.isEmpty())
                unreadable
                    = QStringLiteral("「%1」のページの %2 番目の JSON-LD は JSON として読めません（%3 バイト目：%4）。")
                          .arg(source)
                          .arg(i + 1)
                          .arg(at + err.offset + 1)
                          .arg(json_error_text(err.error));
            continue;
        }
        if (!add_recipes(doc, source, r.recipes, budget)) {
            r.recipes.clear();
            r.error = budget.refusal(source);
            return r;
        }
    }
    // Microdata only where the JSON-LD holds no recipe: a page marked up
    // both ways holds the same recipe twice.
    if (r.recipes.isEmpty() && !page.items.isEmpty()
        && !add_recipes(QJsonDocument(page.items), source, r.recipes, budget)) {
        r.recipes.clear();
        r.error = budget.refusal(source);
        return r;
    }
    // A block that could not be read beside one that could may have held
    // another recipe: the preview says so on the page's rows.
    if (!r.recipes.isEmpty() && !unreadable.isEmpty())
        for (ImportedRecipe& recipe : r.recipes)
            recipe.note = unreadable + QStringLiteral("このレシピはページのほかの部分から読めました。");
    if (r.recipes.isEmpty())
        r.error = !unreadable.isEmpty()
            ? unreadable
            : QStringLiteral("「%1」のページにレシピのデータ（JSON-LD かマイクロデータの Recipe）が見つかりません。")
                  .arg(source);
    return r;
}

ImportRead read_zip_recipes(const QByteArray& bytes, const QString& source, const ImportProgress& progress)
{
    // Each entry parsed and mapped on the thread that read it; kept in the
    // zip's order.
    struct Parsed {
        QString name;
        QList<ImportedRecipe> recipes;
        QJsonParseError error{};
        bool bad = false;
        bool crowded = false; // too many objects and arrays to build
    };
    std::vector<Parsed> parsed;
    Budget budget;
    ImportRead r;
    const ZipRead zip = read_zip_each(
        bytes, [](const QString& name) { return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive); }, {},
        progress, [&](qsizetype n) { parsed.resize(size_t(n)); },
        [&](qsizetype k, ZipEntry&& e) {
            // Past a bound, the rest is not worth the work.
            if (budget.over)
                return;
            Parsed& p = parsed[size_t(k)];
            p.name = e.name;
            if (containers(e.data, kMaxEntryContainers) > kMaxEntryContainers) {
                p.crowded = true;
                return;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(e.data, &p.error);
            p.bad = doc.isNull();
            if (!p.bad)
                add_recipes(doc, source + u'/' + e.name, p.recipes, budget);
        });
    if (zip.cancelled) {
        r.cancelled = true;
        return r;
    }
    if (!zip.error.isEmpty()) {
        r.error = QStringLiteral("「%1」：%2").arg(source, zip.error);
        return r;
    }
    if (budget.over) {
        r.error = budget.refusal(source);
        return r;
    }
    qsizetype n = 0;
    for (const Parsed& p : parsed)
        n += p.recipes.size();
    r.recipes.reserve(n);
    for (const Parsed& p : parsed) {
        if (p.crowded) {
            r.recipes.clear();
            r.error = too_many_containers(source + u'/' + p.name, kMaxEntryContainers);
            return r;
        }
        if (p.bad) {
            r.error = QStringLiteral("「%1」の「%2」は JSON として読めません（%3 バイト目：%4）。")
                          .arg(source, p.name)
                          .arg(p.error.offset + 1)
                          .arg(json_error_text(p.error.error));
            r.recipes.clear();
            return r;
        }
        r.recipes += p.recipes;
    }
    if (r.recipes.isEmpty())
        r.error = no_recipe(source);
    return r;
}

} // namespace

ImportFormat import_format(const QString& file_name, QByteArrayView head)
{
    const QString suffix = QFileInfo(file_name).suffix().toLower();
    if (suffix == u"zip")
        return ImportFormat::Zip;
    if (suffix == u"html" || suffix == u"htm")
        return ImportFormat::Html;
    if (suffix == u"json")
        return ImportFormat::Json;
    if (head.startsWith("PK"))
        return ImportFormat::Zip;
    const QByteArray trimmed = head.trimmed().toByteArray();
    return (trimmed.startsWith('{') || trimmed.startsWith('[')) ? ImportFormat::Json : ImportFormat::Html;
}

ImportRead read_import_bytes(const QByteArray& bytes, ImportFormat format, const QString& source,
                             const ImportProgress& progress)
{
    // Whatever runs out on the way, nothing read is kept: the recipes made
    // so far are freed on the way out, and what is left is enough to say so.
    try {
        switch (format) {
        case ImportFormat::Json: return read_json(bytes, source, progress);
        case ImportFormat::Html: return read_html(bytes, source);
        case ImportFormat::Zip: return read_zip_recipes(bytes, source, progress);
        }
    } catch (const std::bad_alloc&) {
        ImportRead r;
        r.error = out_of_memory(source);
        return r;
    }
    return {};
}

ImportRead read_import_file(const QString& path, const ImportProgress& progress)
{
    const QString name = QFileInfo(path).fileName();
    ImportRead r;
    // Opened without waiting and only read when it is a regular file: a
    // named pipe without a writer, or a device, would hold the window.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        r.error = QStringLiteral("「%1」を開けません（%2）。").arg(name, describe_file_error(errno));
        return r;
    }
    struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        r.error = QStringLiteral("「%1」を読めません（%2）。").arg(name, describe_file_error(errno));
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = QStringLiteral("「%1」を開けません（%2）。")
                      .arg(name, S_ISDIR(st.st_mode) ? describe_file_error(EISDIR) : describe_not_regular_file());
        return r;
    }
    // The format, and for JSON whether it is one array of recipes, from
    // the first bytes.
    char head[4096];
    ssize_t got;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        r.error = QStringLiteral("「%1」を読めません（%2）。").arg(name, describe_file_error(errno));
        return r;
    }
    const QByteArrayView first(head, got);
    const ImportFormat format = import_format(name, first.first(qMin<qsizetype>(16, first.size())));
    const QByteArray start = first.trimmed().toByteArray();
    const qint64 limit = format == ImportFormat::Zip            ? kMaxImportZip
        : format == ImportFormat::Json && start.startsWith('[') ? kMaxImportJsonArray
                                                                : kMaxImportText;
    if (st.st_size > limit) {
        r.error = QStringLiteral("「%1」は大きすぎます（%2 MB まで）。").arg(name).arg(limit >> 20);
        return r;
    }
    try {
        // Exactly the bytes the file holds; should it shrink meanwhile,
        // what is left.
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype size = 0;
        while (size < bytes.size()) {
            got = ::pread(fd, bytes.data() + size, size_t(bytes.size() - size), off_t(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                r.error = QStringLiteral("「%1」を読めません（%2）。").arg(name, describe_file_error(errno));
                return r;
            }
            if (got == 0)
                break;
            size += got;
        }
        bytes.truncate(size);
        return read_import_bytes(bytes, format, name, progress);
    } catch (const std::bad_alloc&) {
        r = {};
        r.error = out_of_memory(name);
        return r;
    }
}
