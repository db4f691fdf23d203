// The overlay on a screen of device pixel ratio 2 (overlay_hidpi_test.screens.json):
// the line is drawn in the screen's pixels, not at 1x and scaled up.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "emoji_drawn.h"
#include "overlay/layered_surface.h"
#include "overlay/lyrics_window.h"
#include "path_drawn.h"

namespace orvane {
namespace {

TEST(OverlayAtRatioTwo, DrawnInTheScreensPixels) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  LyricsWindow overlay;
  ASSERT_TRUE(overlay.Create(600, 150));
  overlay.Show();
  overlay.SetFont("DejaVu Sans", 40, true);
  overlay.SetText("Orvane 欢迎");

  const QImage picture = overlay.Picture();
  EXPECT_EQ(picture.size(), QSize(1200, 300));
  EXPECT_EQ(picture.devicePixelRatio(), 2.0);
  // The window keeps its size in window coordinates.
  EXPECT_EQ(overlay.GetWidth(), 600);
  EXPECT_EQ(overlay.GetHeight(), 150);

  // What the window shows is the picture, pixel for pixel.
  QWidget* window = overlay.GetHandle();
  const QImage shown = window->grab().toImage().convertToFormat(picture.format());
  ASSERT_EQ(shown.size(), picture.size());
  const QRect text = ToDevicePixels(overlay.TextBox().toAlignedRect(), 2.0);
  int differing = 0;
  for (int y = text.top(); y <= text.bottom(); ++y)
    for (int x = text.left(); x <= text.right(); ++x)
      if (shown.pixel(x, y) != picture.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);

  // Edges are drawn at the finer grid: along a row through the line, an
  // anti-aliased edge takes single device pixels, which a 1x picture scaled
  // up could only give in pairs.
  int oddRuns = 0;
  const int row = text.center().y();
  int run = 0;
  for (int x = 0; x < picture.width(); ++x) {
    const bool ink = qAlpha(picture.pixel(x, row)) > 0;
    if (ink) {
      ++run;
    } else if (run > 0) {
      if (run % 2 == 1) ++oddRuns;
      run = 0;
    }
  }
  EXPECT_GT(oddRuns, 0);

  // The input shape in window coordinates: the line catches the pointer,
  // the transparent corner does not.
  const QRegion mask = window->windowHandle()->mask();
  EXPECT_TRUE(mask.contains(overlay.TextBox().center().toPoint()) ||
              !mask.intersected(overlay.TextBox().toAlignedRect()).isEmpty());
  EXPECT_FALSE(mask.contains(QPoint(2, 2)));
  EXPECT_TRUE(QRect(0, 0, 600, 150).contains(mask.boundingRect()));
  overlay.Destroy();
}

// At ratio 2 the default 50-pixel font is drawn from glyph masks, and Qt
// draws no colour glyph beyond 63 device pixels: the emoji is a picture made
// for the screen's pixels, in colour, with the line's outline and shadow.
TEST(OverlayAtRatioTwo, AnEmojiIsDrawnInColourWithTheLinesOutlineAndShadow) {
  LyricsWindow overlay;
  ASSERT_TRUE(overlay.Create(600, 150));
  overlay.Show();
  ExpectEmojiDrawnWithTheLine(overlay, "黑体", 50);
  ExpectEmojiDrawnWithTheLine(overlay, "微软雅黑", 30);
  overlay.Destroy();
}

// The input shape of a picture drawn at a ratio: a window pixel catches the
// pointer when any picture pixel under it is inked, and only then.
TEST(InputShape, AWindowPixelCatchesThePointerOverAnyOfItsInkedPixels) {
  struct Case {
    qreal ratio;
    QPoint inked;   // the one inked picture pixel
    QPoint window;  // the window pixel over it
    QRect area;     // where the shape is asked for
  };
  const Case cases[] = {
      {2.0, {40, 20}, {20, 10}, {0, 0, 50, 25}},   {2.0, {41, 20}, {20, 10}, {0, 0, 50, 25}},
      {2.0, {40, 21}, {20, 10}, {0, 0, 50, 25}},   {2.0, {41, 21}, {20, 10}, {0, 0, 50, 25}},
      {2.0, {99, 49}, {49, 24}, {0, 0, 50, 25}},   {2.0, {41, 21}, {20, 10}, {15, 8, 10, 5}},
      {1.5, {3, 3}, {2, 2}, {0, 0, 66, 33}},       {1.5, {60, 30}, {40, 20}, {0, 0, 66, 33}},
      {1.5, {60, 30}, {40, 20}, {33, 17, 20, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("ratio %1, pixel %2,%3, area %4,%5 %6x%7")
                     .arg(c.ratio)
                     .arg(c.inked.x())
                     .arg(c.inked.y())
                     .arg(c.area.x())
                     .arg(c.area.y())
                     .arg(c.area.width())
                     .arg(c.area.height())
                     .toStdString());
    QImage picture(qRound(c.area.right() * c.ratio) + 40, qRound(c.area.bottom() * c.ratio) + 40,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setPixel(c.inked, qRgba(0, 0, 0, 1));
    EXPECT_EQ(OpaqueWindowRegion(picture, c.area, c.ratio), QRegion(QRect(c.window, QSize(1, 1))));
    // Outside the area nothing is reported.
    const QRect elsewhere(c.window + QPoint(2, 2), QSize(5, 5));
    EXPECT_TRUE(OpaqueWindowRegion(picture, elsewhere, c.ratio).isEmpty());
  }
}

// The default 50-pixel font is 100 device pixels here, past the size Qt
// keeps glyph images for: the overlay draws such lines from glyph masks of
// its own, and they must look as the line drawn as paths does.
TEST(OverlayAtRatioTwo, LinesLookAsDrawnAsPaths) {
  LyricsWindow overlay;
  ASSERT_TRUE(overlay.Create(600, 150));
  testing::ExpectLinesLookAsDrawnAsPaths(overlay, 50);
  overlay.Destroy();
}

}  // namespace
}  // namespace orvane
