// The import against profiles that the real browsers wrote: Debian's
// firefox-esr and chromium visit a local page (their names for douban.com
// point at 127.0.0.1) that sets the session cookies, then the import reads
// what they left, a keyring of gnome-keyring's included. Each test says why
// it skips when its browser is not installed (scripts/setup installs them).
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/formats/browser_import.h"
#include "support/quiet_bus.h"
#include "platform/formats/session_cookies.h"
#include "station/station_listener.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kDbcl2 = station::kSessionDbcl2;
const std::string kSession = "dbcl2=" + kDbcl2 + ";ck=Zz9;bid=Bq7hT2;";

// The service's pages as far as cookies go: /persist signs in with "remember
// me" (cookies with an expiry), /session without it (dbcl2 for this run of
// the browser only).
class CookiePages {
 public:
  CookiePages() {
    server_.Get("/persist", [](const httplib::Request&, httplib::Response& res) {
      const std::string expires =
          "; Domain=.douban.com; Path=/; Expires=Wed, 01 Jan 2099 00:00:00 GMT";
      res.set_header("Set-Cookie", "dbcl2=" + kDbcl2 + expires);
      res.headers.emplace("Set-Cookie", "ck=Zz9" + expires);
      res.headers.emplace("Set-Cookie", "bid=Bq7hT2" + expires);
      res.set_content("<html><body>signed in</body></html>", "text/html");
    });
    server_.Get("/session", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "dbcl2=\"69000002:SessOnly\"; Domain=.douban.com; Path=/");
      res.set_content("<html><body>signed in for now</body></html>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(milliseconds(5));
  }
  ~CookiePages() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& page) const {
    return "http://www.douban.com:" + std::to_string(port_) + page;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

bool Installed(const char* program) {
  return !QStandardPaths::findExecutable(program).isEmpty();
}

class RealBrowser : public ::testing::Test {
 protected:
  RealBrowser() : home_(dir_.path() + "/home"), runtime_(dir_.path() + "/run") {
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("HOME", QString::fromStdString(home_));
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DISPLAY",
                             "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "MOZ_HEADLESS"})
      env_.remove(name);
  }

  // Runs a program to its end (at most a minute); its output when it failed.
  void Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ASSERT_TRUE(process.waitForStarted(10'000)) << program.toStdString();
    if (!process.waitForFinished(60'000)) {
      process.kill();
      process.waitForFinished(5000);
      FAIL() << program.toStdString() << " did not end";
    }
  }

  BrowserPlaces Places(BrowserKind browser) const {
    BrowserPlaces places;
    places.home = home_;
    places.scratchRoot = runtime_;
    places.only = browser;
    return places;
  }

  static BrowserSession Import(const BrowserPlaces& places) {
    return ImportBrowserSession(places, {}, ImportClock::now() + kImportTimeLimit);
  }

  TempDir dir_{"orvane-real"};
  std::string home_;
  std::string runtime_;
  QProcessEnvironment env_;
  CookiePages pages_;
};

class RealFirefox : public RealBrowser {
 protected:
  void SetUp() override {
    if (!Installed("firefox-esr"))
      GTEST_SKIP() << "firefox-esr is not installed: no real Firefox profile to read";
    // The first start makes the profiles (in ~/.config/mozilla/firefox, as
    // there is no ~/.mozilla); then each learns our names and pace.
    ASSERT_NO_FATAL_FAILURE(
        Run("firefox-esr", {"--headless", "--screenshot",
                            QString::fromStdString(dir_.path() + "/first.png"), "about:blank"}));
    const std::string root = home_ + "/.config/mozilla/firefox";
    ASSERT_TRUE(fs::exists(root + "/profiles.ini")) << "Firefox made no profile in " << root;
    for (const auto& entry : fs::directory_iterator(root)) {
      if (!fs::exists(entry.path() / "prefs.js")) continue;
      std::ofstream(entry.path() / "user.js")
          << "user_pref(\"network.dns.localDomains\", \"douban.com,www.douban.com\");\n"
             "user_pref(\"dom.security.https_first\", false);\n"
             "user_pref(\"browser.sessionstore.interval\", 500);\n";
    }
  }
};

TEST_F(RealFirefox, TheSessionFirefoxWroteIsImportedFromItsDefaultProfile) {
  ASSERT_NO_FATAL_FAILURE(Run("firefox-esr", {"--headless", "--screenshot",
                                              QString::fromStdString(dir_.path() + "/page.png"),
                                              QString::fromStdString(pages_.Url("/persist"))}));
  const BrowserSession result = Import(Places(BrowserKind::kFirefox));
  EXPECT_EQ(result.outcome, ImportOutcome::kSignedIn) << ImportMessage(result);
  EXPECT_EQ(result.session, kSession);
  // Debian's firefox-esr opens its own install's default, not the profile marked Default=1.
  EXPECT_EQ(result.profile, "default-esr");
  EXPECT_EQ(ImportMessage(result), "已登录：69000001（来自 Firefox 的配置文件“default-esr”）");
}

TEST_F(RealFirefox, ASessionOnlyInFirefoxsMemoryIsExplainedWhileFirefoxRuns) {
  QProcess firefox;
  firefox.setProcessEnvironment(env_);
  firefox.setProcessChannelMode(QProcess::MergedChannels);
  firefox.start("firefox-esr", {"--headless", QString::fromStdString(pages_.Url("/session"))});
  ASSERT_TRUE(firefox.waitForStarted(10'000));
  // Firefox writes its session store every half second here.
  BrowserSession result;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    result = Import(Places(BrowserKind::kFirefox));
    if (result.outcome == ImportOutcome::kSessionOnly) break;
    std::this_thread::sleep_for(milliseconds(300));
  }
  firefox.kill();
  firefox.waitForFinished(10'000);
  EXPECT_EQ(result.outcome, ImportOutcome::kSessionOnly) << LookedPlacesText(result, home_);
  EXPECT_EQ(ImportMessage(result), SessionOnlyText());
}

class RealChromium : public RealBrowser {
 protected:
  void SetUp() override {
    if (!Installed("chromium"))
      GTEST_SKIP() << "chromium is not installed: no real Chromium profile to read";
  }
  void Visit(const std::string& passwordStore) {
    // As root Chromium needs --no-sandbox; the other switches keep it off
    // the network this machine does not have.
    ASSERT_NO_FATAL_FAILURE(
        Run("chromium",
            {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--password-store=" + QString::fromStdString(passwordStore),
             "--host-resolver-rules=MAP *.douban.com 127.0.0.1",
             "--user-data-dir=" + QString::fromStdString(home_ + "/.config/chromium"), "--dump-dom",
             QString::fromStdString(pages_.Url("/persist"))}));
  }
  // The prefix of the dbcl2 value Chromium stored: "v10" or "v11".
  std::string StoredTag() const {
    sqlite3* db = nullptr;
    std::string tag;
    const std::string path = home_ + "/.config/chromium/Default/Cookies";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(
              db, "SELECT substr(encrypted_value, 1, 3) FROM cookies WHERE name = 'dbcl2'", -1,
              &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        tag = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return tag;
  }
};

TEST_F(RealChromium, ACookieChromiumSealedWithItsFixedKeyIsImported) {
  ASSERT_NO_FATAL_FAILURE(Visit("basic"));
  EXPECT_EQ(StoredTag(), "v10");
  const BrowserSession result = Import(Places(BrowserKind::kChromium));
  EXPECT_EQ(result.outcome, ImportOutcome::kSignedIn) << LookedPlacesText(result, home_);
  EXPECT_EQ(result.session, kSession);
  EXPECT_EQ(result.browser, BrowserKind::kChromium);
}

TEST_F(RealChromium, TheKeyInGnomeKeyringOpensTheCookieAndALockedKeyringIsSaid) {
  if (!Installed("gnome-keyring-daemon")) GTEST_SKIP() << "gnome-keyring is not installed";
  QuietBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  env_.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  const std::string address = bus.address().toStdString();
  BrowserPlaces places = Places(BrowserKind::kChromium);
  places.keyring = [address](const std::vector<std::string>& applications,
                             const std::stop_token& stop, ImportDeadline deadline) {
    return LookUpSecretService(address, applications, stop, deadline);
  };
  const auto startKeyring = [&](QProcess& keyring, bool unlock) {
    keyring.setProcessEnvironment(env_);
    QStringList args{"--foreground", "--components=secrets"};
    if (unlock) args << "--unlock";
    keyring.start("gnome-keyring-daemon", args);
    ASSERT_TRUE(keyring.waitForStarted(10'000));
    // The password as the login screen hands it over; no event loop runs
    // here, so the write is waited for before the pipe is closed.
    if (unlock) {
      keyring.write("the user's password");
      keyring.waitForBytesWritten(5000);
    }
    keyring.closeWriteChannel();
    // Up once it owns its name on the bus.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (
        LookUpSecretService(address, {"nobody"}, {}, ImportClock::now() + std::chrono::seconds(2))
                .state == KeyringState::kNoService &&
        std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(milliseconds(100));
  };
  {
    QProcess keyring;
    ASSERT_NO_FATAL_FAILURE(startKeyring(keyring, true));
    ASSERT_NO_FATAL_FAILURE(Visit("gnome-libsecret"));
    EXPECT_EQ(StoredTag(), "v11");
    const BrowserSession result = Import(places);
    EXPECT_EQ(result.outcome, ImportOutcome::kSignedIn) << LookedPlacesText(result, home_);
    EXPECT_EQ(result.session, kSession);
    keyring.kill();
    keyring.waitForFinished(5000);
  }
  // At the next login the keyring is locked until the user unlocks it.
  QProcess keyring;
  ASSERT_NO_FATAL_FAILURE(startKeyring(keyring, false));
  const auto start = ImportClock::now();
  const BrowserSession result = Import(places);
  EXPECT_LT(ImportClock::now() - start, kImportTimeLimit) << "no prompt was waited for";
  EXPECT_EQ(result.outcome, ImportOutcome::kKeyringLocked) << LookedPlacesText(result, home_);
  EXPECT_EQ(ImportMessage(result), KeyringLockedText(BrowserKind::kChromium));
  keyring.kill();
  keyring.waitForFinished(5000);
}

}  // namespace
}  // namespace orvane
