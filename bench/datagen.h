// SPDX-License-Identifier: GPL-3.0-or-later
// Realistic data files for the benchmarks: many home recipes in code page 932
// with CR LF line ends, laid out as the program itself writes them.
#pragma once

#include <QString>
#include <QtGlobal>

struct BenchFile {
    QString path; // dir/kukudat2.txt
    qsizetype lines; // lines in the file, header and "EOF" included
    QString last_dish; // name of the file's last recipe
};

// Writes dir/kukudat2.txt: a header line, recipes (unique dish names, genres,
// kinds and methods of the vocabulary, a calories line, a body with the five
// headings) until at least min_lines lines, then "EOF". Deterministic.
BenchFile make_bench_file(const QString& dir, qsizetype min_lines);

// The same, made once a run under a temporary folder and kept there: the
// file of at least min_lines lines in the folder named prefix + min_lines.
const BenchFile& cached_bench_file(const QString& prefix, qsizetype min_lines);
