#pragma once
// The song sequencer: the next song of the current channel, from the playlist
// request to a playing stream, its labels, cover, overlay line, lyric and the
// running lyric timer. Called by the next-song button, channel choice, the
// similar-songs button and the lyric timer at the end of a song.
//
// Each is a coroutine: where it waits for a request the thread goes on, and
// the handler that called it keeps the lane (nothing else's handler starts
// until it has ended; radio/ and app/ arrange that through the lane).

#include <chrono>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/async/task.h"

namespace orvane {

using RetryClock = std::chrono::steady_clock;

// Fetches one song for channelId and puts it on: every CurrentSong field, the
// labels, the window title, the overlay, the stream, the cover and the lyric
// (fetched at the same time, while the stream starts), and `times` at 500 ms.
// Checks nothing: a failed request shows empty values. Called by the user's
// actions, it also ends a back-off (below) and forgets the songs that failed
// before.
Task<void> PlayNextSong(Context& ctx);

// A report's answer is a new playlist: its first song goes on as
// PlayNextSong puts one on; an answer without a song falls back to PlayNextSong.
Task<void> PlayReportAnswer(Context& ctx, std::string answer);
// The seconds of the song now on that have been played.
double PlayedSeconds(const ProgramState& state);
// The next-song button: signed in and with a song on, the service hears
// that it was skipped (type=s) and its answer gives the next song; else
// PlayNextSong.
Task<void> SkipToNextSong(Context& ctx);

// Back-off. A song fails when the player ends it without ever having played
// it (no playlist answer, a stream that does not start). The first two failed
// songs in a row are followed at once by the next; from the third on, the
// next try waits RetryDelay: 2, 4, 8, 16, then 30 seconds. While the
// playlist itself answers nothing the wait is never longer than
// kAskPlaylistEvery: the playlist is the one request that says the radio can
// play again, and asking it is one small request, so the music is back a few
// seconds after the service is; the longer waits are for songs whose streams
// fail, which cost a stream each.
//
// Meanwhile the radio waits: the window shows the offline look
// (radio/offline_look.h), the lyric label and the overlay say when the next
// try comes, and a try asks the playlist alone, changing nothing on the
// window unless a song comes. A song that plays, the next-song button and a
// channel choice end it.
inline constexpr std::chrono::milliseconds kAskPlaylistEvery{5000};
std::chrono::milliseconds RetryDelay(int failedSongs);

// "暂时连不上电台，N秒后重试": the line shown while waiting `left`.
std::string RetryText(std::chrono::milliseconds left);

// For the lyric tick: the player is playing the song now on.
void NoteSongPlaying(Context& ctx);
// For the lyric tick: the player has ended the song now on (stopped,
// undefined or ready). Asks for the next song at once, or starts waiting.
// `times` is stopped before anything is asked, as the tick does.
Task<void> SongOver(Context& ctx, RetryClock::time_point now);
// For the lyric tick while the radio waits: the countdown, and the next try
// once it is time.
Task<void> ContinueWaiting(Context& ctx, RetryClock::time_point now);
// A waiting radio tries at once (the network came back, 继续播放 was
// pressed); the wait does not grow when nothing comes. Does nothing unless
// the radio waits.
Task<void> RetryNow(Context& ctx, RetryClock::time_point now);

// Hands the stream to the player with the volume.
void StartPlayback(Context& ctx, std::string_view url);

// similar clicked: switches to the channel the album page links to (its "cid="),
// labels it with the playing song's artist and plays from it. The page is
// fetched only when its address stays on the music site.
Task<void> PlaySimilar(Context& ctx);

}  // namespace orvane
