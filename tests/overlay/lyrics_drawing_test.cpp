// The overlay's drawing: colours, fonts, the layers and where they land, read
// back from the rendered picture.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <functional>
#include <memory>

#include "emoji_drawn.h"
#include "overlay/colour_glyphs.h"
#include "overlay/layered_surface.h"
#include "overlay/lyrics_window.h"
#include "path_drawn.h"

namespace orvane {
namespace {

constexpr std::int32_t kRed = 0x0000FF;  // Windows colour values: red in the low byte
constexpr std::int32_t kGreen = 0x00FF00;
constexpr std::int32_t kBlue = 0xFF0000;
const char* const kBlocks = "████████";

TEST(ToArgbTest, ConvertsWindowsColourValues) {
  struct Case {
    std::int32_t colour, alpha;
    bool useAlpha;
    std::uint32_t argb;
  };
  const Case cases[] = {
      {255, 0, false, 0xFFFF0000u},         {0, 150, true, 0x96000000u},
      {0x123456, 300, true, 0xFF563412u},   {0x123456, -5, true, 0x00563412u},
      {0x7F123456, 10, false, 0xFF563412u},  // the fourth byte is ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToArgb(c.colour, c.alpha, c.useAlpha), c.argb) << std::hex << c.colour;
  }
}

TEST(FontListTest, WindowsFamiliesMapToInstalledOnes) {
  EXPECT_EQ(MapFontFamily("微软雅黑"), "WenQuanYi Micro Hei");
  EXPECT_EQ(MapFontFamily("黑体"), "WenQuanYi Zen Hei");
  EXPECT_EQ(MapFontFamily("楷体"), "AR PL UKai CN");
  EXPECT_EQ(MapFontFamily("宋体"), "AR PL UMing CN");
  EXPECT_EQ(MapFontFamily("Tahoma"), "DejaVu Sans");
  EXPECT_EQ(MapFontFamily("DejaVu Serif"), "DejaVu Serif");
}

TEST(FontListTest, TheFirstInstalledFamilyOfTheListWins) {
  const std::optional<QFont> font = CreateFontFromList(";Nowhere Sans;;楷体;Tahoma", 40, 1 | 2);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->family(), "AR PL UKai CN");
  EXPECT_EQ(font->pixelSize(), 40);
  EXPECT_TRUE(font->bold());
  EXPECT_TRUE(font->italic());
  EXPECT_FALSE(font->underline());
  EXPECT_FALSE(CreateFontFromList("Nowhere Sans;;Nor Here", 40, 0).has_value());
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLyricsWindowClass();
    ASSERT_TRUE(overlay.Create(800, 200));
    overlay.Show();  // a hidden window's renders wait for it to be shown
  }
  void TearDown() override { overlay.Destroy(); }

  // Solid blocks without shadow or outline, so pixels show the fill colours.
  void UseSolidBlocks() {
    overlay.SetFont("DejaVu Sans Mono", 60);
    overlay.SetShadow(0, 0, 0);
    overlay.SetTextStyle(kRed, kRed, -1, kGradientSolid);
    overlay.SetHighlightStyle(kBlue, kBlue, -1, kGradientSolid);
  }
  QRgb At(double x, double y) const {
    return overlay.Picture().pixel(static_cast<int>(x), static_cast<int>(y));
  }
  // A pixel inside the blocks at a share of the text box's width.
  QRgb AtShare(double share) const {
    const QRectF box = overlay.TextBox();
    return At(box.left() + box.width() * share, box.center().y());
  }
  bool FullyTransparent() const {
    const QImage& picture = overlay.Picture();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (qAlpha(picture.pixel(x, y)) != 0) return false;
      }
    }
    return true;
  }

  LyricsWindow overlay;
};

TEST_F(DrawingTest, TheDefaultLookDrawsTheWelcomeLine) {
  ASSERT_TRUE(overlay.Font().has_value());
  EXPECT_EQ(overlay.Font()->family(), "WenQuanYi Micro Hei");
  EXPECT_EQ(overlay.Font()->pixelSize(), 50);
  EXPECT_TRUE(overlay.Font()->bold());
  EXPECT_EQ(overlay.ShadowOffset(), 2);
  overlay.SetText("欢迎进入Orvane");
  const QImage& picture = overlay.Picture();
  ASSERT_EQ(picture.size(), QSize(800, 200));
  ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
  // Centred both ways, in the two greens of the default look.
  const QRectF box = overlay.TextBox();
  EXPECT_NEAR(box.center().x(), 400, 1);
  EXPECT_NEAR(box.center().y(), 100, 1);
  int greenish = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 800; ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qAlpha(p) == 255 && qGreen(p) > 150 && qBlue(p) < 30) ++greenish;
      if (qAlpha(p) != 0) {
        EXPECT_TRUE(box.adjusted(-4, -4, 6, 6).contains(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(greenish, 1000);
}

TEST_F(DrawingTest, PercentIsClampedAndClipsTheHighlight) {
  UseSolidBlocks();
  struct Case {
    std::optional<int> percent;
    int stored;
    QRgb left, right;
  };
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  const Case cases[] = {
      {150, 100, blue, blue}, {100, 100, blue, blue},      {50, 50, blue, red},
      {-5, 0, red, red},      {std::nullopt, 0, red, red},
  };
  for (const Case& c : cases) {
    overlay.SetText(kBlocks, c.percent);
    EXPECT_EQ(overlay.HighlightPercent(), c.stored);
    EXPECT_EQ(AtShare(0.1), c.left) << c.stored;
    EXPECT_EQ(AtShare(0.45), c.left) << c.stored;
    EXPECT_EQ(AtShare(0.55), c.right) << c.stored;
    EXPECT_EQ(AtShare(0.95), c.right) << c.stored;
  }
}

TEST_F(DrawingTest, MirroredGradientIsFirstColourAtTopAndBottomSecondInTheMiddle) {
  UseSolidBlocks();
  overlay.SetTextStyle(kRed, kBlue, -1, kGradientMirrored);
  overlay.SetText(kBlocks);
  const QRectF box = overlay.TextBox();
  // The blocks fill the box from ascent to descent; sample just inside.
  const QRgb top = At(box.center().x(), box.top() + 3);
  const QRgb middle = At(box.center().x(), box.center().y());
  const QRgb bottom = At(box.center().x(), box.bottom() - 3);
  EXPECT_GT(qRed(top), 200);
  EXPECT_LT(qBlue(top), 55);
  EXPECT_GT(qBlue(middle), 245);
  EXPECT_LT(qRed(middle), 10);
  EXPECT_GT(qRed(bottom), 200);
  EXPECT_LT(qBlue(bottom), 55);

  overlay.SetTextStyle(kRed, kBlue, -1, kGradientTwoColour);
  overlay.SetText(kBlocks);
  EXPECT_GT(qRed(At(box.center().x(), box.top() + 3)), 200);
  EXPECT_GT(qBlue(At(box.center().x(), box.bottom() - 3)), 200);

  overlay.SetTextStyle(kRed, kBlue, -1, 7);  // unknown modes paint solid
  overlay.SetText(kBlocks);
  EXPECT_EQ(At(box.center().x(), box.bottom() - 3), qRgb(255, 0, 0));
}

// Whether black shows anywhere on the blocks' middle row: with a red fill
// only, every pixel there is pure red (premultiplied: red equals alpha).
bool BlackOnMiddleRow(const LyricsWindow& overlay) {
  const int row = static_cast<int>(overlay.TextBox().center().y());
  for (int x = 0; x < overlay.Picture().width(); ++x) {
    const QRgb p = overlay.Picture().pixel(x, row);
    if (qAlpha(p) > 0 && qRed(p) + 8 < qAlpha(p)) return true;
  }
  return false;
}

TEST_F(DrawingTest, OutlineMinusOneRemovesItAndZeroIsBlack) {
  UseSolidBlocks();
  overlay.SetTextStyle(kRed, kRed, 0, kGradientSolid);
  overlay.SetText(kBlocks);
  EXPECT_TRUE(BlackOnMiddleRow(overlay));
  EXPECT_EQ(AtShare(0.5), qRgb(255, 0, 0));  // the fill covers the stroke's inner half

  overlay.SetTextStyle(kRed, kRed, -1, kGradientSolid);
  overlay.SetText(kBlocks);
  EXPECT_FALSE(BlackOnMiddleRow(overlay));
}

TEST_F(DrawingTest, TheOutlineRunsRoundTheUnderlineOnBothSides) {
  constexpr std::int32_t kYellow = 0x00FFFF;
  overlay.SetShadow(0, 0, 0);
  for (const char* family : {"DejaVu Sans", "WenQuanYi Micro Hei", "AR PL UKai CN"}) {
    SCOPED_TRACE(family);
    overlay.SetFont(family, 60, true, false, true);
    overlay.SetTextStyle(kRed, kRed, kYellow, kGradientSolid);
    overlay.SetText("a a a a");
    const QImage& picture = overlay.Picture();
    const QRectF box = overlay.TextBox();
    const int x = static_cast<int>(box.left() + box.width() * 0.5);  // between two letters
    // The underline: the lowest run of rows filled red across the whole line.
    auto redAcross = [&](int y) {
      for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const QRgb p = picture.pixel(static_cast<int>(box.left() + box.width() * share), y);
        if (!(qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) < 60)) return false;
      }
      return true;
    };
    int bottom = picture.height() - 1;
    while (bottom > 0 && !redAcross(bottom)) --bottom;
    ASSERT_GT(bottom, 0) << "no underline";
    int top = bottom;
    while (top > 0 && redAcross(top - 1)) --top;
    // Yellow shows just outside it, above as well as below.
    auto yellowish = [&](int y) {
      const QRgb p = picture.pixel(x, y);
      return qAlpha(p) > 40 && qGreen(p) > 40 && qBlue(p) < 40;
    };
    // The 1-pixel stroke sits half outside the edge, so antialiasing may put it
    // in either of the two rows next to it.
    EXPECT_TRUE(yellowish(top - 1) || yellowish(top - 2)) << "above, row " << top;
    EXPECT_TRUE(yellowish(bottom + 1) || yellowish(bottom + 2)) << "below, row " << bottom;
  }
}

// From 64 pixels up Qt keeps no glyph images, and the overlay draws the line
// from glyph masks of its own; it must look as the line drawn as paths does.
TEST_F(DrawingTest, ALargeFontLooksAsDrawnAsPaths) {
  testing::ExpectLinesLookAsDrawnAsPaths(overlay, 80);
}

TEST_F(DrawingTest, ShadowOffsetZeroOrNegativeRemovesTheShadow) {
  UseSolidBlocks();
  overlay.SetShadow(kGreen, 255, 8);
  overlay.SetText(kBlocks);
  const QRectF box = overlay.TextBox();
  // Below the blocks (which reach a little beyond the box) only the shadow shows.
  EXPECT_EQ(At(box.right() - 10, box.bottom() + 5), qRgb(0, 255, 0));

  for (int offset : {0, -3}) {
    overlay.SetShadow(kGreen, 150, offset);
    EXPECT_EQ(overlay.ShadowOffset(), 0);
    overlay.SetText(kBlocks);
    EXPECT_EQ(qAlpha(At(box.right() - 10, box.bottom() + 5)), 0) << offset;
  }
}

TEST_F(DrawingTest, AnEmptyLineLeavesNothingOfThePreviousOne) {
  overlay.SetText("上一行歌词写在这里");
  ASSERT_FALSE(FullyTransparent());
  overlay.SetText("");
  EXPECT_TRUE(FullyTransparent());

  // A shorter line after a long one: the ends of the long one are gone.
  overlay.SetText("这是一行很长很长的歌词啊");
  overlay.SetText("短");
  const QRectF box = overlay.TextBox();
  const QImage& picture = overlay.Picture();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (!box.adjusted(-4, -4, 6, 6).contains(x, y)) {
        ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0) << x << "," << y;
      }
    }
  }
}

TEST_F(DrawingTest, BackgroundFillsTheWholeWindow) {
  overlay.SetBackground(kBlue, 128, true);
  EXPECT_EQ(overlay.Picture().pixel(1, 1), qRgba(0, 0, 128, 128));  // premultiplied
  EXPECT_EQ(overlay.Picture().pixel(799, 199), qRgba(0, 0, 128, 128));
  overlay.SetBackground(kBlue, 0, true);
  EXPECT_TRUE(FullyTransparent());
}

TEST_F(DrawingTest, SettersWithoutRedrawLeaveThePictureAlone) {
  overlay.SetText("不变");
  const QImage before = overlay.Picture().copy();
  overlay.SetFont("宋体", 30, false, true, true);
  overlay.SetTextStyle(kRed, kBlue, -1, 0);
  overlay.SetHighlightStyle(kRed, kBlue, -1, 0);
  overlay.SetBackground(kRed, 200);
  overlay.SetShadow(kRed, 200, 5);
  EXPECT_EQ(overlay.Picture(), before);
  overlay.Render();
  EXPECT_NE(overlay.Picture(), before);
  EXPECT_EQ(overlay.Font()->family(), "AR PL UMing CN");
}

// The window keeps the picture last pushed into it. A render that would push
// the very same picture leaves it alone; whatever changes the picture, or a
// push from another object drawing into the same window, brings a new one.
TEST_F(DrawingTest, ARenderPushesOnlyWhatTheWindowDoesNotShowYet) {
  const LayeredSurface* surface = LayeredSurface::Of(overlay.GetHandle());
  overlay.SetText("同一行歌词");
  const std::uint64_t first = surface->LastPush();
  const QImage shown = surface->Picture().copy();
  overlay.SetText("同一行歌词");
  overlay.Render();
  EXPECT_EQ(surface->LastPush(), first);
  EXPECT_EQ(surface->Picture(), shown);

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"another line", [&] { overlay.SetText("下一行歌词"); }},
      {"a highlight share", [&] { overlay.SetText("下一行歌词", 40); }},
      {"the colours",
       [&] {
         overlay.SetTextStyle(kGreen, kBlue, 0, kGradientSolid);
         overlay.Render();
       }},
      {"a background", [&] { overlay.SetBackground(kBlue, 90, true); }},
      {"no background", [&] { overlay.SetBackground(kBlue, 0, true); }},
      {"the shadow", [&] { overlay.SetShadow(kRed, 200, 4, true); }},
      {"the font",
       [&] {
         overlay.SetFont("楷体", 50, true);
         overlay.Render();
       }},
  };
  for (const Change& change : changes) {
    const std::uint64_t before = surface->LastPush();
    change.apply();
    EXPECT_NE(surface->LastPush(), before) << change.what;
    const std::uint64_t after = surface->LastPush();
    overlay.Render();
    EXPECT_EQ(surface->LastPush(), after) << change.what << ", rendered again";
  }

  // A copy draws into the same window: once it has pushed its own line, the
  // original's line is no longer what the window shows.
  overlay.SetText("原来的一行");
  const QImage original = surface->Picture().copy();
  std::unique_ptr<LyricsWindow> copy = overlay.Copy();
  copy->SetText("副本的一行");
  ASSERT_NE(surface->Picture(), original);
  overlay.Render();
  EXPECT_EQ(surface->Picture(), original);

  // A window made anew gets the line at once.
  overlay.Destroy();
  ASSERT_TRUE(overlay.Create(800, 200));
  overlay.Show();
  overlay.SetText("原来的一行");
  EXPECT_EQ(LayeredSurface::Of(overlay.GetHandle())->Picture(), original);
}

// The columns that hold any ink: [first, last], or {-1, -1} for none.
std::pair<int, int> InkColumns(const QImage& picture) {
  int first = -1, last = -1;
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      if (qAlpha(picture.pixel(x, y)) != 0) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

TEST_F(DrawingTest, ALineWiderThanTheWindowIsScaledDownToFitWhole) {
  // The default look: 50 px bold, outline, shadow, two-colour gradient.
  const std::string line = "这一行歌词非常非常非常长长到窗口根本放不下它，要有两个窗口那么宽才行呢";
  overlay.SetText(line);
  const QRectF box = overlay.TextBox();
  // At 50 px the line would be about twice the window's 800 px.
  EXPECT_GT(QFontMetricsF(*overlay.Font()).horizontalAdvance(QString::fromStdString(line)), 1400);
  EXPECT_GE(box.left(), 0);
  EXPECT_LE(box.right(), 800);
  EXPECT_NEAR(box.left() + box.right(), 800, 1);
  // Nothing is cut: the ink ends inside the window, and fills most of it.
  const auto [first, last] = InkColumns(overlay.Picture());
  EXPECT_GT(first, 0);
  EXPECT_LT(last, 799);
  EXPECT_GT(last - first, 600);
  // The set font is unchanged; only this line is smaller.
  EXPECT_EQ(overlay.Font()->pixelSize(), 50);
  // Outline and gradient stay: black edge pixels, and the fill's two greens
  // from the top of the letters to their bottom.
  int black = 0, light = 0, dark = 0;
  const QImage& picture = overlay.Picture();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qAlpha(p) > 128 && qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40) ++black;
      if (qAlpha(p) != 255) continue;
      if (qGreen(p) > 230 && qRed(p) > 180) ++light;                   // RGB (227, 254, 0)
      if (qGreen(p) < 200 && qGreen(p) > 150 && qRed(p) < 90) ++dark;  // RGB (51, 177, 0)
    }
  }
  EXPECT_GT(black, 100);
  EXPECT_GT(light, 20);
  EXPECT_GT(dark, 20);

  // A line that fits keeps the size it was given.
  overlay.SetText("短句");
  EXPECT_NEAR(overlay.TextBox().height(), QFontMetricsF(*overlay.Font()).height(), 0.5);
}

// Colour glyphs have no outline to fill: each is drawn as a picture in its
// own colours, in a place of its own, with the line's outline and shadow; at
// the sizes Qt draws glyphs itself and at those drawn from masks, in each of
// the three listed faces.
TEST_F(DrawingTest, AnEmojiIsDrawnInColourWithTheLinesOutlineAndShadow) {
  for (const char* family : {"黑体", "楷体", "微软雅黑"}) {
    for (const int size : {40, 80}) ExpectEmojiDrawnWithTheLine(overlay, family, size);
  }
  // Alone, it is the line, centred as a line is.
  overlay.SetShadow(0, 0, 0);
  overlay.SetText("\xF0\x9F\x98\x80");
  const QRect face = Where(overlay.Picture(), [](QRgb p) {
    return qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) > 150 && qBlue(p) < 110;
  });
  EXPECT_NEAR(face.center().x(), 400, 3);
  EXPECT_NEAR(overlay.TextBox().center().x(), 400, 1);
}

// What Qt would take from the colour emoji face gets a cell of its own: a
// character, a sequence that joins several (a skin tone, a flag), never a
// character the line's face has.
TEST(EmojiCellsTest, WhatTheEmojiFaceDrawsGetsACell) {
  RegisterLyricsWindowClass();
  const std::optional<QFont> font = CreateFontFromList("黑体", 50, 1);
  ASSERT_TRUE(font.has_value());
  const QString cell(QChar(0x3000));
  struct Case {
    const char* text;
    QString drawn;
    std::vector<LineEmoji> emoji;
  };
  const Case cases[] = {
      {"晴空万里", QString::fromUtf8("晴空万里"), {}},
      {"晴空 \xF0\x9F\x8E\xB5", QString::fromUtf8("晴空 ") + cell,
       {{QString::fromUtf8("\xF0\x9F\x8E\xB5"), 3}}},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "a", cell + "a",
       {{QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 0}}},
      {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x98\x80", cell + cell,
       {{QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"), 0},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), 1}}},
      {"\xE2\x99\xAB 12#", QString::fromUtf8("\xE2\x99\xAB 12#"), {}},  // ♫ is the face's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<LineEmoji> emoji;
    EXPECT_EQ(TextWithEmojiCells(QString::fromUtf8(c.text), *font, &emoji), c.drawn);
    EXPECT_EQ(emoji, c.emoji);
  }
}

TEST_F(DrawingTest, TheThreeListedFontsAreThreeDifferentFaces) {
  const char* names[] = {"黑体", "楷体", "微软雅黑"};
  QImage pictures[3];
  QString families[3];
  for (int i = 0; i < 3; ++i) {
    overlay.SetFont(names[i], 40, true);
    families[i] = overlay.Font()->family();
    overlay.SetText("桌面歌词永远的家");
    pictures[i] = overlay.Picture().copy();
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      SCOPED_TRACE(std::string(names[i]) + " / " + names[j]);
      EXPECT_NE(families[i], families[j]);
      // Not a shift or a hint apart: a good share of the ink differs (the
      // same face drawn twice differs in none).
      int ink = 0, differ = 0;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 800; ++x) {
          const int a = qAlpha(pictures[i].pixel(x, y)), b = qAlpha(pictures[j].pixel(x, y));
          if (a > 128 || b > 128) ++ink;
          if (std::abs(a - b) > 128) ++differ;
        }
      }
      EXPECT_GT(differ, ink / 10) << differ << " of " << ink;
    }
  }
}

TEST_F(DrawingTest, AFamilyNotInstalledFallsBackAlongTheList) {
  overlay.SetFont("Nowhere Sans", 40);
  EXPECT_EQ(overlay.Font()->family(), "WenQuanYi Micro Hei");
  overlay.SetFont("楷体", 40, true);
  EXPECT_EQ(overlay.Font()->family(), "AR PL UKai CN");
  overlay.SetText("楷体字");
  EXPECT_FALSE(FullyTransparent());
}

}  // namespace
}  // namespace orvane
