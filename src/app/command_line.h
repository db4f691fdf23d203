#pragma once
// The program's few options. Nothing else on the command line is accepted:
// the window is set up from the settings file alone.

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace orvane {

// What the program does with its arguments (argv without the program name):
// with --help or --version it prints to `out` and ends with 0; with
// --follow-lyrics (and --json) it follows the running copy's lyric feed on
// `out` until that copy ends (SingleInstance::Follow); with anything else it
// prints the usage to `err` and ends with 2. Without arguments it runs: the
// answer is nullopt. Nothing here opens a window.
std::optional<int> HandleCommandLine(std::span<const std::string_view> args, std::ostream& out,
                                     std::ostream& err);

}  // namespace orvane
