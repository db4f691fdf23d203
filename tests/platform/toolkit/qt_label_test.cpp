// Labels with more text than room: the line ends in "…" at a character
// boundary and fits; a line that fits is drawn whole. Emoji come in colour
// from the emoji face, each in its own room, at scale 1 and 2.
#include "platform/toolkit/qt_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace orvane {
namespace {

QString Repeat(const QString& piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A player label's font (the title's 21 pixels unless told), place and
// size: the families the window gives its labels, without the emoji face.
struct TitleLabel {
  explicit TitleLabel(int pixels = 21, int height = 46) : label(nullptr) {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                      QApplication::font().family()});
    font.setPixelSize(pixels);
    label.setFont(font);
    label.resize(263, height);
  }
  QtLabel label;
};

// The label as drawn at `ratio` device pixels per pixel.
QImage Drawn(QtLabel& label, qreal ratio) {
  QPixmap picture((QSizeF(label.size()) * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  label.render(&picture);
  return picture.toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(QtLabelTest, ALongLineEndsInAnEllipsisAtACharacterBoundary) {
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"300 Chinese characters", Repeat(QStringLiteral("很长的标题"), 60)},
      {"300 Latin letters", Repeat(QStringLiteral("abcdefghij"), 30)},
      // A surrogate pair and a combining accent at every step: a cut between
      // their halves would leave a broken character.
      {"emoji and combining marks", Repeat(QString::fromUtf8("🎵e\u0301x"), 100)},
  };
  TitleLabel t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.text.size(), 300);
    const QString shown = t.label.shownLine(c.text);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const QString kept = shown.chopped(1);
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_TRUE(c.text.startsWith(kept));
    EXPECT_LE(t.label.lineWidth(shown), t.label.width());
    // Never ends on the first half of a pair or before its combining mark.
    EXPECT_FALSE(kept.back().isHighSurrogate());
    EXPECT_NE(c.text.at(kept.size()).category(), QChar::Mark_NonSpacing);
  }
}

TEST(QtLabelTest, ALineThatFitsIsShownAsItIs) {
  TitleLabel t;
  for (const QString& text : {QStringLiteral("Orvane"), QStringLiteral("Say \"Hi\"\t\\o/"),
                              QStringLiteral("晴空"), QString()}) {
    EXPECT_EQ(t.label.shownLine(text), text);
  }
}

TEST(QtLabelTest, TheEllipsisIsDrawnInsideTheLabel) {
  TitleLabel t;
  t.label.setText(Repeat(QStringLiteral("很长的标题"), 60));
  QImage picture(t.label.size(), QImage::Format_ARGB32);
  t.label.render(&picture);
  // Ink reaches towards the right edge (the ellipsis), and the last columns
  // are the background: nothing was cut at the edge.
  int lastInk = -1;
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      if (qGray(picture.pixel(x, y)) < 128) lastInk = x;
    }
  }
  EXPECT_GT(lastInk, picture.width() - 30);
  EXPECT_LT(lastInk, picture.width() - 1);
}

// Which characters come from the emoji face: those shown as emoji by
// default, and those that ask for it (VS16, a keycap), whole sequences at a
// time; text that asks for text (VS15) and plain symbols stay in the label's.
TEST(QtLabelTest, EmojiAreDrawnFromTheEmojiFace) {
  struct Case {
    QString text;
    int position;
    bool emoji;
  };
  const Case cases[] = {
      {QString::fromUtf8("🎵晴空"), 0, true},
      {QString::fromUtf8("🎵晴空"), 2, false},
      {QString::fromUtf8("❤️ 爱"), 0, true},   // U+2764 U+FE0F: asks for the emoji
      {QString::fromUtf8("❤ 爱"), 0, false},        // U+2764 alone: a text symbol
      {QString::fromUtf8("⭐︎"), 0, false},      // U+2B50 U+FE0E: asks for text
      {QString::fromUtf8("1️⃣ 号"), 0, true},  // a keycap
      {QString::fromUtf8("1 号"), 0, false},
      {QString::fromUtf8("a👨‍👩‍👧b"), 6, true},  // the family's last member
      {QString::fromUtf8("a👨‍👩‍👧b"), 9, false},
      {QString::fromUtf8("🇨🇳"), 2, true},  // a flag's second half
      {QString::fromUtf8("Say \"Hi\" — ✨"), 11, true},
  };
  TitleLabel t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.position));
    EXPECT_EQ(t.label.drawnAsEmoji(c.text, c.position), c.emoji);
  }
}

// Drawn: a heart that asks for the emoji comes out red, in the title's and
// the lyric's sizes and at scale 1 and 2, and each emoji keeps to its own
// room: no column holds both its ink and the green text's beside it.
TEST(QtLabelTest, EmojiShowInColourBesideTheTextNotOverIt) {
  const auto red = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
  // The green text blended into white keeps red equal to blue; the notes'
  // slate blue does not.
  const auto greenish = [](QColor c) {
    return std::abs(c.red() - c.blue()) <= 12 && c.green() >= c.red() - 5;
  };
  const auto textInk = [&](QColor c) { return greenish(c) && c.green() > c.red() + 40; };
  const auto emojiInk = [&](QColor c) { return !greenish(c); };
  for (const auto& [pixels, height] : {std::pair{21, 46}, std::pair{14, 24}}) {
    for (qreal ratio : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(pixels) + " px at " + std::to_string(ratio));
      TitleLabel t(pixels, height);
      t.label.setTextColour(QColor(0, 200, 0));
      t.label.setText(QString::fromUtf8("❤️"));
      const QImage heart = Drawn(t.label, ratio);
      int reds = 0;
      for (int y = 0; y < heart.height(); ++y)
        for (int x = 0; x < heart.width(); ++x) reds += red(heart.pixelColor(x, y)) ? 1 : 0;
      EXPECT_GT(reds, static_cast<int>(pixels * pixels * ratio * ratio / 8)) << "a red heart";

      t.label.setText(QString::fromUtf8("A🎵晴🎶空"));
      const QImage line = Drawn(t.label, ratio);
      int emojiColumns = 0;
      for (int x = 0; x < line.width(); ++x) {
        bool text = false, emoji = false;
        for (int y = 0; y < line.height(); ++y) {
          text = text || textInk(line.pixelColor(x, y));
          emoji = emoji || emojiInk(line.pixelColor(x, y));
        }
        EXPECT_FALSE(text && emoji) << "column " << x;
        emojiColumns += emoji ? 1 : 0;
      }
      EXPECT_GT(emojiColumns, static_cast<int>(pixels * ratio)) << "both notes are drawn";
    }
  }
}

}  // namespace
}  // namespace orvane
