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

// The session in a pasted text: a Cookie header ("Cookie: a=1; dbcl2=...",
// alone or among other header lines), a browser's "Copy as cURL" command,
// rows copied from a browser's cookie table (name TAB value TAB ...), or
// just "dbcl2=...". Only dbcl2, ck and bid are kept, in that order; empty
// when there is no valid dbcl2 or the text is too long.
std::string SessionFromCookieText(std::string_view text);

// The user id in the session's dbcl2 (its part before ':'); empty if none.
std::string SessionUserId(std::string_view session);

// The session made of the three values as a browser holds them: empty when
// `dbcl2` is not valid; a ck or bid that is not a plain cookie value is left out.
std::string SessionFromValues(std::string_view dbcl2, std::string_view ck, std::string_view bid);

// A cookie value we may put into a Cookie header: printable ASCII without
// the characters that would end or split a cookie, at most 512 bytes.
bool SafeCookieValue(std::string_view value);

// The session in the user's Firefox profiles under `home`, read as
// ImportBrowserSession (browser_import.h) reads Firefox's places, with
// copies under `scratch`, waiting at most 10 s. Empty when none qualifies.
// It blocks: a caller on the window's thread should run the import on a
// worker instead.
std::string SessionFromFirefox(const std::string& home, const std::string& scratch);

}  // namespace orvane
