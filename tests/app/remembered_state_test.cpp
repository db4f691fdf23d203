// What the settings file's section Orvane keeps while the program runs: the
// main window's place (restored on its monitor, wholly on screen, docked
// only when it was), and the keeper that writes a change within 2 s, no more
// than once every 2 s, and nothing for a start that only read the file.
#include "app/remembered_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "http/http_request.h"
#include "lyrics/lyric_settings.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "support/fake_ui.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// The main window's width and height; every corner case and docking case below is computed against
// this size.
constexpr int kW = 432, kH = 240;
// No edge of the primary screen is shared with another monitor, so any edge may dock.
constexpr AdjoinedEdges kNone{};

// A 1366 x 768 primary screen with a panel at the bottom, and a 1920 x 1080
// monitor right of it.
const std::vector<Monitor> kTwo{
    {"eDP-1", {0, 0, 1366, 768}, {0, 0, 1366, 740}, true},
    {"HDMI-1", {1366, 0, 1920, 1080}, {1366, 0, 1920, 1080}, false},
};

// Builds a remembered state holding only the window's place; every other field keeps its default,
// and an empty monitor name means none was kept.
RememberedState Place(std::optional<int> left, std::optional<int> top, std::string monitor = "",
                      DockEdge docked = DockEdge::None) {
  RememberedState r;
  r.windowLeft = left;
  r.windowTop = top;
  r.windowMonitor = std::move(monitor);
  r.windowDocked = docked;
  return r;
}

// One case of WindowCornerAtStart: the remembered place, the monitors present now, the primary's
// adjoined edges, and the corner wanted, or none.
struct CornerCase {
  const char* what;
  RememberedState remembered;
  std::vector<Monitor> monitors;
  AdjoinedEdges adjoined;
  std::optional<std::pair<int, int>> want;
};

// Remembered coordinates are relative to the named monitor: HDMI-1 starts at x 1366, so a left of
// 300 comes back at 1666. Half off it, 1800 + 432 passes 1920, so the corner is pulled to 1366 +
// 1920 - 432 = 2854 and 1080 - 240 = 840. A window docked and hidden at -237 comes back at 0, in
// full at the edge it left.
const CornerCase kCornerCases[] = {
    {"nothing remembered: centred as before", Place(std::nullopt, std::nullopt), kTwo, kNone,
     std::nullopt},
    {"where the user left it", Place(167, 141, "eDP-1"), kTwo, kNone, std::pair{167, 141}},
    {"on the second monitor, within it", Place(300, 200, "HDMI-1"), kTwo, kNone,
     std::pair{1666, 200}},
    {"half off the second monitor: wholly on it", Place(1800, 1000, "HDMI-1"), kTwo, kNone,
     std::pair{1366 + 1920 - kW, 1080 - kH}},
    {"the monitor is gone: the primary one, wholly on it", Place(1800, 1000, "HDMI-1"),
     {kTwo[0]}, kNone, std::pair{1366 - kW - 1, 740 - kH}},
    {"a free window touching an edge comes back a pixel off it", Place(0, 0, "eDP-1"), kTwo, kNone,
     std::pair{1, 1}},
    {"above the panel", Place(100, 700, "eDP-1"), kTwo, kNone, std::pair{100, 740 - kH}},
    {"docked at the top: at its edge again", Place(500, -237, "eDP-1", DockEdge::Top), kTwo,
     kNone, std::pair{500, 0}},
    {"docked at the left", Place(-429, 300, "eDP-1", DockEdge::Left), kTwo, kNone,
     std::pair{0, 300}},
    {"docked at the right of a screen that is smaller now",
     Place(1917, 900, "eDP-1", DockEdge::Right), kTwo, kNone, std::pair{1366 - kW, 768 - kH - 1}},
    {"docked at an edge another monitor now adjoins: free", Place(1363, 300, "eDP-1",
                                                                  DockEdge::Right),
     kTwo, AdjoinedEdges{.right = true}, std::pair{1366 - kW - 1, 300}},
    {"no monitor at all", Place(10, 10), {}, kNone, std::nullopt},
};

// An empty optional leaves the caller to centre the window; it comes both for nothing remembered
// and for no monitor at all.
TEST(WindowCornerAtStart, OnItsMonitorWhollyOnScreenDockedOnlyWhenItWas) {
  for (const CornerCase& c : kCornerCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WindowCornerAtStart(c.remembered, kW, kH, c.monitors, c.adjoined), c.want);
  }
}

// A hidden window keeps 3 px of its 432 x 240 on screen: -429 + 432 = 3 and 1363 + 3 = 1366, so
// the flush and the hidden place both count as docked.
TEST(DockedEdge, WhereTheHidingRulesWouldTakeTheWindow) {
  struct Case {
    int left, top;
    AdjoinedEdges adjoined;
    DockEdge want;
  };
  // A corner touching two edges, as at (0, 0), or at (0, 528) where 528 + 240 reaches the bottom
  // at 768, docks nowhere, and an edge another monitor adjoins never docks.
  const Case cases[] = {
      {400, 0, kNone, DockEdge::Top},      {400, -237, kNone, DockEdge::Top},
      {0, 300, kNone, DockEdge::Left},     {-429, 300, kNone, DockEdge::Left},
      {934, 300, kNone, DockEdge::Right},  {1363, 300, kNone, DockEdge::Right},
      {0, 0, kNone, DockEdge::None},       {400, 300, kNone, DockEdge::None},
      {0, 528, kNone, DockEdge::None},     {1363, 300, AdjoinedEdges{.right = true}, DockEdge::None},
      {400, 0, AdjoinedEdges{.top = true}, DockEdge::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DockedEdge(c.left, c.top, kW, kH, 1366, 768, c.adjoined), c.want)
        << c.left << "," << c.top;
}

// Each damaged value is read as absent rather than in part: 12px has trailing text, 99999999999
// does not fit an int, a 300-character monitor name becomes empty, and bottom is no dock edge.
TEST(ReadRememberedState, ThePlaceAndItsDamagedValues) {
  TempDir dir("orvane-remembered");
  const std::string path = dir.path() + "/gcsz.ini";
  std::ofstream(path) << "[Orvane]\nWindowLeft=167\nWindowTop=-237\nWindowMonitor=DP-2\n"
                         "WindowDocked=top\n";
  RememberedState r = ReadRememberedState(path);
  EXPECT_EQ(r.windowLeft, 167);
  EXPECT_EQ(r.windowTop, -237);
  EXPECT_EQ(r.windowMonitor, "DP-2");
  EXPECT_EQ(r.windowDocked, DockEdge::Top);

  std::ofstream(path) << "[Orvane]\nWindowLeft=12px\nWindowTop=99999999999\nWindowMonitor="
                      << std::string(300, 'x') << "\nWindowDocked=bottom\n";
  r = ReadRememberedState(path);
  EXPECT_EQ(r.windowLeft, std::nullopt);
  EXPECT_EQ(r.windowTop, std::nullopt);
  EXPECT_EQ(r.windowMonitor, "");
  EXPECT_EQ(r.windowDocked, DockEdge::None);
}

// The keeper against the real event loop and a fake window.
struct KeeperTest : ::testing::Test {
  TempDir dir{"orvane-keeper"};
  ProgramState state;
  FakeUi ui;
  FakeScreen screen;
  FakeClipboard clipboard;
  FakeShell shell;
  FakeHttpGetter http;
  Context ctx{state, ui, screen, clipboard, shell, http, dir.path()};

  // The window's place and size here are what the keeper reads when it writes WindowLeft and
  // WindowTop.
  void SetUp() override {
    ui.AddControl(Ui::kWindow);
    ui.Move(Ui::kWindow, 467, 264);
    ui.SetWidth(Ui::kWindow, kW);
    ui.SetHeight(Ui::kWindow, kH);
    state.radio.SetChannelId("-10");
  }
  std::string File() const {
    std::ifstream in(dir.path() + "/gcsz.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs the event loop for `ms`.
  static void RunFor(int ms) {
    // Each round waits up to 20 ms for events, so the keeper's timers fire while the test sleeps
    // without spinning.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
};

TEST_F(KeeperTest, WritesAChangeWithinTwoSecondsAtMostOnceEveryTwo) {
  RememberedKeeper keeper(ctx);
  keeper.Start();
  // 2300 ms passes the 2 s delay with room, so any write the start had scheduled would already
  // have happened.
  RunFor(2300);
  EXPECT_EQ(keeper.writes(), 0) << "a start that changed nothing writes nothing";
  EXPECT_EQ(File(), "");

  QElapsedTimer clock;
  clock.start();
  state.radio.SetVolume(40);
  state.radio.SetVolume(41);
  ui.Move(Ui::kWindow, 167, 141);
  keeper.Changed();  // as the window's move tells it
  while (keeper.writes() == 0 && clock.elapsed() < 5000) RunFor(20);
  EXPECT_EQ(keeper.writes(), 1) << "the changes of a moment go out as one write";
  // 1900 rather than 2000 leaves room for timer slack while still catching a write sent at once.
  EXPECT_GE(clock.elapsed(), 1900) << "not before the 2 s are up";
  const std::string file = File();
  EXPECT_NE(file.find("Volume=41"), std::string::npos) << file;
  EXPECT_NE(file.find("WindowLeft=167"), std::string::npos) << file;
  EXPECT_NE(file.find("WindowTop=141"), std::string::npos) << file;

  state.radio.SetLyricsShown(true);
  // A change within 1 s of the first write is held back by the once-every-2-s rule, so the count
  // stays at one.
  RunFor(1000);
  EXPECT_EQ(keeper.writes(), 1);
  // Flush writes the pending change at once, without waiting for the timer.
  keeper.Flush();  // the session ends: now
  EXPECT_EQ(keeper.writes(), 2);
  EXPECT_NE(File().find(Utf8ToGbk("DesktopLyrics=真")), std::string::npos);

  // Closed: the exit routine's clearing of the state is not written.
  keeper.Stop();
  // After Stop this change is never written, even past 2 s, so the file still holds Volume=41.
  state.radio.SetVolume(7);
  RunFor(2300);
  EXPECT_EQ(keeper.writes(), 2);
  EXPECT_NE(File().find("Volume=41"), std::string::npos);
}

TEST_F(KeeperTest, KeepsSectionGeciAsItIs) {
  ui.AddControl(kFontChooser).items = {"黑体", "楷体", "微软雅黑"};
  ui.control(kFontChooser).selected = 2;
  // Writes section GECI with the chosen font first; before holds exactly those bytes.
  SaveLyricSettings(ctx);
  const std::string before = File();
  RememberedKeeper keeper(ctx);
  keeper.Start();
  state.radio.SetVolume(55);
  keeper.Flush();
  const std::string after = File();
  ASSERT_NE(after.find("Volume=55"), std::string::npos);
  // The keeper's write must keep the earlier bytes as a prefix, so its section Orvane follows
  // GECI.
  EXPECT_EQ(after.substr(0, before.size()), before) << "section GECI byte for byte, first";
}

}  // namespace
}  // namespace orvane
