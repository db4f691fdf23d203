#include "service/song_sequencer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "service/service_requests.h"
#include "service/site_url.h"

namespace orvane {
namespace {

RadioSong NamedSong(const CurrentSong& song) {
  RadioSong named;
  named.title = song.info(6);
  named.artist = song.info(4);
  named.albumTitle = song.info(2);
  named.albumPath = song.album;
  named.coverUrl = song.info(1);
  named.streamUrl = song.info(5);
  named.sid = song.sid;
  named.ssid = song.ssid;
  named.kbps = song.kbps;
  return named;
}

// Whole seconds as the retry line counts them: rounded up, at least 1.
int RetrySeconds(std::chrono::milliseconds left) {
  return static_cast<int>(std::clamp<long long>((left.count() + 999) / 1000, 1, 1'000'000));
}

void FillInfo(CurrentSong& song, const PlaylistSong& fetched) {
  song.info(1) = fetched.picture;
  song.info(2) = fetched.albumtitle;
  song.info(3) = fetched.picture;
  song.info(4) = fetched.artist;
  song.info(5) = fetched.url;
  song.info(6) = fetched.title;
}

constexpr int kFailuresWithoutWait = 2;
constexpr std::chrono::seconds kFirstWait{2};
constexpr std::chrono::seconds kLongestWait{60};

// Shows a line in the lyric label and the overlay, unless they show it already.
void ShowRetryLine(Context& ctx, const std::string& line) {
  if (ctx.ui.Caption(kLyricLabel) == line) return;
  ctx.ui.SetCaption(kLyricLabel, line);
  if (ctx.state.lyricsWindow) ctx.state.lyricsWindow->SetText(line);
}

void FetchAndStartSong(Context& ctx) {
  ProgramState& state = ctx.state;
  Ui& ui = ctx.ui;
  state.retry.waiting = false;
  state.retry.songPlayed = false;
  state.radio.SetPlay(PlayState::Loading);
  const PlaylistSong song = FetchPlaylist(state);
  FillInfo(state.currentSong, song);
  state.currentSong.status = kNowPlaying;

  // CurrentSong keeps the service's raw values; the user reads them with their
  // escapes undone and cut to a length a label can hold.
  const std::string title = ShownText(song.title);
  const std::string titleAndArtist = title + " - " + ShownText(song.artist);
  ui.SetCaption(kTitleLabel, title);
  ui.SetCaption(kLyricLabel, titleAndArtist);
  ui.SetCaption(kBitRateLabel, ShownText(state.currentSong.kbps) + "Kbps");
  ui.SetCaption(Ui::kWindow, titleAndArtist);
  if (state.lyricsWindow) state.lyricsWindow->SetText(titleAndArtist);
  state.radio.SetSong(NamedSong(state.currentSong));

  // The picture URL keeps the response's "\/" escapes; the network wants them undone.
  // Empty bytes (no picture, failed fetch) clear the cover.
  const std::string cover =
      song.picture.empty() ? std::string() : ctx.http.Get(UndoJsonSlashes(song.picture));
  ui.SetPicture(kCover, cover);

  StartPlayback(ctx, song.url);
  ui.SetAnimationRunning(kIndicator, true);
  FetchLyric(state);
  ui.SetPeriod(kLyricTimer, kLyricTickMs);

  const bool hasAlbumPage = ContainsText(state.currentSong.album, "subject");
  ui.SetPointer(kCover, hasAlbumPage ? MousePointer::Hand : MousePointer::Default);
  ui.SetVisible(kSimilarButton, hasAlbumPage);
}

}  // namespace

void PlayNextSong(Context& ctx) {
  ctx.state.retry.failedSongs = 0;
  FetchAndStartSong(ctx);
}

std::chrono::milliseconds RetryDelay(int failedSongs) {
  if (failedSongs <= kFailuresWithoutWait) return std::chrono::milliseconds(0);
  const int doublings = std::min(failedSongs - kFailuresWithoutWait - 1, 6);
  return std::min<std::chrono::milliseconds>(kFirstWait * (1 << doublings), kLongestWait);
}

std::string RetryText(std::chrono::milliseconds left) {
  return "暂时连不上电台，" + std::to_string(RetrySeconds(left)) + "秒后重试";
}

void NoteSongPlaying(Context& ctx) {
  ctx.state.retry.songPlayed = true;
  ctx.state.retry.failedSongs = 0;
  ctx.state.radio.NoteHeardPlaying();
}

void SongOver(Context& ctx, RetryClock::time_point now) {
  SongRetry& retry = ctx.state.retry;
  retry.failedSongs = retry.songPlayed ? 0 : retry.failedSongs + 1;
  const std::chrono::milliseconds delay = RetryDelay(retry.failedSongs);
  if (delay.count() == 0) {
    ctx.ui.SetPeriod(kLyricTimer, 0);
    FetchAndStartSong(ctx);
    return;
  }
  // The lyric timer keeps running: its ticks count down to the next try.
  retry.waiting = true;
  retry.nextTry = now + delay;
  ctx.ui.SetAnimationRunning(kIndicator, false);
  ShowRetryLine(ctx, RetryText(delay));
  ctx.state.radio.SetWaiting(RetrySeconds(delay));
}

void ContinueWaiting(Context& ctx, RetryClock::time_point now) {
  SongRetry& retry = ctx.state.retry;
  if (now < retry.nextTry) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retry.nextTry - now);
    ShowRetryLine(ctx, RetryText(left));
    ctx.state.radio.SetWaiting(RetrySeconds(left));
    return;
  }
  ctx.ui.SetPeriod(kLyricTimer, 0);
  FetchAndStartSong(ctx);
}

void StartPlayback(Context& ctx, std::string_view url) {
  MediaPlayer* player = ctx.state.player.get();
  if (player == nullptr) return;
  // Setting the URL starts playing; no separate Play follows.
  player->SetUrl(url);
  player->SetVolume(std::to_string(ctx.ui.SliderPosition(kVolumeSlider)));
}

void PlaySimilar(Context& ctx) {
  ProgramState& state = ctx.state;
  // Taken now: the waits below let a song change run, and the label must name
  // the artist whose album page chose the channel.
  const std::string artist = state.currentSong.info(4);
  const std::optional<std::string> pageUrl =
      MusicSiteUrl(state.service.music, state.currentSong.album);
  // An address that leaves the music site is not fetched: the page counts as
  // empty and the channel becomes "", as with a page without a link.
  const std::string page = pageUrl ? ctx.http.GetPage(*pageUrl) : std::string();
  const std::string newId = TextBetween(page, "cid=", "&amp");
  ctx.ui.WaitDispatching(kSimilarWaitMs);
  state.channelId = newId;
  FetchChannelInfo(state);
  state.radio.SetChannel(state.channelId, state.channelName);
  ctx.ui.WaitDispatching(kSimilarWaitMs);
  ctx.ui.SetCaption(kChannelLabel, ShownText(artist) + " MHz");
  PlayNextSong(ctx);
}

void BindSequencer(Context& ctx) {
  ctx.ui.Bind(kSimilarButton, UiEvent::Clicked, [&ctx] { PlaySimilar(ctx); });
}

}  // namespace orvane
