#pragma once
// How the window looks while the radio waits to retry: no empty or stale
// value of the last song that failed, but a clear line that the radio is
// offline, the last song heard playing as a greyed cover, the time read-out
// and the bar at their start, and the paused look with the indicator still.

#include <string>
#include <string_view>

#include "core/context.h"

namespace orvane {

inline constexpr char kOfflineTitle[] = "电台暂时离线";
inline constexpr char kOfflineBitRate[] = "离线";
inline constexpr char kOfflineTime[] = "00:00 | 00:00";

// Shows the offline look (the lyric label and the overlay carry the retry
// line, which the sequencer keeps counting down).
void ShowOfflineLook(Context& ctx);

// The picture faded to light grey over white, as an uncompressed BMP of at
// most `side` x `side` pixels; empty when the bytes are no picture.
std::string GreyedPicture(std::string_view bytes, int side);

}  // namespace orvane
