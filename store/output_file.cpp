// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/output_file.h"

#include "store/file_errors.h"

#include <QFile>

#include <cerrno>
#include <sys/statvfs.h>

OutputFile::OutputFile(const QString& path) : loc_(locate_data_file(QFile::encodeName(path)))
{
    if (!loc_.ok()) {
        reason_ = loc_.reason();
        return;
    }
    // A write killed half-way left its temporary file; the next write of the
    // same file clears it, as a save clears its own.
    remove_leftovers(loc_.folder(), loc_.name(), false, LeftoverSweep::UnheldOnly);
    replacement_.emplace(loc_);
    if (!replacement_->ok())
        reason_ = replacement_->result().reason;
}

QString OutputFile::write_path() const
{
    return ok() ? QStringLiteral("/proc/self/fd/%1").arg(fd()) : QString();
}

bool OutputFile::out_of_room() const
{
    struct statvfs vfs { };
    // A few blocks may stay free for the system's own use: a writer that
    // failed with so little left ran out of room.
    return ok() && ::fstatvfs(fd(), &vfs) == 0 && vfs.f_bavail * vfs.f_frsize < 64 * 1024;
}

WriteResult OutputFile::commit()
{
    if (!ok()) {
        WriteResult r;
        r.ok = false;
        r.reason = reason_;
        return r;
    }
    return replacement_->finish();
}

void OutputFile::abandon(int err)
{
    if (!replacement_)
        return;
    replacement_->abandon(err);
    if (err != 0)
        reason_ = replacement_->result().reason;
}
