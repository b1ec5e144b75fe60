// SPDX-License-Identifier: GPL-3.0-or-later
// The real save in a process of its own, for the reliability tests to kill,
// to run under the fault shim, to run as another user, or to attack the
// saves of another copy.
//
//   save_probe [--cd HEX] MODE ...
//     --cd HEX                      first changes into the folder whose name
//                                   is these bytes, hex-encoded (a name that
//                                   is not UTF-8 cannot pass as text)
//   save PATH NAME                  one save; prints "ready" just before it,
//                                   then its outcome (see below)
//   many PATH PREFIX N              saves PREFIX1 .. PREFIXN; exit 1 at the
//                                   first that is not stored
//   load PATH                       load_lines alone: "load STATUS" (LoadStatus
//                                   as a number), "lines N", "reason ..."
//   loadsave PATH NAME...           loads PATH as the program does at start,
//                                   prints "loaded STATUS", waits for a line
//                                   on stdin, then saves each NAME in turn
//                                   with that table (as the window does when
//                                   the user tries again): the outcome of
//                                   each as for save, then "end"
//   repeat PATH PREFIX N            loads PATH ("loaded STATUS"), then saves
//                                   PREFIX1 .. PREFIXN with one table, going
//                                   on after failures: "save I STATUS" each
//   hold PATH                       takes the SaveLock of PATH's file and holds
//                                   it until stdin closes: "held STATE"
//   block PATH HOW                  holds what a user who may only read
//                                   PATH could hold against a save, until
//                                   stdin closes: HOW is "folder" (a flock
//                                   on PATH's folder), "read" (a read lock
//                                   on the whole file) or "ofd-read" (the
//                                   same, of an open file description);
//                                   prints "blocking ERRNO" (0: it holds)
//   swapper DIR                     the attacker of a save in DIR (see
//                                   run_swapper)
//
// The outcome, one "key value" per line: status (SaveStatus as a number),
// fired (1 when the fault shim failed a call), table (SHA-1 of the bytes the
// table holds after the save), took (microseconds), peak (the process's
// largest address space, kB), reason, not_kept.
#include "store/recipe_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

RecipeFields fields(const QString& name)
{
    return {name,
            QStringLiteral("和食"),
            QStringLiteral("肉料理"),
            QStringLiteral("煮る"),
            QStringLiteral("350"),
            QStringLiteral("分量\r\n＜２人分＞\r\n材料")};
}

// VmPeak from /proc/self/status: how much address space the load and save
// needed, for the memory-limit tests to size their limits.
long long peak_kb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmPeak: %lld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

void print_outcome(const SaveResult& r, const LineTable& table, int fired, std::chrono::microseconds took)
{
    const QByteArray sha = QCryptographicHash::hash(table.raw_bytes(), QCryptographicHash::Sha1).toHex();
    std::printf("status %d\nfired %d\ntable %s\ntook %lld\npeak %lld\nreason %s\nnot_kept %s\n", int(r.status), fired,
                sha.constData(), static_cast<long long>(took.count()), peak_kb(), r.reason.toUtf8().constData(),
                r.not_kept.toUtf8().constData());
    std::fflush(stdout);
}

// Blocks until a line (or the end) comes on stdin: the test's signal.
void wait_for_go()
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
}

QString arg_path(const char* arg) { return QFile::decodeName(arg); }

// The attacker: watches DIR with inotify and, when a save in it gets going,
// renames a link of its own over DIR/kukudat2.txt. Commands on stdin:
//   arm K TARGET   makes DIR/kukudat2.txt.bait, a link to TARGET, then
//                  prints "armed" and waits: K > 0 swaps at the K-th event
//                  in DIR (an open, a read, a new file, ...), K = 0 when a
//                  temporary file "kukudat2.txt.saving-*" appears. Prints
//                  "swapped ERRNO" (0 when the link went in) when it
//                  swaps, or "idle" when a line comes on stdin first (the
//                  save is over) or nothing happened within a minute.
// Run as a user of its own: the link it makes is its own.
int run_swapper(const QByteArray& dir)
{
    const int in = ::inotify_init1(IN_CLOEXEC);
    if (in < 0 || ::inotify_add_watch(in, dir.constData(), IN_ALL_EVENTS) < 0) {
        std::printf("error %d\n", errno);
        return 1;
    }
    const QByteArray data = dir + "/kukudat2.txt", bait = data + ".bait";
    alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    auto drain = [&] {
        pollfd p{in, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0)
            if (::read(in, buf, sizeof buf) <= 0)
                break;
    };
    char line[PATH_MAX + 32];
    while (std::fgets(line, sizeof line, stdin)) {
        int k = 0;
        char target[PATH_MAX];
        if (std::sscanf(line, "arm %d %4095s", &k, target) != 2)
            continue;
        ::unlink(bait.constData());
        if (::symlink(target, bait.constData()) != 0) {
            std::printf("error %d\n", errno);
            std::fflush(stdout);
            continue;
        }
        drain(); // our own doings and the test's setting up
        std::printf("armed\n");
        std::fflush(stdout);
        int seen = 0;
        bool fire = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fire) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p[2] = {{in, POLLIN, 0}, {0, POLLIN, 0}};
            if (left.count() <= 0 || ::poll(p, 2, int(left.count())) <= 0)
                break;
            if (p[1].revents) { // the save is over: stand down
                if (!std::fgets(line, sizeof line, stdin))
                    return 0;
                break;
            }
            const ssize_t n = ::read(in, buf, sizeof buf);
            for (ssize_t at = 0; at < n && !fire;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                const bool temp
                    = e->len > 0 && (e->mask & IN_CREATE) && std::strncmp(e->name, "kukudat2.txt.saving-", 20) == 0;
                fire = k > 0 ? ++seen >= k : temp;
            }
        }
        if (fire) {
            const int err = ::rename(bait.constData(), data.constData()) == 0 ? 0 : errno;
            std::printf("swapped %d\n", err);
        } else {
            std::printf("idle\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// The reader's hold on PATH (see "block" above).
int run_blocker(const QByteArray& path, const char* how)
{
    int err = 0;
    int fd = -1;
    if (std::strcmp(how, "folder") == 0) {
        const qsizetype slash = path.lastIndexOf('/');
        fd = ::open(slash <= 0 ? "." : path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            err = errno;
    } else {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct flock whole { };
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, std::strcmp(how, "ofd-read") == 0 ? F_OFD_SETLK : F_SETLK, &whole) != 0)
            err = errno;
    }
    std::printf("blocking %d\n", err);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) { }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--cd") == 0) {
        if (::chdir(QByteArray::fromHex(argv[2]).constData()) != 0) {
            std::perror("chdir");
            return 2;
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    const char* mode = argc >= 2 ? argv[1] : "";
    if (argc == 5 && std::strcmp(mode, "many") == 0) {
        const QString path = arg_path(argv[2]);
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
    if (argc == 5 && std::strcmp(mode, "repeat") == 0) {
        const QString path = arg_path(argv[2]);
        const QString prefix = QString::fromUtf8(argv[3]);
        const int count = std::atoi(argv[4]);
        LineTable table;
        std::printf("loaded %d\n", int(load_lines(table, path).status));
        std::fflush(stdout);
        for (int i = 1; i <= count; ++i) {
            const SaveResult r = save_recipe(table, fields(prefix + QString::number(i)), path);
            std::printf("save %d %d\n", i, int(r.status));
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(mode, "load") == 0) {
        LineTable table;
        const LoadResult r = load_lines(table, arg_path(argv[2]));
        std::printf("load %d\nlines %lld\npeak %lld\nreason %s\n", int(r.status),
                    static_cast<long long>(table.line_count()), peak_kb(), r.reason.toUtf8().constData());
        return 0;
    }
    if (argc >= 4 && std::strcmp(mode, "loadsave") == 0) {
        const QString path = arg_path(argv[2]);
        LineTable table;
        std::printf("loaded %d\n", int(load_lines(table, path).status));
        std::fflush(stdout);
        wait_for_go();
        for (int i = 3; i < argc; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const SaveResult r = save_recipe(table, fields(QString::fromUtf8(argv[i])), path);
            print_outcome(
                r, table, 0,
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
            std::printf("end\n");
        }
        std::fflush(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(mode, "hold") == 0) {
        SaveLock lock(resolve_data_file(arg_path(argv[2])));
        std::printf("held %d\n", int(lock.acquire(0)));
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) { }
        return 0;
    }
    if (argc == 4 && std::strcmp(mode, "block") == 0)
        return run_blocker(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(mode, "swapper") == 0)
        return run_swapper(argv[2]);
    if (argc != 4 || std::strcmp(mode, "save") != 0) {
        std::fprintf(stderr,
                     "usage: save_probe [--cd HEX] save PATH NAME | many PATH PREFIX N | load PATH"
                     " | loadsave PATH NAME... | repeat PATH PREFIX N | hold PATH | block PATH HOW | swapper DIR\n");
        return 2;
    }
    const QString path = arg_path(argv[2]);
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
    print_outcome(r, table, did_fire,
                  std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    return 0;
}
