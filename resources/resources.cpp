// SPDX-License-Identifier: GPL-3.0-or-later
// The resources are compiled in beside this file (see CMakeLists.txt); a
// static library needs one source of its own to exist.
namespace kukurina_resources {
int linked = 0;
}
