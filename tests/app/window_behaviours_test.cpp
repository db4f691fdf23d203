/*
 * Tests for the window's edge docking and for the settings, volume and tip handlers. The docking
 * cases call DockAtScreenEdge directly on a FakeUi and a FakeScreen, one call standing for one
 * timer tick, and check where the window ends up. The handler tests go through a fixture whose
 * WindowCommands binds the window's events, so firing an event on the FakeUi runs its handler at
 * once. The fixture's members are built in declaration order: the state, the fakes and the Context
 * come before the WindowCommands that uses them.
 */
#include "app/window_behaviours.h"
#include "app/window_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/control_ids.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "support/fake_media_control.h"
#include "support/fake_ui.h"
#include "support/fakes.h"

namespace orvane {
namespace {

// One tick of the docking rule, in the primary screen's own coordinates. The hidden positions
// leave three pixels showing: -237 = 3 - 240 at the top, -429 = 3 - 432 at the left, and 1363 =
// 1366 - 3 at the right.
struct DockCase {
  const char* what;
  int left, top;  // the window before the tick
  int mx, my;     // the pointer
  int wantLeft, wantTop;
};

// A 432 x 240 window on a 1366 x 768 primary screen: SW - W = 934, SH - H = 528.
const DockCase kDockCases[] = {
    {"(0,0) never hides", 0, 0, 1000, 600, 0, 0},
    {"free window stays", 400, 300, 1000, 700, 400, 300},
    {"top edge, pointer below: hides", 400, 0, 500, 400, 400, -237},
    {"top edge, pointer inside: stays", 400, 0, 500, 100, 400, 0},
    {"above the top, pointer away: hides", 400, -50, 100, 600, 400, -237},
    {"hidden at top, pointer in top rows within width: shows", 400, -237, 500, 2, 400, 0},
    {"hidden at top, pointer at row 3: stays hidden", 400, -237, 500, 3, 400, -237},
    {"hidden at top, pointer above its left edge: stays hidden", 400, -237, 400, 1, 400, -237},
    {"hidden at top, pointer in top rows left of it: stays hidden", 400, -237, 300, 1, 400, -237},
    {"left edge, pointer right of W: hides", 0, 300, 800, 400, -429, 300},
    {"hidden at left, pointer in column 2: shows", -429, 300, 2, 400, 0, 300},
    {"hidden at left, pointer in column 3: stays hidden", -429, 300, 3, 400, -429, 300},
    {"hidden at left, pointer level with its top: stays hidden", -429, 300, 1, 300, -429, 300},
    {"right edge, pointer left of SW - W: hides", 934, 300, 500, 400, 1363, 300},
    {"hidden at right, pointer at SW - 3: stays hidden", 1363, 300, 1363, 400, 1363, 300},
    {"hidden at right, pointer at SW - 2: shows", 1363, 300, 1364, 400, 934, 300},
    {"hidden at right, pointer at SW - 1: shows", 1363, 300, 1365, 400, 934, 300},
    {"free window, pointer at the right columns: pulled to the edge", 400, 300, 1365, 400, 934,
     300},
    {"free window, pointer at the right columns level with its top: stays", 400, 300, 1365, 300,
     400, 300},
    {"window on a monitor to the right counts as docked", 1500, 300, 1600, 100, 1363, 300},
    {"bottom edge at the left: no hiding", 0, 528, 800, 100, 0, 528},
    {"bottom edge at the right: no hiding", 934, 528, 100, 100, 934, 528},
    {"below the bottom: no hiding", 0, 600, 800, 100, 0, 600},
    {"top-left corner, pointer away: to (0,1), then hides left", -10, -10, 800, 400, -429, 1},
    {"top-left corner, pointer over it: to (0,1)", -10, -10, 100, 100, 0, 1},
    {"top-right corner, pointer away: to (SW-W-1,0), then hides up", 1000, -5, 500, 500, 933, -237},
    {"top-right corner, pointer over it: to (SW-W-1,0)", 1000, -5, 1100, 100, 933, 0},
};

// The rules work in the primary screen's own coordinates: the same table
// holds wherever the primary screen lies among the monitors (a monitor left
// of it or above it moves its corner away from (0, 0)).
TEST(DockAtScreenEdge, Cases) {
  // A negative origin is included too. Each case is shifted by the origin on the way in and
  // shifted back before the check, so every row must hold at all four places.
  const ScreenPoint origins[] = {{0, 0}, {1920, 0}, {1280, 312}, {-1366, -768}};
  for (const ScreenPoint origin : origins) {
    for (const DockCase& c : kDockCases) {
      // Names the row and the origin, so a failure points at one case.
      SCOPED_TRACE(std::string(c.what) + " (primary at " + std::to_string(origin.x) + ", " +
                   std::to_string(origin.y) + ")");
      // A fresh FakeUi and FakeScreen for each case, so no position carries over from the row
      // before.
      FakeUi ui;
      auto& window = ui.control(Ui::kWindow);
      window.left = origin.x + c.left;
      window.top = origin.y + c.top;
      window.width = 432;
      window.height = 240;
      FakeScreen screen;
      screen.origin = origin;
      screen.pointer = {origin.x + c.mx, origin.y + c.my};
      // A single call, so a row that moves the window twice (corner, then hide) shows both steps
      // happening within one tick.
      DockAtScreenEdge(ui, screen);
      EXPECT_EQ(ui.Left(Ui::kWindow) - origin.x, c.wantLeft);
      EXPECT_EQ(ui.Top(Ui::kWindow) - origin.y, c.wantTop);
      EXPECT_EQ(ui.Width(Ui::kWindow), 432);  // the size never changes
      EXPECT_EQ(ui.Height(Ui::kWindow), 240);
    }
  }
}

// A second monitor beside or above the primary one: the edge they share is
// no docking edge, and the primary's outer edges dock as before.
struct SharedEdgeCase {
  // Like DockCase, plus which of the primary's edges another monitor touches.
  const char* what;
  AdjoinedEdges adjoined;
  int left, top, mx, my;
  int wantLeft, wantTop;
};

// The fields go left, top, right in that order, as the names of these three constants show. The
// fourth field is false in every case here.
constexpr AdjoinedEdges kRight{false, false, true, false};
constexpr AdjoinedEdges kLeft{true, false, false, false};
constexpr AdjoinedEdges kAbove{false, true, false, false};

// The rows mirror kDockCases with a neighbour added. For example, with kRight a window at 934
// whose pointer moves away stays at 934, while without a neighbour it hides to 1363.
const SharedEdgeCase kSharedEdgeCases[] = {
    {"monitor right: a window on it stays", kRight, 1500, 300, 1600, 100, 1500, 300},
    {"monitor right: a window across the border stays", kRight, 1200, 300, 500, 100, 1200, 300},
    {"monitor right: at the shared edge, pointer away: stays", kRight, 934, 300, 500, 400, 934,
     300},
    {"monitor right: pointer in the right columns pulls nothing", kRight, 400, 300, 1365, 400, 400,
     300},
    {"monitor right: top-right corner is no corner", kRight, 1000, -5, 500, 500, 1000, -5},
    {"monitor right: the left edge still hides", kRight, 0, 300, 800, 400, -429, 300},
    {"monitor right: the top edge still hides", kRight, 400, 0, 500, 400, 400, -237},
    {"monitor right: top-left corner still goes to (0,1)", kRight, -10, -10, 100, 100, 0, 1},
    {"monitor left: at the shared edge, pointer away: stays", kLeft, 0, 300, 800, 400, 0, 300},
    {"monitor left: a window on it stays", kLeft, -800, 300, -700, 100, -800, 300},
    {"monitor left: pointer in the left columns moves nothing", kLeft, -300, 300, 1, 400, -300,
     300},
    {"monitor left: top-left corner is no corner", kLeft, -10, -10, 800, 400, -10, -10},
    {"monitor left: the right edge still hides", kLeft, 934, 300, 500, 400, 1363, 300},
    {"monitor left: the top edge still hides", kLeft, 400, 0, 500, 400, 400, -237},
    {"monitor above: at the shared edge, pointer away: stays", kAbove, 400, 0, 500, 400, 400, 0},
    {"monitor above: a window on it stays", kAbove, 400, -500, 100, 600, 400, -500},
    {"monitor above: pointer in the top rows moves nothing", kAbove, 400, -237, 500, 1, 400,
     -237},
    {"monitor above: neither top corner moves", kAbove, -10, -10, 800, 400, -10, -10},
    {"monitor above: nor the other", kAbove, 1000, -5, 500, 500, 1000, -5},
    {"monitor above: the left edge still hides", kAbove, 0, 300, 800, 400, -429, 300},
    {"monitor above: the right edge still hides", kAbove, 934, 300, 500, 400, 1363, 300},
    {"monitor above: the right columns still pull", kAbove, 400, 300, 1365, 400, 934, 300},
};

TEST(DockAtScreenEdge, SharedEdgesAreNoDockingEdges) {
  // The second origin moves the primary in both x and y, so the shared-edge rule is checked away
  // from (0, 0) as well.
  for (const ScreenPoint origin : {ScreenPoint{0, 0}, ScreenPoint{1280, 1024}}) {
    for (const SharedEdgeCase& c : kSharedEdgeCases) {
      // Only x goes into the trace; the two origins already differ in x.
      SCOPED_TRACE(std::string(c.what) + " (primary at " + std::to_string(origin.x) + ")");
      FakeUi ui;
      auto& window = ui.control(Ui::kWindow);
      window.left = origin.x + c.left;
      window.top = origin.y + c.top;
      window.width = 432;
      window.height = 240;
      FakeScreen screen;
      screen.origin = origin;
      screen.adjoined = c.adjoined;
      screen.pointer = {origin.x + c.mx, origin.y + c.my};
      DockAtScreenEdge(ui, screen);
      EXPECT_EQ(ui.Left(Ui::kWindow) - origin.x, c.wantLeft);
      EXPECT_EQ(ui.Top(Ui::kWindow) - origin.y, c.wantTop);
    }
  }
}

// The hide-and-reveal cycle over several ticks, with the window's real size
// (here a frame-less 426 x 212 as under a display without a window manager).
TEST(DockAtScreenEdge, UsesTheWindowsRealSize) {
  // Two ticks on one window, with a size other than the table's 432 x 240.
  FakeUi ui;
  auto& window = ui.control(Ui::kWindow);
  window.width = 426;
  window.height = 212;
  window.left = 940;  // SW - W = 940
  window.top = 200;
  FakeScreen screen;
  screen.pointer = {100, 100};
  // The pointer is away from the window at the right edge: it hides to 1363, since the 3-pixel
  // strip does not depend on the width.
  DockAtScreenEdge(ui, screen);
  EXPECT_EQ(ui.Left(Ui::kWindow), 1363);
  // The pointer is in the strip: the window comes back to 940 = 1366 - 426. This is right only if
  // the rule reads the window's actual width.
  screen.pointer = {1365, 300};
  DockAtScreenEdge(ui, screen);
  EXPECT_EQ(ui.Left(Ui::kWindow), 940);
}

// Keeps every volume the handlers send, as the string they pass, in call order.
class RecordingPlayer : public MediaPlayer {
 public:
  RecordingPlayer() : MediaPlayer(nullptr) {}
  std::vector<std::string> volumes;
  void SetVolume(std::string_view v) override { volumes.emplace_back(v); }
};

// window_ is declared last, so it is built after ctx_ and destroyed first. Its destructor
// unfollows state_.radio while state_ still exists.
class WindowBehavioursTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are constructed. It puts the panel at its closed position, 430,
  // and hides the slider at 100.
  void SetUp() override {
    auto player = std::make_unique<RecordingPlayer>();
    // The raw pointer is taken before ownership moves into state_.player, so the tests can read
    // what was recorded.
    player_ = player.get();
    state_.player = std::move(player);
    ui_.control(kSettingsPanel).left = 430;
    ui_.control(kVolumeSlider).visible = false;
    ui_.control(kVolumeSlider).slider = 100;
    // Called only for its effect on ui_, before the timer's period is set.
    ui_.control(kDockTimer);
    ui_.SetPeriod(kDockTimer, kDockTimerMs);  // as the application starts it
  }

  ProgramState state_;
  FakeUi ui_;
  FakeScreen screen_;
  FakeClipboard clipboard_;
  FakeShell shell_;
  FakeHttpGetter http_;
  Context ctx_{state_, ui_, screen_, clipboard_, shell_, http_, "/nonexistent"};
  RecordingPlayer* player_ = nullptr;
  WindowCommands window_{ctx_};
};

// The period comes from SetUp's kDockTimerMs. The tick must reach the docking rule: a window at
// the top edge with the pointer below it hides to -237, as in the table.
TEST_F(WindowBehavioursTest, DockingTimerRunsAtTenPerSecond) {
  EXPECT_EQ(ui_.Period(kDockTimer), 100);
  auto& window = ui_.control(Ui::kWindow);
  window.width = 432;
  window.height = 240;
  window.left = 400;
  window.top = 0;
  screen_.pointer = {500, 500};
  ASSERT_TRUE(ui_.Fire(kDockTimer, UiEvent::Tick));
  EXPECT_EQ(ui_.Top(Ui::kWindow), -237);
}

// The panel is open at left 182 and closed at 430. Opening it also hides the slider. The last step
// shows that the toggle tests only "left is 430", not "left is 182".
TEST_F(WindowBehavioursTest, SettingsButtonOpensAndClosesThePanel) {
  ui_.SetVisible(kVolumeSlider, true);
  ui_.Fire(kSettingsButton, UiEvent::Clicked);
  EXPECT_EQ(ui_.Left(kSettingsPanel), 182);
  EXPECT_FALSE(ui_.Visible(kVolumeSlider));
  ui_.Fire(kSettingsButton, UiEvent::Clicked);
  EXPECT_EQ(ui_.Left(kSettingsPanel), 430);
  ui_.SetLeft(kSettingsPanel, 300);  // anywhere but closed counts as open
  ui_.Fire(kSettingsButton, UiEvent::Clicked);
  EXPECT_EQ(ui_.Left(kSettingsPanel), 430);
}

// The slider toggles on its own, and the panel stays closed.
TEST_F(WindowBehavioursTest, VolumeButtonTogglesTheSlider) {
  ui_.Fire(kVolumeButton, UiEvent::Clicked);
  EXPECT_TRUE(ui_.Visible(kVolumeSlider));
  ui_.Fire(kVolumeButton, UiEvent::Clicked);
  EXPECT_FALSE(ui_.Visible(kVolumeSlider));
  EXPECT_EQ(ui_.Left(kSettingsPanel), 430);
}

// Each position change sends that number to the player and puts it in the tip. Releasing the
// slider hides it but leaves the tip at the last value, 60.
TEST_F(WindowBehavioursTest, EveryStepSetsTheVolumeAndTheTipAndReleaseHides) {
  ui_.SetVisible(kVolumeSlider, true);
  for (int position : {99, 94, 60}) {
    ui_.SetSliderPosition(kVolumeSlider, position);
    ui_.Fire(kVolumeSlider, UiEvent::PositionChanged);
    EXPECT_EQ(ui_.Caption(kTip), "音量：" + std::to_string(position));
  }
  EXPECT_EQ(player_->volumes, (std::vector<std::string>{"99", "94", "60"}));
  ui_.Fire(kVolumeSlider, UiEvent::LeftReleased);
  EXPECT_FALSE(ui_.Visible(kVolumeSlider));
  EXPECT_EQ(ui_.Caption(kTip), "音量：60");
}

// A tick of the tip timer replaces any other message with the slider's volume. It then sets the
// timer's period to 0, so it fires only once.
TEST_F(WindowBehavioursTest, TipTimerRestoresTheVolumeOnceAndStops) {
  ui_.SetCaption(kTip, "歌曲信息已复制");
  ui_.SetPeriod(kTipTimer, 1000);
  ui_.SetSliderPosition(kVolumeSlider, 42);
  ui_.Fire(kTipTimer, UiEvent::Tick);
  EXPECT_EQ(ui_.Caption(kTip), "音量：42");
  EXPECT_EQ(ui_.Period(kTipTimer), 0);
}

// With no player, the position change still reaches the tip rather than stopping at the missing
// player.
TEST_F(WindowBehavioursTest, SliderWithoutAPlayerStillShowsTheVolume) {
  state_.player.reset();
  ui_.SetSliderPosition(kVolumeSlider, 7);
  ui_.Fire(kVolumeSlider, UiEvent::PositionChanged);
  EXPECT_EQ(ui_.Caption(kTip), "音量：7");
}

}  // namespace
}  // namespace orvane
