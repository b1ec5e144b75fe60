// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/data_path.h"

#include "store/line_table.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// DataFileLocation owns one folder descriptor, which moves between objects and is never copied,
// and locate_data_file builds it by walking a path one name at a time from a handle on "/" or the
// working folder. Names wait on a stack. A symbolic link whose owner is trusted is read and its
// target's names are pushed on top, while every other folder is opened without following links.
// The walk stops at the last name, which becomes name_, and its folder's handle is kept. The
// display-name helpers fall back to the numeric id.
DataFileLocation::DataFileLocation(DataFileLocation&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)), reason_(std::move(other.reason_)),
      error_(other.error_), in_working_folder_(other.in_working_folder_)
{
}

DataFileLocation& DataFileLocation::operator=(DataFileLocation&& other) noexcept
{
    // Without this check, self-assignment would close the very handle it then takes over.
    if (this != &other) {
        // The old handle is closed first; overwriting it would leak the descriptor.
        if (folder_ >= 0)
            ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        reason_ = std::move(other.reason_);
        error_ = other.error_;
        in_working_folder_ = other.in_working_folder_;
    }
    return *this;
}

DataFileLocation::~DataFileLocation()
{
    if (folder_ >= 0)
        ::close(folder_);
}

bool DataFileLocation::folder_removed() const
{
    struct stat st { };
    // A folder handle whose link count is 0 has lost its last name; having no handle, or a failing
    // fstat, reads as not removed.
    return folder_ >= 0 && ::fstat(folder_, &st) == 0 && st.st_nlink == 0;
}

QByteArray DataFileLocation::folder_path() const
{
    if (folder_ < 0)
        return {};
    char buf[PATH_MAX];
    // The kernel's symlink for the descriptor holds its current path, unterminated, so n gives the
    // length; on failure the result is empty.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(folder_);
    const ssize_t n = ::readlink(proc.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

bool link_owner_trusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

QString user_display_name(uid_t uid)
{
    struct passwd pw { };
    struct passwd* found = nullptr;
    char buf[4096];
    // If the lookup fails or finds nobody, the number is shown instead: uid 1000 becomes "1000".
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString group_display_name(gid_t gid)
{
    struct group gr { };
    struct group* found = nullptr;
    char buf[4096];
    if (::getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

namespace {

// Pushes the names of path onto todo so that the first is taken first.
void push_names(std::vector<QByteArray>& todo, const QByteArray& path)
{
    // Pushed in reverse so that the vector's back is the first name: "a/./b//c" pushes c, b, a.
    // Empty names and "." are dropped, while ".." is kept.
    const QList<QByteArray> names = path.split('/');
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (!it->isEmpty() && *it != ".")
            todo.push_back(*it);
}

} // namespace

DataFileLocation locate_data_file(const QByteArray& path)
{
    DataFileLocation loc;
    // Records the error, closes any handle and returns the location with folder_ at -1, so ok() is
    // false; with no reason given, the message comes from the error number.
    auto failed = [&](int err, QString reason = {}) {
        loc.error_ = err;
        loc.reason_ = reason.isEmpty() ? describe_file_error(err) : reason;
        if (loc.folder_ >= 0)
            ::close(loc.folder_);
        loc.folder_ = -1;
        return std::move(loc);
    };
    if (path.isEmpty())
        return failed(ENOENT);
    // O_PATH walks folders that cannot be read, as long as they can be searched.
    constexpr int kWalk = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // "." is the working folder's handle: it still leads to the folder
    // after the folder was moved, and to nothing after it was removed.
    loc.folder_ = ::open(path.startsWith('/') ? "/" : ".", kWalk);
    if (loc.folder_ < 0)
        return failed(errno);
    std::vector<QByteArray> todo;
    push_names(todo, path);
    // A path of only slashes and dots names a folder, not a file.
    if (todo.empty())
        return failed(EISDIR);
    loc.in_working_folder_ = !path.startsWith('/') && todo.size() == 1;
    int links = 0;
    int swaps = 0; // a folder swapped for something else while we walk
    // The folder is read (leftovers), locked and flushed through its handle:
    // one that can do that, where the folder allows it.
    auto found = [&](const QByteArray& file) {
        loc.name_ = file;
        // Reopening "." for reading replaces the O_PATH handle; if that fails, the O_PATH handle
        // stays.
        const int readable = ::openat(loc.folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0) {
            ::close(loc.folder_);
            loc.folder_ = readable;
        }
        return std::move(loc);
    };
    while (!todo.empty()) {
        const QByteArray name = todo.back();
        todo.pop_back();
        const bool last = todo.empty();
        struct stat st { };
        if (::fstatat(loc.folder_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing last name is a file still to be created; ".." never counts as a file name.
            if (errno == ENOENT && last && name != "..")
                return found(name); // a new file
            return failed(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40)
                return failed(ELOOP);
            loc.in_working_folder_ = false;
            if (!link_owner_trusted(st.st_uid))
                return failed(0,
                              QStringLiteral("「%1」は、ほかのユーザー（%2）のシンボリックリンクです。"
                                             "ほかの人が置いたリンクかもしれないので、たどりません。")
                                  .arg(QFile::decodeName(name), user_display_name(st.st_uid)));
            // The buffer is sized from st_size, or PATH_MAX when that is 0 or too large.
            QByteArray target(int(st.st_size > 0 && st.st_size < PATH_MAX ? st.st_size : PATH_MAX), '\0');
            const ssize_t n = ::readlinkat(loc.folder_, name.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                return failed(errno);
            // A target that fills a PATH_MAX buffer may have been cut short.
            if (n >= target.size() && target.size() >= PATH_MAX)
                return failed(ENAMETOOLONG);
            target.truncate(n);
            if (target.isEmpty())
                return failed(ENOENT);
            // An absolute target restarts the walk from the root; a relative one continues in the
            // link's own folder.
            if (target.startsWith('/')) {
                const int root = ::open("/", kWalk);
                if (root < 0)
                    return failed(errno);
                ::close(loc.folder_);
                loc.folder_ = root;
            }
            const size_t before = todo.size();
            // The target's names go on top of the rest: walking "x/y" with x linking to "p/q"
            // leaves y, q, p on the stack.
            push_names(todo, target);
            if (todo.size() == before) // a link to "/" or ".": a folder, not a file
                return failed(EISDIR);
            continue;
        }
        // A last name that is no link is taken as the file, whatever its type.
        if (last && name != "..")
            return found(name);
        if (!S_ISDIR(st.st_mode))
            return failed(ENOTDIR);
        const int next = ::openat(loc.folder_, name.constData(), kWalk | O_NOFOLLOW);
        if (next < 0) {
            // Swapped for a link between the look and the open: look again.
            if ((errno == ENOTDIR || errno == ELOOP) && ++swaps < 100) {
                // The name is looked at again; after 99 such retries the error stands.
                todo.push_back(name);
                continue;
            }
            return failed(errno);
        }
        ::close(loc.folder_);
        loc.folder_ = next;
        // A last name of ".." leads to a folder, which cannot be the file.
        if (last)
            return failed(EISDIR);
    }
    return failed(EISDIR);
}
