#include "app/remembered_state.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "app/window_behaviours.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "lyrics/lyric_settings.h"
#include "overlay/lyrics_window.h"
#include "overlay/overlay_place.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/text.h"

namespace orvane {
namespace {

constexpr std::string_view kVolumeKey = "Volume";
constexpr std::string_view kLyricsKey = "DesktopLyrics";
constexpr std::string_view kLeftKey = "LyricsLeft";
constexpr std::string_view kTopKey = "LyricsTop";
constexpr std::string_view kChannelKey = "Channel";
constexpr std::string_view kLockedKey = "LyricsLocked";
constexpr std::array<std::string_view, 6> kKeys{kVolumeKey, kLyricsKey,  kLeftKey,
                                                kTopKey,    kChannelKey, kLockedKey};

constexpr char kTrue[] = "真";
constexpr char kFalse[] = "假";

// Far beyond any desktop, yet far from overflowing a window's geometry.
constexpr int kPlaceLimit = 1'000'000;

// A whole decimal number and nothing else, within [lo, hi].
std::optional<int> WholeNumber(std::string_view text, int lo, int hi) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

bool ValidChannelId(std::string_view id) {
  return WholeNumber(id, -999'999'999, 999'999'999).has_value();
}

const ChannelItem* ListedChannel(std::string_view id, int* index = nullptr) {
  for (std::size_t i = 0; i < kChannelItems.size(); ++i) {
    if (!kChannelItems[i].isSeparator() && kChannelItems[i].id == id) {
      if (index) *index = static_cast<int>(i);
      return &kChannelItems[i];
    }
  }
  return nullptr;
}

}  // namespace

RememberedState ReadRememberedState(const std::string& path) {
  RememberedState r;
  if (!ProfileFileReadable(path)) return r;
  const std::vector<std::string> v = ReadProfileStrings(path, kRememberedSection, kKeys);
  r.volume = WholeNumber(v[0], 1, 100);
  if (v[1] == kTrue) r.lyricsShown = true;
  if (v[1] == kFalse) r.lyricsShown = false;
  r.overlayLeft = WholeNumber(v[2], -kPlaceLimit, kPlaceLimit);
  r.overlayTop = WholeNumber(v[3], -kPlaceLimit, kPlaceLimit);
  if (ValidChannelId(v[4])) r.channelId = v[4];
  if (v[5] == kTrue) r.lyricsLocked = true;
  if (v[5] == kFalse) r.lyricsLocked = false;
  return r;
}

std::optional<std::string> RestoreRemembered(Context& ctx, const RememberedState& remembered) {
  Ui& ui = ctx.ui;
  if (remembered.volume) {
    ui.SetSliderPosition(kVolumeSlider, *remembered.volume);
    OnSliderMoved(ctx);  // the player and the tip, as a move of the slider gives them
  }
  if (LyricsWindow* overlay = ctx.state.lyricsWindow.get()) {
    if (remembered.overlayLeft && remembered.overlayTop) {
      PlaceOverlay(*overlay, QPoint(*remembered.overlayLeft, *remembered.overlayTop));
    }
    // Before it is shown: a locked overlay never takes a click.
    if (remembered.lyricsLocked) overlay->SetLocked(*remembered.lyricsLocked);
  }
  if (remembered.lyricsShown.value_or(false) && ctx.state.overlayShown.empty()) {
    // As a press of the lyrics button shows them.
    ToggleOverlay(ctx);
  }
  if (!remembered.channelId || *remembered.channelId == kStartChannelId) return std::nullopt;
  int index = -1;
  if (ListedChannel(*remembered.channelId, &index)) ui.SetSelectedItem(kChooser, index);
  ctx.state.channelId = *remembered.channelId;
  return remembered.channelId;
}

void ShowRestoredChannel(Context& ctx, std::string_view channelId) {
  std::string name = ShownText(ctx.state.channelName);
  if (name.empty()) {
    // The service did not answer: a listed channel still has its name.
    if (const ChannelItem* item = ListedChannel(channelId)) name = std::string(item->text);
  }
  if (name.empty()) {
    // An artist's channel whose name cannot be had now: the start channel,
    // rather than a label that names nothing.
    ctx.state.channelId = std::string(kStartChannelId);
    ctx.ui.SetSelectedItem(kChooser, 0);
    ctx.ui.SetCaption(kChannelLabel, kStartChannelLabel);
    return;
  }
  ctx.ui.SetCaption(kChannelLabel, name + " MHz");
}

void SaveRememberedState(Context& ctx) {
  const std::string volume = std::to_string(ctx.ui.SliderPosition(kVolumeSlider));
  std::vector<std::pair<std::string_view, std::string_view>> writes;
  writes.emplace_back(kVolumeKey, volume);
  writes.emplace_back(kLyricsKey, ctx.state.overlayShown.empty() ? kFalse : kTrue);
  std::string left, top;
  if (const LyricsWindow* overlay = ctx.state.lyricsWindow.get(); overlay && overlay->IsCreated()) {
    // Where it started, it follows the desktop: a larger screen next time
    // still has it at the bottom. Empty values say so and clear an old place.
    const QPoint corner(overlay->GetLeft(), overlay->GetTop());
    if (corner != StartCorner(overlay->GetWidth(), overlay->GetHeight())) {
      left = std::to_string(corner.x());
      top = std::to_string(corner.y());
    }
    writes.emplace_back(kLeftKey, left);
    writes.emplace_back(kTopKey, top);
  }
  if (ValidChannelId(ctx.state.channelId)) writes.emplace_back(kChannelKey, ctx.state.channelId);
  if (const LyricsWindow* overlay = ctx.state.lyricsWindow.get(); overlay && overlay->IsCreated())
    writes.emplace_back(kLockedKey, overlay->IsLocked() ? kTrue : kFalse);
  // One replace of the file, as the lyric settings are written: a kill
  // while saving leaves the old values or the new ones.
  WriteProfileStrings(LyricSettingsPath(ctx), kRememberedSection, writes);
}

}  // namespace orvane
