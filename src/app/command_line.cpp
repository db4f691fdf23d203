#include "app/command_line.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "1.3"
#endif

namespace orvane {
namespace {

constexpr std::string_view kUsage =
    "Usage: orvane [--help | --version]\n"
    "Internet radio player with desktop lyrics.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Without options the player window opens; a second start shows the\n"
    "window that is already open.\n";

}  // namespace

std::optional<int> HandleCommandLine(std::span<const std::string_view> args, std::ostream& out,
                                     std::ostream& err) {
  if (args.empty()) return std::nullopt;
  // The first argument decides; more arguments after it make the line unknown.
  const std::string_view first = args.front();
  if (args.size() == 1 && (first == "--help" || first == "-h")) {
    out << kUsage << std::flush;
    return 0;
  }
  if (args.size() == 1 && first == "--version") {
    out << "orvane " << ORVANE_VERSION << "\n" << std::flush;
    return 0;
  }
  const std::string_view unknown =
      (first == "--help" || first == "-h" || first == "--version") ? args[1] : first;
  err << "orvane: unrecognised argument '" << unknown << "'\n" << kUsage << std::flush;
  return 2;
}

}  // namespace orvane
