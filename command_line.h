// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line asks for, read before any window: the program's own
// options, the toolkit's (which the application object takes for itself),
// and nothing else; anything else is a mistake said at once, as terminal
// programs do, rather than silently ignored.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Import, Export, Fault };
    Action action = Action::Run;
    std::string fault; // with Fault: what is wrong, in Japanese
    // Import: the files; Export: the one file.
    std::vector<std::string> files;
    bool dry_run = false;
    bool replace_unencodable = false;
    bool replace = false;
};

CommandLine read_command_line(int argc, const char* const* argv);
