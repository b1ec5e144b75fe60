// SPDX-License-Identifier: GPL-3.0-or-later
// A file the program writes for the user outside the data file (a PDF, an
// export) is put in place the way the data file is: reached under the same
// rule for links, written to a temporary file beside it, flushed, given the
// old file's owner, rights and attributes, and renamed over the old file
// only when it is whole. A kill, a cancel or a failure leaves the old file
// exactly as it was.
#pragma once

#include "store/atomic_replace.h"
#include "store/data_path.h"
#include "store/file_errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

class OutputFile {
public:
    // Finds where path leads (a link another user may have laid is not
    // followed), checks that what stands there may be replaced, clears the
    // user's own temporary files that killed writes left beside it, and
    // makes the temporary file. ok() tells whether all of that went.
    explicit OutputFile(const QString& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A temporary file not committed is removed.
    ~OutputFile() = default;

    bool ok() const { return replacement_ && replacement_->ok(); }
    // Why the file cannot be written, in Japanese.
    const QString& reason() const { return reason_; }
    // Whether the way to the file could not be followed (a missing or
    // unreadable folder, a link another user laid), rather than the file
    // itself refused.
    bool not_reached() const { return !loc_.ok(); }
    const DataFileLocation& location() const { return loc_; }
    // The temporary file, open for reading and writing.
    int fd() const { return replacement_ ? replacement_->fd() : -1; }
    // A name that opens the temporary file itself, whatever happens to the
    // names in its folder meanwhile, for writers that want a file name.
    QString write_path() const;
    // Whether the disk or the user's quota holding the file has no room
    // left: what a writer that does not say why it failed most likely met.
    bool out_of_room() const;

    // Flushes the temporary file and renames it over the old one. On
    // failure the old file is untouched and the temporary file is gone.
    WriteResult commit();
    // Removes the temporary file; the old file stays as it was. With err,
    // commit() then says why.
    void abandon(int err = 0);

private:
    DataFileLocation loc_;
    std::optional<Replacement> replacement_;
    QString reason_;
};
