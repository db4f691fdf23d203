#pragma once
// What the player remembers from one run to the next beyond the lyric look:
// the volume, whether the desktop lyrics are on, where the overlay stands,
// whether it is locked and the channel. Kept in gcsz.ini in a section of its own ("Orvane"), beside
// section GECI, which stays as it is, so an older copy still reads its file.

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"

namespace orvane {

inline constexpr char kRememberedSection[] = "Orvane";

// The values as read from the file; a missing or damaged one is nullopt and
// its control keeps the start value.
struct RememberedState {
  std::optional<int> volume;  // 1..100, the slider's range
  std::optional<bool> lyricsShown;
  std::optional<int> overlayLeft;  // the overlay's corner, screen coordinates
  std::optional<int> overlayTop;
  std::optional<bool> lyricsLocked;
  std::optional<std::string> channelId;  // a channel number, as the service names it
};

// Reads the section from the settings file; anything unreadable reads as nullopt.
RememberedState ReadRememberedState(const std::string& path);

// Creation handler, after the overlay has been created and given its look:
// the volume (slider and player), the overlay's place, its lock and whether it
// is shown, and the channel the next-song button plays. Returns the channel restored,
// or nullopt when the start channel stays.
std::optional<std::string> RestoreRemembered(Context& ctx, const RememberedState& remembered);

// The channel label for a restored channel, once its information is in.
void ShowRestoredChannel(Context& ctx, std::string_view channelId);

// Closing handler: writes the section in one replace of the file.
void SaveRememberedState(Context& ctx);

}  // namespace orvane
