#pragma once
// The listener's session with the service: the cookies dbcl2 (the session
// itself), ck and bid, held as "dbcl2=V;ck=V;bid=V;" (the cookie store's own
// form), taken from a pasted Cookie header or from the user's Firefox
// profiles. The session is a secret: nothing here logs or shows it.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kPastedCookieMaxBytes = 16 * 1024;
inline constexpr std::size_t kCookieValueMaxBytes = 512;

// A dbcl2 value the service hands out: "<user id>:<token>", quoted or not.
bool ValidDbcl2(std::string_view value);

// The session in a pasted text: a Cookie header ("Cookie: a=1; dbcl2=...")
// or just "dbcl2=...". Only dbcl2, ck and bid are kept, in that order; empty
// when there is no valid dbcl2 or the text is too long.
std::string SessionFromCookieText(std::string_view text);

// The user id in the session's dbcl2 (its part before ':'); empty if none.
std::string SessionUserId(std::string_view session);

// The session in the user's Firefox profiles under `home`
// (home/.mozilla/firefox/*/cookies.sqlite, with its -wal): of the profiles
// with a valid, unexpired dbcl2 for .douban.com, the one used last. The
// database and its log are copied into a private directory under `scratch`
// (made and removed here) and read there. Empty when none qualifies.
std::string SessionFromFirefox(const std::string& home, const std::string& scratch);

}  // namespace orvane
