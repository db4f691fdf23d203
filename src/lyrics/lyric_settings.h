#pragma once
// The nine lyric display settings: they live in the controls of the settings
// panel (settings-group) and in gcsz.ini, section GECI, nowhere else.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/async/task.h"

namespace orvane {

inline constexpr char kLyricSettingsFile[] = "gcsz.ini";
inline constexpr char kLyricSettingsSection[] = "GECI";

// ctx.settingsDirectory + "/gcsz.ini", built afresh for every read and write.
std::string LyricSettingsPath(const Context& ctx);

// A stored number as atof reads a decimal number (leading blanks, sign,
// digits, fraction, exponent; no leading number reads as 0, and so do "0x1F"
// beyond its 0 and "inf"), truncated toward zero and kept within the int32
// range, so "1e300" never reaches an undefined conversion.
std::int32_t SettingNumber(std::string_view text);

// Creation handler step: when the file exists, puts its values into the panel;
// then applies the panel's values to the overlay (SetFont, SetTextStyle,
// Render), file or no file, so the overlay always shows the look the panel
// shows. A file that cannot be read (over 4 MiB, a FIFO, a directory) counts
// as missing. Writes nothing.
void LoadLyricSettings(Context& ctx);
// Writes the panel's nine values, one key per write, in the file's key order.
void SaveLyricSettings(Context& ctx);
// apply-settings clicked: font, render, wait; style, render, wait; save; close the panel.
Task<void> ApplyLyricSettings(Context& ctx);
// desktop-lyrics clicked: hides the volume slider and shows or hides the overlay.
void ToggleOverlay(Context& ctx);
// The lyrics button as the overlay stands: its on look while the desktop
// lyrics are shown, and a hint that says which.
void ShowOverlayState(Context& ctx);

inline constexpr char kLyricsOnHint[] = "桌面歌词：已打开（点击关闭）";
inline constexpr char kLyricsOffHint[] = "桌面歌词：已关闭（点击打开）";

}  // namespace orvane
