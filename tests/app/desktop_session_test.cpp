// The program's side of the desktop services: what MPRIS2 clients see of the
// radio state, and what their requests and the other commands do to the
// window, in their turn.
#include "app/desktop_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/playback_controls.h"
#include "core/control_ids.h"
#include "service/song_sequencer.h"
#include "service/song_test_rig.h"

namespace orvane {
namespace {

struct DesktopSessionTest : ::testing::Test {
  SongRig rig;
  int notices = 0;
  int raises = 0;
  CommandPath commands{rig.ctx, [this] { ++raises; }, nullptr};
  PlayerRequests requests{rig.ctx, commands};

  void SetUp() override {
    rig.state.radio.Follow([this](unsigned) { ++notices; });
  }

  // A song as the sequencer leaves it, with the service's escapes in place,
  // heard playing.
  void LoadSong() {
    rig.LoadSomething();
    CurrentSong& song = rig.state.currentSong;
    song.status = kNowPlaying;
    RadioSong named;
    named.sid = "1001";
    named.coverUrl = "https:\\/\\/img.example\\/lpic\\/s1.jpg";
    named.albumTitle = "Back In Black";
    named.artist = "AC\\/DC";
    named.title = "Hells Bells";
    named.lengthSeconds = 183.5;
    song.sid = named.sid;
    song.info(6) = named.title;
    song.info(4) = named.artist;
    rig.state.radio.SetSong(named);
    rig.state.radio.NoteHeardPlaying();
  }
  MediaSnapshot Snapshot() { return TakeMediaSnapshot(rig.state.radio); }
  bool PausedLook() { return rig.c(kContinueButton).visible && !rig.c(kPauseButton).visible; }
  int Calls(const std::string& name) {
    return static_cast<int>(std::count(rig.media->calls.begin(), rig.media->calls.end(), name));
  }
};

int SetUrls(const std::vector<std::string>& calls) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("SetUrl:", 0) == 0;
  }));
}

TEST_F(DesktopSessionTest, BeforeTheFirstSongThePlayerIsStoppedAndPlayStartsTheRadio) {
  rig.c(kVolumeSlider).slider = 37;
  rig.state.radio.SetVolume(37);
  // The pause button pressed before any song shows the paused look; there is
  // still nothing playing or paused.
  OnPauseClicked(rig.ctx);
  const MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Stopped);
  EXPECT_TRUE(s.canPlay);
  EXPECT_FALSE(s.canPause);
  EXPECT_EQ(s.trackId, "");
  EXPECT_DOUBLE_EQ(s.volume, 0.37);

  rig.ui.SetVisible(kContinueButton, false);
  rig.ui.SetVisible(kPauseButton, true);
  requests.Play();  // as 下一曲: a song, in the playing look
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_EQ(rig.state.radio.play(), PlayState::Loading);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
  EXPECT_FALSE(PausedLook());
}

TEST_F(DesktopSessionTest, TheSongIsShownWithItsEscapesUndoneAndTheStateGivesTheStatus) {
  LoadSong();
  MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Playing);
  EXPECT_EQ(s.trackId, "1001");
  EXPECT_EQ(s.title, "Hells Bells");
  EXPECT_EQ(s.artist, "AC/DC");
  EXPECT_EQ(s.album, "Back In Black");
  EXPECT_EQ(s.artUrl, "https://img.example/lpic/s1.jpg");
  EXPECT_EQ(s.lengthUs, 183'500'000);
  EXPECT_TRUE(s.canPlay && s.canPause);

  OnPauseClicked(rig.ctx);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Paused);
  // A button that does not show is no source of truth: hiding the paused
  // look by hand changes nothing the desktop reads.
  rig.ui.SetVisible(kContinueButton, false);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Paused);
  OnContinueClicked(rig.ctx);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
}

// Songs that never start: two are followed at once, the third waits. While
// it waits nothing plays, and the desktop reads Stopped, with the countdown
// in the state.
TEST_F(DesktopSessionTest, DuringTheBackOffThePlayerIsStoppedAndPlayEndsTheWait) {
  PlayNextSong(rig.ctx);
  const auto now = RetryClock::now();
  SongOver(rig.ctx, now);
  SongOver(rig.ctx, now);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);  // a song is loading
  SongOver(rig.ctx, now);
  EXPECT_TRUE(rig.state.retry.waiting);
  EXPECT_EQ(rig.state.radio.play(), PlayState::Waiting);
  EXPECT_EQ(rig.state.radio.retrySeconds(), 2);
  MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Stopped);
  EXPECT_FALSE(s.canPause);
  EXPECT_TRUE(s.canPlay);

  ContinueWaiting(rig.ctx, now + std::chrono::milliseconds(1500));
  EXPECT_EQ(rig.state.radio.retrySeconds(), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Stopped);

  rig.media->calls.clear();
  requests.PlayPause();  // nothing to pause: play, which ends the wait now
  EXPECT_FALSE(rig.state.retry.waiting);
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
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
  const int before = notices;
  requests.Play();  // playing already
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
  EXPECT_EQ(notices - before, 4);  // the desktop hears each change at once, not at a poll
}

TEST_F(DesktopSessionTest, VolumeMovesTheSliderAsAUserWould) {
  LoadSong();
  rig.c(kVolumeSlider).visible = false;
  requests.SetVolume(0.5);
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 50);
  EXPECT_EQ(rig.media->volume, 50);
  EXPECT_EQ(rig.c(kTip).caption, "音量：50");
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);  // the pop-up stays closed
  EXPECT_DOUBLE_EQ(Snapshot().volume, 0.5);

  // 0.0 is no sound (the slider's 1 would still be heard): muted, the
  // slider where it was, read back as 0.0; the next volume is heard again.
  for (double none : {0.0, -1.0, 0.004}) {
    SCOPED_TRACE(none);
    requests.SetVolume(none);
    EXPECT_TRUE(rig.media->mute);
    EXPECT_EQ(rig.c(kVolumeSlider).slider, 50);
    EXPECT_EQ(rig.c(kTip).caption, "音量：静音");
    EXPECT_EQ(Snapshot().volume, 0.0);
    requests.SetVolume(0.3);
    EXPECT_FALSE(rig.media->mute);
    EXPECT_EQ(rig.c(kVolumeSlider).slider, 30);
    EXPECT_EQ(rig.c(kTip).caption, "音量：30");
    EXPECT_DOUBLE_EQ(Snapshot().volume, 0.3);
    requests.SetVolume(0.5);
  }
}

// Stop ends the song, MPRIS says Stopped, and Play starts the radio again.
TEST_F(DesktopSessionTest, StopStopsAndPlayStartsAgain) {
  LoadSong();
  const int started = SetUrls(rig.media->calls);
  requests.Stop();
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Stopped);
  EXPECT_EQ(rig.media->calls.back(), "Stop");
  requests.Play();
  EXPECT_EQ(SetUrls(rig.media->calls), started + 1);
  EXPECT_NE(Snapshot().status, PlaybackStatus::Stopped);
}

// Each song put on is a new track, the same song twice in a row too.
TEST_F(DesktopSessionTest, EverySongStartedIsANewTrack) {
  LoadSong();
  const MediaSnapshot first = Snapshot();
  LoadSong();
  EXPECT_EQ(Snapshot().trackId, first.trackId);
  EXPECT_NE(Snapshot().serial, first.serial);
}

TEST_F(DesktopSessionTest, NextWhilePausedStartsASongInThePlayingLook) {
  LoadSong();
  requests.Pause();
  rig.ui.SetLeft(kSettingsPanel, 182);
  requests.Next();
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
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

TEST_F(DesktopSessionTest, CommandsDoWhatTheirClicksDo) {
  LoadSong();
  commands.Submit(Command::PlayPause);
  EXPECT_TRUE(PausedLook());
  commands.Submit(Command::PlayPause);
  EXPECT_FALSE(PausedLook());

  rig.ui.SetVisible(kVolumeSlider, true);
  commands.Submit(Command::ToggleLyrics);
  EXPECT_EQ(rig.state.overlayShown, "123");
  EXPECT_TRUE(rig.state.radio.lyricsShown());
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  commands.Submit(Command::ShowLyrics);  // shown already
  EXPECT_EQ(rig.state.overlayShown, "123");
  commands.Submit(Command::HideLyrics);
  EXPECT_EQ(rig.state.overlayShown, "");
  EXPECT_FALSE(rig.state.radio.lyricsShown());

  // Ctrl+C is a press on the title: with the panel open it only closes it.
  rig.ui.SetLeft(kSettingsPanel, 182);
  commands.Submit(Command::CopySongInfo);
  EXPECT_EQ(rig.clipboard.text, "");
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
  commands.Submit(Command::CopySongInfo);
  EXPECT_EQ(rig.clipboard.text, "Hells Bells AC/DC");
  EXPECT_EQ(rig.c(kTip).caption, "歌曲信息已复制");

  commands.Submit(Command::ShowWindow);
  EXPECT_EQ(raises, 1);
  commands.Submit(Command::Next);
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
}

// What arrives while a handler has the thread (a click's song change, its
// request's pump, its wait) waits for that handler's end and then runs in
// order of arrival, each in a turn of its own.
TEST_F(DesktopSessionTest, CommandsThatArriveDuringAHandlerWaitTheirTurnInOrder) {
  LoadSong();
  {
    CommandPath::Turn click(commands);  // a click's handler is running
    requests.Next();                    // answered at once ...
    requests.Pause();
    requests.SetVolume(0.25);
    EXPECT_EQ(commands.held(), 3u);  // ... and carried out later
    EXPECT_EQ(SetUrls(rig.media->calls), 0);
    EXPECT_EQ(rig.c(kVolumeSlider).slider, 100);
  }
  // The handler has ended: the commands run from the event loop, one a pass.
  for (int i = 0; i < 10 && commands.held() > 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(commands.held(), 0u);
  // Next, then Pause of the song it started, then the volume.
  ASSERT_GE(rig.media->calls.size(), 2u);
  EXPECT_EQ(rig.media->calls.front().rfind("SetUrl:", 0), 0u);
  EXPECT_EQ(Calls("Pause"), 1);
  EXPECT_TRUE(PausedLook());
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 25);
  EXPECT_EQ(rig.state.radio.volume(), 25);

  // A flood during one handler: a bounded number waits, and of the volumes
  // only the last one asked for.
  {
    CommandPath::Turn click(commands);
    for (int i = 0; i < 1000; ++i) requests.SetVolume(i % 2 ? 0.5 : 0.75);
    requests.SetVolume(0.4);
    EXPECT_EQ(commands.held(), 1u);
    for (int i = 0; i < 1000; ++i) requests.Pause();
    EXPECT_EQ(commands.held(), kMaxHeldCommands);
  }
  for (int i = 0; i < 40 && commands.held() > 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(commands.held(), 0u);
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 40);

  // The window has closed: commands have nothing left to act on.
  commands.Close();
  requests.Next();
  EXPECT_EQ(commands.held(), 0u) << "nothing is taken once the window has closed";
}

}  // namespace
}  // namespace orvane
