// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/file_attributes.h"

#include "store/data_path.h"
#include "store/file_errors.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace {

constexpr char kAclAccess[] = "system.posix_acl_access";

// The permission bits that an access ACL gives the owning group (the
// "group::" entry); -1 when value is not an ACL we can read. Layout: a
// 4-byte version, then entries of a 2-byte tag, 2-byte permissions and a
// 4-byte id, all little-endian.
int acl_group_obj_perms(const QByteArray& value)
{
    constexpr quint16 kGroupObj = 0x04;
    if (value.size() < 4 || (value.size() - 4) % 8 != 0)
        return -1;
    for (qsizetype at = 4; at + 8 <= value.size(); at += 8) {
        const auto* e = reinterpret_cast<const unsigned char*>(value.constData() + at);
        const quint16 tag = quint16(e[0] | (e[1] << 8));
        const quint16 perm = quint16(e[2] | (e[3] << 8));
        if (tag == kGroupObj)
            return perm & 07;
    }
    return -1;
}

// The ACL with its "group::" entry granting nothing.
QByteArray without_group_obj(QByteArray value)
{
    for (qsizetype at = 4; at + 8 <= value.size(); at += 8)
        if (value[at] == 0x04 && value[at + 1] == 0) {
            value[at + 2] = 0;
            value[at + 3] = 0;
        }
    return value;
}

QByteArray get_attribute(int fd, const char* name, int* err)
{
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            *err = errno;
            return {};
        }
        QByteArray value(qsizetype(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            *err = 0;
            return value;
        }
        if (errno != ERANGE) { // ERANGE: it grew meanwhile
            *err = errno;
            return {};
        }
    }
    *err = ERANGE;
    return {};
}

// The names of fd's extended attributes. *err: 0, or why they could not be
// listed. A file system without them has none, which is no failure.
QList<QByteArray> attribute_names(int fd, int* err)
{
    *err = 0;
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        QByteArray list;
        if (size > 0) {
            list.resize(qsizetype(size));
            size = ::flistxattr(fd, list.data(), size_t(list.size()));
        }
        if (size >= 0) {
            list.truncate(size);
            QList<QByteArray> names = list.split('\0');
            names.removeAll(QByteArray());
            return names;
        }
        if (errno == ENOTSUP)
            return {};
        if (errno != ERANGE) { // ERANGE: the list grew meanwhile
            *err = errno;
            return {};
        }
    }
    *err = ERANGE;
    return {};
}

} // namespace

QString carry_attributes(int old_fd, const struct stat& old, int new_fd, int* err)
{
    *err = 0;
    QStringList lost;
    struct stat now { };
    if (::fstat(new_fd, &now) != 0) {
        *err = errno;
        return {};
    }
    // Owner and group first: changing them clears set-id bits that the
    // mode below gives back where it may.
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(new_fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(new_fd, uid_t(-1), old.st_gid);
        if (::fstat(new_fd, &now) != 0) {
            *err = errno;
            return {};
        }
    }
    const bool owner_kept = now.st_uid == old.st_uid;
    const bool group_kept = now.st_gid == old.st_gid;
    if (!owner_kept)
        lost << QStringLiteral("所有者（%1。新しいファイルは %2 のものになりました）")
                    .arg(user_display_name(old.st_uid), user_display_name(now.st_uid));
    if (!group_kept)
        lost << QStringLiteral("グループ（%1）").arg(group_display_name(old.st_gid));

    mode_t mode = old.st_mode & 07777;
    if (!owner_kept)
        mode &= ~mode_t(S_ISUID);
    // Another group must not get what the old group had.
    if (!group_kept)
        mode &= ~mode_t(S_ISGID | S_IRWXG);
    if (::fchmod(new_fd, mode) != 0) {
        *err = errno;
        return {};
    }

    // Extended attributes, the access ACL among them (setting it also sets
    // the group bits of the mode to its mask, as the old file had them).
    // unreadable: why the old file's could not be read, if they could not.
    int unreadable = 0;
    const QList<QByteArray> old_names = attribute_names(old_fd, &unreadable);
    bool acl_lost = false;
    QByteArray old_acl;
    for (const QByteArray& name : old_names) {
        if (unreadable)
            break;
        int e = 0;
        QByteArray value = get_attribute(old_fd, name.constData(), &e);
        if (e == ENODATA) // gone meanwhile: nothing to keep
            continue;
        if (e != 0) {
            unreadable = e;
            break;
        }
        const bool is_acl = name == kAclAccess;
        if (is_acl) {
            old_acl = value;
            // The owning group is another one now: it gets nothing.
            if (!group_kept)
                value = without_group_obj(value);
        }
        // What the system already gave the new file (a security label) is
        // left as it is.
        int same_err = 0;
        if (get_attribute(new_fd, name.constData(), &same_err) == value && same_err == 0)
            continue;
        if (::fsetxattr(new_fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            if (is_acl)
                acl_lost = true;
            else
                lost << QStringLiteral("拡張属性 %1").arg(QString::fromLatin1(name));
        }
    }
    // Who could open the old file is not known (any attribute unread may be
    // its ACL or a security label): the new file is its owner's alone, with
    // no ACL, whatever was copied or inherited from the folder.
    if (unreadable) {
        if (::fremovexattr(new_fd, kAclAccess) != 0 && errno != ENODATA && errno != ENOTSUP) {
            *err = errno;
            return {};
        }
        if (::fchmod(new_fd, mode & 0700) != 0) {
            *err = errno;
            return {};
        }
        QString text;
        if (!lost.isEmpty())
            text = QStringLiteral("新しいファイルには、元のファイルの次のものを引き継げませんでした：%1。\n")
                       .arg(lost.join(QStringLiteral("、")));
        return text
            + QStringLiteral("元のファイルのアクセス制御リスト（ACL）と拡張属性を読めませんでした（%1）。"
                             "誰が開けるファイルだったのか分からないため、新しいファイルは所有者のほかは"
                             "誰も開けないようにしてあります。")
                  .arg(describe_file_error(unreadable));
    }
    // An ACL inherited from the folder that the old file did not have
    // would open the new one to more people.
    if (old_acl.isEmpty()) {
        int e = 0;
        (void)get_attribute(new_fd, kAclAccess, &e);
        if (e == 0 && ::fremovexattr(new_fd, kAclAccess) == 0 && ::fchmod(new_fd, mode) != 0) {
            *err = errno;
            return {};
        }
    }
    if (acl_lost) {
        lost << QStringLiteral("アクセス制御リスト（ACL）");
        // Without the ACL the group bits are read as the owning group's own
        // rights: give it only what the ACL gave it.
        const int group = acl_group_obj_perms(old_acl);
        mode &= ~mode_t(S_IRWXG);
        if (group > 0 && group_kept)
            mode |= mode_t(group) << 3;
        if (::fchmod(new_fd, mode) != 0) {
            *err = errno;
            return {};
        }
    }
    if (lost.isEmpty())
        return {};
    return QStringLiteral("新しいファイルには、元のファイルの次のものを引き継げませんでした：%1。\n"
                          "新しいファイルは、元のファイルより多くの人に開かれてはいません。")
        .arg(lost.join(QStringLiteral("、")));
}
