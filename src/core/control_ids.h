#pragma once
// The main window's controls, one identifier each, spelled once. The layout
// table (app/main_window_layout.cpp) builds the window from these and every
// handler addresses a control through them; the text of each is the control's
// layout name. kControlNames below gives each an English name as well, which
// the driver's scripts and the comments use.

#include <string_view>

#include "platform/toolkit/ui.h"

namespace orvane {

// The window's client area and its two containers.
inline constexpr ControlId kClientArea{""};
inline constexpr ControlId kPlayerArea{"音乐播放外形框"};
inline constexpr ControlId kSettingsPanel{"外形框1"};

// The player area.
inline constexpr ControlId kTitleLabel{"标签1"};
inline constexpr ControlId kLyricLabel{"标签2"};
inline constexpr ControlId kTimeLabel{"标签3"};
inline constexpr ControlId kBitRateLabel{"标签4"};
inline constexpr ControlId kChannelLabel{"标签5"};
inline constexpr ControlId kTip{"提示"};
inline constexpr ControlId kCover{"图片框1"};
inline constexpr ControlId kIndicator{"图片框2"};
inline constexpr ControlId kPauseButton{"暂停按钮"};
inline constexpr ControlId kContinueButton{"继续播放"};
inline constexpr ControlId kNextButton{"下一曲"};
inline constexpr ControlId kSimilarButton{"相似歌曲"};
inline constexpr ControlId kLyricsButton{"歌词显示"};
inline constexpr ControlId kVolumeButton{"音量"};
inline constexpr ControlId kSettingsButton{"设置"};
inline constexpr ControlId kChooser{"组合框1"};
inline constexpr ControlId kVolumeSlider{"滑块条1"};
inline constexpr ControlId kGreenBar{"进度条_绿"};
inline constexpr ControlId kGreyBar{"进度条_灰"};

// The settings panel and its lyric settings group.
inline constexpr ControlId kApplyButton{"设置2"};
inline constexpr ControlId kSettingsGroup{"设置分组框1"};
inline constexpr ControlId kFontCaptions{"设置标签"};
inline constexpr ControlId kColourCaptions{"设置标签2"};
inline constexpr ControlId kFontChooser{"字体型号"};
inline constexpr ControlId kSizeChooser{"字体大小"};
inline constexpr ControlId kBoldBox{"字体加粗"};
inline constexpr ControlId kItalicBox{"字体倾斜"};
inline constexpr ControlId kUnderlineBox{"字体下划线"};
inline constexpr ControlId kTextColour1{"颜色选择器1"};
inline constexpr ControlId kTextColour2{"颜色选择器2"};
inline constexpr ControlId kOutlineColour{"颜色选择器3"};
inline constexpr ControlId kGradientChooser{"文字渐变"};

// The three timers.
inline constexpr ControlId kDockTimer{"时钟1"};
inline constexpr ControlId kTipTimer{"时钟2"};
inline constexpr ControlId kLyricTimer{"times"};

// English names for the controls. The driver accepts either name; its dump
// keeps the layout names.
struct ControlName {
  std::string_view english;
  ControlId id;
};

inline constexpr ControlName kControlNames[] = {
    {"player-area", kPlayerArea},
    {"settings-panel", kSettingsPanel},
    {"title", kTitleLabel},
    {"lyric", kLyricLabel},
    {"time", kTimeLabel},
    {"bit-rate", kBitRateLabel},
    {"channel", kChannelLabel},
    {"tip", kTip},
    {"cover", kCover},
    {"indicator", kIndicator},
    {"pause", kPauseButton},
    {"continue", kContinueButton},
    {"next", kNextButton},
    {"similar", kSimilarButton},
    {"desktop-lyrics", kLyricsButton},
    {"volume", kVolumeButton},
    {"settings", kSettingsButton},
    {"channel-chooser", kChooser},
    {"volume-slider", kVolumeSlider},
    {"progress", kGreenBar},
    {"progress-track", kGreyBar},
    {"apply-settings", kApplyButton},
    {"settings-group", kSettingsGroup},
    {"font-captions", kFontCaptions},
    {"colour-captions", kColourCaptions},
    {"font", kFontChooser},
    {"font-size", kSizeChooser},
    {"bold", kBoldBox},
    {"italic", kItalicBox},
    {"underline", kUnderlineBox},
    {"text-colour-1", kTextColour1},
    {"text-colour-2", kTextColour2},
    {"outline-colour", kOutlineColour},
    {"gradient", kGradientChooser},
    {"dock-timer", kDockTimer},
    {"tip-timer", kTipTimer},
    {"lyric-timer", kLyricTimer},
};

// The control an English name stands for; any other text is taken as a layout
// name. The result refers to `name`'s characters when it is not in the table.
constexpr ControlId ControlNamed(std::string_view name) {
  for (const ControlName& control : kControlNames) {
    if (control.english == name) return control.id;
  }
  return ControlId(name);
}

}  // namespace orvane
