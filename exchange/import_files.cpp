// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/import_files.h"

#include "exchange/html_recipes.h"
#include "exchange/schema_recipe.h"
#include "exchange/zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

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

void add_recipes(const QJsonDocument& doc, const QString& source, QList<ImportedRecipe>& out)
{
    const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    for (const QJsonObject& o : find_recipe_objects(root))
        out.append({fields_from_schema(o), source});
}

QString no_recipe(const QString& source)
{
    return QStringLiteral("「%1」にレシピ（schema.org の Recipe）が見つかりません。").arg(source);
}

ImportRead read_json(const QByteArray& bytes, const QString& source)
{
    ImportRead r;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull()) {
        r.error = QStringLiteral("「%1」は JSON として読めません（%2 バイト目：%3）。")
                      .arg(source)
                      .arg(err.offset + 1)
                      .arg(err.errorString());
        return r;
    }
    add_recipes(doc, source, r.recipes);
    if (r.recipes.isEmpty())
        r.error = no_recipe(source);
    return r;
}

ImportRead read_html(const QByteArray& bytes, const QString& source)
{
    ImportRead r;
    for (const QString& script : ld_json_scripts(bytes)) {
        const QJsonDocument doc = QJsonDocument::fromJson(unwrapped(script));
        if (!doc.isNull())
            add_recipes(doc, source, r.recipes);
    }
    if (r.recipes.isEmpty())
        r.error = QStringLiteral("「%1」のページにレシピのデータ（JSON-LD の Recipe）が見つかりません。").arg(source);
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
    };
    std::vector<Parsed> parsed;
    ImportRead r;
    const ZipRead zip = read_zip_each(
        bytes, [](const QString& name) { return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive); }, {},
        progress, [&](qsizetype n) { parsed.resize(size_t(n)); },
        [&](qsizetype k, ZipEntry&& e) {
            Parsed& p = parsed[size_t(k)];
            const QJsonDocument doc = QJsonDocument::fromJson(e.data, &p.error);
            p.name = e.name;
            p.bad = doc.isNull();
            if (!p.bad)
                add_recipes(doc, source + u'/' + e.name, p.recipes);
        });
    if (zip.cancelled) {
        r.cancelled = true;
        return r;
    }
    if (!zip.error.isEmpty()) {
        r.error = QStringLiteral("「%1」：%2").arg(source, zip.error);
        return r;
    }
    qsizetype n = 0;
    for (const Parsed& p : parsed)
        n += p.recipes.size();
    r.recipes.reserve(n);
    for (const Parsed& p : parsed) {
        if (p.bad) {
            r.error = QStringLiteral("「%1」の「%2」は JSON として読めません（%3 バイト目：%4）。")
                          .arg(source, p.name)
                          .arg(p.error.offset + 1)
                          .arg(p.error.errorString());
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
    switch (format) {
    case ImportFormat::Json: return read_json(bytes, source);
    case ImportFormat::Html: return read_html(bytes, source);
    case ImportFormat::Zip: return read_zip_recipes(bytes, source, progress);
    }
    return {};
}

ImportRead read_import_file(const QString& path, const ImportProgress& progress)
{
    const QString name = QFileInfo(path).fileName();
    ImportRead r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("「%1」を開けません（%2）。").arg(name, file.errorString());
        return r;
    }
    const ImportFormat format = import_format(name, file.peek(16));
    const qint64 limit = format == ImportFormat::Zip ? kMaxImportZip : kMaxImportText;
    if (file.size() > limit) {
        r.error = QStringLiteral("「%1」は大きすぎます（%2 MB まで）。").arg(name).arg(limit >> 20);
        return r;
    }
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || file.error() != QFileDevice::NoError) {
        r.error = bytes.size() > limit ? QStringLiteral("「%1」は大きすぎます（%2 MB まで）。").arg(name).arg(limit >> 20)
                                       : QStringLiteral("「%1」を読めません（%2）。").arg(name, file.errorString());
        return r;
    }
    return read_import_bytes(bytes, format, name, progress);
}
