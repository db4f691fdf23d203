// What the player remembers from one run to the next: the volume, the
// desktop lyrics on or off and where they stand, and the channel. Two runs
// of the real program over the same settings directory.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "e2e/drive_session.h"
#include "platform/formats/profile_file.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

using station::Endpoint;
using station::Station;

class RestartMemory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(st.Start()); }
  QJsonObject Run(const std::string& script) {
    auto r = RunDrive(st.BaseUrl(), run.path().toStdString(), script);
    EXPECT_TRUE(r.finished) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0);
    return r.lastDump();
  }
  std::string SettingsFile() const { return run.path().toStdString() + "/gcsz.ini"; }
  Station st;
  QTemporaryDir run;
};

TEST_F(RestartMemory, VolumeLyricsPlaceAndChannelComeBack) {
  // First run: volume 37, lyrics on, dragged up, channel 欧美 (item 3).
  const QJsonObject first =
      Run("click 音量\nslide 滑块条1 37\nrelease 滑块条1\nclick 歌词显示\noverlay 0 120\n"
          "press 标签5\nselect 组合框1 3\ndump\nclose\n");
  ASSERT_EQ(first["state"].toObject()["channelId"].toString(), "2");
  const QString label = Caption(first, "标签5");
  ASSERT_TRUE(first["overlay"].toObject()["visible"].toBool());
  // The lyrics button shows that they are on, and says so.
  EXPECT_TRUE(Control(first, "歌词显示")["checked"].toBool());
  EXPECT_EQ(Control(first, "歌词显示")["tooltip"].toString(), "桌面歌词：已打开（点击关闭）");

  // The lyric look's section is as an older copy wrote it.
  EXPECT_EQ(ReadProfileString(SettingsFile(), "GECI", "字体型号"), "1");
  EXPECT_EQ(ReadProfileString(SettingsFile(), "GECI", "文字渐变"), "1");

  st.ClearRequests();
  const QJsonObject second = Run("wait 200\ndump\nclose\n");
  EXPECT_EQ(Control(second, "滑块条1")["position"].toInt(), 37);
  EXPECT_EQ(Caption(second, "提示"), "音量：37");
  const QJsonObject overlay = second["overlay"].toObject();
  EXPECT_TRUE(overlay["visible"].toBool());
  EXPECT_EQ(second["state"].toObject()["overlayShown"].toString(), "123");
  EXPECT_TRUE(Control(second, "歌词显示")["checked"].toBool());
  EXPECT_EQ(overlay["left"].toInt(), 0);
  EXPECT_EQ(overlay["top"].toInt(), 120);
  EXPECT_EQ(second["state"].toObject()["channelId"].toString(), "2");
  EXPECT_EQ(Caption(second, "标签5"), label);
  EXPECT_EQ(Control(second, "组合框1")["selected"].toInt(), 3);
  // Still idle: the channel is remembered, nothing is played.
  EXPECT_TRUE(st.Requests(Endpoint::Playlist).empty());
  EXPECT_EQ(second["player"].toObject()["url"].toString(), "");

  // The next-song button plays the remembered channel, at the remembered volume.
  st.ClearRequests();
  const QJsonObject playing = Run("click 下一曲\ndump\nclose\n");
  EXPECT_EQ(playing["player"].toObject()["volume"].toInt(), 37);
  const auto playlist = st.Requests(Endpoint::Playlist);
  ASSERT_FALSE(playlist.empty());
  EXPECT_EQ(playlist[0].params.at("channel"), "2");

  // Dragged back to where it starts, the overlay follows the desktop again:
  // no place is kept.
  Run("overlay 0 618\nclose\n");
  EXPECT_EQ(ReadProfileString(SettingsFile(), "Orvane", "LyricsTop"), "");

  // Lyrics turned off again are off at the next start, and the button says so.
  Run("click 歌词显示\nclose\n");
  const QJsonObject off = Run("dump\nclose\n");
  EXPECT_FALSE(off["overlay"].toObject()["visible"].toBool());
  EXPECT_FALSE(Control(off, "歌词显示")["checked"].toBool());
  EXPECT_EQ(Control(off, "歌词显示")["tooltip"].toString(), "桌面歌词：已关闭（点击打开）");
}

TEST_F(RestartMemory, OverlayOnAMonitorThatIsGoneComesBackOnScreen) {
  // Saved on a second monitor right of this 1366 x 768 screen, and on one
  // far above it.
  for (const auto& [left, top] : {std::pair{"3000", "200"}, std::pair{"-200", "-5000"}}) {
    ASSERT_TRUE(WriteProfileString(SettingsFile(), "Orvane", "LyricsLeft", left));
    ASSERT_TRUE(WriteProfileString(SettingsFile(), "Orvane", "LyricsTop", top));
    const QJsonObject overlay = Run("dump\nclose\n")["overlay"].toObject();
    SCOPED_TRACE(std::string(left) + "," + top);
    EXPECT_GE(overlay["left"].toInt(), 0);
    EXPECT_LE(overlay["left"].toInt() + overlay["width"].toInt(), 1366);
    EXPECT_GE(overlay["top"].toInt(), 0);
    EXPECT_LE(overlay["top"].toInt() + overlay["height"].toInt(), 768);
  }
}

TEST_F(RestartMemory, DamagedValuesFallBackToTheStartValues) {
  const std::pair<const char*, const char*> damaged[] = {
      {"Volume", "0x40"},       {"DesktopLyrics", "1"},
      {"LyricsLeft", "1e9"},    {"LyricsTop", "99999999999999"},
      {"Channel", "2; rm -rf"},
  };
  for (const auto& [key, value] : damaged) {
    ASSERT_TRUE(WriteProfileString(SettingsFile(), "Orvane", key, value));
  }
  const QJsonObject d = Run("dump\nclose\n");
  EXPECT_EQ(Control(d, "滑块条1")["position"].toInt(), 100);
  EXPECT_EQ(Caption(d, "提示"), "音量：100");
  EXPECT_FALSE(d["overlay"].toObject()["visible"].toBool());
  EXPECT_EQ(d["overlay"].toObject()["top"].toInt(), 618);
  EXPECT_EQ(d["state"].toObject()["channelId"].toString(), "-10");
  EXPECT_EQ(Caption(d, "标签5"), "豆瓣精选 MHz");

  // A volume beyond the slider's range is not taken either.
  ASSERT_TRUE(WriteProfileString(SettingsFile(), "Orvane", "Volume", "250"));
  EXPECT_EQ(Control(Run("dump\nclose\n"), "滑块条1")["position"].toInt(), 100);
}

}  // namespace
}  // namespace orvane::e2e
