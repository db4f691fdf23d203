// Two monitors, the primary one right of the other: its top-left corner is
// (1280, 0) among the monitors (two_monitors_test.screens.json). Real window,
// real screen reads; only the pointer is set by the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/main_window_layout.h"
#include "app/window_behaviours.h"
#include "overlay/lyrics_window.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/toolkit/qt_ui.h"

namespace orvane {
namespace {

constexpr int kPrimaryX = 1280;

TEST(TwoMonitors, ScreenReadsThePrimaryMonitor) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  QtDesktop desktop;
  EXPECT_EQ(desktop.PrimarySize().width, 1366);
  EXPECT_EQ(desktop.PrimarySize().height, 768);
  EXPECT_EQ(desktop.PrimaryOrigin().x, kPrimaryX);
  EXPECT_EQ(desktop.PrimaryOrigin().y, 0);
}

struct Step {
  const char* what;
  int pointerX, pointerY;  // global
  int wantLeft, wantTop;   // global
};

// The window opens centred on the primary monitor and docks at that
// monitor's edges; the pointer on the other monitor is just "away".
TEST(TwoMonitors, DockingFollowsThePrimaryMonitor) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  QtDesktop desktop;
  const int centredLeft = kPrimaryX + (1366 - 432) / 2;
  const int centredTop = (768 - 240) / 2;
  ASSERT_EQ(ui.Left(Ui::kWindow), centredLeft);
  ASSERT_EQ(ui.Top(Ui::kWindow), centredTop);

  const Step steps[] = {
      {"centred, pointer right of the old mistake's edge: stays", 2000, 600, centredLeft,
       centredTop},
      {"centred, pointer on the other monitor: stays", 300, 500, centredLeft, centredTop},
      {"pointer in the primary's right columns: pulled to its right edge", kPrimaryX + 1365, 300,
       kPrimaryX + 934, centredTop},
      {"pointer away, on the other monitor: hides at the primary's right edge", 300, 300,
       kPrimaryX + 1363, centredTop},
      {"pointer in the strip: back", kPrimaryX + 1364, 300, kPrimaryX + 934, centredTop},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    desktop.SetPointerOverride(s.pointerX, s.pointerY);
    DockAtScreenEdge(ui, desktop);
    EXPECT_EQ(ui.Left(Ui::kWindow), s.wantLeft);
    EXPECT_EQ(ui.Top(Ui::kWindow), s.wantTop);
  }

  // The left edge of the primary monitor is the border with the other one.
  ui.Move(Ui::kWindow, kPrimaryX, 200);
  desktop.SetPointerOverride(kPrimaryX + 800, 600);
  DockAtScreenEdge(ui, desktop);
  EXPECT_EQ(ui.Left(Ui::kWindow), kPrimaryX + 3 - 432);
  desktop.SetPointerOverride(kPrimaryX + 1, 300);
  DockAtScreenEdge(ui, desktop);
  EXPECT_EQ(ui.Left(Ui::kWindow), kPrimaryX);
}

TEST(TwoMonitors, OverlayOpensAtTheFootOfThePrimaryWorkArea) {
  LyricsWindow overlay;
  ASSERT_TRUE(overlay.Create());
  EXPECT_EQ(overlay.GetLeft(), kPrimaryX);
  EXPECT_EQ(overlay.GetTop(), 768 - 150);
  EXPECT_EQ(overlay.GetWidth(), 1366);
  overlay.Destroy();
}

}  // namespace
}  // namespace orvane
