// SPDX-License-Identifier: GPL-3.0-or-later
// A small data file and an application state around it, for the recipe
// window's tests. Each test gets its own folder.
#pragma once

#include "app/app_state.h"
#include "controls/rich_text_box.h"
#include "store/cp932.h"
#include "tests/common/data_files.h"
#include "tests/common/scripted_dialogs.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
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

inline QColor color_at(RichTextBox* box, int pos)
{
    QTextCursor c(box->document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
}

// Each heading standing as a line is magenta at its first occurrence; the
// first character of the text is not, unless it is a heading.
inline void verify_headings(RichTextBox* box)
{
    const QString text = box->toPlainText();
    const QStringList lines = text.split('\n');
    for (const QString& h : QStringList{"分量", "材料", "作り方", "メモ", "注意"}) {
        if (!lines.contains(h))
            continue;
        const int at = text.indexOf(h);
        for (int i = 0; i < h.size(); ++i)
            QCOMPARE(color_at(box, at + i), QColor(0xFF, 0x00, 0xFF));
    }
    const int plain = text.indexOf("＜");
    if (plain >= 0)
        QVERIFY(color_at(box, plain) != QColor(0xFF, 0x00, 0xFF));
}
