/*
 * Checks the playback controls' handlers against the fake UI, media player, clipboard and shell of
 * a SongRig, with a real local station only where a channel's name must come from the service.
 * Each test sets the controls' state, fires one UI event, and checks what shows, where the
 * settings panel sits (430 is closed), and what reached the player, clipboard or shell.
 * ControlsTest fills the channel chooser from kChannelItems before each test. Fire then runs the
 * event loop until the window's lane is quiet, so handlers that wait on a station request have
 * finished before anything is checked.
 */
#include "app/playback_controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "core/channels.h"
#include "core/control_ids.h"
#include "http/http_request.h"
#include "app/window_commands.h"
#include "support/song_test_rig.h"
#include "station/station.h"

namespace orvane {
namespace {

// Members are built in declaration order, so rig exists before window takes rig.ctx; swapping the
// two would hand WindowCommands a context that is not yet built.
struct ControlsTest : ::testing::Test {
  SongRig rig;
  WindowCommands window{rig.ctx};
  void SetUp() override {
    // The chooser's items mirror kChannelItems one for one, so an index passed to Choose is an
    // index into that table.
    auto& chooser = rig.c(kChooser);
    for (const ChannelItem& item : kChannelItems) chooser.items.emplace_back(item.text);
    chooser.selected = 0;
  }
  // The event, and what it started run to its end (a request on the
  // station's network resumes from the event loop).
  void Fire(ControlId name, UiEvent event) {
    ASSERT_TRUE(rig.ui.Fire(name, event));
    QElapsedTimer t;
    t.start();
    // Each pass blocks for at most 10 ms waiting for events, then checks the lane again. After
    // 20000 ms the loop gives up, so a stuck request makes the checks fail instead of hanging the
    // run.
    while (!window.lane.quiet() && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  // The selection is set before the event fires because the ItemSelected handler reads the chosen
  // index from the chooser.
  void Choose(int index) {
    rig.ui.SetSelectedItem(kChooser, index);
    Fire(kChooser, UiEvent::ItemSelected);
  }
  bool PausedLook() { return rig.c(kContinueButton).visible && !rig.c(kPauseButton).visible; }
  bool PlayingLook() { return rig.c(kPauseButton).visible && !rig.c(kContinueButton).visible; }
  int Streams() {
    return static_cast<int>(
        std::count_if(rig.media->calls.begin(), rig.media->calls.end(),
                      [](const std::string& s) { return s.rfind("SetUrl:", 0) == 0; }));
  }
  // The state every popup test starts from: slider shown, chooser open with its label hidden, and
  // the settings panel slid in to left 182.
  void OpenPopups() {
    rig.ui.SetVisible(kVolumeSlider, true);
    rig.ui.SetVisible(kChooser, true);
    rig.ui.SetVisible(kChannelLabel, false);
    rig.ui.SetLeft(kSettingsPanel, 182);
  }
};

TEST_F(ControlsTest, PauseAndContinueSwapTheLook) {
  rig.LoadSomething();
  rig.ui.SetAnimationRunning(kIndicator, true);
  OpenPopups();
  Fire(kPauseButton, UiEvent::Clicked);
  EXPECT_TRUE(PausedLook());
  EXPECT_FALSE(rig.c(kIndicator).animation);
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
  EXPECT_TRUE(rig.c(kChooser).visible);  // the chooser is not theirs to close

  Fire(kContinueButton, UiEvent::Clicked);
  EXPECT_TRUE(PlayingLook());
  EXPECT_TRUE(rig.c(kIndicator).animation);
  EXPECT_EQ(rig.media->calls, (std::vector<std::string>{"Pause", "Play"}));
}

TEST_F(ControlsTest, PauseBeforeAnySongStillSwaps) {
  Fire(kPauseButton, UiEvent::Clicked);
  EXPECT_TRUE(PausedLook());
  Fire(kContinueButton, UiEvent::Clicked);
  EXPECT_TRUE(PlayingLook());
  EXPECT_TRUE(rig.c(kIndicator).animation);  // although nothing plays
  EXPECT_TRUE(rig.media->calls.empty());     // a player without media ignores both
}

TEST_F(ControlsTest, SeparatorWhilePausedShowsThePauseButtonOnly) {
  rig.LoadSomething();
  Fire(kPauseButton, UiEvent::Clicked);
  rig.state.radio.SetChannelId("7");
  OpenPopups();
  rig.ui.SetLeft(kSettingsPanel, 430);
  // Index 11 is the separator the test's name speaks of: it keeps channel "7", starts no stream,
  // and restores the default label. It also closes the chooser and slider, but the indicator stays
  // still because nothing resumed.
  Choose(11);
  EXPECT_TRUE(PlayingLook());
  EXPECT_FALSE(rig.c(kIndicator).animation);  // the indicator stays still
  EXPECT_EQ(rig.state.channelId, "7");
  EXPECT_EQ(rig.c(kChannelLabel).caption, "豆瓣精选 MHz");
  EXPECT_FALSE(rig.c(kChooser).visible);
  EXPECT_TRUE(rig.c(kChannelLabel).visible);
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  EXPECT_EQ(Streams(), 0);
  // Pressing pause now pauses again (no change) and shows continue.
  Fire(kPauseButton, UiEvent::Clicked);
  EXPECT_TRUE(PausedLook());
  // The second Pause reaches the player although it is already paused; the look follows the
  // button, not the player's state.
  EXPECT_EQ(rig.media->calls, (std::vector<std::string>{"Pause", "Pause"}));
}

TEST_F(ControlsTest, ChoosingAChannelLabelsItAndPlaysFromIt) {
  station::Station station;
  ASSERT_TRUE(station.Start());
  rig.state.httpRequest = std::make_unique<HttpRequest>();
  rig.state.service.api = station.BaseUrl();
  std::string rockName;
  for (const auto& ch : station::Channels())
    if (ch.id == "7") rockName = ch.name;
  ASSERT_FALSE(rockName.empty());

  Fire(kPauseButton, UiEvent::Clicked);
  Choose(13);  // 摇滚
  EXPECT_EQ(rig.state.channelId, "7");
  EXPECT_EQ(rig.state.channelName, rockName);
  EXPECT_EQ(rig.c(kChannelLabel).caption, rockName + " MHz");
  EXPECT_TRUE(PlayingLook());
  EXPECT_EQ(Streams(), 1);
  EXPECT_EQ(station.Requests(station::Endpoint::Playlist).back().params.at("channel"), "7");

  // The same channel again starts another song; index 0 has its fixed label.
  Choose(13);
  EXPECT_EQ(Streams(), 2);
  Choose(0);
  EXPECT_EQ(rig.state.channelId, "-10");
  EXPECT_EQ(rig.c(kChannelLabel).caption, "豆瓣精选 MHz");
  EXPECT_EQ(Streams(), 3);

  // The service gone: the name is empty and the song is still asked for.
  station.Stop();
  Choose(2);
  EXPECT_EQ(rig.state.channelId, "1");
  // The label is the channel name followed by " MHz", so the empty name left by the stopped
  // station yields just " MHz".
  EXPECT_EQ(rig.c(kChannelLabel).caption, " MHz");
  EXPECT_EQ(Streams(), 4);
}

TEST_F(ControlsTest, NextSongWhilePausedPlaysAndTidies) {
  Fire(kPauseButton, UiEvent::Clicked);
  OpenPopups();
  Fire(kNextButton, UiEvent::Clicked);
  EXPECT_EQ(Streams(), 1);
  EXPECT_TRUE(PlayingLook());
  EXPECT_TRUE(rig.c(kIndicator).animation);
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
}

TEST_F(ControlsTest, ChannelLabelTogglesTheChooser) {
  OpenPopups();
  rig.ui.SetVisible(kChooser, false);
  rig.ui.SetVisible(kChannelLabel, true);
  Fire(kChannelLabel, UiEvent::LeftPressed);
  EXPECT_TRUE(rig.c(kChooser).visible);
  EXPECT_FALSE(rig.c(kChannelLabel).visible);
  Fire(kChannelLabel, UiEvent::LeftPressed);
  EXPECT_FALSE(rig.c(kChooser).visible);
  EXPECT_TRUE(rig.c(kChannelLabel).visible);
  // Slider and panel are left alone.
  EXPECT_TRUE(rig.c(kVolumeSlider).visible);
  EXPECT_EQ(rig.c(kSettingsPanel).left, 182);
}

TEST_F(ControlsTest, TidyPressesCloseEveryPopup) {
  for (ControlId name : {kLyricLabel, kPlayerArea}) {
    OpenPopups();
    Fire(name, UiEvent::LeftPressed);
    EXPECT_FALSE(rig.c(kVolumeSlider).visible) << name.name;
    EXPECT_FALSE(rig.c(kChooser).visible) << name.name;
    EXPECT_TRUE(rig.c(kChannelLabel).visible) << name.name;
    EXPECT_EQ(rig.c(kSettingsPanel).left, 430) << name.name;
  }
}

TEST_F(ControlsTest, TitlePressCopiesOnlyWithThePanelClosed) {
  rig.state.currentSong.info(6) = "晴天";
  rig.state.currentSong.info(4) = "周杰伦";
  OpenPopups();
  Fire(kTitleLabel, UiEvent::LeftPressed);
  // First press with the panel open: only closes it.
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
  // writes counts clipboard writes, so 0 proves the press that only closed the panel copied
  // nothing.
  EXPECT_EQ(rig.clipboard.writes, 0);
  EXPECT_EQ(rig.c(kTip).caption, "音量：100");
  EXPECT_EQ(rig.c(kTipTimer).period, 0);
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  EXPECT_FALSE(rig.c(kChooser).visible);

  Fire(kTitleLabel, UiEvent::LeftPressed);
  EXPECT_EQ(rig.clipboard.text, "晴天 周杰伦");
  EXPECT_EQ(rig.c(kTip).caption, "歌曲信息已复制");
  EXPECT_EQ(rig.c(kTipTimer).period, 1000);
  // periodWrites counts how often the tip timer's period was set; it stays at 1 below, so the
  // later press leaves the first deadline running.
  EXPECT_EQ(rig.c(kTipTimer).periodWrites, 1);

  // A second press within the second copies again but keeps the deadline.
  Fire(kTitleLabel, UiEvent::LeftPressed);
  EXPECT_EQ(rig.clipboard.writes, 2);
  EXPECT_EQ(rig.c(kTipTimer).periodWrites, 1);
}

TEST_F(ControlsTest, TitlePressBeforeAnySongCopiesASpace) {
  Fire(kTitleLabel, UiEvent::LeftPressed);
  // With no song, title and artist are both empty, and joining them with a space yields the single
  // space.
  EXPECT_EQ(rig.clipboard.text, " ");
  EXPECT_EQ(rig.c(kTip).caption, "歌曲信息已复制");
}

TEST_F(ControlsTest, CoverOpensTheAlbumPageOnlyAfterTheFirstSongAndOnSite) {
  struct Case {
    const char* name;
    std::string status, album;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"before the first song", "", "\\/subject\\/2170967\\/", {}},
      {"album page",
       kNowPlaying,
       "\\/subject\\/2170967\\/",
       {"https://music.example/subject/2170967/"}},
      {"album path without subject", kNowPlaying, "\\/musician\\/1\\/", {}},
      {"empty album", kNowPlaying, "", {}},
      {"Subject is case-sensitive", kNowPlaying, "\\/Subject\\/1\\/", {}},
      {"user-info host", kNowPlaying, "@elsewhere.example\\/subject\\/1\\/", {}},
      {"scheme-relative path", kNowPlaying, "\\/\\/evil.example\\/subject", {}},
      {"other port", kNowPlaying, ":8080\\/subject\\/1\\/", {}},
  };
  for (const Case& c : cases) {
    rig.shell.opened.clear();
    rig.state.currentSong.status = c.status;
    rig.state.currentSong.album = c.album;
    OpenPopups();
    Fire(kCover, UiEvent::LeftPressed);
    EXPECT_EQ(rig.shell.opened, c.opened) << c.name;
    EXPECT_FALSE(rig.c(kVolumeSlider).visible) << c.name;
    EXPECT_FALSE(rig.c(kChooser).visible) << c.name;
    // The cover press closes the slider and chooser whether or not a page opens, but leaves the
    // settings panel at 182.
    EXPECT_EQ(rig.c(kSettingsPanel).left, 182) << c.name;  // the panel is not the cover's
  }
}

}  // namespace
}  // namespace orvane
