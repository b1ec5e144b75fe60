// SPDX-License-Identifier: GPL-3.0-or-later
// A recipe of ours as a schema.org Recipe and back.
//
// Out: name; recipeCuisine, recipeCategory and cookingMethod for the genre,
// kind and method, also joined into keywords; nutrition.calories as
// "350 kcal" per serving; recipeYield as a whole number of servings (1
// where the recipe gives none), any other yield as written in "yield";
// recipeIngredient; recipeInstructions as HowToStep objects, a 【section】
// as a HowToSection holding its steps; description for the whole memo and
// the cautions.
// In: the same fields as other programs write them (strings or arrays,
// numbers as text or text as numbers, steps in sections, yields as
// QuantitativeValue, HTML inside text), each mapped to the field of ours
// that holds it; what maps nowhere goes to the memo.
#pragma once

#include "core/recipe_view.h"
#include "store/record_encoding.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

// The Recipe objects in a JSON document, in document order: the value
// itself, the members of an array, of "@graph", of {"recipes": [...]}, a
// page's mainEntity and an ItemList's items. An object counts as a recipe
// when its "@type" (a string or an array) names Recipe, or, inside
// "recipes", when it has a name.
QList<QJsonObject> find_recipe_objects(const QJsonValue& document);

// The fields a Recipe object maps to. Every text is in one piece per line
// (CR LF between body lines), look-alikes of the file's code page mapped;
// the name is trimmed and keeps any line break it had, for the checks to
// refuse.
RecipeFields fields_from_schema(const QJsonObject& recipe);

// A stored recipe as a Recipe object. body_lines are the record's lines
// below its calories (extract_body's cells without the terminator).
QJsonObject schema_from_record(const RecipeView& fields, const QStringList& body_lines);

// Exports of earlier versions cut a long memo and wrote its rest as a last
// step of this name; reading puts it back into the memo.
inline constexpr QStringView kMemoRestStep = u"メモの続き";
