#include "radio/song_sequencer.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/async/alongside.h"
#include "core/window_metrics.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "player/playback.h"
#include "radio/offline_look.h"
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
// Short enough that the music comes back soon after the network does.
constexpr std::chrono::seconds kLongestWait{30};

// The wait before the next try: the back-off, but never longer than
// kAskPlaylistEvery while the playlist answers nothing.
std::chrono::milliseconds WaitBeforeNextTry(const SongRetry& retry) {
  const std::chrono::milliseconds delay = RetryDelay(retry.failedSongs);
  if (!retry.nothingAnswered) return delay;
  return std::min<std::chrono::milliseconds>(delay, kAskPlaylistEvery);
}

bool AnswerHasSong(std::string_view answer) {
  return !TextBetween(answer, "\"sid\":\"", "\",\"sha256\"").empty();
}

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
  if (!state.radio.signedIn()) {
    // Signed out, a heart lives in the history only.
    const HistorySong* before = listener.history.Find(state.currentSong.sid);
    state.radio.SetHeart(before != nullptr && before->heart);
  }
  listener.history.Add({state.currentSong.sid, song.title, song.artist, song.albumtitle,
                        state.currentSong.album, static_cast<std::int64_t>(std::time(nullptr)),
                        state.radio.heart()});
  SaveListenHistory(listener);
}

// The cover's bytes, or none: no picture, or a failed fetch, clears the cover.
Task<std::string> FetchCover(Context& ctx, std::string picture) {
  if (picture.empty()) co_return std::string();
  // The picture URL keeps the response's "\/" escapes; the network wants them undone.
  std::string url = UndoJsonSlashes(picture);
  std::string bytes = co_await ctx.http.Get(std::move(url));
  co_return bytes;
}

Task<void> FetchAndStartSong(Context& ctx, const std::string* answer = nullptr) {
  ProgramState& state = ctx.state;
  Ui& ui = ctx.ui;
  state.retry.songPlayed = false;
  // The player gets ready while the playlist is asked for.
  if (state.player && state.player->control()) state.player->control()->Prepare();
  PlaylistSong song;
  if (answer)
    song = TakePlaylist(state, *answer);
  else
    song = co_await FetchPlaylist(state);
  for (int asked = 0; !state.radio.signedIn() && asked < kLocalBinSkipsMax &&
                      state.listener.localBins.count(state.currentSong.sid) != 0;
       ++asked)
    song = co_await FetchPlaylist(state);
  // The service refused the session on a channel only a listener may play:
  // the radio goes back to the start channel rather than put on a song that
  // is not there.
  if (!state.radio.signedIn() && IsListenerChannel(state.channelId)) {
    state.radio.SetChannelId(std::string(kStartChannelId));
    co_await FetchChannelInfo(state);
    ui.SetCaption(kChannelLabel, kStartChannelLabel);
    song = co_await FetchPlaylist(state);
  }
  state.retry.nothingAnswered = state.currentSong.sid.empty();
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
  // A song start shows the playing look with the indicator running, whatever
  // the look was: the sound is coming.
  state.radio.StartSong(NamedSong(state.currentSong));

  // Sound first: the stream starts now, and the cover and the lyric are
  // fetched at the same time while it does.
  StartPlayback(ctx, song.url);
  Alongside<std::string> cover(FetchCover(ctx, song.picture));
  co_await FetchLyric(state);
  std::string coverBytes = co_await cover;
  ui.SetPicture(kCover, coverBytes);
  state.retry.songCover = std::make_shared<const std::string>(std::move(coverBytes));
  ui.SetPeriod(kLyricTimer, kLyricTickMs);

  const bool hasAlbumPage = ContainsText(state.currentSong.album, "subject");
  ui.SetPointer(kCover, hasAlbumPage ? MousePointer::Hand : MousePointer::Default);
  ui.SetVisible(kSimilarButton, hasAlbumPage);
}

// Waiting: the playlist is asked alone, and only a song in its answer
// changes what the window shows. True when a song went on.
Task<bool> TryWhileWaiting(Context& ctx) {
  ProgramState& state = ctx.state;
  std::string url = PlaylistUrl(state);
  std::string answer = co_await ListenerServiceRequest(state, std::move(url));
  if (AnswerHasSong(answer)) {
    co_await FetchAndStartSong(ctx, &answer);
    co_return true;
  }
  // A listener's channel after the service ended the session: the whole way,
  // which goes back to the start channel.
  if (!state.radio.signedIn() && IsListenerChannel(state.channelId)) {
    co_await FetchAndStartSong(ctx);
    co_return true;
  }
  state.retry.nothingAnswered = true;
  co_return false;
}

// The next try comes after the wait that the failed songs call for; the
// lyric timer counts down to it.
void WaitForNextTry(Context& ctx, RetryClock::time_point now) {
  const std::chrono::milliseconds delay = WaitBeforeNextTry(ctx.state.retry);
  ctx.state.retry.nextTry = now + delay;
  ShowRetryLine(ctx, RetryText(delay));
  ctx.state.radio.SetWaiting(RetrySeconds(delay));
  ctx.ui.SetPeriod(kLyricTimer, kLyricTickMs);
}

}  // namespace

Task<void> PlayNextSong(Context& ctx) {
  ctx.state.retry.failedSongs = 0;
  co_await FetchAndStartSong(ctx);
}

Task<void> PlayReportAnswer(Context& ctx, std::string answer) {
  // An answer without a song (a failed report) falls back to the next song.
  if (TextBetween(answer, "\"sid\":\"", "\",\"sha256\"").empty()) {
    co_await PlayNextSong(ctx);
    co_return;
  }
  ctx.state.retry.failedSongs = 0;
  co_await FetchAndStartSong(ctx, &answer);
}

double PlayedSeconds(const ProgramState& state) {
  return Playback(state).Position();
}

Task<void> SkipToNextSong(Context& ctx) {
  const ProgramState& state = ctx.state;
  if (!state.radio.signedIn() || state.currentSong.sid.empty() ||
      state.radio.play() == PlayState::Waiting) {
    co_await PlayNextSong(ctx);
    co_return;
  }
  std::string answer = co_await SendReport(ctx.state, 's', PlayedSeconds(state));
  co_await PlayReportAnswer(ctx, std::move(answer));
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
  SongRetry& retry = ctx.state.retry;
  retry.songPlayed = true;
  retry.failedSongs = 0;
  retry.nothingAnswered = false;
  retry.heardCover = retry.songCover;
  ctx.state.radio.NoteHeardPlaying();
}

Task<void> SongOver(Context& ctx, RetryClock::time_point now) {
  SongRetry& retry = ctx.state.retry;
  // No tick runs while the next song is asked for.
  ctx.ui.SetPeriod(kLyricTimer, 0);
  // Played to its end: the service hears of it; its short answer is not needed.
  if (retry.songPlayed && ctx.state.radio.signedIn() && ctx.state.player) {
    const Playback player(ctx.state);
    const double played = std::max(player.Position(), player.Duration());
    co_await SendReport(ctx.state, 'e', played);
  }
  retry.failedSongs = retry.songPlayed ? 0 : retry.failedSongs + 1;
  if (RetryDelay(retry.failedSongs).count() == 0) {
    co_await FetchAndStartSong(ctx);
    co_return;
  }
  // The lyric timer runs on: its ticks count down to the next try. The
  // window says the radio is offline rather than show the failed song's
  // empty values or the last song's time.
  WaitForNextTry(ctx, now);
  ShowOfflineLook(ctx);
}

Task<void> ContinueWaiting(Context& ctx, RetryClock::time_point now) {
  SongRetry& retry = ctx.state.retry;
  if (now < retry.nextTry) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retry.nextTry - now);
    ShowRetryLine(ctx, RetryText(left));
    ctx.state.radio.SetWaiting(RetrySeconds(left));
    co_return;
  }
  ctx.ui.SetPeriod(kLyricTimer, 0);
  const bool songOn = co_await TryWhileWaiting(ctx);
  if (songOn) co_return;
  ++retry.failedSongs;
  WaitForNextTry(ctx, now);
}

Task<void> RetryNow(Context& ctx, RetryClock::time_point now) {
  if (ctx.state.radio.play() != PlayState::Waiting) co_return;
  // No tick tries meanwhile.
  ctx.ui.SetPeriod(kLyricTimer, 0);
  const bool songOn = co_await TryWhileWaiting(ctx);
  if (songOn) co_return;
  // Not one of the failed songs that lengthen the wait: the countdown starts again.
  WaitForNextTry(ctx, now);
}

void StartPlayback(Context& ctx, std::string_view url) {
  // Setting the URL starts playing; no separate Play follows. Muted, the
  // new song starts silent.
  Playback(ctx.state).Load(url, ctx.state.radio.muted() ? 0 : ctx.state.radio.volume());
}

Task<void> PlaySimilar(Context& ctx) {
  ProgramState& state = ctx.state;
  // Taken now: the waits below let a song change run, and the label must name
  // the artist whose album page chose the channel.
  const std::string artist = state.currentSong.info(4);
  const std::optional<std::string> pageUrl =
      MusicSiteUrl(state.service.music, state.currentSong.album);
  // An address that leaves the music site is not fetched: the page counts as
  // empty and the channel becomes "", as with a page without a link.
  std::string page;
  if (pageUrl) page = co_await ctx.http.GetPage(*pageUrl);
  const std::string newId = TextBetween(page, "cid=", "&amp");
  co_await ctx.ui.WaitDispatching(kSimilarWaitMs);
  state.radio.SetChannelId(newId);
  co_await FetchChannelInfo(state);
  co_await ctx.ui.WaitDispatching(kSimilarWaitMs);
  ctx.ui.SetCaption(kChannelLabel, ShownText(artist) + " MHz");
  co_await PlayNextSong(ctx);
}

}  // namespace orvane
