/*
 * Turns the program's arguments into an exit code, or nullopt when the window should open.
 * HandleCommandLine looks at the first argument and the count: help and version print to `out`,
 * the lyric-follow forms hand `out` and `err` to SingleInstance::Follow with a text or JSON feed,
 * and every other line goes to Refuse.
 */
#include "app/command_line.h"

#include "platform/session/single_instance.h"

#ifndef ORVANE_VERSION
// Used only when the build defines no version of its own.
#define ORVANE_VERSION "1.3"
#endif

namespace orvane {
namespace {

constexpr std::string_view kUsage =
    "Usage: orvane [--help | --version | --follow-lyrics [--json]]\n"
    "Internet radio player with desktop lyrics.\n"
    "\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "  --follow-lyrics   print each lyric line of the running player as it shows,\n"
    "                    one a line (\"♪ title - artist\" for a song without\n"
    "                    lyrics); ends with 0 when the player ends, with 1 when\n"
    "                    none runs\n"
    "  --json            with --follow-lyrics: one JSON object a line,\n"
    "                    {\"text\":..,\"title\":..,\"artist\":..,\"playing\":..}\n"
    "\n"
    "Without options the player window opens; a second start shows the\n"
    "window that is already open.\n";

// Every unrecognised line prints the offending argument followed by the whole usage on `err`.
int Refuse(std::string_view unknown, std::ostream& err) {
  err << "orvane: unrecognised argument '" << unknown << "'\n" << kUsage << std::flush;
  // Exit code 2 for a refused line, apart from the 0 of help and version and whatever Follow
  // returns.
  return 2;
}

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
  // Accepts "--follow-lyrics", "--follow-lyrics --json" and "--json --follow-lyrics"; "--json"
  // alone is not a follow request.
  const bool follow = first == "--follow-lyrics" || (first == "--json" && args.size() == 2 &&
                                                     args[1] == "--follow-lyrics");
  if (follow && args.size() <= 2) {
    const bool json = first == "--json" || (args.size() == 2 && args[1] == "--json");
    // With two arguments the second must be the other flag: "--follow-lyrics --foo" refuses
    // "--foo".
    if (args.size() == 2 && !json) return Refuse(args[1], err);
    return SingleInstance::Follow(
        SingleInstance::DefaultSocketPath("orvane"),
        json ? SingleInstance::FeedFormat::Json : SingleInstance::FeedFormat::Text, out, err);
  }
  // A known option with too many arguments blames the first extra one; args[1] exists here because
  // every one-argument form of these options has already returned.
  if (first == "--help" || first == "-h" || first == "--version" || first == "--follow-lyrics")
    return Refuse(args[1], err);
  return Refuse(first, err);
}

}  // namespace orvane
