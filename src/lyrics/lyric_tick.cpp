#include "lyrics/lyric_tick.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "lyrics/lyric_lookup.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "player/playback.h"
#include "radio/song_sequencer.h"

namespace orvane {
namespace {

constexpr std::string_view kNoMatch = "没有匹配到歌词.";
constexpr std::string_view kNoLyric = "暂无歌词";
constexpr std::string_view kNotScrollable = "当前歌词不支持滚动";

void ShowLine(Context& ctx, std::string_view line) {
  ctx.ui.SetCaption(kLyricLabel, line);
  // The overlay shows exactly what the label shows.
  if (ctx.state.lyricsWindow) ctx.state.lyricsWindow->SetText(ctx.ui.Caption(kLyricLabel));
}

void ShowLyricStatus(Context& ctx, std::string_view status) {
  ctx.ui.SetCaption(kLyricLabel, status);
  if (ctx.state.lyricsWindow) ctx.state.lyricsWindow->SetText(status);
}

bool HasTimedLines(const CurrentSong& song) {
  return !song.lyricResponse.empty() && song.lyricResponse != kNoMatch &&
         ContainsText(song.lyricResponse, "[");
}

void ShowPlayback(Context& ctx, const Playback& player, double reading) {
  const int position = WholeSeconds(reading);
  const int duration = WholeSeconds(player.Duration());
  ctx.ui.SetCaption(kTimeLabel, MediaPlayer::SecondsToText(position) + " | " +
                                    MediaPlayer::SecondsToText(duration));
  ctx.ui.SetWidth(kGreenBar, ProgressWidth(position, duration));

  const CurrentSong& song = ctx.state.currentSong;
  if (song.lyricResponse.empty() || song.lyricResponse == kNoMatch) return;
  const std::string line = FindLyricLine(song.lyricResponse, MediaPlayer::SecondsToText(position));
  if (!line.empty()) ShowLine(ctx, ShownText(line));
  if (!ContainsText(song.lyricResponse, "[")) {
    ShowLyricStatus(ctx, song.lyricText == kNoLyric ? kNoLyric : kNotScrollable);
  }
}

// The next whole second's line is due when the player reaches that second,
// which may come well before the next period: the tick is asked for then.
void TickAtNextLine(Context& ctx, double reading) {
  const CurrentSong& song = ctx.state.currentSong;
  if (!std::isfinite(reading) || reading < 0 || !HasTimedLines(song)) return;
  const int next = WholeSeconds(reading) + 1;
  if (next >= kMaxTickSeconds) return;
  if (FindLyricLine(song.lyricResponse, MediaPlayer::SecondsToText(next)).empty()) return;
  // A hair under a whole millisecond is that millisecond (20.3 s: 700 ms to go).
  const double ms = std::ceil((next - reading) * 1000.0 - 1e-6);
  ctx.ui.TickOnceIn(kLyricTimer, static_cast<int>(ms) + kPastTheSecondMs);
}

// Polls while a song loads are counted per song: a stream that stalls is
// left to the period.
struct LoadPolls {
  const RadioState* radio = nullptr;
  std::uint64_t song = 0;
  int taken = 0;
};
LoadPolls gLoadPolls;

bool TakeLoadPoll(const RadioState& radio) {
  if (gLoadPolls.radio != &radio || gLoadPolls.song != radio.songSerial())
    gLoadPolls = LoadPolls{&radio, radio.songSerial(), 0};
  return gLoadPolls.taken++ < kLoadPollsMax;
}

// What a tick shows while the song plays, and the next line's moment.
void ShowPlaying(Context& ctx, const Playback& player) {
  const double reading = player.Position();
  ShowPlayback(ctx, player, reading);
  // This takes the place of a look asked for sooner (a song's start).
  ctx.ui.TickOnceIn(kLyricTimer, -1);
  TickAtNextLine(ctx, reading);
}

// Loading, or waiting for data: the first sound may come any moment.
void LookAgainWhileLoading(Context& ctx, PlaybackState state) {
  if (state == PlaybackState::Loading && HasTimedLines(ctx.state.currentSong) &&
      TakeLoadPoll(ctx.state.radio))
    ctx.ui.TickOnceIn(kLyricTimer, kLoadPollMs);
}

}  // namespace

int WholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  if (seconds >= kMaxTickSeconds) return kMaxTickSeconds;
  return static_cast<int>(seconds);  // truncation toward zero
}

int ProgressWidth(int position, int duration) {
  if (duration <= 0 || position <= 0) return 0;
  return static_cast<int>(static_cast<double>(position) / duration * kTrackWidth);
}

Task<void> LyricTick(Context& ctx, RetryClock::time_point now) {
  if (ctx.state.player == nullptr) co_return;
  const Playback player(ctx.state);
  if (ctx.state.radio.play() == PlayState::Waiting) {
    // Songs have failed one after another: the next try waits (song_sequencer.h).
    co_await ContinueWaiting(ctx, now);
    co_return;
  }
  // Stopped, ready after the end, or nothing at all: the song is over.
  if (player.Over()) {
    // The timer is stopped before the next song is fetched, so no tick runs meanwhile.
    co_await SongOver(ctx, now);
    co_return;
  }
  const PlaybackState state = player.State();
  if (state == PlaybackState::Playing) {
    NoteSongPlaying(ctx);
    ctx.state.radio.SetLength(player.Duration());
    ShowPlaying(ctx, player);
  } else {
    LookAgainWhileLoading(ctx, state);
  }
}

// Only what the window and the overlay show: that the song is heard playing
// (the radio's state, its look, the desktop's note of it) stays with the
// period, as the end of a song does.
void LyricLineDue(Context& ctx) {
  if (ctx.state.player == nullptr || ctx.state.radio.play() == PlayState::Waiting) return;
  const Playback player(ctx.state);
  const PlaybackState state = player.State();
  if (state == PlaybackState::Playing)
    ShowPlaying(ctx, player);
  else
    LookAgainWhileLoading(ctx, state);
}

int TickSoonOnSongStarts(Context& ctx) {
  return ctx.state.radio.Follow([&ctx](unsigned changes) {
    if ((changes & (kSongChanged | kPlayChanged)) && ctx.state.radio.songOn())
      ctx.ui.TickOnceIn(kLyricTimer, kLoadPollMs);
  });
}

}  // namespace orvane
