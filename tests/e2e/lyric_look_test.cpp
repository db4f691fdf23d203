// One lyric look: the overlay a first start shows (no settings file) is the
// look the settings panel shows, the look the second start reads back from
// the file the first close wrote, and the look a press of 设置2 without a
// change leaves, pixel for pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "e2e/drive_session.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

TEST(LyricLook, FirstStartSecondStartAndAnUnchangedApplyShowTheSameOverlay) {
  station::Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run, shots;
  const std::string s = shots.path().toStdString();
  // The welcome line is the same in every start; the overlay is shown so it draws.
  const std::string first = "click desktop-lyrics\nwait 300\nshot " + s + "/first\nclose\n";
  DriveResult r = RunDrive(st.BaseUrl(), run.path().toStdString(), first);
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const std::string second = "wait 300\nshot " + s + "/second\nclick settings\n"
                             "click apply-settings\nwait 300\nshot " + s + "/applied\nclose\n";
  r = RunDrive(st.BaseUrl(), run.path().toStdString(), second);
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();

  const QImage a(shots.path() + "/first/overlay.png");
  const QImage b(shots.path() + "/second/overlay.png");
  const QImage c(shots.path() + "/applied/overlay.png");
  ASSERT_FALSE(a.isNull());
  EXPECT_TRUE(a == b) << "the second start looks different";
  EXPECT_TRUE(b == c) << "设置2 without a change changed the look";
  // Drawn at all: some pixel of the line is red-orange (the first text colour).
  bool red = false;
  for (int y = 0; y < a.height() && !red; ++y)
    for (int x = 0; x < a.width() && !red; ++x) {
      const QColor p = a.pixelColor(x, y);
      red = p.alpha() == 255 && p.red() > 200 && p.green() < 120 && p.blue() < 80;
    }
  EXPECT_TRUE(red) << "the panel's red is not in the first start's overlay";
}

}  // namespace
}  // namespace orvane::e2e
