// Where the listener's session is kept between runs: the 0600 file written
// when the session itself changes (not for every refreshed cookie), removed
// at sign-out, a save that fails said beside the sign-in state; and a
// Secret Service that answers only after seconds, which costs the window
// nothing, the real program's included.
#include "app/session_keeper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/commands.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "platform/toolkit/qt_ui.h"
#include "player/media_player.h"
#include "platform/formats/private_file.h"
#include "service/listener_requests.h"
#include "station/station.h"
#include "station/station_listener.h"
#include "support/quiet_bus.h"
#include "support/slow_secret_service.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

const std::string kSession = "dbcl2=\"69000001:Xq3v9LxS8gA\";ck=Zz9;bid=Bq7hT2;";
const std::string kRefreshed = "dbcl2=\"69000001:Xq3v9LxS8gA\";ck=K1;bid=Bq7hT2;";
const std::string kOther = "dbcl2=\"70000002:Zz\";ck=Q;bid=Bq7hT2;";

std::string FileText(const std::string& path) {
  std::string text;
  ReadPrivateFile(path, 4096, text);
  return text;
}

void RunFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

struct SessionKeeperTest : ::testing::Test {
  TempDir dir{"orvane-keeper"};
  ProgramState state;
  std::string file() const { return dir.path() + "/session"; }
  // Without a Secret Service the session lives in the file alone.
  std::unique_ptr<SessionKeeper> Start() {
    auto keeper = std::make_unique<SessionKeeper>(state, dir.path(), false);
    keeper->Start();
    QElapsedTimer t;
    t.start();
    while (!keeper->settled() && t.elapsed() < 5000) QCoreApplication::processEvents();
    return keeper;
  }
};

TEST_F(SessionKeeperTest, TheFileFollowsTheSessionNotEveryRefreshedCookie) {
  auto keeper = Start();
  EXPECT_FALSE(state.radio.signedIn());
  KeepSession(state, kSession);
  EXPECT_EQ(FileText(file()), kSession) << "a sign-in is kept at once";
  struct stat st {};
  ASSERT_EQ(::lstat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The service refreshes ck on every answer: kept within the minute, and
  // when the program ends, not on each answer.
  KeepSession(state, kRefreshed);
  EXPECT_EQ(FileText(file()), kSession);
  keeper->Flush();
  EXPECT_EQ(FileText(file()), kRefreshed);

  // Another listener's session is kept at once.
  KeepSession(state, kOther);
  EXPECT_EQ(FileText(file()), kOther);

  ForgetSession(state);
  EXPECT_FALSE(fs::exists(file())) << "sign-out forgets it on disk too";

  // The next start finds what was kept, and nothing after a sign-out.
  KeepSession(state, kSession);
  keeper.reset();
  ProgramState next;
  SessionKeeper again(next, dir.path(), false);
  again.Start();
  EXPECT_TRUE(next.radio.signedIn());
  EXPECT_EQ(next.listener.session, kSession);
}

TEST_F(SessionKeeperTest, ASaveThatFailsIsSaidAndASignOutLeftUnfinishedIsFinished) {
  // A file where the directory should be: no save can succeed there.
  std::ofstream(dir.path() + "/blocked") << "x";
  ProgramState blocked;
  SessionKeeper keeper(blocked, dir.path() + "/blocked", false);
  keeper.Start();
  KeepSession(blocked, kSession);
  EXPECT_TRUE(blocked.radio.signedIn()) << "signed in for this run";
  EXPECT_EQ(blocked.listener.sessionNotSaved, "登录信息未能保存：写入出错");

  // A sign-out whose store did not answer left its marker: the next start
  // removes the session instead of signing in with it.
  std::ofstream(file()) << kSession;
  ::chmod(file().c_str(), 0600);
  std::ofstream(dir.path() + "/" + kSessionForgetMarker) << "1";
  ::chmod((dir.path() + "/" + kSessionForgetMarker).c_str(), 0600);
  auto started = Start();
  EXPECT_FALSE(state.radio.signedIn());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(dir.path() + "/" + kSessionForgetMarker));
}

// The real program with a Secret Service that answers every call only after
// 6 s: starting, signing in, a heart, signing out and closing all go on at
// once, the window's loop never stops for long, and nothing breaks when the
// late answers come, or when the program has ended before they do.
TEST(SlowSecretStore, CostsTheWindowNothingAndBreaksNothing) {
  QuietBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon (scripts/setup) did not start";
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
  SlowSecretService store(bus.address(), 6000);
  ASSERT_TRUE(store.registered());
  station::Station station;
  ASSERT_TRUE(station.Start());
  TempDir dir{"orvane-slow-keyring"};

  // The longest time the event loop did not come round.
  qint64 longest = 0;
  QElapsedTimer sinceLast;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceLast.restart());
  });
  sinceLast.start();
  beat.start(20);

  for (int run = 0; run < 2; ++run) {
    ApplicationOptions options = OptionsOnStation(station, dir.path());
    options.session.tray = TrayMode::Never;
    Application app(options);
    app.Start();
    RunFor(300);
    app.commands().Submit(Command::SignInWithCookie,
                          "dbcl2=" + std::string(station::kSessionDbcl2));
    app.commands().Submit(Command::Next);
    RunFor(800);
    EXPECT_TRUE(app.state().radio.signedIn()) << "signed in at once, kept when the store answers";
    app.commands().Submit(Command::Heart);
    app.commands().Submit(Command::SignOut);
    RunFor(500);
    EXPECT_FALSE(app.state().radio.signedIn());
    if (run == 1) RunFor(6500);  // the late answers come while the program runs
    ASSERT_TRUE(app.ui().Close());
    EXPECT_EQ(app.Run(), 0);
  }
  RunFor(200);
  EXPECT_GT(store.calls(), 0) << "the store was asked";
  EXPECT_LT(longest, 1500) << "the window waited for the keyring";
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace orvane
