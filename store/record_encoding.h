// SPDX-License-Identifier: GPL-3.0-or-later
// A new recipe's fields, and the record lines the data file stores them as.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class RecipeField { Name, Genre, Kind, Method, Calories, Body };

// The field's name as the recipe window labels it ("料理名", "ジャンル", ...).
QString recipe_field_label(RecipeField field);

struct RecipeFields {
    QString name;
    QString genre;
    QString kind;
    QString method;
    QString calories;
    QString body; // lines separated by CR LF
};

struct UnencodableChar {
    RecipeField field;
    char32_t ch;
};

// The first character, field by field in file order, that the data file's
// code page cannot hold so that it reads back as typed.
std::optional<UnencodableChar> find_unencodable(const RecipeFields& fields);

// The record's lines as the file stores them, "料理名" to the last body line,
// each ended by CR LF; std::nullopt when a character cannot be encoded.
std::optional<QByteArray> encode_record(const RecipeFields& fields);
// The records of a batch one after another, as encode_record gives each;
// nullopt when any of them cannot be encoded.
std::optional<QByteArray> encode_records(const QList<RecipeFields>& batch);
