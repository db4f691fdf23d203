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
// Beside the period, the tick asks for itself once more where a line is due
// before the next period would come: while the song plays, just after the
// next whole second that has a line; while it loads, every kLoadPollMs (for
// at most kLoadPollsMax polls a song), so its first line shows with its
// first sound.
Task<void> LyricTick(Context& ctx, RetryClock::time_point now);

inline constexpr int kLoadPollMs = 40;
inline constexpr int kLoadPollsMax = 150;
// How far past a line's second its tick is asked for, so that the player's
// position has reached the second when the tick reads it.
inline constexpr int kPastTheSecondMs = 2;

// A song put on, or a paused song going on, asks for a tick soon rather than
// at the next period: its line may be due at once. Returns the follower's id
// for RadioState::Unfollow.
int TickSoonOnSongStarts(Context& ctx);

}  // namespace orvane
