// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/record_encoding.h"

#include "store/cp932.h"
#include "store/vocabulary.h"

#include <utility>

namespace {

constexpr char kCrLf[] = "\r\n";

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
    return {};
}

std::optional<UnencodableChar> find_unencodable(const RecipeFields& f)
{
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

std::optional<QByteArray> encode_record(const RecipeFields& f)
{
    const QString* values[] = {&f.name, &f.genre, &f.kind, &f.method, &f.calories};
    QByteArray out;
    for (size_t i = 0; i < vocabulary::record_labels.size(); ++i) {
        const Cp932Encoded label = cp932_encode(vocabulary::record_labels[i].toString());
        const Cp932Encoded value = cp932_encode(*values[i]);
        if (!value.ok())
            return std::nullopt;
        append_line(out, label.bytes);
        append_line(out, value.bytes);
    }
    const Cp932Encoded body = cp932_encode(f.body);
    if (!body.ok())
        return std::nullopt;
    append_line(out, body.bytes); // its own CR LF breaks make it several lines
    return out;
}
