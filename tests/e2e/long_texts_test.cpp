// Long texts in the real program: a 300-character title and a lyric line
// about twice the screen's width (station song 2004).
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "e2e/drive_session.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

using station::Station;

TEST(LongTexts, AWideLyricLineIsDrawnWholeOnTheOverlay) {
  Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run, shots;
  st.QueueSongs({"2004"});
  const std::string dir = shots.path().toStdString();
  auto r = RunDrive(
      st.BaseUrl(), run.path().toStdString(),
      "click 歌词显示\nclick 下一曲\nwaitstate 3 5000\nwait 1200\nshot " + dir + "\ndump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  ASSERT_FALSE(r.dumps().empty());
  const QJsonObject d = r.dumps().back();
  // The label keeps the whole title; what it draws is cut with "…" (see the
  // label's own test).
  EXPECT_EQ(Caption(d, "标签1").size(), 300);
  const QString line = d["overlay"].toObject()["text"].toString();
  ASSERT_TRUE(line.startsWith(QStringLiteral("这一行歌词"))) << line.toStdString();
  ASSERT_EQ(line.size(), 55);

  const QImage overlay(shots.path() + "/overlay.png");
  ASSERT_FALSE(overlay.isNull());
  // Ink from near one edge to near the other, and none in the edge columns:
  // the line was made smaller, not cut at both ends.
  int first = -1, last = -1;
  for (int x = 0; x < overlay.width(); ++x) {
    for (int y = 0; y < overlay.height(); ++y) {
      if (qAlpha(overlay.pixel(x, y)) != 0) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  EXPECT_GT(first, 0);
  EXPECT_LT(last, overlay.width() - 1);
  EXPECT_GT(last - first, overlay.width() * 9 / 10);
}

}  // namespace
}  // namespace orvane::e2e
