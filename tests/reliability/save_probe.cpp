// SPDX-License-Identifier: GPL-3.0-or-later
// The real save in a process of its own, for the reliability tests to kill,
// to run under the fault shim, or as another user.
//
//   save_probe save PATH NAME     one save; prints "ready" just before it,
//                                 then its outcome (see below)
//   save_probe many PATH PREFIX N saves PREFIX1 .. PREFIXN; exit 1 at the
//                                 first that is not stored
//
// The outcome, one "key value" per line: status (SaveStatus as a number),
// fired (1 when the fault shim failed a call), table (SHA-1 of the bytes the
// table holds after the save), took (microseconds), reason.
#include "store/recipe_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

RecipeFields fields(const QString& name)
{
    return {name, QStringLiteral("和食"), QStringLiteral("肉料理"), QStringLiteral("煮る"), QStringLiteral("350"),
            QStringLiteral("分量\r\n＜２人分＞\r\n材料")};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "many") == 0) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const QString prefix = QString::fromUtf8(argv[3]);
        const int count = std::atoi(argv[4]);
        LineTable table;
        for (int i = 1; i <= count; ++i) {
            const SaveResult r = save_recipe(table, fields(prefix + QString::number(i)), path);
            if (!recipe_stored(r.status)) {
                std::printf("status %d\nreason %s\n", int(r.status), r.reason.toUtf8().constData());
                return 1;
            }
        }
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[1], "save") != 0) {
        std::fprintf(stderr, "usage: save_probe save PATH NAME | many PATH PREFIX N\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const RecipeFields f = fields(QString::fromUtf8(argv[3]));
    using Hook = void (*)();
    using Fired = int (*)();
    const auto arm = reinterpret_cast<Hook>(::dlsym(RTLD_DEFAULT, "kuku_fault_arm"));
    const auto fired = reinterpret_cast<Fired>(::dlsym(RTLD_DEFAULT, "kuku_fault_fired"));
    LineTable table;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    if (arm)
        arm();
    const SaveResult r = save_recipe(table, f, path);
    const int did_fire = fired ? fired() : 0;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const QByteArray sha = QCryptographicHash::hash(table.raw_bytes(), QCryptographicHash::Sha1).toHex();
    std::printf("status %d\nfired %d\ntable %s\ntook %lld\nreason %s\n", int(r.status), did_fire, sha.constData(),
                static_cast<long long>(took.count()), r.reason.toUtf8().constData());
    return 0;
}
