#pragma once
// The listener's session as the service's answers change it. An answer's
// Set-Cookie lines are read the way a browser reads them (RFC 6265: the
// name and value end at the first ';', then the attributes), but only for
// the session's three cookies, dbcl2, ck and bid, held in the cookie store's
// own form "dbcl2=V;ck=V;bid=V;":
// - the lines count only from the service's host (a redirect elsewhere
//   changes nothing);
// - a cookie's Domain, when it has one, must be douban.com or under it, or
//   the answering host or one of its parents of two labels or more: any
//   other (Domain=evil.example) drops the line;
// - Max-Age of 0 or less, or an Expires in the past, deletes the cookie;
//   Max-Age wins over Expires; attributes that do not read are ignored;
// - a value that the store could not keep (over kCookieValueMaxBytes, a
//   blank, a control byte, ';', ',' or '\') drops the line, and so does a
//   dbcl2 that is no session; the cookie keeps its old value;
// - at most kSetCookieLinesMax lines of at most kSetCookieLineMaxBytes are
//   read; the others are dropped.
// So the session text never grows beyond the three bounded values, and only
// a valid deletion of dbcl2 from the service ends it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kSetCookieLinesMax = 50;
inline constexpr std::size_t kSetCookieLineMaxBytes = 8192;
// The session's cookies live under this domain wherever the service answers from.
inline constexpr std::string_view kSessionCookieDomain = "douban.com";

// Where an answer came from.
struct CookieSource {
  std::string_view host;         // the host that answered, after any redirect
  std::string_view serviceHost;  // the service's own host (of ProgramState::service.api)
  std::int64_t now = 0;          // seconds since the epoch
};

struct SessionAfterAnswer {
  std::string session;  // the session after the answer; "" when it ended
  bool ended = false;   // a valid line from the service deleted dbcl2
};

// `session` with the answer's "Set-Cookie:" header lines (each ended by
// "\r\n", as HttpRequest::GetSetCookieLines gives them) applied as above.
SessionAfterAnswer ApplySetCookies(std::string_view session, std::string_view setCookieLines,
                                   const CookieSource& source);

// The answer says the request came without a session the service knows
// ("err":"not_login"): the session has ended on the service's side.
bool AnswerSaysNotLoggedIn(std::string_view body);

// An Expires date in seconds since the epoch, read as RFC 6265 reads cookie
// dates ("Thu, 01 Jan 1970 00:00:01 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"); nullopt for a date that does not read.
std::optional<std::int64_t> CookieDateSeconds(std::string_view text);

}  // namespace orvane
