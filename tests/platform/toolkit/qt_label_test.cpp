// Labels with more text than room: the line ends in "…" at a character
// boundary and fits; a line that fits is drawn whole.
#include "platform/toolkit/qt_label.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace orvane {
namespace {

QString Repeat(const QString& piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The title label's place and font.
struct TitleLabel {
  TitleLabel() : label(nullptr) {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(21);
    label.setFont(font);
    label.resize(263, 46);
  }
  QtLabel label;
};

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
    EXPECT_LE(t.label.fontMetrics().horizontalAdvance(shown), t.label.width());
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

}  // namespace
}  // namespace orvane
