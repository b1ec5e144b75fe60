// SPDX-License-Identifier: GPL-3.0-or-later
// A correction or deletion of a stored record in a process of its own, for
// the reliability tests to kill at any moment.
//
//   change_probe correct PATH NAME BODY   loads PATH, opens the record NAME,
//                                         prints "ready" and corrects its
//                                         body to BODY
//   change_probe delete PATH NAME         the same, deleting the record
//
// Under fault_shim (LD_PRELOAD, KUKU_FAULT) the fault is armed just before
// the change. The outcome: "status N" (ChangeStatus as a number), "fired F"
// (1 when the shim failed a call), "took US", "not_kept TEXT".
#include "store/record_change.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

int main(int argc, char** argv)
{
    const bool correct = argc == 5 && std::strcmp(argv[1], "correct") == 0;
    if (!correct && (argc != 4 || std::strcmp(argv[1], "delete") != 0)) {
        std::fprintf(stderr, "usage: change_probe correct PATH NAME BODY | delete PATH NAME\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[2]);
    const QString name = QString::fromUtf8(argv[3]);
    LineTable table;
    if (!load_lines(table, path).ok())
        return 3;
    const std::optional<OpenedRecord> opened = open_record(table, name);
    if (!opened)
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "kuku_fault_arm"));
    const auto fired = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "kuku_fault_fired"));
    if (arm)
        arm();
    const auto start = std::chrono::steady_clock::now();
    const ChangeResult r
        = correct ? correct_record(table, *opened,
                                   {name, QStringLiteral("和食"), QStringLiteral("肉料理"), QStringLiteral("煮る"),
                                    QStringLiteral("350"), QString::fromUtf8(argv[4])},
                                   path)
                  : delete_record(table, *opened, path);
    const auto took
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    QString not_kept = r.not_kept;
    not_kept.replace(u'\n', u' ');
    std::printf("status %d\nfired %d\ntook %lld\nnot_kept %s\n", int(r.status), fired ? fired() : 0,
                static_cast<long long>(took), not_kept.toUtf8().constData());
    return 0;
}
