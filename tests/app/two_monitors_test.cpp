// Two monitors, the other one left of the primary: the primary's corner is
// (1280, 0) among the monitors (two_monitors_test.screens.json).
#include "two_monitors.h"

#include "overlay/lyrics_window.h"

namespace orvane {
namespace {

constexpr int kPrimaryX = 1280;
const TwoMonitors kLayout{QRect(kPrimaryX, 0, 1366, 768), QRect(0, 0, 1280, 1024),
                          AdjoinedEdges{true, false, false, false}};

TEST(TwoMonitors, LeftOfThePrimaryTheWindowLivesOnTheOther) {
  CheckTheLayout(kLayout);
}

// The primary's left edge leads onto the other monitor; its top and right
// edges are the desktop's own and dock as on one monitor.
TEST(TwoMonitors, LeftOfThePrimaryOnlyTheOuterEdgesDock) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  QtDesktop desktop;
  const QPoint p(kPrimaryX, 0);
  Walk(ui, desktop, p + QPoint(0, 200),
       {{"at the shared edge, pointer away: stays", p + QPoint(800, 600), p + QPoint(0, 200)},
        {"pointer in the primary's left columns: stays", p + QPoint(1, 300), p + QPoint(0, 200)}});
  Walk(ui, desktop, p + QPoint(-200, 200),
       {{"across the shared edge: stays", p + QPoint(800, 600), p + QPoint(-200, 200)}});
  Walk(ui, desktop, p + QPoint(500, 300),
       {{"pointer in the right columns: pulled to the right edge", p + QPoint(1365, 400),
         p + QPoint(934, 300)},
        {"pointer away: hides at the right edge", QPoint(300, 300), p + QPoint(1363, 300)},
        {"pointer on the strip: back", p + QPoint(1364, 400), p + QPoint(934, 300)}});
  Walk(ui, desktop, p + QPoint(400, 0),
       {{"top edge, pointer away: hides", p + QPoint(700, 600), p + QPoint(400, -237)},
        {"pointer in the top rows: back", p + QPoint(500, 1), p + QPoint(400, 0)}});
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
