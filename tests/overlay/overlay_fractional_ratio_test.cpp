// The overlay on a screen of device pixel ratio 1.5
// (overlay_fractional_ratio_test.screens.json): window pixels do not fall on
// whole device pixels, nor does a shadow offset of an odd number of them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "overlay/layered_surface.h"
#include "overlay/lyrics_window.h"
#include "path_drawn.h"

namespace orvane {
namespace {

TEST(OverlayAtRatioOneAndAHalf, LinesLookAsDrawnAsPaths) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
  LyricsWindow overlay;
  ASSERT_TRUE(overlay.Create(600, 150));
  testing::ExpectLinesLookAsDrawnAsPaths(overlay, 50);
  overlay.Destroy();
}

}  // namespace
}  // namespace orvane
