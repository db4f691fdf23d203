// Signing in from Firefox as it is installed, and what every import shares:
// the private copies, the deadline and the stop, the hostile databases, and
// what the user is told.
#include "platform/formats/browser_import.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/formats/bounded_copy.h"
#include "platform/formats/firefox_profiles.h"
#include "platform/formats/session_cookies.h"
#include "station/firefox_profile.h"
#include "station/station_listener.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using station::FirefoxCookie;
using std::chrono::milliseconds;

const std::string kDbcl2 = station::kSessionDbcl2;
const std::string kSession = "dbcl2=" + kDbcl2 + ";ck=Zz9;bid=Bq7hT2;";

std::int64_t NowMs() {
  return std::chrono::duration_cast<milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<FirefoxCookie> SessionCookies(const std::string& dbcl2, std::int64_t lastAccessed) {
  return {{".douban.com", "dbcl2", dbcl2, 4102444800000, lastAccessed},
          {".douban.com", "ck", "Zz9", 4102444800000, lastAccessed},
          {".douban.com", "bid", "Bq7hT2", 4102444800000, lastAccessed}};
}

// Firefox's files in `root`: profiles.ini and, when given, installs.ini.
void FirefoxFolder(const std::string& root, const std::string& profilesIni,
                   const std::string& installsIni = "") {
  Write(root + "/profiles.ini", profilesIni);
  if (!installsIni.empty()) Write(root + "/installs.ini", installsIni);
}

std::string ProfileSection(int n, const std::string& name, const std::string& path,
                           bool relative = true, bool isDefault = false) {
  return "[Profile" + std::to_string(n) + "]\nName=" + name +
         "\nIsRelative=" + (relative ? "1" : "0") + "\nPath=" + path +
         (isDefault ? "\nDefault=1" : "") + "\n\n";
}

class BrowserImport : public ::testing::Test {
 protected:
  BrowserImport() : home_(dir_.path() + "/home"), scratch_(dir_.path() + "/run") {
    fs::create_directories(home_);
    fs::create_directories(scratch_);
    ::chmod(scratch_.c_str(), 0700);
  }

  BrowserPlaces Places() const {
    BrowserPlaces places;
    places.home = home_;
    places.scratchRoot = scratch_;
    return places;
  }

  BrowserSession Import(const BrowserPlaces& places, milliseconds limit = milliseconds(10'000),
                        std::stop_token stop = {}) {
    return ImportBrowserSession(places, stop, ImportClock::now() + limit);
  }
  BrowserSession Import() { return Import(Places()); }

  bool ScratchIsEmpty() const { return fs::is_empty(scratch_); }

  TempDir dir_{"orvane-import"};
  std::string home_;
  std::string scratch_;
};

TEST_F(BrowserImport, FirefoxIsFoundInEachPlaceItKeepsProfiles) {
  struct Case {
    const char* root;  // under home
    bool xdgConfig;    // $XDG_CONFIG_HOME points elsewhere
  } cases[] = {
      {".mozilla/firefox", false},
      {".config/mozilla/firefox", false},  // Firefox 153 in a home without ~/.mozilla
      {"elsewhere/config/mozilla/firefox", true},
      {"snap/firefox/common/.mozilla/firefox", false},
      {".var/app/org.mozilla.firefox/.mozilla/firefox", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    fs::remove_all(home_);
    const std::string root = home_ + "/" + c.root;
    FirefoxFolder(root, ProfileSection(0, "default-release", "k3j2.default-release", true, true));
    ASSERT_TRUE(station::MakeFirefoxCookies(root + "/k3j2.default-release",
                                            station::StationSessionCookies(), true));
    BrowserPlaces places = Places();
    if (c.xdgConfig) places.configHome = home_ + "/elsewhere/config";
    const BrowserSession result = Import(places);
    EXPECT_EQ(result.outcome, ImportOutcome::kSignedIn);
    EXPECT_EQ(result.session, kSession);
    EXPECT_EQ(result.browser, BrowserKind::kFirefox);
    EXPECT_EQ(result.profile, "default-release");
    EXPECT_EQ(ImportMessage(result),
              "已登录：69000001（来自 Firefox 的配置文件“default-release”）");
    EXPECT_TRUE(ScratchIsEmpty()) << "the copies are removed";
    EXPECT_EQ(FindBrowsers(places), std::vector<BrowserKind>{BrowserKind::kFirefox});
  }
}

TEST_F(BrowserImport, FirefoxGivesTheProfileFirefoxItselfWouldOpen) {
  // "home" holds an older session than "work"; which one Firefox opens
  // decides, and only without any choice of Firefox's the newer one wins.
  const std::string root = home_ + "/.mozilla/firefox";
  const std::string outside = dir_.path() + "/disk/work-profile";
  struct Case {
    const char* name;
    std::string profilesIni;
    std::string installsIni;
    const char* expected;
  } cases[] = {
      {"installs.ini names home, Default=1 is work",
       ProfileSection(0, "work", "w.work", true, true) + ProfileSection(1, "home", "h.home"),
       "[4F96D1932A9F858E]\nDefault=h.home\nLocked=1\n", "home"},
      {"profiles.ini's own install section",
       ProfileSection(0, "work", "w.work") + ProfileSection(1, "home", "h.home") +
           "[Install4F96D1932A9F858E]\nDefault=h.home\n",
       "", "home"},
      {"Default=1 without installs.ini",
       ProfileSection(0, "work", "w.work") + ProfileSection(1, "home", "h.home", true, true), "",
       "home"},
      {"no choice: the newer session",
       ProfileSection(0, "work", "w.work") + ProfileSection(1, "home", "h.home"), "", "work"},
      {"the default anywhere on disk (IsRelative=0)",
       ProfileSection(0, "home", "h.home", true, true) + ProfileSection(1, "work", outside, false),
       "[4F96D1932A9F858E]\nDefault=" + outside + "\n", "work"},
  };
  ASSERT_TRUE(station::MakeFirefoxCookies(root + "/h.home",
                                          SessionCookies("\"11:home\"", 1700000000000000), false));
  ASSERT_TRUE(station::MakeFirefoxCookies(root + "/w.work",
                                          SessionCookies("\"22:work\"", 1800000000000000), false));
  ASSERT_TRUE(
      station::MakeFirefoxCookies(outside, SessionCookies("\"22:work\"", 1600000000000000), false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root + "/installs.ini");
    FirefoxFolder(root, c.profilesIni, c.installsIni);
    const BrowserSession result = Import();
    EXPECT_EQ(result.profile, c.expected);
    EXPECT_EQ(SessionUserId(result.session), c.expected == std::string("home") ? "11" : "22");
  }
}

TEST_F(BrowserImport, FirefoxExpiryIsInMilliseconds) {
  const std::string root = home_ + "/.mozilla/firefox";
  FirefoxFolder(root, ProfileSection(0, "p", "p", true, true));
  const std::int64_t day = 86'400;
  struct Case {
    const char* name;
    std::int64_t expiry;
    ImportOutcome outcome;
  } cases[] = {
      {"milliseconds, yesterday", (NowMs() / 1000 - day) * 1000, ImportOutcome::kExpired},
      {"milliseconds, tomorrow", (NowMs() / 1000 + day) * 1000, ImportOutcome::kSignedIn},
      {"seconds (older Firefox), yesterday", NowMs() / 1000 - day, ImportOutcome::kExpired},
      {"seconds (older Firefox), tomorrow", NowMs() / 1000 + day, ImportOutcome::kSignedIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root + "/p");
    ASSERT_TRUE(station::MakeFirefoxCookies(root + "/p",
                                            {{".douban.com", "dbcl2", kDbcl2, c.expiry}}, false));
    const BrowserSession result = Import();
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == ImportOutcome::kExpired) {
      EXPECT_EQ(ImportMessage(result), "Firefox 中豆瓣的登录已过期：请在浏览器中重新登录豆瓣");
    }
  }
}

// Firefox's session store: "mozLz40\0", the size, one LZ4 block of JSON.
void WriteSessionStore(const std::string& path, const std::string& json) {
  std::string packed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(json.size()))),
                     '\0');
  const int n = LZ4_compress_default(json.data(), packed.data(), static_cast<int>(json.size()),
                                     static_cast<int>(packed.size()));
  std::string file("mozLz40\0", 8);
  for (int i = 0; i < 4; ++i) file += static_cast<char>((json.size() >> (8 * i)) & 0xff);
  Write(path, file + packed.substr(0, static_cast<std::size_t>(n)));
}

TEST_F(BrowserImport, FirefoxSessionKeptInMemoryOnlyIsExplained) {
  // Signed in without "remember me": the persistent dbcl2 is gone from
  // cookies.sqlite, the session one is only in the session store.
  const std::string root = home_ + "/.config/mozilla/firefox";
  FirefoxFolder(root, ProfileSection(0, "default-esr", "x.default-esr", true, true));
  ASSERT_TRUE(station::MakeFirefoxCookies(root + "/x.default-esr",
                                          {{".douban.com", "bid", "Bq7hT2"}}, true));
  const std::string store = root + "/x.default-esr/sessionstore-backups/recovery.jsonlz4";
  const std::string cookie =
      R"({"host":".douban.com","value":"\"69000002:SessOnly\"","path":"/","name":"dbcl2"})";
  struct Case {
    const char* name;
    std::string json;
    ImportOutcome outcome;
  } cases[] = {
      {"in the store's cookies",
       R"({"version":["sessionrestore",1],"windows":[],"cookies":[)" + cookie + "]}",
       ImportOutcome::kSessionOnly},
      {"in a window's cookies (older stores)",
       R"({"windows":[{"tabs":[],"cookies":[)" + cookie + "]}]}", ImportOutcome::kSessionOnly},
      {"another site's session",
       R"({"cookies":[{"host":".example.com","value":"1:x","name":"dbcl2"}]})",
       ImportOutcome::kNoSession},
      {"not a session store", "mozLz40 but nothing after", ImportOutcome::kNoSession},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSessionStore(store, c.json);
    const BrowserSession result = Import();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.session.empty()) << "a session Firefox forgets on closing is not taken";
  }
  WriteSessionStore(store, cases[0].json);
  EXPECT_EQ(ImportMessage(Import()),
            "Firefox 只在内存中保存这次登录：登录时勾选“下次自动登录”后再导入");
}

TEST_F(BrowserImport, ThousandsOfFoldersDoNotHideTheListedProfile) {
  const std::string root = home_ + "/.mozilla/firefox";
  // Empty files stand for the folders: a listing meets them the same way,
  // and they go without the disk's discards that 3,000 folders cost.
  fs::create_directories(root);
  for (int i = 0; i < 3000; ++i)
    std::ofstream(root + "/a" + std::to_string(10000 + i) + ".default");
  FirefoxFolder(root, ProfileSection(0, "default-release", "zz.default-release", true, true));
  ASSERT_TRUE(station::MakeFirefoxCookies(root + "/zz.default-release",
                                          station::StationSessionCookies(), false));
  EXPECT_EQ(Import().session, kSession);

  // Without profiles.ini the folders holding a database are found as well.
  fs::remove(root + "/profiles.ini");
  EXPECT_EQ(Import().session, kSession);
}

TEST_F(BrowserImport, PathsNotTheUsersOwnAreNotFollowed) {
  const std::string elsewhere = dir_.path() + "/elsewhere";
  ASSERT_TRUE(
      station::MakeFirefoxCookies(elsewhere + "/p", station::StationSessionCookies(), false));
  FirefoxFolder(elsewhere, ProfileSection(0, "p", "p", true, true));
  fs::create_directories(home_ + "/.mozilla");

  // ~/.mozilla/firefox moved to another disk with a link of the user's own: followed.
  fs::create_directory_symlink(elsewhere, home_ + "/.mozilla/firefox");
  EXPECT_EQ(Import().session, kSession);

  // The same link in a folder others may write: someone else could have put it there.
  ::chmod((home_ + "/.mozilla").c_str(), 0777);
  EXPECT_EQ(Import().outcome, ImportOutcome::kNoBrowser);
  ::chmod((home_ + "/.mozilla").c_str(), 0700);
  fs::remove(home_ + "/.mozilla/firefox");

  // A relative Path that climbs out of the folder.
  const std::string root = home_ + "/.mozilla/firefox";
  FirefoxFolder(root, ProfileSection(0, "p", "../../../elsewhere/p", true, true));
  EXPECT_EQ(Import().outcome, ImportOutcome::kNoSession);

  if (::geteuid() == 0) {
    // A profile of someone else's, named by an absolute path.
    FirefoxFolder(root, ProfileSection(0, "p", elsewhere + "/p", false, true));
    EXPECT_EQ(Import().session, kSession);
    ASSERT_EQ(::chown((elsewhere + "/p/cookies.sqlite").c_str(), 4242, 4242), 0);
    EXPECT_EQ(Import().session, "");
  }
}

// A moz_cookies that never ends when read, or ends only after a long time.
void MakeHostileDatabase(const std::string& path, const std::string& sql) {
  fs::create_directories(fs::path(path).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(BrowserImport, HostileDatabasesEndWithinTheDeadline) {
  const std::string root = home_ + "/.mozilla/firefox";
  FirefoxFolder(root, ProfileSection(0, "p", "p", true, true));
  const std::string columns =
      "(id INTEGER PRIMARY KEY, originAttributes TEXT, name TEXT, value TEXT, host TEXT, "
      "path TEXT, expiry INTEGER, lastAccessed INTEGER)";
  struct Case {
    const char* name;
    std::string sql;
  } cases[] = {
      {"a recursive view named moz_cookies",
       "CREATE VIEW moz_cookies AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
       "SELECT n AS id, '' AS originAttributes, 'dbcl2' AS name, '1:x' AS value, '.douban.com' AS "
       "host, "
       "'/' AS path, 0 AS expiry, n AS lastAccessed FROM r"},
      {"a huge value", "CREATE TABLE moz_cookies " + columns +
                           "; INSERT INTO moz_cookies (name, value, host, expiry, lastAccessed) "
                           "VALUES ('dbcl2', '1:' || hex(zeroblob(8000000)), '.douban.com', 0, 1)"},
      {"a trigger and a view beside a real table",
       "CREATE TABLE moz_cookies " + columns +
           "; CREATE VIEW v AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
           "SELECT n FROM r;"
           " CREATE TRIGGER t AFTER INSERT ON moz_cookies BEGIN SELECT count(*) FROM v; END;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root + "/p");
    MakeHostileDatabase(root + "/p/cookies.sqlite", c.sql);
    const auto start = ImportClock::now();
    const BrowserSession result = Import(Places(), milliseconds(2000));
    // The import that had no deadline froze the window for 26 s and more on these.
    EXPECT_LT(ImportClock::now() - start, std::chrono::seconds(6));
    EXPECT_TRUE(result.session.empty());
    EXPECT_TRUE(ScratchIsEmpty());
  }
}

TEST_F(BrowserImport, StopAndDeadlineEndTheImportAndLeaveNoCopy) {
  const std::string root = home_ + "/.mozilla/firefox";
  FirefoxFolder(root, ProfileSection(0, "p", "p", true, true));
  // A big database: its copy and its reading take a while.
  std::vector<FirefoxCookie> many;
  for (int i = 0; i < 60'000; ++i)
    many.push_back({".site" + std::to_string(i) + ".example", "c", std::string(400, 'v')});
  many.push_back({".douban.com", "dbcl2", kDbcl2});
  ASSERT_TRUE(station::MakeFirefoxCookies(root + "/p", many, true));
  ASSERT_EQ(Import().session, "dbcl2=" + kDbcl2 + ";");

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(Import(Places(), milliseconds(10'000), stopped.get_token()).outcome,
            ImportOutcome::kCancelled);
  const BrowserSession late = Import(Places(), milliseconds(0));
  EXPECT_EQ(late.outcome, ImportOutcome::kTimedOut);
  EXPECT_EQ(ImportMessage(late), "读取浏览器的 Cookie 超过 10 秒，已停止：请稍后再试");

  // Called off from another thread while it copies or reads.
  for (const milliseconds after : {milliseconds(1), milliseconds(5), milliseconds(20)}) {
    std::stop_source stop;
    std::jthread caller([&stop, after] {
      std::this_thread::sleep_for(after);
      stop.request_stop();
    });
    const BrowserSession result = Import(Places(), milliseconds(10'000), stop.get_token());
    caller.join();
    EXPECT_TRUE(result.outcome == ImportOutcome::kCancelled ||
                result.outcome == ImportOutcome::kSignedIn);
    EXPECT_TRUE(ScratchIsEmpty());
  }
}

TEST(BoundedCopy, CopiesOnlyTheUsersOwnFilesAndNoMoreThanAllowed) {
  TempDir dir("orvane-copy");
  const std::string from = dir.path() + "/from";
  Write(from, std::string(200'000, 'x'));
  ::mkfifo((dir.path() + "/fifo").c_str(), 0600);
  fs::create_symlink(from, dir.path() + "/link");
  fs::create_directory(dir.path() + "/dir");
  struct Case {
    const char* name;
    std::string from;
    std::uint64_t max, budget;
    CopyResult result;
  } cases[] = {
      {"a file", from, 1 << 20, 1 << 20, CopyResult::kCopied},
      {"nothing there", dir.path() + "/none", 1 << 20, 1 << 20, CopyResult::kMissing},
      {"a FIFO (no waiting on it)", dir.path() + "/fifo", 1 << 20, 1 << 20, CopyResult::kRefused},
      {"a link", dir.path() + "/link", 1 << 20, 1 << 20, CopyResult::kRefused},
      {"a directory", dir.path() + "/dir", 1 << 20, 1 << 20, CopyResult::kRefused},
      {"bigger than allowed", from, 100'000, 1 << 20, CopyResult::kTooBig},
      {"more than the import may still copy", from, 1 << 20, 100'000, CopyResult::kTooBig},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string to = dir.path() + "/to" + std::to_string(++n);
    std::uint64_t budget = c.budget;
    EXPECT_EQ(
        CopyBounded(c.from, to, c.max, budget, {}, ImportClock::now() + std::chrono::seconds(5)),
        c.result);
    if (c.result != CopyResult::kCopied) {
      EXPECT_FALSE(fs::exists(to));
      EXPECT_EQ(budget, c.budget);
      continue;
    }
    EXPECT_EQ(fs::file_size(to), 200'000u);
    EXPECT_EQ(budget, c.budget - 200'000);
    struct stat st {};
    ASSERT_EQ(::lstat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::uint64_t more = 1 << 20;
    EXPECT_EQ(
        CopyBounded(from, to, 1 << 20, more, {}, ImportClock::now() + std::chrono::seconds(5)),
        CopyResult::kFailed)
        << "never over a file that is there";
  }
}

TEST(ImportScratch, ACopyLeftByAKilledImportGoesAtTheNextStart) {
  TempDir root("orvane-run");
  // A process that is gone, one that still runs (ours), and look-alikes.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = root.path() + "/orvane-import-" + std::to_string(child) + "-Ab12Cd";
  const std::string alive =
      root.path() + "/orvane-import-" + std::to_string(::getpid()) + "-Ef34Gh";
  const std::string other = root.path() + "/orvane-importer";
  for (const std::string& d : {dead, alive, other}) Write(d + "/1-cookies.sqlite", "copy");
  const std::string target = root.path() + "/keep";
  Write(target + "/file", "keep");
  fs::create_directory_symlink(target,
                               root.path() + "/orvane-import-" + std::to_string(child) + "-link");

  EXPECT_EQ(RemoveStaleImportCopies(root.path()), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive + "/1-cookies.sqlite"));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(target + "/file")) << "a link is never followed";

  {
    ImportScratch scratch(root.path());
    ASSERT_TRUE(scratch.ok());
    struct stat st {};
    ASSERT_EQ(::lstat(scratch.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Write(scratch.NewName("Cookies"), "copy");
    Write(scratch.NewName("Cookies") + "-journal", "copy");
  }
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.path())) ++left;
  EXPECT_EQ(left, 4u) << "the scratch directory went with its files";
}

TEST(ImportMessages, SayWhatHappenedAndWhere) {
  BrowserSession result;
  result.looked = {
      {BrowserKind::kFirefox, PlaceKind::kUsual, "/home/u/.mozilla/firefox", Finding::kNoSession},
      {BrowserKind::kChromium, PlaceKind::kUsual, "/home/u/.config/chromium", Finding::kAbsent},
      {BrowserKind::kBrave, PlaceKind::kFlatpak, "/elsewhere/brave", Finding::kKeyringLocked}};
  EXPECT_EQ(LookedPlacesText(result, "/home/u"),
            "Firefox（~/.mozilla/firefox）：没有豆瓣的登录\n"
            "Chromium（~/.config/chromium）：没有\n"
            "Brave（/elsewhere/brave）：钥匙环已锁定");
  result.outcome = ImportOutcome::kKeyringLocked;
  result.toldBy = BrowserKind::kBrave;
  EXPECT_EQ(ImportMessage(result), "Brave 的登录由钥匙环加密，钥匙环已锁定：请先解锁钥匙环再导入");
  result.outcome = ImportOutcome::kNoBrowser;
  EXPECT_EQ(
      ImportMessage(result),
      "没有找到 Firefox、Chromium、Google Chrome、Brave、Vivaldi 或 Microsoft Edge 的用户文件夹");
  // A profile's name is the user's own text: one line, not too long.
  EXPECT_EQ(SignedInFromBrowserText("42", BrowserKind::kChrome, "工作\n" + std::string(80, 'x')),
            "已登录：42（来自 Google Chrome 的配置文件“工作" + std::string(58, 'x') + "…”）");
  EXPECT_EQ(SessionRefusedText(BrowserKind::kEdge),
            "豆瓣不接受从 Microsoft Edge 导入的登录：请在浏览器中重新登录豆瓣后再导入");
}

}  // namespace
}  // namespace orvane
