// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a new recipe passes before the confirmation question, in the
// order the user meets them. No window is needed, so they are tested alone.
#pragma once

#include "store/recipe_file.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The refusal message of the first empty field among name, genre, kind and
// method (in that order). Blanks count as text.
std::optional<QString> empty_field_refusal(const RecipeFields& fields);

// A field holding a line break, or reading exactly "料理名" or "EOF", or a
// body line reading exactly one of them: each would break the record apart
// in the file or vanish at the next save.
std::optional<QString> record_structure_refusal(const RecipeFields& fields);

// A character that the data file's code page cannot hold as typed.
std::optional<QString> encoding_refusal(const RecipeFields& fields);

// A character the data file cannot hold, where it stands: line and column
// counted from 1 in characters as the user sees them (the body has lines;
// the other fields have one), offset in UTF-16 units in the field's text,
// and the look-alike the file can hold, where there is one.
struct UnencodableAt {
    RecipeField field;
    int line = 1;
    int column = 1;
    qsizetype offset = 0;
    char32_t ch = 0;
    bool replaceable = false; // by lookalike (empty for an invisible character)
    QString lookalike;
};

// Every character the data file cannot hold, field by field in file order.
QList<UnencodableAt> find_all_unencodable(const RecipeFields& fields);

// The list of them for the user, with what each would become: a question
// whether to put the look-alikes in when there are some, else the refusal.
QString unencodable_message(const QList<UnencodableAt>& found);
bool any_lookalike(const QList<UnencodableAt>& found);

// The fields with each character that has a look-alike replaced by it.
RecipeFields with_lookalikes(const RecipeFields& fields);

// All of the above in order: the message of the first refusal, or nothing
// when the recipe may be offered for saving.
std::optional<QString> check_new_recipe(const RecipeFields& fields);

// What the filters and the calorie search will make of fields that are not
// the program's own words: a genre, kind or method that no button offers
// (a typo such as 「食」 leaves the dish out of every filter), calories
// that do not begin with a number (the calorie search reads them as 0).
// One note a field, naming it; empty when there is nothing to ask about.
// The file may hold such words, so they are asked about, not refused.
struct FieldNote {
    RecipeField field;
    QString text;
};
QList<FieldNote> unusual_field_notes(const RecipeFields& fields);

// The question asked before saving fields with such notes.
QString unusual_fields_question(const QList<FieldNote>& notes);

// The message after a save that the data file refused (unreadable, write
// failed, locked by another copy); reason says why.
QString save_failed_message(const QString& reason);

// The message after a save that stored the recipe with a caveat
// (SavedNotDurable, SavedNotReadBack); reason says why.
QString saved_with_caveat_message(SaveStatus status, const QString& reason);

// The note after a save that replaced a data file with other names (hard
// links): those names still show the old file.
QString other_names_message();

inline const QString& duplicate_name_message()
{
    static const QString m = QStringLiteral("同じ料理名が存在します。保存できませんでした。");
    return m;
}
