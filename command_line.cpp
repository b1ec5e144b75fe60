// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <array>
#include <utility>
#include <string_view>

namespace {

// The toolkit's own options: those that take a value, and those that do
// not. Each may be written with one dash or two, a value also after "=".
constexpr std::array<std::string_view, 16> kToolkitWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "display", "geometry", "style", "stylesheet", "session", "name", "title", "visual"};
// These take no value: written with "=", such as "--sync=1", they fall through to the
// unknown-option fault.
constexpr std::array<std::string_view, 6> kToolkitFlags = {"reverse", "nograb", "dograb", "sync", "widgetcount",
                                                           "testability"};

// A plain linear search; the lists are short and fixed.
template <size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view word)
{
    for (const std::string_view w : list)
        if (w == word)
            return true;
    return false;
}

} // namespace

CommandLine read_command_line(int argc, const char* const* argv)
{
    CommandLine out;
    // Sets the Fault action and returns a copy of out, so "return fault(...)" stops reading at the
    // first mistake.
    auto fault = [&](std::string text) {
        out.action = CommandLine::Action::Fault;
        out.fault = std::move(text);
        return out;
    };
    bool importing = false, exporting = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version are answered as soon as they are met, ignoring every later word. A
        // mistake met before them has already ended the reading.
        if (arg == "--help" || arg == "-h") {
            out.action = CommandLine::Action::Help;
            return out;
        }
        if (arg == "--version") {
            out.action = CommandLine::Action::Version;
            return out;
        }
        // These only mark the mode. Bare words met before the mode is marked are not files and end
        // in the last fault below.
        if (arg == "--import" || arg == "--export") {
            (arg == "--import" ? importing : exporting) = true;
            continue;
        }
        if (arg == "--dry-run" || arg == "--replace-unencodable" || arg == "--replace") {
            (arg == "--dry-run" ? out.dry_run : arg == "--replace" ? out.replace : out.replace_unencodable) = true;
            continue;
        }
        // After --import or --export, every other word is a file; "--"
        // ends the options, for a file whose name starts with "-".
        if ((importing || exporting) && (arg == "--" || arg.empty() || arg[0] != '-')) {
            // After "--" every remaining word is a file, even "--help" or "-x".
            if (arg == "--") {
                for (++i; i < argc; ++i)
                    out.files.emplace_back(argv[i]);
                break;
            }
            out.files.emplace_back(arg);
            continue;
        }
        // A lone "-" is not an option. Before --import or --export it reaches the "cannot open"
        // fault. For example, "-style=fusion" reduces to the word "style" with a value, while
        // "--style fusion" skips "fusion" as its value.
        if (arg.size() > 1 && arg[0] == '-') {
            std::string_view word = arg.substr(arg.starts_with("--") ? 2 : 1);
            const size_t equals = word.find('=');
            const bool has_value = equals != std::string_view::npos;
            word = word.substr(0, equals);
            if (listed(kToolkitWithValue, word)) {
                if (!has_value)
                    ++i; // its value
                // When the value would lie past the last argument, i has reached argc and the
                // option is a fault.
                if (i < argc)
                    continue;
                return fault("オプション「" + std::string(arg) + "」には値が必要です。");
            }
            if (listed(kToolkitFlags, word) && !has_value)
                continue;
            return fault("「" + std::string(arg) + "」というオプションはありません。");
        }
        // The data file is always kukudat2.txt in the working folder: a
        // file named here would not be the one opened.
        return fault("ファイル「" + std::string(arg)
                     + "」は開けません。ククリナは、起動したフォルダーの kukudat2.txt を開きます。"
                       "レシピを取り込むときは --import を付けてください。");
    }
    // These checks run only after every word was read without an early return.
    if (importing && exporting)
        return fault("--import と --export は一度に一つだけ使えます。");
    if ((out.dry_run || out.replace_unencodable || out.replace) && !importing)
        return fault("--dry-run と --replace と --replace-unencodable は --import といっしょに使います。");
    if (importing) {
        if (out.files.empty())
            return fault("--import のあとに、取り込むファイルを指定してください。");
        out.action = CommandLine::Action::Import;
    } else if (exporting) {
        // An export needs exactly one file: "--export a.zip b.zip" is a fault.
        if (out.files.size() != 1)
            return fault("--export のあとに、書き出すファイルを一つ指定してください（.zip か .json）。");
        out.action = CommandLine::Action::Export;
    }
    // With neither --import nor --export the action stays Run.
    return out;
}
