// SPDX-License-Identifier: GPL-3.0-or-later
// Giving a rewritten file what the old one had: owner, group, mode, access
// control list and extended attributes. A save replaces the file with a new
// one, and the people who could read or write the old file must find the
// new one the same, no more open and no more closed than the system forces.
#pragma once

#include <QString>

#include <sys/stat.h>

// Gives new_fd (a file this process just made) the owner, group, mode, ACL
// and extended attributes of old_fd (described by old), as far as this
// process may set them. Where something cannot be kept, the new file is
// left granting nobody more than the old one did; where the old file's
// attributes (its ACL among them) cannot even be read, it is left to its
// owner alone (mode & 0700, no ACL). Returns what could not be kept, in
// Japanese (empty when everything was), or sets *err to the error of a step
// without which the new file must not be used.
QString carry_attributes(int old_fd, const struct stat& old, int new_fd, int* err);
