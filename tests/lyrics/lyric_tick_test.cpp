/*
 * Tests the lyric timer's tick. LyricTick reads the player's state each period and updates the
 * time read-out, the progress bar, the lyric label and the overlay. It also asks the timer for one
 * extra tick just past the next timed line, or while a song loads, and hands ended songs to the
 * sequencer. A second part checks the retry back-off: RetryDelay and RetryText as tables, and
 * BackoffTest against a local station. BackoffTest drives the steps LyricTick takes
 * (ContinueWaiting, NoteSongPlaying, SongOver) at times on the test's own clock. SongRig supplies
 * the fake UI, player and overlay, and tests read controls through rig.c(...).
 */
#include "lyrics/lyric_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/control_ids.h"
#include "player/media_player.h"
#include "platform/formats/decode_image.h"
#include "platform/net/curl_http_getter.h"
#include "radio/offline_look.h"
#include "radio/song_sequencer.h"
#include "station/station.h"
#include "support/run_task.h"
#include "support/song_test_rig.h"

namespace orvane {
namespace {

using station::Endpoint;

// Expands to the four characters backslash, r, backslash, n, which a JSON string reads as a CR LF
// line break.
#define LE "\\r\\n"

// Two timed lines, at 21.00 s and 65.37 s.
const char* const kLyric = "{\"lyric\":\"[00:21.00]first line" LE "[01:05.37]second line" LE
                           "\",\"name\":\"Song\",\"sid\":\"1\"}";

// A song with only its sid set; starting songs with different sids is enough for the radio to tell
// them apart.
RadioSong SongNumbered(const std::string& sid) {
  RadioSong song;
  song.sid = sid;
  return song;
}

struct LyricTickTest : ::testing::Test {
  SongRig rig;
  void SetUp() override {
    rig.LoadSomething();
    // A 500 ms period; "Title - Artist" stays on the label until the first line's stamp is
    // reached.
    rig.ui.SetPeriod(kLyricTimer, 500);
    rig.state.currentSong.lyricResponse = kLyric;
    rig.state.currentSong.lyricText = "[00:21.00]first line" LE "[01:05.37]second line" LE;
    rig.ui.SetCaption(kLyricLabel, "Title - Artist");
  }
  void Playing(double position, double duration) {
    rig.media->state = kPlayStatePlaying;
    rig.media->position = position;
    rig.media->duration = duration;
  }
  // Runs one tick to completion at the real clock's current time.
  void Tick() { RunNow(LyricTick(rig.ctx, RetryClock::now())); }
};

TEST_F(LyricTickTest, EndedStatesStopTheTimerAndRequestTheNextSongOnce) {
  // These states count as a song ended. The timer is stopped and then restarted by the sequencer,
  // which makes two period writes and one new stream (SetUrl).
  for (int state : {kPlayStateUndefined, kPlayStateStopped, kPlayStateReady}) {
    SongRig r;
    r.LoadSomething();
    r.ui.SetPeriod(kLyricTimer, 500);
    r.media->state = state;
    RunNow(LyricTick(r.ctx, RetryClock::now()));
    // One song requested (one new stream), and the timer was stopped before
    // the sequencer started it again.
    EXPECT_EQ(std::count_if(r.media->calls.begin(), r.media->calls.end(),
                            [](const std::string& s) { return s.rfind("SetUrl:", 0) == 0; }),
              1)
        << state;
    EXPECT_EQ(r.c(kLyricTimer).period, 500) << state;
    EXPECT_EQ(r.c(kLyricTimer).periodWrites, 2) << state;
    EXPECT_EQ(r.state.currentSong.status, kNowPlaying) << state;
  }
}

TEST_F(LyricTickTest, OtherStatesChangeNothing) {
  // Paused, loading and media-ended states leave the read-out, bar, label, overlay, timer and
  // player untouched.
  for (int state :
       {kPlayStatePaused, kPlayStateBuffering, kPlayStateTransitioning, kPlayStateMediaEnded}) {
    rig.media->state = state;
    rig.media->position = 65.9;
    rig.media->duration = 221.4;
    Tick();
    EXPECT_EQ(rig.c(kTimeLabel).caption, "00:00/00:00") << state;
    EXPECT_EQ(rig.c(kGreenBar).width, 0) << state;
    EXPECT_EQ(rig.c(kLyricLabel).caption, "Title - Artist") << state;
    EXPECT_TRUE(rig.overlay->texts.empty()) << state;
    EXPECT_EQ(rig.c(kLyricTimer).period, 500) << state;
    EXPECT_TRUE(rig.media->calls.empty()) << state;
  }
}

TEST_F(LyricTickTest, ReadOutBarAndLineWhilePlaying) {
  // Whole seconds are used: 65.9 shows 01:05 and 221.4 shows 03:41. The bar is 65 / 221 * 390 =
  // 114.7, truncated to 114, so 390 is the full width.
  Playing(65.9, 221.4);
  Tick();
  EXPECT_EQ(rig.c(kTimeLabel).caption, "01:05 | 03:41");
  EXPECT_EQ(rig.c(kGreenBar).width, 114);  // 65 / 221 * 390 = 114.7
  EXPECT_EQ(rig.c(kLyricLabel).caption, "second line");
  ASSERT_EQ(rig.overlay->texts.size(), 1u);
  EXPECT_EQ(rig.overlay->texts.back(), rig.c(kLyricLabel).caption);

  // A second without a stamp keeps the line; the same line found again is
  // written again and the overlay repainted.
  Playing(66.2, 221.4);
  Tick();
  EXPECT_EQ(rig.c(kLyricLabel).caption, "second line");
  EXPECT_EQ(rig.overlay->texts.size(), 1u);
  Playing(65.4, 221.4);
  Tick();
  EXPECT_EQ(rig.overlay->texts.size(), 2u);
}

TEST_F(LyricTickTest, BeforeTheFirstStampKeepsTitleAndArtist) {
  Playing(5.0, 221.0);
  Tick();
  EXPECT_EQ(rig.c(kLyricLabel).caption, "Title - Artist");
  EXPECT_TRUE(rig.overlay->texts.empty());
}

TEST_F(LyricTickTest, AsksForItselfJustPastTheNextLinesSecond) {
  struct Case {
    const char* name;
    double position;
    int onceInMs;  // -1: nothing asked beside the period
  };
  // The wait runs to the start of the next second plus kPastTheSecondMs. From 20.3 that is 700 ms,
  // and from 20.999 it is 1 ms. From 64.5 it is 500 ms, even though the line's stamp is 65.37.
  // Nothing is asked from 21.4, since second 22 has no line, nor after the last line.
  const Case cases[] = {
      {"a line at the next second", 20.3, 700 + kPastTheSecondMs},
      {"a millisecond before it", 20.999, 1 + kPastTheSecondMs},
      {"its fraction is not waited for", 64.5, 500 + kPastTheSecondMs},
      {"no line at the next second", 21.4, -1},
      {"after the last line", 70.0, -1},
  };
  for (const Case& c : cases) {
    // Reset before each tick, to see whether the tick itself sets the request.
    rig.c(kLyricTimer).onceInMs = -1;
    Playing(c.position, 221.0);
    Tick();
    EXPECT_EQ(rig.c(kLyricTimer).onceInMs, c.onceInMs) << c.name;
  }

  // The moment so asked shows what a tick in that second shows, never
  // sooner: a reading still short of the second asks again.
  SongRig r;
  r.LoadSomething();
  r.ui.SetPeriod(kLyricTimer, 500);
  r.state.currentSong.lyricResponse = kLyric;
  r.ui.SetCaption(kLyricLabel, "Title - Artist");
  r.media->state = kPlayStatePlaying;
  r.media->duration = 221;
  // 20.9995 is still second 20 and shows nothing; 21.002 shows the first line once. Second 22 has
  // no line, so nothing further is asked.
  for (double position : {20.9995, 21.002}) {
    r.media->position = position;
    LyricLineDue(r.ctx);
  }
  EXPECT_EQ(r.c(kLyricLabel).caption, "first line");
  EXPECT_EQ(r.overlay->texts, std::vector<std::string>{"first line"});
  EXPECT_EQ(r.c(kTimeLabel).caption, "00:21 | 03:41");
  EXPECT_EQ(r.c(kLyricTimer).onceInMs, -1);
  EXPECT_EQ(r.c(kLyricTimer).period, 500);
  EXPECT_EQ(r.c(kLyricTimer).periodWrites, 1);  // the period itself untouched
}

TEST_F(LyricTickTest, ALineDueNeverEndsTheSongNorTouchesThePeriod) {
  // The end of a song stays with the period: a failing stream is not asked
  // past any sooner, and the service hears no more requests.
  for (int state : {kPlayStateUndefined, kPlayStateStopped, kPlayStateReady, kPlayStatePaused}) {
    SongRig r;
    r.LoadSomething();
    r.ui.SetPeriod(kLyricTimer, 500);
    r.state.currentSong.lyricResponse = kLyric;
    r.ui.SetCaption(kLyricLabel, "Title - Artist");
    r.media->state = state;
    r.media->position = 21.5;
    LyricLineDue(r.ctx);
    EXPECT_TRUE(r.media->calls.empty()) << state;
    EXPECT_EQ(r.c(kLyricTimer).period, 500) << state;
    EXPECT_EQ(r.c(kLyricTimer).periodWrites, 1) << state;
    EXPECT_EQ(r.c(kLyricLabel).caption, "Title - Artist") << state;
    EXPECT_EQ(r.c(kLyricTimer).onceInMs, -1) << state;
  }
}

TEST_F(LyricTickTest, PollsWhileTheSongLoadsSoItsFirstLineComesWithItsSound) {
  // While a song with timed lines is loading, each tick asks for another one kLoadPollMs later.
  const int loading[] = {kPlayStateTransitioning, kPlayStateBuffering};
  for (int state : loading) {
    SongRig r;
    r.LoadSomething();
    r.ui.SetPeriod(kLyricTimer, 500);
    r.state.currentSong.lyricResponse = kLyric;
    r.media->state = state;
    RunNow(LyricTick(r.ctx, RetryClock::now()));
    EXPECT_EQ(r.c(kLyricTimer).onceInMs, kLoadPollMs) << state;
  }
  // Nothing to show at the first sound, or the player at rest: no polls.
  struct Case {
    const char* name;
    int state;
    std::string response;
  };
  // There are no polls without a timed first line to show, or while the player is paused.
  const Case quiet[] = {
      {"untimed lyric", kPlayStateBuffering, "{\"lyric\":\"la la\",\"name\":\"x\"}"},
      {"no lyric", kPlayStateTransitioning, ""},
      {"paused", kPlayStatePaused, kLyric},
  };
  for (const Case& c : quiet) {
    SongRig r;
    r.LoadSomething();
    r.ui.SetPeriod(kLyricTimer, 500);
    r.state.currentSong.lyricResponse = c.response;
    r.media->state = c.state;
    RunNow(LyricTick(r.ctx, RetryClock::now()));
    EXPECT_EQ(r.c(kLyricTimer).onceInMs, -1) << c.name;
  }

  // A stream that stalls is left to the period after so many polls; the
  // next song polls again.
  SongRig r;
  r.LoadSomething();
  r.ui.SetPeriod(kLyricTimer, 500);
  r.state.currentSong.lyricResponse = kLyric;
  r.media->state = kPlayStateBuffering;
  // The poll count belongs to the started song. After kLoadPollsMax polls for sid 1, no more are
  // asked. Starting sid 2 allows polls again.
  r.state.radio.StartSong(SongNumbered("1"));
  for (int poll = 0; poll < kLoadPollsMax; ++poll) {
    r.c(kLyricTimer).onceInMs = -1;
    LyricLineDue(r.ctx);
    ASSERT_EQ(r.c(kLyricTimer).onceInMs, kLoadPollMs) << poll;
  }
  r.c(kLyricTimer).onceInMs = -1;
  LyricLineDue(r.ctx);
  EXPECT_EQ(r.c(kLyricTimer).onceInMs, -1);
  r.state.radio.StartSong(SongNumbered("2"));
  r.c(kLyricTimer).onceInMs = -1;
  LyricLineDue(r.ctx);
  EXPECT_EQ(r.c(kLyricTimer).onceInMs, kLoadPollMs);
}

TEST_F(LyricTickTest, ASongPutOnOrGoingOnAgainAsksForATickSoon) {
  // Registers a follower on the radio; its id is returned so it can be removed at the end.
  const int follower = TickSoonOnSongStarts(rig.ctx);
  RadioState& radio = rig.state.radio;
  radio.StartSong(SongNumbered("1"));
  // Starting a song and continuing after a pause each ask for a tick kLoadPollMs away; pausing
  // asks for nothing.
  EXPECT_EQ(rig.c(kLyricTimer).onceInMs, kLoadPollMs);
  rig.c(kLyricTimer).onceInMs = -1;
  radio.Pause();
  EXPECT_EQ(rig.c(kLyricTimer).onceInMs, -1);
  radio.Continue();
  EXPECT_EQ(rig.c(kLyricTimer).onceInMs, kLoadPollMs);

  // The tick that finds the song playing takes the place of the one asked:
  // with no line due at the next second, nothing more is asked.
  Playing(21.5, 221);
  Tick();
  EXPECT_EQ(rig.c(kLyricTimer).onceInMs, -1);
  radio.Unfollow(follower);
}

TEST_F(LyricTickTest, DurationAndPositionEdges) {
  struct Case {
    const char* name;
    double position, duration;
    std::string readOut;
    int width;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Durations under one second, infinite durations and NaN or negative positions all read as zero.
  // The bar is not capped by the duration: 300 / 200 * 390 = 585. Minutes are not folded into
  // hours, so 6000 s shows 100:00. Huge positions are clamped to kMaxTickSeconds.
  const Case cases[] = {
      {"duration not known yet", 12.5, 0.0, "00:12 | 00:00", 0},
      {"duration below a second", 12.5, 0.7, "00:12 | 00:00", 0},
      {"position beyond the duration", 300.0, 200.0, "05:00 | 03:20", 585},
      {"hundred minutes", 6000.0, 6000.0, "100:00 | 100:00", 390},
      {"NaN position", nan, 200.0, "00:00 | 03:20", 0},
      {"infinite duration", 10.0, inf, "00:10 | 00:00", 0},
      {"negative position", -3.0, 200.0, "00:00 | 03:20", 0},
      {"huge position", 1e300, 1.0, MediaPlayer::SecondsToText(kMaxTickSeconds) + " | 00:01",
       kMaxTickSeconds * 390},
  };
  for (const Case& c : cases) {
    Playing(c.position, c.duration);
    Tick();
    EXPECT_EQ(rig.c(kTimeLabel).caption, c.readOut) << c.name;
    EXPECT_EQ(rig.c(kGreenBar).width, c.width) << c.name;
  }
}

TEST_F(LyricTickTest, ResponsesWithoutTimedLines) {
  struct Case {
    const char* name;
    std::string response, lyricText;
    std::string want;  // 标签2 afterwards
  };
  // Without a response, or with the no-match text, the title stays. 暂无歌词 is shown as it is. A
  // lyric without stamps shows 当前歌词不支持滚动, and so does a response with no lyric field.
  const Case cases[] = {
      {"no response", "", "", "Title - Artist"},
      {"no match found", "没有匹配到歌词.", "", "Title - Artist"},
      {"song without lyrics", "{\"lyric\":\"暂无歌词\",\"name\":\"x\"}", "暂无歌词", "暂无歌词"},
      {"untimed lyric", "{\"lyric\":\"la la\",\"name\":\"x\"}", "la la", "当前歌词不支持滚动"},
      {"empty lyric", "{\"name\":\"x\"}", "", "当前歌词不支持滚动"},
  };
  for (const Case& c : cases) {
    SongRig r;
    r.LoadSomething();
    r.ui.SetCaption(kLyricLabel, "Title - Artist");
    r.state.currentSong.lyricResponse = c.response;
    r.state.currentSong.lyricText = c.lyricText;
    r.media->state = kPlayStatePlaying;
    r.media->position = 30;
    r.media->duration = 200;
    // Two ticks, to show that the label and overlay are rewritten on every tick while the song
    // plays.
    for (int tick = 0; tick < 2; ++tick) RunNow(LyricTick(r.ctx, RetryClock::now()));
    EXPECT_EQ(r.c(kLyricLabel).caption, c.want) << c.name;
    EXPECT_EQ(r.c(kTimeLabel).caption, "00:30 | 03:20") << c.name;
    if (c.want == "Title - Artist") {
      EXPECT_TRUE(r.overlay->texts.empty()) << c.name;
    } else {
      // Every tick while the song plays, label and overlay alike.
      EXPECT_EQ(r.overlay->texts, std::vector<std::string>(2, c.want)) << c.name;
    }
  }
}

}  // namespace
}  // namespace orvane

// Back-off after songs that fail to start.
namespace orvane {
namespace {

// Counts SetUrl calls, that is, streams put on the player.
int SongsAsked(const SongRig& r) {
  return static_cast<int>(std::count_if(r.media->calls.begin(), r.media->calls.end(),
                                        [](const std::string& s) { return s.rfind("SetUrl:", 0) == 0; }));
}

TEST(RetryDelayTest, FirstTwoFailuresGoOnAtOnceThenTheWaitDoublesUpToHalfAMinute) {
  // No wait for up to two failures. From the third, the wait starts at 2 s and doubles (2, 4, 8
  // and 16 s). From the seventh failure on, it stays at 30 s.
  const std::pair<int, long long> table[] = {{0, 0},     {1, 0},     {2, 0},     {3, 2000},
                                             {4, 4000},  {5, 8000},  {6, 16000}, {7, 30000},
                                             {8, 30000}, {9, 30000}, {40, 30000}};
  for (const auto& [failed, ms] : table) EXPECT_EQ(RetryDelay(failed).count(), ms) << failed;
  // The wait is shown in whole seconds rounded up, and never less than 1: 1500 ms shows 2 and 0 ms
  // shows 1.
  EXPECT_EQ(RetryText(std::chrono::milliseconds(1500)), "暂时连不上电台，2秒后重试");
  EXPECT_EQ(RetryText(std::chrono::milliseconds(0)), "暂时连不上电台，1秒后重试");
}

// The lyric tick's part of the back-off against the local station: songs
// put on by the real sequencer, a player that never plays them unless the
// test says so, and a clock of the test's own.
struct BackoffTest : ::testing::Test {
  station::Station station;
  SongRig r;
  RetryClock::time_point t0 = RetryClock::now();
  // The real HTTP request goes to the local station for both the API and the music. With the
  // player left undefined, every tick that is not waiting counts as a song ended.
  void SetUp() override {
    ASSERT_TRUE(station.Start());
    r.state.httpRequest = std::make_unique<HttpRequest>();
    r.state.service.api = station.BaseUrl();
    r.state.service.music = station.BaseUrl();
    r.LoadSomething();
    r.ui.SetPeriod(kLyricTimer, 500);
    r.media->state = kPlayStateUndefined;
  }
  // The station resets the playlist connection, so every playlist request fails.
  void RefusePlaylist() { station.SetFault(Endpoint::Playlist, {.fault = station::Fault::Reset}); }
  // Milliseconds after t0, truncated; the tests only use multiples of 0.5 s.
  RetryClock::time_point At(double seconds) const {
    return t0 + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }
  // The tick as LyricTick runs it, at a time of the test's choosing.
  void TickAt(double seconds) {
    // Follows LyricTick's branches. While waiting, only the wait advances. A playing song is noted
    // as heard. Otherwise the song is over and the next one is asked for.
    if (Waiting())
      EXPECT_TRUE(RunTask(ContinueWaiting(r.ctx, At(seconds))));
    else if (r.media->state == kPlayStatePlaying)
      NoteSongPlaying(r.ctx);
    else
      EXPECT_TRUE(RunTask(SongOver(r.ctx, At(seconds))));
  }
  bool Waiting() const { return r.state.radio.play() == PlayState::Waiting; }
  int PlaylistAsked() const { return static_cast<int>(station.Requests(Endpoint::Playlist).size()); }
};

TEST_F(BackoffTest, ThirdFailedSongWaitsWithTheOfflineLookAndCountsDown) {
  RefusePlaylist();
  TickAt(0.0);
  TickAt(0.5);
  EXPECT_EQ(PlaylistAsked(), 2) << "the first two failures move on at once";
  EXPECT_EQ(r.c(kBitRateLabel).caption, "Kbps") << "a failed song shows its empty values";
  EXPECT_TRUE(r.state.radio.indicatorRunning());

  // The third failure at 1.0 s starts a 2 s wait. At 2.1 s, 0.9 s remain and show as 1 s.
  TickAt(1.0);  // the third failure
  EXPECT_EQ(PlaylistAsked(), 2);
  ASSERT_TRUE(Waiting());
  EXPECT_EQ(r.c(kLyricTimer).period, 500) << "the ticks count down";
  EXPECT_EQ(r.c(kLyricLabel).caption, "暂时连不上电台，2秒后重试");
  EXPECT_EQ(r.overlay->texts.back(), "暂时连不上电台，2秒后重试");
  // Neither the failed song's empty values nor the last song's time.
  EXPECT_EQ(r.c(kTitleLabel).caption, kOfflineTitle);
  EXPECT_EQ(r.c(Ui::kWindow).caption, kOfflineTitle);
  EXPECT_EQ(r.c(kBitRateLabel).caption, kOfflineBitRate);
  EXPECT_EQ(r.c(kTimeLabel).caption, kOfflineTime);
  EXPECT_EQ(r.c(kGreenBar).width, 0);
  EXPECT_FALSE(r.state.radio.indicatorRunning()) << "the indicator stops while waiting";
  EXPECT_TRUE(r.state.radio.pausedLook()) << "nothing sounds: 继续播放 shows";

  TickAt(2.1);
  EXPECT_EQ(r.c(kLyricLabel).caption, "暂时连不上电台，1秒后重试");
  // The try at 3.0 fails as well, which is the fourth failure with a 4 s wait. The try at 7.0 is
  // the fifth, whose delay of 8 s is shown as 5 s while the playlist answers nothing.
  TickAt(3.0);
  EXPECT_EQ(PlaylistAsked(), 3) << "tried again when the wait is over";
  EXPECT_EQ(SongsAsked(r), 2) << "a try that gets no song puts nothing on";
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(r.c(kTitleLabel).caption, kOfflineTitle) << "the window stays as it was";
  EXPECT_EQ(r.c(kLyricLabel).caption, "暂时连不上电台，4秒后重试");
  TickAt(6.5);
  EXPECT_EQ(PlaylistAsked(), 3);
  TickAt(7.0);
  EXPECT_EQ(PlaylistAsked(), 4);
  EXPECT_EQ(r.c(kLyricLabel).caption, "暂时连不上电台，5秒后重试")
      << "the playlist is asked at least every 5 s while it answers nothing";
}

TEST_F(BackoffTest, PlaylistThatAnswersNothingIsAskedEveryFiveSecondsAndTheMusicComesBack) {
  RefusePlaylist();
  std::vector<double> asked;
  for (double t = 0; t <= 60.0; t += 0.5) {
    const int before = PlaylistAsked();
    TickAt(t);
    if (PlaylistAsked() > before) asked.push_back(t);
  }
  // After 3 and 7, tries come every 5 s. Once faults clear at 60 s, the try due at 57 + 5 = 62
  // succeeds.
  EXPECT_EQ(asked, (std::vector<double>{0, 0.5, 3, 7, 12, 17, 22, 27, 32, 37, 42, 47, 52, 57}));
  // The service answers again at 60 s: the next try puts a song on.
  station.ClearFaults();
  double back = -1;
  for (double t = 60.5; t <= 75.0 && back < 0; t += 0.5) {
    TickAt(t);
    if (!Waiting()) back = t;
  }
  EXPECT_EQ(back, 62.0);
  EXPECT_NE(r.c(kTitleLabel).caption, kOfflineTitle);
  EXPECT_TRUE(r.state.radio.indicatorRunning());
  EXPECT_FALSE(r.state.radio.pausedLook());
}

TEST_F(BackoffTest, StreamsThatFailWaitUpToHalfAMinute) {
  // The playlist answers, the player never plays: each try costs a stream.
  std::vector<double> songs;
  for (double t = 0; t <= 130.0; t += 0.5) {
    const int before = SongsAsked(r);
    TickAt(t);
    if (SongsAsked(r) > before) songs.push_back(t);
  }
  // Each song put on fails at the next tick, and its wait starts there. 3.5 + 4 = 7.5, 8 + 8 = 16,
  // 16.5 + 16 = 32.5, then 33 + 30 = 63 and every 30.5 s after.
  EXPECT_EQ(songs, (std::vector<double>{0, 0.5, 3, 7.5, 16, 32.5, 63, 93.5, 124}));
  EXPECT_TRUE(Waiting());
}

TEST_F(BackoffTest, RetryNowTriesAtOnceWithoutLengtheningTheWait) {
  RefusePlaylist();
  for (double t = 0; t <= 1.0; t += 0.5) TickAt(t);
  ASSERT_TRUE(Waiting());
  const int failed = r.state.retry.failedSongs;
  // A try on demand while waiting asks the playlist at once. When it fails, the failure count and
  // the period stay as they were.
  RunTask(RetryNow(r.ctx, At(1.2)));
  EXPECT_EQ(PlaylistAsked(), 3);
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(r.state.retry.failedSongs, failed);
  EXPECT_EQ(r.c(kLyricTimer).period, 500);

  station.ClearFaults();
  RunTask(RetryNow(r.ctx, At(1.4)));
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(SongsAsked(r), 3);
  // Not waiting: nothing to do.
  RunTask(RetryNow(r.ctx, At(1.6)));
  EXPECT_EQ(PlaylistAsked(), 4);
}

TEST_F(BackoffTest, LastSongHeardShowsItsCoverGreyedWhileWaiting) {
  // Fetches covers over real HTTP from the local station.
  CurlHttpGetter covers;  // the station's real cover
  Context withCovers{r.state, r.ui, r.screen, r.clipboard, r.shell, covers, "."};
  ASSERT_TRUE(RunTask(PlayNextSong(withCovers)));
  r.media->state = kPlayStatePlaying;
  TickAt(0.0);  // heard playing
  const std::string cover = r.c(kCover).picture;
  ASSERT_FALSE(cover.empty());
  r.media->state = kPlayStateStopped;
  RefusePlaylist();
  for (double t = 0.5; t <= 2.0; t += 0.5) TickAt(t);  // the end, then three failures
  ASSERT_TRUE(Waiting());
  // While waiting, the last cover is redrawn at most 120 pixels wide, with each pixel grey (equal
  // red, green and blue) and at least 150.
  const DecodedImage greyed = DecodeImage(r.c(kCover).picture);
  ASSERT_TRUE(greyed.ok()) << ToString(greyed.error);
  EXPECT_LE(greyed.width, 120);
  for (std::uint32_t p : greyed.pixels) {
    const std::uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    ASSERT_TRUE(red == green && green == blue) << std::hex << p;
    ASSERT_GE(red, 150u) << "faded towards white";
  }
}

TEST_F(BackoffTest, SongThatPlaysOrTheUsersChoiceEndsTheBackoff) {
  RefusePlaylist();
  for (double t = 0; t <= 1.0; t += 0.5) TickAt(t);
  ASSERT_TRUE(Waiting());
  // The next-song button or a channel choice: asked for at once.
  ASSERT_TRUE(RunTask(PlayNextSong(r.ctx)));
  EXPECT_EQ(PlaylistAsked(), 3);
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(r.state.retry.failedSongs, 0);

  // Two more failures, then a song that plays: the count starts afresh.
  station.ClearFaults();
  // The player is still undefined here, so these two ticks are failures; the playing tick at 2.5
  // resets the count before the song ends at 3.0.
  TickAt(1.5);
  TickAt(2.0);
  r.media->state = kPlayStatePlaying;
  TickAt(2.5);
  r.media->state = kPlayStateStopped;  // it ended after playing
  TickAt(3.0);
  EXPECT_EQ(r.state.retry.failedSongs, 0);
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(SongsAsked(r), 6);
}

TEST_F(BackoffTest, LyricTickHoldsTheNextSongBackWhileWaiting) {
  RefusePlaylist();
  // With the real clock, three ticks make three failures and the wait begins. Ticks in the next 2
  // s ask for nothing.
  for (int i = 0; i < 3; ++i) RunTask(LyricTick(r.ctx, RetryClock::now()));
  EXPECT_TRUE(Waiting());
  const int asked = PlaylistAsked();
  for (int i = 0; i < 3; ++i) RunTask(LyricTick(r.ctx, RetryClock::now()));
  EXPECT_EQ(PlaylistAsked(), asked) << "ticks within the 2 s wait ask for nothing";
}

}  // namespace
}  // namespace orvane
