/*
 * Builds a Firefox-style cookies.sqlite for tests. MakeFirefoxProfile turns HOME and a profile
 * name into a folder path and passes it to MakeFirefoxCookies. MakeFirefoxCookies creates the
 * folder and the moz_cookies table, can switch the file to write-ahead logging with checkpoints
 * off, and inserts every cookie inside one transaction. StationSessionCookies supplies a fixed
 * cookie set, including one for another host with the same name.
 */
#include "station/firefox_profile.h"

#include <sqlite3.h>

#include <filesystem>

#include "station/station_listener.h"

namespace orvane::station {

bool MakeFirefoxProfile(const std::string& home, const std::string& profile,
                        const std::vector<FirefoxCookie>& cookies, bool inLog) {
  // Example: home "/tmp/h" and profile "p" give the folder "/tmp/h/.mozilla/firefox/p".
  return MakeFirefoxCookies((std::filesystem::path(home) / ".mozilla/firefox" / profile).string(),
                            cookies, inLog);
}

bool MakeFirefoxCookies(const std::string& profileDir, const std::vector<FirefoxCookie>& cookies,
                        bool inLog) {
  const std::filesystem::path dir = profileDir;
  std::error_code ec;
  // The error-code overload reports failure through `ec` instead of throwing, and it succeeds when
  // the folder already exists.
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open((dir / "cookies.sqlite").c_str(), &db) != SQLITE_OK) return false;
  // There is no IF NOT EXISTS, so a second call on the same folder fails here and returns false.
  bool ok = sqlite3_exec(db,
                         "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes "
                         "TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, "
                         "expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure "
                         "INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, "
                         "sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, "
                         "schemeMap INTEGER DEFAULT 0)",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  // The log mode must be set before the inserts, so that the rows are written into
  // cookies.sqlite-wal rather than the main file.
  if (ok && inLog) {
    // Firefox keeps its log: no checkpoint now, none when the file closes.
    ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                      nullptr) == SQLITE_OK &&
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
  }
  // One transaction: a profile of thousands of cookies is made in a moment.
  ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  // Path, isSecure and isHttpOnly are fixed in the SQL, so every row gets "/" and 1 and 1 whatever
  // the cookie holds.
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO moz_cookies (name, value, host, path, expiry, "
                                "lastAccessed, creationTime, isSecure, isHttpOnly) VALUES "
                                "(?, ?, ?, '/', ?, ?, ?, 1, 1)",
                                -1, &insert, nullptr) == SQLITE_OK;
  for (const FirefoxCookie& c : cookies) {
    // After the first failed step, the remaining cookies are skipped, and so is COMMIT.
    if (!ok) break;
    // Resetting lets the prepared statement run again, and the new binds replace the previous
    // cookie's values.
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, c.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, c.value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, c.host.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, c.expiry);
    sqlite3_bind_int64(insert, 5, c.lastAccessed);
    // creationTime takes the same value as lastAccessed.
    sqlite3_bind_int64(insert, 6, c.lastAccessed);
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  // This runs even when prepare failed, because finalizing a null statement does nothing.
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::vector<FirefoxCookie> StationSessionCookies(std::int64_t lastAccessed) {
  // Milliseconds, the same as the header's default expiry.
  constexpr std::int64_t kYear2100 = 4102444800000;
  return {{".douban.com", "bid", "Bq7hT2", kYear2100, lastAccessed},
          {".douban.com", "dbcl2", kSessionDbcl2, kYear2100, lastAccessed},
          {".douban.com", "ck", "Zz9", kYear2100, lastAccessed},
          {".example.com", "dbcl2", "\"1:other\"", kYear2100, lastAccessed}};
}

}  // namespace orvane::station
