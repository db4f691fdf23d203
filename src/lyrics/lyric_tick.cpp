#include "lyrics/lyric_tick.h"

#include <cmath>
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

void ShowPlayback(Context& ctx, const Playback& player) {
  const int position = WholeSeconds(player.Position());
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
  if (player.State() == PlaybackState::Playing) {
    NoteSongPlaying(ctx);
    ctx.state.radio.SetLength(player.Duration());
    ShowPlayback(ctx, player);
  }
}

}  // namespace orvane
