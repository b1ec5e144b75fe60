// SPDX-License-Identifier: GPL-3.0-or-later
// Two running copies saving into one data file at the same moment, each
// through a name of its own: the fixture both the store's tests and the
// reliability suite run it with (a few saves, or thousands).
#pragma once

#include "tests/common/data_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// In dir: an empty data file "kukudat2.txt", also reached through
// "link/kukudat2.txt" and "link2.txt".
inline void make_data_file_with_links(const QString& dir)
{
    write_bytes(dir + "/kukudat2.txt", sjis_lines({"header", "EOF"}));
    QVERIFY(QDir(dir).mkdir("link"));
    QVERIFY(QFile::link("../kukudat2.txt", dir + "/link/kukudat2.txt"));
    QVERIFY(QFile::link("kukudat2.txt", dir + "/link2.txt"));
}

// Runs `program args... <dir/first> 和風 <each>` and `program args...
// <dir/second> 洋風 <each>` at once, each saving `each` records named by its
// prefix and a number, and waits for both to end well.
inline void save_from_two_processes(const QString& dir, const QString& program, const QStringList& args,
                                    const QString& first, const QString& second, int each, int timeout_ms)
{
    QProcess a, b;
    a.start(program, args + QStringList{dir + "/" + first, "和風", QString::number(each)});
    b.start(program, args + QStringList{dir + "/" + second, "洋風", QString::number(each)});
    QVERIFY(a.waitForFinished(timeout_ms) && b.waitForFinished(timeout_ms));
    QVERIFY2(a.exitStatus() == QProcess::NormalExit && a.exitCode() == 0, a.readAllStandardOutput().constData());
    QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, b.readAllStandardOutput().constData());
}
