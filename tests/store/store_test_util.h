// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the store tests (the byte fixtures are in
// tests/common/data_files.h).
#pragma once

#include "store/cp932.h"
#include "store/line_table.h"
#include "tests/common/data_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <unistd.h>

namespace store_test {

inline bool running_as_root() { return ::geteuid() == 0; }

inline QStringList table_lines(const LineTable& t)
{
    QStringList out;
    for (qsizetype k = 0; k < t.line_count(); ++k)
        out << t.rec_lines(k);
    return out;
}

inline QStringList folder_entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace store_test
