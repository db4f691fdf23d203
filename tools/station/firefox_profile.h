#pragma once
// A Firefox profile as the browser leaves it: HOME/.mozilla/firefox/<name>/
// cookies.sqlite with a moz_cookies table, made at test time. With `inLog`
// the rows stay in the write-ahead log (cookies.sqlite-wal), as they do
// while Firefox runs, so a reader that ignores the log does not see them.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::station {

struct FirefoxCookie {
  std::string host = ".douban.com";
  std::string name;
  std::string value;
  std::int64_t expiry = 4102444800;  // 2100-01-01
  std::int64_t lastAccessed = 1700000000000000;
};

// False when the profile could not be made.
bool MakeFirefoxProfile(const std::string& home, const std::string& profile,
                        const std::vector<FirefoxCookie>& cookies, bool inLog);

// The station's own session as a browser signed in to it keeps it.
std::vector<FirefoxCookie> StationSessionCookies(std::int64_t lastAccessed = 1700000000000000);

}  // namespace orvane::station
