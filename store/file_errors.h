// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file could not be read or written, in Japanese, for messages.
#pragma once

#include <QString>

// A short Japanese description of a system error number, for messages.
QString describe_file_error(int err);

// Why a load or a save gave up for want of memory, in Japanese.
QString describe_out_of_memory();

// Why a data file that is neither a regular file nor a folder (a named
// pipe, a device, a socket) is refused, in Japanese.
QString describe_not_regular_file();
