#pragma once
// The lyric timer `times` (500 ms while a song is on): at the end of a song it
// stops itself and asks for the next one; while the song plays it writes the
// time read-out, the progress bar and the lyric line of the current second to
// the lyric label and the overlay.

#include "core/context.h"
#include "platform/async/task.h"
#include "radio/song_sequencer.h"

namespace orvane {

// Position and duration in whole seconds as the tick uses them: truncated
// toward zero. NaN, infinities and negative readings count as 0, readings past
// kMaxTickSeconds as kMaxTickSeconds, so the read-out and the bar width stay
// well inside int.
inline constexpr int kMaxTickSeconds = 5'000'000;
int WholeSeconds(double seconds);

// The green bar's width: position / duration * 390, truncated; 0 when the
// duration is 0. Not clamped to the track: a position past the end draws longer.
int ProgressWidth(int position, int duration);

// The tick at `now` (the clock is the caller's, so tests drive the real tick).
// While the song plays it also asks for LyricLineDue just past the next
// whole second that has a line, when that comes before the next period.
Task<void> LyricTick(Context& ctx, RetryClock::time_point now);

// The moment a tick asked for (the timer's Due event): while the song
// plays, the read-out, the bar and the line of the second the player has
// reached, as a tick shows them, and the next line's moment asked for;
// while it loads, another look in kLoadPollMs (at most kLoadPollsMax looks
// a song), so that its first line shows with its first sound. The end of a
// song, and the song being heard playing, are left to the period.
void LyricLineDue(Context& ctx);

inline constexpr int kLoadPollMs = 40;
inline constexpr int kLoadPollsMax = 150;
// How far past a line's second it is asked for, so that the player's
// position has reached the second when it is read.
inline constexpr int kPastTheSecondMs = 2;

// A song put on, or a paused song going on, asks for LyricLineDue soon:
// its line may be due at once. Returns the follower's id for
// RadioState::Unfollow.
int TickSoonOnSongStarts(Context& ctx);

}  // namespace orvane
