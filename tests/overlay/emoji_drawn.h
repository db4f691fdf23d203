#pragma once
// An emoji in the line, read back from the picture at whatever ratio it is
// drawn: in its own colours, in a place of its own between the characters
// beside it, inside the line's outline and over its shadow.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <functional>

#include "overlay/lyrics_window.h"

namespace orvane {

// Device pixels of the picture that pass `test`, and their bounds.
inline QRect Where(const QImage& picture, const std::function<bool(QRgb)>& test,
                   int* count = nullptr) {
  QRect bounds;
  int n = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (!test(picture.pixel(x, y))) continue;
      bounds |= QRect(x, y, 1, 1);
      ++n;
    }
  }
  if (count) *count = n;
  return bounds;
}

// 😀 between two ideographs: red text, a blue outline, a green shadow three
// window pixels down and right, in `family` at `size`.
inline void ExpectEmojiDrawnWithTheLine(LyricsWindow& overlay, const char* family, int size) {
  SCOPED_TRACE(testing::Message() << family << " " << size);
  constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
  overlay.SetFont(family, size, true);
  overlay.SetTextStyle(kRed, kRed, kBlue, kGradientSolid);
  overlay.SetShadow(kGreen, 255, 3);
  overlay.SetText("空\xF0\x9F\x98\x80空");  // U+1F600, the grinning face
  const QImage picture = overlay.Picture();
  const qreal ratio = picture.devicePixelRatio();

  // The face's yellow, which neither the text nor its outline nor its shadow has.
  int yellow = 0;
  const QRect face = Where(
      picture,
      [](QRgb p) { return qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) > 150 && qBlue(p) < 110; },
      &yellow);
  ASSERT_GT(yellow, size * size * ratio * ratio / 6) << "the emoji is not drawn in colour";
  EXPECT_NEAR(face.width(), face.height(), 3 * ratio) << "a face is round";
  EXPECT_GT(face.height(), size * ratio * 0.7);

  // The characters beside it keep clear of it: the line is laid out with a
  // place for the emoji, not drawn over it.
  const QRect red = Where(picture, [](QRgb p) {
    return qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40;
  });
  int overlapping = 0;
  Where(
      picture.copy(face),
      [](QRgb p) { return qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40; },
      &overlapping);
  EXPECT_EQ(overlapping, 0) << "text drawn inside the emoji";
  EXPECT_LT(red.left(), face.left());
  EXPECT_GT(red.right(), face.right());

  // The outline round it, on both sides, as round the characters: along the
  // face's middle row, from its centre outwards, the emoji's own pixels run
  // into the outline's blue with nothing transparent between.
  // Blue over whatever the thin outline's edge lets through: the shadow's green.
  auto blue = [](QRgb p) {
    return qAlpha(p) > 128 && qBlue(p) > 100 && qBlue(p) > qRed(p) + 40 && qBlue(p) > qGreen(p);
  };
  const int row = face.center().y();
  for (const int step : {-1, 1}) {
    SCOPED_TRACE(step < 0 ? "left" : "right");
    int x = face.center().x();
    while (x > 0 && x < picture.width() - 1 && qAlpha(picture.pixel(x, row)) != 0 &&
           !blue(picture.pixel(x, row)))
      x += step;
    EXPECT_TRUE(blue(picture.pixel(x, row))) << "no outline at " << x;
    EXPECT_LE(std::abs(x - face.center().x()), face.width() / 2 + 8 * ratio);
  }
  const int ring = static_cast<int>(3 * ratio);

  // The shadow, below and right of it.
  int shadow = 0;
  Where(
      picture.copy(QRect(face.left(), face.bottom(), face.width() + ring * 3, ring * 3)),
      [](QRgb p) { return qAlpha(p) > 128 && qGreen(p) > 200 && qRed(p) < 60; }, &shadow);
  EXPECT_GT(shadow, face.width() / 4);
}

}  // namespace orvane
