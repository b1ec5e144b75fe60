// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/replace_refusals.h"

#include "store/data_path.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether this process may replace other users' files in a sticky folder
// (CAP_FOWNER, which root has).
bool may_override_sticky()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether name in folder is the root of a mount (a file bind-mounted over
// it), which no rename may replace. A kernel too old to tell (before 5.8)
// says nothing: a differing device number there may be an overlay's.
bool is_mount_point(int folder, const QByteArray& name)
{
    struct statx sx { };
    return ::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0
        && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

} // namespace

QString replacement_refusal(int folder, const QByteArray& name, const struct stat& old, const QString& folder_shown,
                            int refused)
{
    // A rename refuses to replace a regular file as busy only where it is
    // a mount point.
    if (refused == EBUSY || is_mount_point(folder, name))
        return QStringLiteral("データファイル「%1」はマウントポイントです（ほかの場所のファイルがこの名前に重ねて"
                              "マウントされています）。マウントされたファイルは置き換えられないため、保存できません。"
                              "何も書き込んでいません。")
            .arg(QFile::decodeName(name));
    struct stat dir { };
    if (::fstat(folder, &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return {};
    const uid_t me = ::geteuid();
    if (old.st_uid == me || dir.st_uid == me || (refused == 0 && may_override_sticky()))
        return {};
    return QStringLiteral("データファイルのあるフォルダー「%1」では、ファイルを置き換えられるのはそれぞれの"
                          "ファイルの所有者だけです。データファイル「%2」の所有者は %3 なので、ほかの人は保存できません"
                          "（保存はファイルを新しいものに置き換えます）。何も書き込んでいません。")
        .arg(folder_shown, QFile::decodeName(name), user_display_name(old.st_uid));
}
