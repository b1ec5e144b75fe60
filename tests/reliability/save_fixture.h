// SPDX-License-Identifier: GPL-3.0-or-later
// What the reliability tests share: the recipe every probe saves, and what
// the file must hold once it is stored.
#pragma once

#include "store/recipe_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace save_fixture {

inline RecipeFields fields(const QString& name)
{
    return {name, "和食", "肉料理", "煮る", "350", "分量\r\n＜２人分＞\r\n材料"};
}

inline QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A count from the environment (the long forms), or fallback.
inline int env_count(const char* name, int fallback)
{
    const int n = qEnvironmentVariableIntValue(name);
    return n > 0 ? n : fallback;
}

// What the file must hold after name was stored on top of old.
inline QByteArray with_record(const QByteArray& old, const QString& name)
{
    LineTable t;
    t.assign(old);
    return compose_file(t, *encode_record(fields(name)));
}

} // namespace save_fixture
