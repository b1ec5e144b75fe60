// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the data file without being led astray: the path is walked name by
// name from a folder handle, a symbolic link is followed only where nobody
// else can have put it, and what comes out is a handle on the real folder and
// the file's name in it, so that nothing can be swapped between the steps
// of a load or a save.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class DataFileLocation {
public:
    DataFileLocation() = default;
    DataFileLocation(const DataFileLocation&) = delete;
    DataFileLocation& operator=(const DataFileLocation&) = delete;
    DataFileLocation(DataFileLocation&& other) noexcept;
    DataFileLocation& operator=(DataFileLocation&& other) noexcept;
    ~DataFileLocation();

    bool ok() const { return folder_ >= 0; }
    // A read-only handle on the folder that holds the file (opened with
    // O_PATH where the folder cannot be read).
    int folder() const { return folder_; }
    // The file's name in that folder: never a link at the time it was
    // found; it may not exist yet.
    const QByteArray& name() const { return name_; }
    // Why the file cannot be reached, in Japanese, and the error number
    // behind it (0 for a link refused).
    const QString& reason() const { return reason_; }
    int error() const { return error_; }
    // The folder has been removed (its handle is all that is left of it).
    bool folder_removed() const;
    // Whether the folder is the working folder itself, reached without a
    // folder name: messages call it that.
    bool in_working_folder() const { return in_working_folder_; }
    // The folder's current absolute path as the system knows it, for
    // messages and tests; not used to reach anything.
    QByteArray folder_path() const;

private:
    friend DataFileLocation locate_data_file(const QByteArray& path);
    int folder_ = -1;
    QByteArray name_;
    QString reason_;
    int error_ = 0;
    bool in_working_folder_ = false;
};

// Finds the folder that really holds path (bytes, as the system takes them;
// a relative path starts at the working folder's handle, never its name).
// A symbolic link on the way, the file's own name included, is followed
// only when the saving user or root owns it: in a folder that others can
// write, any other link may be a trap set for this user's rights.
DataFileLocation locate_data_file(const QByteArray& path);

// Whether a symbolic link owned by owner may be followed by this process.
bool link_owner_trusted(uid_t owner);

// The user's name for messages, or the number where it has none.
QString user_display_name(uid_t uid);
QString group_display_name(gid_t gid);
