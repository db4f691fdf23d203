// The program's side of the desktop services: what MPRIS2 clients see of the
// window and the song, and what their requests and the keys do to it.
#include "app/desktop_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/keyboard.h"
#include "app/playback_controls.h"
#include "core/control_ids.h"
#include "service/song_test_rig.h"

namespace orvane {
namespace {

struct DesktopSessionTest : ::testing::Test {
  SongRig rig;
  int refreshes = 0;
  PlayerRequests requests{rig.ctx, nullptr, nullptr};

  void SetUp() override { requests.afterEach = [this] { ++refreshes; }; }

  // A song as the sequencer leaves it, with the service's escapes in place.
  void LoadSong() {
    rig.LoadSomething();
    CurrentSong& song = rig.state.currentSong;
    song.status = kNowPlaying;
    song.sid = "1001";
    song.info(1) = "https:\\/\\/img.example\\/lpic\\/s1.jpg";
    song.info(2) = "Back In Black";
    song.info(4) = "AC\\/DC";
    song.info(6) = "Hells Bells";
    rig.media->duration = 183.5;
  }
  bool PausedLook() { return rig.c(kContinueButton).visible && !rig.c(kPauseButton).visible; }
  int Calls(const std::string& name) {
    return static_cast<int>(std::count(rig.media->calls.begin(), rig.media->calls.end(), name));
  }
};

TEST_F(DesktopSessionTest, BeforeTheFirstSongThePlayerIsStoppedWithNothingToPlay) {
  rig.c(kVolumeSlider).slider = 37;
  // The pause button pressed before any song shows the paused look; there is
  // still nothing playing or paused.
  OnPauseClicked(rig.ctx);
  const MediaSnapshot s = TakeMediaSnapshot(rig.ctx);
  EXPECT_EQ(s.status, PlaybackStatus::Stopped);
  EXPECT_FALSE(s.canPlay);
  EXPECT_FALSE(s.canPause);
  EXPECT_EQ(s.trackId, "");
  EXPECT_DOUBLE_EQ(s.volume, 0.37);
}

TEST_F(DesktopSessionTest, TheSongIsShownWithItsEscapesUndoneAndTheLookGivesTheStatus) {
  LoadSong();
  MediaSnapshot s = TakeMediaSnapshot(rig.ctx);
  EXPECT_EQ(s.status, PlaybackStatus::Playing);
  EXPECT_EQ(s.trackId, "1001");
  EXPECT_EQ(s.title, "Hells Bells");
  EXPECT_EQ(s.artist, "AC/DC");
  EXPECT_EQ(s.album, "Back In Black");
  EXPECT_EQ(s.artUrl, "https://img.example/lpic/s1.jpg");
  EXPECT_EQ(s.lengthUs, 183'500'000);
  EXPECT_TRUE(s.canPlay && s.canPause);

  // The look, not the player: a stalled stream in the playing look still
  // reads as playing, as the window shows it.
  rig.media->state = kPlayStateStopped;
  EXPECT_EQ(TakeMediaSnapshot(rig.ctx).status, PlaybackStatus::Playing);
  OnPauseClicked(rig.ctx);
  EXPECT_EQ(TakeMediaSnapshot(rig.ctx).status, PlaybackStatus::Paused);
}

TEST(SliderPositionForVolume, NearestStepWithinTheSlider) {
  struct Case {
    double volume;
    int position;
  };
  const Case cases[] = {
      {0.0, 1},    // the slider has no 0
      {0.004, 1},  // rounds to 0, still the lowest step
      {0.123, 12}, {0.5, 50}, {0.996, 100}, {1.0, 100},
      {1.5, 100},  // above the range
      {-0.2, 1},   // below it
  };
  for (const Case& c : cases)
    EXPECT_EQ(SliderPositionForVolume(c.volume), c.position) << "volume " << c.volume;
}

TEST_F(DesktopSessionTest, PlayAndPauseActOnlyThroughTheButtonThatShows) {
  LoadSong();
  requests.Play();  // playing already: the continue button is hidden
  EXPECT_EQ(Calls("Play"), 0);
  requests.Pause();
  EXPECT_TRUE(PausedLook());
  EXPECT_FALSE(rig.c(kIndicator).animation);
  requests.Pause();  // paused already
  EXPECT_EQ(Calls("Pause"), 1);
  requests.Play();
  EXPECT_FALSE(PausedLook());
  EXPECT_TRUE(rig.c(kIndicator).animation);
  EXPECT_EQ(Calls("Play"), 1);

  requests.PlayPause();
  EXPECT_TRUE(PausedLook());
  requests.PlayPause();
  EXPECT_FALSE(PausedLook());
  EXPECT_EQ(rig.media->calls, (std::vector<std::string>{"Pause", "Play", "Pause", "Play"}));
  EXPECT_EQ(refreshes, 6);  // the desktop hears at once, not at the next poll
}

TEST_F(DesktopSessionTest, VolumeMovesTheSliderAsAUserWould) {
  LoadSong();
  rig.c(kVolumeSlider).visible = false;
  requests.SetVolume(0.5);
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 50);
  EXPECT_EQ(rig.media->volume, 50);
  EXPECT_EQ(rig.c(kTip).caption, "音量：50");
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);  // the pop-up stays closed
  EXPECT_DOUBLE_EQ(TakeMediaSnapshot(rig.ctx).volume, 0.5);

  requests.SetVolume(0.0);
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 1);
  EXPECT_EQ(rig.c(kTip).caption, "音量：1");
}

TEST_F(DesktopSessionTest, NextWhilePausedStartsASongInThePlayingLook) {
  LoadSong();
  requests.Pause();
  rig.ui.SetLeft(kSettingsPanel, 182);
  requests.Next();
  EXPECT_EQ(std::count_if(rig.media->calls.begin(), rig.media->calls.end(),
                          [](const std::string& c) { return c.rfind("SetUrl:", 0) == 0; }),
            1);
  EXPECT_FALSE(PausedLook());
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);  // as the button tidies the window
}

TEST_F(DesktopSessionTest, PositionIsInMicrosecondsAndZeroWithoutASong) {
  rig.media->position = 12.25;
  EXPECT_EQ(requests.PositionUs(), 0);
  LoadSong();
  rig.media->position = 12.25;
  EXPECT_EQ(requests.PositionUs(), 12'250'000);
}

TEST_F(DesktopSessionTest, KeysDoWhatTheirClicksDo) {
  LoadSong();
  RunKeyCommand(rig.ctx, KeyCommand::PauseOrContinue);
  EXPECT_TRUE(PausedLook());
  RunKeyCommand(rig.ctx, KeyCommand::PauseOrContinue);
  EXPECT_FALSE(PausedLook());

  rig.ui.SetVisible(kVolumeSlider, true);
  RunKeyCommand(rig.ctx, KeyCommand::ToggleLyrics);
  EXPECT_EQ(rig.state.overlayShown, "123");
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  RunKeyCommand(rig.ctx, KeyCommand::ToggleLyrics);
  EXPECT_EQ(rig.state.overlayShown, "");

  // Ctrl+C is a press on the title: with the panel open it only closes it.
  rig.state.currentSong.info(4) = "Angus";
  rig.ui.SetLeft(kSettingsPanel, 182);
  RunKeyCommand(rig.ctx, KeyCommand::CopySongInfo);
  EXPECT_EQ(rig.clipboard.text, "");
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
  RunKeyCommand(rig.ctx, KeyCommand::CopySongInfo);
  EXPECT_EQ(rig.clipboard.text, "Hells Bells Angus");
  EXPECT_EQ(rig.c(kTip).caption, "歌曲信息已复制");

  RunKeyCommand(rig.ctx, KeyCommand::NextSong);
  EXPECT_EQ(std::count_if(rig.media->calls.begin(), rig.media->calls.end(),
                          [](const std::string& c) { return c.rfind("SetUrl:", 0) == 0; }),
            1);
}

}  // namespace
}  // namespace orvane
