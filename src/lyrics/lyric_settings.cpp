#include "lyrics/lyric_settings.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/profile_file.h"

namespace orvane {
namespace {

constexpr char kTrue[] = "真";
constexpr char kFalse[] = "假";

enum class Holds { Item, Check, Colour };

struct SettingKey {
  const char* key;
  ControlId control;
  Holds holds;
};

// The file's keys in the order they are written. The italic box is stored
// under 字体选中: files written by earlier installs use that key.
constexpr std::array<SettingKey, 9> kKeys{{
    {"字体型号", kFontChooser, Holds::Item},
    {"字体大小", kSizeChooser, Holds::Item},
    {"字体加粗", kBoldBox, Holds::Check},
    {"字体选中", kItalicBox, Holds::Check},
    {"字体下划线", kUnderlineBox, Holds::Check},
    {"文字颜色1", kTextColour1, Holds::Colour},
    {"文字颜色2", kTextColour2, Holds::Colour},
    {"文字颜色3", kOutlineColour, Holds::Colour},
    {"文字渐变", kGradientChooser, Holds::Item},
}};

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// An item number beyond the list selects its nearest end, so the combo never
// shows nothing and SetFont never gets an empty family.
void SelectClamped(Ui& ui, ControlId combo, std::int32_t item) {
  const int count = ui.ItemCount(combo);
  if (count <= 0) return;
  ui.SetSelectedItem(combo, std::clamp<std::int32_t>(item, 0, count - 1));
}

void ApplyFont(Context& ctx) {
  Ui& ui = ctx.ui;
  const std::string family = ui.ItemText(kFontChooser, ui.SelectedItem(kFontChooser));
  const int size = SettingNumber(ui.ItemText(kSizeChooser, ui.SelectedItem(kSizeChooser)));
  ctx.state.lyricsWindow->SetFont(family, size, ui.Checked(kBoldBox), ui.Checked(kItalicBox),
                                  ui.Checked(kUnderlineBox));
}

void ApplyTextStyle(Context& ctx) {
  Ui& ui = ctx.ui;
  ctx.state.lyricsWindow->SetTextStyle(ui.Colour(kTextColour1), ui.Colour(kTextColour2),
                                       ui.Colour(kOutlineColour),
                                       ui.SelectedItem(kGradientChooser));
}

// The panel's values onto the overlay as one look: font, style, one render.
void ApplyPanelLook(Context& ctx) {
  if (!ctx.state.lyricsWindow) return;
  ApplyFont(ctx);
  ApplyTextStyle(ctx);
  ctx.state.lyricsWindow->Render();
}

}  // namespace

std::string LyricSettingsPath(const Context& ctx) {
  return ctx.settingsDirectory + "/" + kLyricSettingsFile;
}

std::int32_t SettingNumber(std::string_view text) {
  // Only a decimal number counts: blanks, sign, digits, fraction, exponent.
  // strtod alone would also take "0x0000FF" and "inf", which atof as the
  // settings file knows it reads as 0.
  std::size_t i = 0;
  const auto digitAt = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; digitAt(i); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; digitAt(i); ++i) ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (digitAt(e)) {
      i = e;
      while (digitAt(i)) ++i;
    }
  }
  const std::string number(text.substr(start, i - start));
  const double d = strtod_l(number.c_str(), nullptr, CLocale());
  if (std::isnan(d)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(d, lo, hi)));
}

void LoadLyricSettings(Context& ctx) {
  const std::string path = LyricSettingsPath(ctx);
  // A file that cannot be read counts as missing: the panel keeps its start
  // values rather than taking the all-empty values of a read that failed.
  // Either way the overlay is given what the panel shows, so the look in use
  // is the one the panel offers, and the one a later start reads back from
  // the file the first close writes.
  if (!ProfileFileReadable(path)) {
    ApplyPanelLook(ctx);
    return;
  }
  std::array<std::string_view, kKeys.size()> names;
  for (std::size_t i = 0; i < kKeys.size(); ++i) names[i] = kKeys[i].key;
  const std::vector<std::string> values = ReadProfileStrings(path, kLyricSettingsSection, names);
  Ui& ui = ctx.ui;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const SettingKey& k = kKeys[i];
    const std::string& value = values[i];
    switch (k.holds) {
      case Holds::Item:
        SelectClamped(ui, k.control, SettingNumber(value));
        break;
      case Holds::Check:
        ui.SetChecked(k.control, value == kTrue);
        break;
      case Holds::Colour:
        ui.SetColour(k.control, SettingNumber(value));
        break;
    }
  }
  ApplyPanelLook(ctx);
}

void SaveLyricSettings(Context& ctx) {
  Ui& ui = ctx.ui;
  std::array<std::string, kKeys.size()> values;
  std::array<std::pair<std::string_view, std::string_view>, kKeys.size()> writes;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const SettingKey& k = kKeys[i];
    switch (k.holds) {
      case Holds::Item:
        values[i] = std::to_string(ui.SelectedItem(k.control));
        break;
      case Holds::Check:
        values[i] = ui.Checked(k.control) ? kTrue : kFalse;
        break;
      case Holds::Colour:
        values[i] = std::to_string(ui.Colour(k.control));
        break;
    }
    writes[i] = {k.key, values[i]};
  }
  // The nine keys in their order, in one replace of the file: a crash or a
  // kill while saving leaves the old settings or the new ones, never a mix.
  // A failed write is not reported: the settings are simply not kept.
  WriteProfileStrings(LyricSettingsPath(ctx), kLyricSettingsSection, writes);
}

Task<void> ApplyLyricSettings(Context& ctx) {
  if (ctx.state.lyricsWindow) {
    ApplyFont(ctx);
    ctx.state.lyricsWindow->Render();
  }
  co_await ctx.ui.WaitDispatching(kSettleWaitMs);
  if (ctx.state.lyricsWindow) {
    ApplyTextStyle(ctx);
    ctx.state.lyricsWindow->Render();
  }
  co_await ctx.ui.WaitDispatching(kSettleWaitMs);
  SaveLyricSettings(ctx);
  ctx.ui.SetLeft(kSettingsPanel, kPanelClosedX);
}

void ToggleOverlay(Context& ctx) {
  ctx.ui.SetVisible(kVolumeSlider, false);
  if (ctx.state.overlayShown.empty()) {
    if (ctx.state.lyricsWindow) ctx.state.lyricsWindow->Show();
    ctx.state.radio.SetLyricsShown(true);  // overlayShown "123"
  } else {
    if (ctx.state.lyricsWindow) ctx.state.lyricsWindow->Hide();
    ctx.state.radio.SetLyricsShown(false);  // overlayShown ""
  }
  ShowOverlayState(ctx);
}

void ShowOverlayState(Context& ctx) {
  const bool shown = !ctx.state.overlayShown.empty();
  ctx.ui.SetChecked(kLyricsButton, shown);
  ctx.ui.SetToolTip(kLyricsButton, shown ? kLyricsOnHint : kLyricsOffHint);
}

}  // namespace orvane
