// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of writes among other users share: who runs a probe, the
// folders, files and links laid for it, and a snapshot of everything a
// write could create, change, remove or take over.
#pragma once

#include "tests/reliability/save_fixture.h"
#include "tests/store/store_test_util.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace others {

using save_fixture::native;

constexpr uid_t kNobody = 65534;
constexpr uid_t kAttacker = 65533; // has no name: refusals name it by number
constexpr uid_t kDaemon = 1; // a named user other than the saver
constexpr gid_t kShared = 4242; // the group of a shared folder

// Who runs a probe: uid and gid, and extra groups ("" for none).
struct As {
    uid_t uid;
    gid_t gid;
    QString groups;
};
const As kAsRoot{0, 0, {}};
const As kAsNobody{kNobody, kNobody, {}};
const As kAsAttacker{kAttacker, kAttacker, {}};

inline QByteArray sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(); }

inline bool make_dir(const QString& path, mode_t mode, uid_t uid, gid_t gid)
{
    const QByteArray p = native(path);
    // chmod last: chown may clear the set-group-ID bit.
    return ::mkdir(p.constData(), 0700) == 0 && ::chown(p.constData(), uid, gid) == 0
        && ::chmod(p.constData(), mode) == 0;
}

inline bool make_file(const QString& path, const QByteArray& bytes, mode_t mode, uid_t uid, gid_t gid)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    const QByteArray p = native(path);
    return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

inline bool make_link(const QString& path, const QString& to, uid_t uid, gid_t gid)
{
    const QByteArray p = native(path);
    return ::symlink(native(to).constData(), p.constData()) == 0 && ::lchown(p.constData(), uid, gid) == 0;
}

inline QByteArray read_native(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Everything under dir that a save could create, change, remove or take
// over: each entry's name, type, mode, owner, size, times of change (a
// file made and removed again still changes its folder's) and contents or
// link text. Times of reading are left out.
inline void snapshot_into(const QByteArray& dir, const QByteArray& rel, QStringList& out)
{
    auto line = [&](const QByteArray& path, const QByteArray& name) {
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0) {
            out << QString("%1 gone").arg(QString::fromLatin1(name.toHex()));
            return;
        }
        QString s = QString("%1 %2 %3:%4 %5 %6.%7 %8.%9")
                        .arg(QString::fromLocal8Bit(name))
                        .arg(st.st_mode, 0, 8)
                        .arg(st.st_uid)
                        .arg(st.st_gid)
                        .arg(st.st_size)
                        .arg(st.st_mtim.tv_sec)
                        .arg(st.st_mtim.tv_nsec)
                        .arg(st.st_ctim.tv_sec)
                        .arg(st.st_ctim.tv_nsec);
        if (S_ISREG(st.st_mode)) {
            s += " " + QString::fromLatin1(sha1(read_native(path)));
        } else if (S_ISLNK(st.st_mode)) {
            char to[PATH_MAX];
            const ssize_t n = ::readlink(path.constData(), to, sizeof to);
            s += " -> " + QString::fromLocal8Bit(to, n < 0 ? 0 : n);
        }
        out << s;
    };
    if (rel.isEmpty())
        line(dir, ".");
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QByteArray path = dir + '/' + name, r = rel.isEmpty() ? name : rel + '/' + name;
        line(path, r);
        struct stat st { };
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            snapshot_into(path, r, out);
    }
}

inline QStringList snapshot(const QString& dir)
{
    QStringList out;
    snapshot_into(native(dir), {}, out);
    return out;
}

// A readable account of what changed between two snapshots.
inline QString snapshot_diff(const QStringList& before, const QStringList& after)
{
    QStringList d;
    for (const QString& s : before)
        if (!after.contains(s))
            d << "- " + s;
    for (const QString& s : after)
        if (!before.contains(s))
            d << "+ " + s;
    return d.join('\n');
}

struct FlockHolder {
    QList<int> fds;
    // Takes an exclusive lock on path (a file or folder) for as long as the
    // holder lives: a save that tried to lock it would have to wait.
    bool hold(const QString& path)
    {
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        fds << fd;
        return true;
    }
    ~FlockHolder()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

} // namespace others

#define NEEDS_ROOT()                                                                                                   \
    do {                                                                                                               \
        if (!store_test::running_as_root())                                                                            \
            QSKIP("needs root: the attacks take other users");                                                         \
    } while (false)
