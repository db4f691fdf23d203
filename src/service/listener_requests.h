#pragma once
// The listener's requests: every service request carries the session while
// somebody is signed in (and takes the answer's Set-Cookie lines back), and
// the playlist endpoint takes the listener's reports in place of type=n:
// r heart, u take the heart back, b never again, s skipped, e played to its end,
// with the song's sid and the seconds played as pt (one decimal).
// Signed out nothing here sends anything.

#include <string>
#include <string_view>

#include "core/program_state.h"
#include "platform/async/task.h"

namespace orvane {

// GET through the program's HttpRequest. Signed in: the stored session goes
// out with it and the answer's cookies are merged back (a session the service
// ended is forgotten). Signed out: ServiceRequest as ever.
Task<std::string> ListenerServiceRequest(ProgramState& state, std::string url);

// "12.3": seconds with one decimal, never negative.
std::string PlayedSecondsText(double seconds);

// The playlist URL with `type` (one of r u b s e), the current sid and pt.
std::string ReportUrl(const ProgramState& state, char type, double playedSeconds);

// Sends report `type` for the song now on; the answer, or "" when nobody is
// signed in or no song is on.
Task<std::string> SendReport(ProgramState& state, char type, double playedSeconds);

// The service took the report ("r":0 in its answer).
bool ReportTaken(std::string_view answer);

// The playlist answer's "like" for its first song: true for 1.
bool ExtractLike(std::string_view response);

// Takes the session in (signed in) or lets it go (signed out), in memory and
// in the request object's store; whoever keeps it on disk or in the desktop's
// secret store follows the radio state (kSessionChanged).
void KeepSession(ProgramState& state, std::string session);
void ForgetSession(ProgramState& state);

}  // namespace orvane
