#pragma once
// The overlay's look drawn the plain way, as the reference its pictures are
// held to: the line's path filled for the shadow, stroked for the outline and
// filled for the text, then the same for the highlight inside its share of
// the text box, at the picture's own device pixel ratio.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "overlay/lyrics_window.h"

namespace orvane::testing {

struct Look {
  std::int32_t text1 = 65251, text2 = 45363, textOutline = 0, textMode = 1;
  std::int32_t light1 = 1344510, light2 = 65535, lightOutline = 0, lightMode = 1;
  std::int32_t shadow = 0, shadowAlpha = 150, shadowOffset = 2;

  void ApplyTo(LyricsWindow& overlay) const {
    overlay.SetTextStyle(text1, text2, textOutline, textMode);
    overlay.SetHighlightStyle(light1, light2, lightOutline, lightMode);
    overlay.SetShadow(shadow, shadowAlpha, shadowOffset);
  }
};

// What the overlay last drew (its text, font, box and picture size), drawn as paths.
inline QImage PathDrawn(const LyricsWindow& overlay, const Look& look, int percent) {
  const QImage& picture = overlay.Picture();
  QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(picture.devicePixelRatio());
  image.fill(Qt::transparent);
  const QFont font = *overlay.LineFontShown();
  const QRectF box = overlay.TextBox();
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addText(box.left(), box.top() + QFontMetricsF(font).ascent(), font,
               QString::fromStdString(overlay.TextUtf8()));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.shadowAlpha > 0 && look.shadowOffset > 0) {
    painter.fillPath(path.translated(look.shadowOffset, look.shadowOffset),
                     QColor::fromRgba(ToArgb(look.shadow, look.shadowAlpha, true)));
  }
  auto layer = [&](std::int32_t c1, std::int32_t c2, std::int32_t outline, std::int32_t mode) {
    if (outline != -1) painter.strokePath(path, QPen(QColor::fromRgba(ToArgb(outline)), 1.0));
    painter.fillPath(path, overlay.MakeBrush(mode, {ToArgb(c1), ToArgb(c2)}, box));
  };
  layer(look.text1, look.text2, look.textOutline, look.textMode);
  if (percent > 0) {
    if (percent < 100) {
      painter.setClipRect(
          QRectF(box.left(), box.top(), box.width() * percent / 100.0, box.height()));
    }
    layer(look.light1, look.light2, look.lightOutline, look.lightMode);
  }
  return image;
}

// How far two pictures of the same size are apart, channel by channel.
struct Difference {
  int largest = 0;  // the largest difference of any channel of any pixel
  int over16 = 0;   // pixels with a channel more than 16 apart
  int inked = 0;    // pixels not transparent in either picture
};

inline Difference Compare(const QImage& a, const QImage& b) {
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (qAlpha(p[x]) == 0 && qAlpha(q[x]) == 0) continue;
      ++d.inked;
      const int most =
          std::max({std::abs(qAlpha(p[x]) - qAlpha(q[x])), std::abs(qRed(p[x]) - qRed(q[x])),
                    std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
      d.largest = std::max(d.largest, most);
      if (most > 16) ++d.over16;
    }
  }
  return d;
}

// The same look to the eye: antialiased edges may differ a little where a
// glyph is placed to a fraction of a pixel, and a few edge pixels by up to
// half their coverage where two glyphs touch (the glyphs' coverage put one
// over the other rather than the one outline of both); nothing more.
inline ::testing::AssertionResult LooksTheSame(const QImage& drawn, const QImage& reference) {
  if (drawn.size() != reference.size() || drawn.format() != reference.format()) {
    return ::testing::AssertionFailure() << "the pictures differ in size or format";
  }
  const Difference d = Compare(drawn, reference);
  if (d.inked > 0 && d.largest <= 128 && d.over16 * 1000 <= d.inked) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "largest difference " << d.largest << ", " << d.over16
                                       << " pixels more than 16 apart of " << d.inked << " inked";
}

}  // namespace orvane::testing

namespace orvane::testing {

// A table of lines and looks, one after the other in one overlay, so that
// what the overlay keeps from a line is put to use by the lines after it;
// each is held to the line drawn as paths. `size` is the pixel size of the
// fonts, large enough for the overlay to draw from its own glyph masks.
inline void ExpectLinesLookAsDrawnAsPaths(LyricsWindow& overlay, int size) {
  struct Case {
    const char* name;
    const char* family;
    bool bold, italic;
    Look look;
    const char* text;
    int percent;
  };
  const Look mirrored{0x0000FF, 0xFF0000, 0x00FFFF, kGradientMirrored,
                      0xFFFFFF, 0x00FF00, 0xFF00FF, kGradientTwoColour,
                      0x808080, 200,      3};
  const Look plain{0x00FF00, 0x00FF00, -1, kGradientSolid, 0x0000FF, 0x0000FF, -1, kGradientSolid,
                   0,        0,        0};
  const Case cases[] = {
      {"the default look", "", true, false, {}, "欢迎进入Orvane", 0},
      {"a share highlighted", "", true, false, {}, "欢迎进入Orvane", 37},
      {"all highlighted", "", true, false, {}, "欢迎进入Orvane", 100},
      {"the same glyphs placed elsewhere", "", true, false, {}, "欢迎进入 Orvane!", 63},
      {"colours, outlines and a wider shadow", "", true, false, mirrored, "测试 Mirrored 镜像", 71},
      {"no outline and no shadow", "", false, false, plain, "没有轮廓 plain", 55},
      {"italic", "DejaVu Sans", true, true, {}, "Hello World, AVAWfj", 63},
      {"a little wider than the window, drawn smaller (still from masks)",
       "",
       true,
       false,
       {},
       "这一行比窗口宽的歌词",
       50},
      {"the first line again", "", true, false, {}, "欢迎进入Orvane", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlay.SetFont(c.family, size, c.bold, c.italic);
    c.look.ApplyTo(overlay);
    overlay.SetText(c.text, c.percent);
    EXPECT_TRUE(LooksTheSame(overlay.Picture(), PathDrawn(overlay, c.look, c.percent)));
  }
}

}  // namespace orvane::testing
