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
  std::int64_t expiry = 4102444800000;  // 2100-01-01, in milliseconds as Firefox keeps it
  std::int64_t lastAccessed = 1700000000000000;
};

// The cookie database of the profile folder `dir` (made when missing).
// False when it could not be made.
bool MakeFirefoxCookies(const std::string& dir, const std::vector<FirefoxCookie>& cookies,
                        bool inLog);

// HOME/.mozilla/firefox/<profile>, without a profiles.ini.
bool MakeFirefoxProfile(const std::string& home, const std::string& profile,
                        const std::vector<FirefoxCookie>& cookies, bool inLog);

// The station's own session as a browser signed in to it keeps it.
std::vector<FirefoxCookie> StationSessionCookies(std::int64_t lastAccessed = 1700000000000000);

}  // namespace orvane::station
