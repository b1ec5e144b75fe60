// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/record_encoding.h"

#include "store/cp932.h"
#include "store/parallel.h"
#include "store/vocabulary.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

namespace {

constexpr char kCrLf[] = "\r\n";

// Ends every stored line with CR LF, the break the data file uses, including the last body line.
void append_line(QByteArray& out, QByteArrayView line)
{
    out.append(line);
    out.append(kCrLf, 2);
}

} // namespace

QString recipe_field_label(RecipeField field)
{
    switch (field) {
    case RecipeField::Name: return vocabulary::name_label.toString();
    case RecipeField::Genre: return vocabulary::genre_label.toString();
    case RecipeField::Kind: return vocabulary::kind_label.toString();
    case RecipeField::Method: return vocabulary::method_label.toString();
    case RecipeField::Calories: return vocabulary::calories_label.toString();
    case RecipeField::Body: return QStringLiteral("レシピ本文");
    }
    // Reached only for a value outside the enum's six fields; the window then gets an empty label.
    return {};
}

std::optional<UnencodableChar> find_unencodable(const RecipeFields& f)
{
    // Listed in file order, so the character reported is the first one a reader of the stored
    // record would meet.
    const std::pair<RecipeField, const QString*> order[] = {
        {RecipeField::Name, &f.name},     {RecipeField::Genre, &f.genre},       {RecipeField::Kind, &f.kind},
        {RecipeField::Method, &f.method}, {RecipeField::Calories, &f.calories}, {RecipeField::Body, &f.body},
    };
    for (const auto& [field, text] : order) {
        const Cp932Encoded e = cp932_encode(*text);
        if (!e.ok())
            return UnencodableChar{field, *e.bad_char};
    }
    return std::nullopt;
}

namespace {

// The labels' bytes, the same in every record.
const std::array<QByteArray, vocabulary::record_labels.size()>& label_bytes()
{
    // Built once on first use; static initialisation is thread-safe, which matters because
    // encode_records calls append_record from several threads at once.
    static const auto bytes = [] {
        std::array<QByteArray, vocabulary::record_labels.size()> b;
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = cp932_encode(vocabulary::record_labels[i]).bytes;
        return b;
    }();
    return bytes;
}

bool append_record(const RecipeFields& f, QByteArray& out)
{
    // Paired with the labels by index, so this order must match vocabulary::record_labels.
    const QString* values[] = {&f.name, &f.genre, &f.kind, &f.method, &f.calories};
    for (size_t i = 0; i < vocabulary::record_labels.size(); ++i) {
        const Cp932Encoded value = cp932_encode(*values[i]);
        // Returns with out possibly holding this record's earlier lines; both callers then drop
        // the whole result.
        if (!value.ok())
            return false;
        append_line(out, label_bytes()[i]);
        append_line(out, value.bytes);
    }
    const Cp932Encoded body = cp932_encode(f.body);
    if (!body.ok())
        return false;
    append_line(out, body.bytes); // its own CR LF breaks make it several lines
    return true;
}

} // namespace

std::optional<QByteArray> encode_record(const RecipeFields& f)
{
    QByteArray out;
    if (!append_record(f, out))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> encode_records(const QList<RecipeFields>& batch)
{
    // Encoded on every core, then joined in order.
    std::vector<QByteArray> records(size_t(batch.size()));
    std::atomic<bool> failed{false};
    parallel_slices(batch.size(), [&](qsizetype begin, qsizetype end) {
        // Once any slice fails, the others stop at their next record; work already done is simply
        // discarded.
        for (qsizetype i = begin; i < end && !failed; ++i)
            if (!append_record(batch[i], records[size_t(i)]))
                failed = true;
    });
    if (failed)
        return std::nullopt;
    qsizetype size = 0;
    for (const QByteArray& r : records)
        size += r.size();
    // Reserving the summed size lets the join run without reallocating, e.g. three records of 100,
    // 80 and 120 bytes need one 300-byte buffer.
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& r : records)
        out += r;
    return out;
}
