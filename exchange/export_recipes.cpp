// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/export_recipes.h"

#include "exchange/schema_recipe.h"
#include "exchange/zip_archive.h"
#include "store/record.h"
#include "store/recipe_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// Folder name limits, suffix included: 100 characters and 128 bytes of UTF-8.
constexpr qsizetype kFolderChars = 100;
constexpr qsizetype kFolderBytes = 128;

// NFKC and case folding, with punctuation, spaces and symbols dropped, so "Curry", "ｃｕｒｒｙ" and
// "cur-ry" share a key. A name made only of dropped characters falls back to its case-folded form.
QString folder_key(const QString& folder)
{
    QString key;
    for (const QChar c : folder.normalized(QString::NormalizationForm_KC).toCaseFolded())
        if (!c.isPunct() && !c.isSpace() && !c.isSymbol())
            key += c;
    return key.isEmpty() ? folder.toCaseFolded() : key;
}

// name cut to fit room bytes of UTF-8 and kFolderChars code points, less
// the suffix's.
QString fitted(const QString& name, const QString& suffix)
{
    const qsizetype room_bytes = kFolderBytes - suffix.toUtf8().size();
    // The suffix is ASCII digits and an underscore, so its UTF-16 size equals its code point
    // count.
    const qsizetype room_chars = kFolderChars - suffix.size();
    QString out;
    qsizetype bytes = 0;
    const QList<uint> points = name.toUcs4();
    for (qsizetype i = 0; i < points.size() && i < room_chars; ++i) {
        const char32_t c = points[i];
        // The UTF-8 length of the code point, for example 3 bytes for a kana.
        const qsizetype n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Cutting stops at the first character that does not fit, so no character is split.
        if (bytes + n > room_bytes)
            break;
        bytes += n;
        out += QString::fromUcs4(&c, 1);
    }
    // A name cut short must not end in a space or dot either.
    while (!out.isEmpty() && (out.endsWith(u' ') || out.endsWith(u'.') || out.endsWith(u'\u3000')))
        out.chop(1);
    return out + suffix;
}

QString safe_folder(const QString& name)
{
    QString s;
    for (const QChar c : name) {
        // Control characters and the nine characters Windows forbids in names become underscores.
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
        s += bad ? QChar(u'_') : c;
    }
    // Blanks at the ends, leading dots and trailing dots or spaces are removed. A name left empty
    // gets the default folder name.
    s = s.trimmed();
    while (s.startsWith(u'.'))
        s.remove(0, 1);
    while (s.endsWith(u'.') || s.endsWith(u' '))
        s.chop(1);
    if (s.isEmpty())
        s = QStringLiteral("レシピ");
    // Windows takes these for devices with any extension ("COM1.txt") and
    // with spaces before it: such a folder cannot be made there.
    static const QSet<QString> reserved = [] {
        QSet<QString> r{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL"),
                        QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (const QChar digit : QStringView(u"0123456789\u00B9\u00B2\u00B3"))
            r << QStringLiteral("COM") + digit << QStringLiteral("LPT") + digit;
        return r;
    }();
    const qsizetype dot = s.indexOf(u'.');
    const qsizetype stem_end = dot < 0 ? s.size() : dot;
    // The part before the first dot is trimmed and upper-cased. For example, "com1.txt" becomes
    // "com1_.txt" and "nul" becomes "nul_".
    if (reserved.contains(s.first(stem_end).trimmed().toUpper()))
        s.insert(stem_end, u'_');
    return s;
}

} // namespace

// Uses name_lines[i] while that line still reads the dish, and searches otherwise. Empty or
// missing dishes are skipped, so the result can be shorter than dishes.
QList<ExportRecipe> recipes_of_listing(const LineTable& table, const QStringList& dishes,
                                       const std::vector<qsizetype>& name_lines)
{
    QList<ExportRecipe> out;
    out.reserve(dishes.size());
    for (qsizetype i = 0; i < dishes.size(); ++i) {
        const QString& dish = dishes[i];
        if (dish.isEmpty())
            continue;
        qsizetype line = i < qsizetype(name_lines.size()) ? name_lines[size_t(i)] : -1;
        if (line < 0 || line >= table.line_count() || !table.line_reads(line, dish)) {
            line = find_name_line(table, dish);
            if (line >= table.line_count())
                continue;
        }
        ExportRecipe r;
        r.view = recipe_at_line(table, line);
        BodyLines body = extract_body(table, line);
        if (!body.cells.isEmpty())
            body.cells.removeLast(); // the terminator
        r.body_lines = std::move(body.cells);
        out.append(std::move(r));
    }
    return out;
}

// The first name with a given key keeps it plain, and later ones get _2, _3 and so on. For
// example, "Soup", "soup" gives "Soup", "soup_2".
QStringList folder_names(const QStringList& recipe_names)
{
    QStringList out;
    QSet<QString> taken;
    for (const QString& name : recipe_names) {
        const QString base = safe_folder(name);
        QString folder = fitted(base, QString());
        // The name is fitted again with its suffix, so the suffix always fits inside the limits.
        for (int n = 2; taken.contains(folder_key(folder)); ++n)
            folder = fitted(base, QStringLiteral("_%1").arg(n));
        taken.insert(folder_key(folder));
        out << folder;
    }
    return out;
}

ExportBytes export_bytes(const QList<ExportRecipe>& recipes, ExportFormat format, const ExportProgress& progress)
{
    ExportBytes out;
    // Composing takes the first half of the progress, the zip the second.
    const qint64 steps = 2 * qint64(recipes.size()) + 1;
    if (format == ExportFormat::JsonArray) {
        QJsonArray array;
        for (qsizetype i = 0; i < recipes.size(); ++i) {
            // Progress is reported every 64 recipes, and a false return cancels with no bytes.
            // JSON has no zip phase, so it reports 2i to cover the whole range.
            if (progress && i % 64 == 0 && !progress(2 * i, steps)) {
                out.cancelled = true;
                return out;
            }
            array.append(schema_from_record(recipes[i].view, recipes[i].body_lines));
        }
        out.bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
        return out;
    }
    QStringList names;
    names.reserve(recipes.size());
    for (const ExportRecipe& r : recipes)
        names << r.view.name;
    const QStringList folders = folder_names(names);
    QList<ZipEntry> entries;
    entries.reserve(recipes.size());
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        if (progress && i % 64 == 0 && !progress(i, steps)) {
            out.cancelled = true;
            return out;
        }
        const QJsonObject o = schema_from_record(recipes[i].view, recipes[i].body_lines);
        entries.append({folders[i] + QStringLiteral("/recipe.json"), QJsonDocument(o).toJson(QJsonDocument::Indented)});
    }
    const qint64 base = recipes.size();
    const ZipWrite zip = write_zip(entries, [&](qint64 done, qint64 of) {
        // Maps the zip's done-of-total onto base..steps. qMax keeps an empty zip from dividing by
        // zero.
        return !progress || progress(base + done * (steps - base) / qMax<qint64>(of, 1), steps);
    });
    out.cancelled = zip.cancelled;
    out.error = zip.error;
    out.bytes = zip.bytes;
    return out;
}

ExportOutcome export_recipes(const QList<ExportRecipe>& recipes, ExportFormat format, const QString& path,
                             const ExportProgress& progress)
{
    ExportOutcome out;
    const ExportBytes made = export_bytes(recipes, format, progress);
    // Nothing is written to path unless the bytes were made completely.
    if (made.cancelled) {
        out.status = ExportOutcome::Status::Cancelled;
        return out;
    }
    if (!made.error.isEmpty()) {
        out.status = ExportOutcome::Status::Failed;
        out.reason = QStringLiteral("zipファイルを作れません（%1）。").arg(made.error);
        return out;
    }
    // The file is written only after every check passed, and a write failure passes on its own
    // reason.
    const WriteResult written = replace_file_contents(path, made.bytes);
    if (!written.ok) {
        out.status = ExportOutcome::Status::Failed;
        out.reason = written.reason;
    }
    return out;
}
