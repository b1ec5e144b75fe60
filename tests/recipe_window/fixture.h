// SPDX-License-Identifier: GPL-3.0-or-later
// A small data file and an application state around it, for the recipe
// window's tests. Each test gets its own folder.
#pragma once

#include "app/app_state.h"
#include "store/cp932.h"
#include "tests/common/data_files.h"
#include "tests/common/scripted_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Two records named alike ("カレー"); "肉じゃが"'s name also stands later
// as a body line of the last record.
inline const QStringList& sample_lines()
{
    static const QStringList l = {
        "ククリナ データ",
        "料理名",
        "肉じゃが",
        "ジャンル",
        "和食",
        "種別",
        "肉料理",
        "調理法",
        "煮る",
        "カロリー",
        "350",
        "分量",
        "＜２人分＞",
        "材料",
        "じゃがいも　３個",
        "作り方",
        "弱火で煮る",
        "メモ",
        "注意",
        "料理名",
        "カレー",
        "ジャンル",
        "洋食",
        "種別",
        "肉料理",
        "調理法",
        "煮る",
        "カロリー",
        "600",
        "分量",
        "＜４人分＞",
        "材料",
        "玉ねぎ　２個",
        "料理名",
        "カレー",
        "ジャンル",
        "その他",
        "種別",
        "ご飯類",
        "調理法",
        "炒める",
        "カロリー",
        "約500",
        "作り方",
        "肉じゃが",
        "を崩して炒める",
        "EOF",
    };
    return l;
}

// What a test of the recipe window works in: its own data folder, scripted
// dialogs, and the shared state loaded from the sample file.
struct RecipeEnv {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    AppState state;

    explicit RecipeEnv(const QByteArray& bytes = sjis_lines(sample_lines()))
    {
        state.book.set_path(dir.filePath(QStringLiteral("kukudat2.txt")));
        state.dialogs = &dialogs;
        if (!bytes.isNull()) {
            write_bytes(state.book.path(), bytes);
            state.book.load();
        }
    }
    QByteArray file() const { return read_bytes(state.book.path()); }
};

// The top-level windows of a class that are still alive (not yet deleted).
template <class W> QList<W*> live_windows()
{
    QList<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w))
            found.append(t);
    return found;
}
