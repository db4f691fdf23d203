#include "service/song_sequencer.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "service/listener_requests.h"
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

// Signed out, a song the listener sent to the bin is asked past, at most
// this many times in a row; then it plays after all.
constexpr int kLocalBinSkipsMax = 3;

// What just played: the song goes first in the history, with its heart.
void RememberSong(ProgramState& state, const PlaylistSong& song) {
  ListenerState& listener = state.listener;
  if (state.currentSong.sid.empty()) return;
  if (!listener.signedIn()) {
    // Signed out, a heart lives in the history only.
    const HistorySong* before = listener.history.Find(state.currentSong.sid);
    state.radio.SetHeart(before != nullptr && before->heart);
  }
  listener.history.Add({state.currentSong.sid, song.title, song.artist, song.albumtitle,
                        state.currentSong.album, static_cast<std::int64_t>(std::time(nullptr)),
                        state.radio.heart()});
  if (!listener.historyPath.empty()) SaveHistory(listener.historyPath, listener.history);
}

void FetchAndStartSong(Context& ctx, const std::string* answer = nullptr) {
  ProgramState& state = ctx.state;
  Ui& ui = ctx.ui;
  state.retry.waiting = false;
  state.retry.songPlayed = false;
  state.radio.SetPlay(PlayState::Loading);
  PlaylistSong song = answer ? TakePlaylist(state, *answer) : FetchPlaylist(state);
  for (int asked = 0; !state.listener.signedIn() && asked < kLocalBinSkipsMax &&
                      state.listener.localBins.count(state.currentSong.sid) != 0;
       ++asked)
    song = FetchPlaylist(state);
  RememberSong(state, song);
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

void PlayReportAnswer(Context& ctx, const std::string& answer) {
  // An answer without a song (a failed report) falls back to the next song.
  if (TextBetween(answer, "\"sid\":\"", "\",\"sha256\"").empty()) return PlayNextSong(ctx);
  ctx.state.retry.failedSongs = 0;
  FetchAndStartSong(ctx, &answer);
}

double PlayedSeconds(const ProgramState& state) {
  return state.player ? state.player->GetPosition() : 0.0;
}

void SkipToNextSong(Context& ctx) {
  const ProgramState& state = ctx.state;
  if (!state.listener.signedIn() || state.currentSong.sid.empty() || state.retry.waiting)
    return PlayNextSong(ctx);
  PlayReportAnswer(ctx, SendReport(ctx.state, 's', PlayedSeconds(state)));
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
  // Played to its end: the service hears of it; its short answer is not needed.
  if (retry.songPlayed && ctx.state.listener.signedIn() && ctx.state.player) {
    const double played =
        std::max(ctx.state.player->GetPosition(), ctx.state.player->GetDuration());
    SendReport(ctx.state, 'e', played);
  }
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
