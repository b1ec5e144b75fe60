// SPDX-License-Identifier: GPL-3.0-or-later
// Why the system will not let a save replace the data file although the
// file itself may be written: the folder is sticky and the file is somebody
// else's, or the file is a mount point. Told in these terms, before anything
// is written, instead of as a bare "permission denied" or "busy" after.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Why name in folder (now old) cannot be replaced by this process, in
// Japanese; empty when nothing stands in the way. folder_shown: the folder's
// path for the message. refused: the error with which the rename was just
// refused (0 before trying), so that a sticky folder is named even for a
// process that seemed exempt.
QString replacement_refusal(int folder, const QByteArray& name, const struct stat& old, const QString& folder_shown,
                            int refused = 0);
