// The program's side of the desktop services: what MPRIS2 clients see of the
// radio state, what their requests and the other commands do to the window,
// in their turn, and that the window's look never disagrees with the radio
// once a song starts, whatever look it had.
#include "app/desktop_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/playback_controls.h"
#include "app/window_commands.h"
#include "core/control_ids.h"
#include "lyrics/lyric_tick.h"
#include "platform/async/pending.h"
#include "radio/song_sequencer.h"
#include "station/station.h"
#include "http/http_request.h"
#include "support/run_task.h"
#include "support/song_test_rig.h"

namespace orvane {
namespace {

struct SessionRig {
  SongRig rig;
  int notices = 0;
  int raises = 0;
  int quits = 0;
  Lane lane{kActionBudgetMs};
  CommandPath commands{rig.ctx, lane, [this] { ++raises; }, [this] { ++quits; }};
  PlayerRequests requests{rig.ctx, commands};
  int look = 0;

  SessionRig() {
    commands.BindWindow();
    look = rig.state.radio.Follow([this](unsigned changes) {
      ++notices;
      if (changes & kPlayChanged) ShowPlaybackLook(rig.ctx);
    });
  }
  ~SessionRig() { rig.state.radio.Unfollow(look); }
  SessionRig(const SessionRig&) = delete;
  SessionRig& operator=(const SessionRig&) = delete;

  // Runs the event loop until everything submitted has run.
  void Drain() {
    QElapsedTimer t;
    t.start();
    while (!lane.quiet() && t.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_TRUE(lane.quiet());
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
    rig.state.radio.StartSong(named);
    rig.state.radio.NoteHeardPlaying();
  }
  MediaSnapshot Snapshot() { return TakeMediaSnapshot(rig.state.radio); }
  bool PausedLook() { return rig.c(kContinueButton).visible && !rig.c(kPauseButton).visible; }
  bool PlayingLook() {
    return rig.c(kPauseButton).visible && !rig.c(kContinueButton).visible &&
           rig.c(kIndicator).animation;
  }
  int Calls(const std::string& name) {
    return static_cast<int>(std::count(rig.media->calls.begin(), rig.media->calls.end(), name));
  }
  void Click(ControlId button) { ASSERT_TRUE(rig.ui.Fire(button, UiEvent::Clicked)); }
};

struct DesktopSessionTest : ::testing::Test, SessionRig {};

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
  Click(kPauseButton);
  EXPECT_TRUE(PausedLook());
  const MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Stopped);
  EXPECT_TRUE(s.canPlay);
  EXPECT_FALSE(s.canPause);
  EXPECT_EQ(s.trackId, "");
  EXPECT_DOUBLE_EQ(s.volume, 0.37);
  // The continue button then shows the pause button and starts the indicator.
  Click(kContinueButton);
  EXPECT_TRUE(PlayingLook());
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Stopped);

  requests.Play();  // as 下一曲: a song, in the playing look
  EXPECT_EQ(SetUrls(rig.media->calls), 0) << "never on the caller's stack";
  Drain();
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_EQ(rig.state.radio.play(), PlayState::Loading);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
  EXPECT_TRUE(PlayingLook());
}

TEST_F(DesktopSessionTest, TheSongIsShownWithItsEscapesUndoneAndTheStateGivesTheStatus) {
  LoadSong();
  MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Playing);
  EXPECT_EQ(s.title, "Hells Bells");
  EXPECT_EQ(s.artist, "AC/DC");
  EXPECT_EQ(s.album, "Back In Black");
  EXPECT_EQ(s.artUrl, "https://img.example/lpic/s1.jpg");
  EXPECT_EQ(s.lengthUs, 183'500'000);
  EXPECT_TRUE(s.canPlay && s.canPause);

  Click(kPauseButton);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Paused);
  Click(kContinueButton);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
}

// Songs that never start: two are followed at once, the third waits. While
// it waits nothing plays, and the desktop reads Stopped, with the countdown
// in the state.
TEST_F(DesktopSessionTest, DuringTheBackOffThePlayerIsStoppedAndPlayEndsTheWait) {
  RunNow(PlayNextSong(rig.ctx));
  const auto now = RetryClock::now();
  RunNow(SongOver(rig.ctx, now));
  RunNow(SongOver(rig.ctx, now));
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);  // a song is loading
  RunNow(SongOver(rig.ctx, now));
  EXPECT_EQ(rig.state.radio.play(), PlayState::Waiting);
  EXPECT_EQ(rig.state.radio.retrySeconds(), 2);
  EXPECT_FALSE(rig.c(kIndicator).animation);
  MediaSnapshot s = Snapshot();
  EXPECT_EQ(s.status, PlaybackStatus::Stopped);
  EXPECT_FALSE(s.canPause);
  EXPECT_TRUE(s.canPlay);

  RunNow(ContinueWaiting(rig.ctx, now + std::chrono::milliseconds(1500)));
  EXPECT_EQ(rig.state.radio.retrySeconds(), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Stopped);

  rig.media->calls.clear();
  requests.PlayPause();  // nothing to pause: play, which ends the wait now
  Drain();
  EXPECT_NE(rig.state.radio.play(), PlayState::Waiting);
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
}

// Wherever a song starts while the window shows the paused look, the look
// becomes the playing one, the indicator runs, the desktop reads Playing,
// and every door can pause it again.
TEST_F(DesktopSessionTest, EverySongStartShowsThePlayingLookAndEveryDoorCanPauseIt) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> pausedThenSong;
  };
  const auto tick = [](SessionRig& t) {
    RunNow(LyricTick(t.rig.ctx, RetryClock::now()));
  };
  station::Station station;
  ASSERT_TRUE(station.Start());
  const Case cases[] = {
      {"a pause while the song loads, then its stream fails",
       [&](SessionRig& t) {
         RunNow(PlayNextSong(t.rig.ctx));
         t.Click(kPauseButton);
         t.rig.media->state = kPlayStateUndefined;  // the stream never started
         tick(t);
       }},
      {"a pause in the last moment of a song, which ends anyway",
       [&](SessionRig& t) {
         t.LoadSong();
         t.rig.media->state = kPlayStatePlaying;
         tick(t);
         t.Click(kPauseButton);
         t.rig.media->state = kPlayStateStopped;
         tick(t);
       }},
      {"a pause during the back-off, then the retry",
       [&](SessionRig& t) {
         RunNow(PlayNextSong(t.rig.ctx));
         const auto now = RetryClock::now();
         for (int i = 0; i < 3; ++i) RunNow(SongOver(t.rig.ctx, now));
         ASSERT_EQ(t.rig.state.radio.play(), PlayState::Waiting);
         // The retry asks the playlist on its own: a service that answers now.
         t.rig.state.httpRequest = std::make_unique<HttpRequest>();
         t.rig.state.service.api = station.BaseUrl();
         t.Click(kPauseButton);
         EXPECT_TRUE(RunTask(ContinueWaiting(t.rig.ctx, now + std::chrono::seconds(3))));
       }},
      {"similar songs while paused",
       [&](SessionRig& t) {
         t.LoadSong();
         t.Click(kPauseButton);
         t.rig.ui.SetVisible(kSimilarButton, true);
         t.Click(kSimilarButton);
       }},
      {"never again (D) while paused",
       [&](SessionRig& t) {
         t.LoadSong();
         t.Click(kPauseButton);
         t.commands.Submit(Command::NeverAgain);
         t.Drain();
       }},
  };
  for (const Case& c : cases) {
    SessionRig t;
    c.pausedThenSong(t);
    t.Drain();
    EXPECT_EQ(t.rig.state.radio.play(), PlayState::Loading) << c.name;
    EXPECT_TRUE(t.PlayingLook()) << c.name;
    EXPECT_EQ(t.Snapshot().status, PlaybackStatus::Playing) << c.name;
    // Space, the tray's 暂停 and MPRIS Pause all reach the song.
    const int pausesBefore = t.Calls("Pause");
    t.commands.Submit(Command::PlayPause);
    t.Drain();
    EXPECT_TRUE(t.PausedLook()) << c.name;
    EXPECT_EQ(t.Calls("Pause"), pausesBefore + 1) << c.name;
    EXPECT_EQ(t.Snapshot().status, PlaybackStatus::Paused) << c.name;
  }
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

TEST_F(DesktopSessionTest, PlayAndPauseDecideOnTheRadioStateNotOnAButton) {
  LoadSong();
  const int before = notices;
  requests.Play();  // playing already
  Drain();
  EXPECT_EQ(Calls("Play"), 0);
  requests.Pause();
  Drain();
  EXPECT_TRUE(PausedLook());
  EXPECT_FALSE(rig.c(kIndicator).animation);
  requests.Pause();  // paused already
  Drain();
  EXPECT_EQ(Calls("Pause"), 1);
  requests.Play();
  Drain();
  EXPECT_TRUE(PlayingLook());
  EXPECT_EQ(Calls("Play"), 1);

  requests.PlayPause();
  Drain();
  EXPECT_TRUE(PausedLook());
  requests.PlayPause();
  Drain();
  EXPECT_TRUE(PlayingLook());
  EXPECT_EQ(rig.media->calls, (std::vector<std::string>{"Pause", "Play", "Pause", "Play"}));
  EXPECT_EQ(notices - before, 4);  // the desktop hears each change at once, not at a poll

  // A channel choice shows the playing look over the paused song (the
  // separator does nothing else): the song is still paused, and Continue
  // plays it, where the window's own continue button is not there to click.
  requests.Pause();
  Drain();
  rig.ui.SetSelectedItem(kChooser, 1);
  ASSERT_TRUE(rig.ui.Fire(kChooser, UiEvent::ItemSelected));
  EXPECT_FALSE(PausedLook());
  EXPECT_EQ(rig.state.radio.play(), PlayState::Paused);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Paused);
  requests.Play();
  Drain();
  EXPECT_EQ(rig.state.radio.play(), PlayState::Playing);
  EXPECT_TRUE(PlayingLook());
}

TEST_F(DesktopSessionTest, VolumeMovesTheSliderAsAUserWouldAndZeroMutes) {
  LoadSong();
  rig.c(kVolumeSlider).visible = false;
  requests.SetVolume(0.5);
  Drain();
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
    Drain();
    EXPECT_TRUE(rig.state.radio.muted());
    EXPECT_EQ(rig.media->volume, 0);
    EXPECT_EQ(rig.c(kVolumeSlider).slider, 50);
    EXPECT_EQ(rig.c(kTip).caption, "音量：静音");
    EXPECT_EQ(Snapshot().volume, 0.0);
    requests.SetVolume(0.3);
    Drain();
    EXPECT_FALSE(rig.state.radio.muted());
    EXPECT_EQ(rig.media->volume, 30);
    EXPECT_EQ(rig.c(kVolumeSlider).slider, 30);
    EXPECT_EQ(rig.c(kTip).caption, "音量：30");
    EXPECT_DOUBLE_EQ(Snapshot().volume, 0.3);
    requests.SetVolume(0.5);
    Drain();
  }
  // Muted, a song that starts starts silent.
  requests.SetVolume(0.0);
  Drain();
  RunNow(PlayNextSong(rig.ctx));
  EXPECT_EQ(rig.media->volume, 0);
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
  Drain();
  rig.ui.SetLeft(kSettingsPanel, 182);
  requests.Next();
  Drain();
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_TRUE(PlayingLook());
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);  // as the button tidies the window
}

TEST_F(DesktopSessionTest, StopStopsTheSongUntilPlayStartsTheRadioAgain) {
  LoadSong();
  requests.Stop();
  Drain();
  EXPECT_EQ(Calls("Stop"), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Stopped);
  EXPECT_EQ(rig.c(kLyricTimer).period, 0) << "no tick moves on to a next song";
  requests.Play();
  Drain();
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
  EXPECT_EQ(Snapshot().status, PlaybackStatus::Playing);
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
  Drain();
  EXPECT_TRUE(PausedLook());
  commands.Submit(Command::PlayPause);
  Drain();
  EXPECT_TRUE(PlayingLook());

  rig.ui.SetVisible(kVolumeSlider, true);
  commands.Submit(Command::ToggleLyrics);
  Drain();
  EXPECT_EQ(rig.state.overlayShown, "123");
  EXPECT_TRUE(rig.state.radio.lyricsShown());
  EXPECT_FALSE(rig.c(kVolumeSlider).visible);
  commands.Submit(Command::ShowLyrics);  // shown already
  Drain();
  EXPECT_EQ(rig.state.overlayShown, "123");
  commands.Submit(Command::HideLyrics);
  Drain();
  EXPECT_EQ(rig.state.overlayShown, "");
  EXPECT_FALSE(rig.state.radio.lyricsShown());

  // Ctrl+C is a press on the title: with the panel open it only closes it.
  rig.ui.SetLeft(kSettingsPanel, 182);
  commands.Submit(Command::CopySongInfo);
  Drain();
  EXPECT_EQ(rig.clipboard.text, "");
  EXPECT_EQ(rig.c(kSettingsPanel).left, 430);
  commands.Submit(Command::CopySongInfo);
  Drain();
  EXPECT_EQ(rig.clipboard.text, "Hells Bells AC/DC");
  EXPECT_EQ(rig.c(kTip).caption, "歌曲信息已复制");

  commands.Submit(Command::ShowWindow);
  commands.Submit(Command::Next);
  Drain();
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(SetUrls(rig.media->calls), 1);
}

// A handler that waits for a request, as a song change's does.
Task<void> WaitFor(Pending<void> request) {
  co_await request;
}

// What arrives while a handler waits for a request (clicks, keys, D-Bus
// methods) waits for that handler's end and then runs in order of arrival,
// each as a handler of its own, by the rules of its kind.
TEST_F(DesktopSessionTest, WhatArrivesDuringAHandlerWaitsItsTurnInOrderAndIsBounded) {
  LoadSong();
  Pending<void> request;
  lane.Arrive(HeldKind::Ordinary, 0, [request] { return WaitFor(request); });
  ASSERT_TRUE(lane.busy());
  requests.Next();  // answered at once ...
  requests.Pause();
  requests.SetVolume(0.25);
  Click(kLyricsButton);  // the window's own click waits too, in its place
  EXPECT_EQ(commands.held(), 4u);  // ... and carried out later
  QCoreApplication::processEvents();
  EXPECT_EQ(SetUrls(rig.media->calls), 0);
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 100);
  request.Resolve();
  Drain();
  // Next, then Pause of the song it started, then the volume, then the click.
  ASSERT_GE(rig.media->calls.size(), 2u);
  EXPECT_EQ(rig.media->calls.front().rfind("SetUrl:", 0), 0u);
  EXPECT_EQ(Calls("Pause"), 1);
  EXPECT_TRUE(PausedLook());
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 25);
  EXPECT_EQ(rig.state.radio.volume(), 25);
  EXPECT_TRUE(rig.state.radio.lyricsShown());

  // A flood during one handler: a bounded number waits; of the volumes only
  // the last one asked for, of the Nexts what fits, and Quit is never lost.
  Pending<void> slow;
  lane.Arrive(HeldKind::Ordinary, 0, [slow] { return WaitFor(slow); });
  for (int i = 0; i < 1000; ++i) requests.SetVolume(i % 2 ? 0.5 : 0.75);
  requests.SetVolume(0.4);
  EXPECT_EQ(commands.held(), 1u);
  for (int i = 0; i < 300; ++i) requests.Next();
  EXPECT_EQ(commands.held(), 16u);
  requests.SetVolume(0.45);  // replaces the held volume
  requests.Quit();
  requests.Raise();
  EXPECT_EQ(commands.held(), 16u);
  slow.Resolve();
  Drain();
  EXPECT_EQ(rig.c(kVolumeSlider).slider, 45);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(SetUrls(rig.media->calls), 1 + 13) << "the Nexts that made room went first";

  // The window has closed: commands have nothing left to act on.
  commands.Close();
  requests.Next();
  EXPECT_EQ(commands.held(), 0u) << "nothing is taken once the window has closed";
}

}  // namespace
}  // namespace orvane
