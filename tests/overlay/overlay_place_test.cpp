// Where the overlay comes back to when the monitors changed since its place
// was saved.
#include "overlay/overlay_place.h"

#include <gtest/gtest.h>

#include "overlay/lyrics_window.h"

namespace orvane {
namespace {

TEST(OverlayPlaceTest, ASavedPlaceIsKeptOnAMonitorOrBroughtBackOntoOne) {
  // A 1366 x 768 monitor with a 40-pixel panel at the bottom, and a
  // 1920 x 1080 one to its right, its top 100 pixels lower.
  const ScreenArea left{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728)};
  const ScreenArea right{QRect(1366, 100, 1920, 1080), QRect(1366, 100, 1920, 1080)};
  const QSize band(1366, 150);
  struct Case {
    const char* name;
    std::vector<ScreenArea> screens;
    QPoint saved;
    QSize size;
    QPoint placed;
  };
  const Case cases[] = {
      {"where it was, on the only monitor", {left}, {0, 300}, band, {0, 300}},
      {"where it was, over the panel", {left}, {0, 618}, band, {0, 618}},
      {"on the second monitor that is still there", {left, right}, {1500, 900}, band, {1500, 900}},
      {"on a monitor that is gone, right of this one", {left}, {3000, 200}, band, {0, 200}},
      {"far above every monitor", {left, right}, {-200, -5000}, band, {0, 0}},
      {"below, kept above the panel", {left}, {0, 700}, band, {0, 578}},
      {"across both monitors: onto the one it covers most",
       {left, right},
       {800, 300},
       band,
       {1366, 300}},
      {"a window wider than the monitor shows its left end",
       {left},
       {-50, 10},
       QSize(2000, 150),
       {0, 10}},
      {"no monitor at all: left as saved", {}, {3000, 200}, band, {3000, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceOnScreens(QRect(c.saved, c.size), c.screens), c.placed);
  }
}

// The overlay's start place as Create makes it: one left where it started
// is taken as not moved.
TEST(OverlayPlaceTest, StartCornerIsWhereCreatePutsTheWindow) {
  RegisterLyricsWindowClass();
  struct Case {
    WorkArea area;
    std::optional<int> width, height;
  };
  const Case cases[] = {
      {{0, 0, 1366, 728, 0, 0}, std::nullopt, std::nullopt},
      {{0, 0, 1366, 728, 0, 0}, 801, 99},
      // The primary monitor right of another one, with a panel on its left.
      {{1940, 0, 3860, 1040, 1920, 0}, 1001, std::nullopt},
  };
  for (const Case& c : cases) {
    OverrideWorkArea(c.area);
    LyricsWindow overlay;
    ASSERT_TRUE(overlay.Create(c.width, c.height));
    EXPECT_EQ(StartCorner(overlay.GetWidth(), overlay.GetHeight()),
              QPoint(overlay.GetLeft(), overlay.GetTop()));
    overlay.Destroy();
  }
  OverrideWorkArea(std::nullopt);
}

}  // namespace
}  // namespace orvane
