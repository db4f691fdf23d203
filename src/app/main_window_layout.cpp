/*
 * Describes the whole main window at compile time, as one WindowLayout constant that
 * MainWindowLayout hands out. The layout joins the kControls table with a style sheet, a Tab
 * order, the window's title and icon, and its frame sizes. In the table, each row gives a
 * control's id, kind, container, position, size and look. A row names its container by the id of
 * another row; rows without one sit in the client area. The channel chooser's texts and its
 * unchoosable indexes are derived from kChannelItems, so the combo box follows the channel list
 * without a second copy.
 */
#include "app/main_window_layout.h"

#include <array>
#include <string_view>

#include "app/window_behaviours.h"
#include "core/channels.h"
#include "core/control_ids.h"

namespace orvane {
namespace {

using K = ControlKind;
using B = ButtonStyle;

// Colours are hex triples in the same order as the style sheet's, so kAccent is the sheet's
// #1AD598 and kPanelFill its #FAFCFB. The sheet is a plain string and does not read these
// constants, so a colour changed here must also be changed there by hand.
constexpr Rgb kAccent = 0x1AD598;
constexpr Rgb kPanelFill = 0xFAFCFB;
constexpr Rgb kGreyText = 0x919191;
constexpr Rgb kSettingsText = 0x555E5A;

// Copies each channel item's text in order, so combo box index i is always kChannelItems[i],
// separators included. The array's size is taken from kChannelItems.size(), so adding or removing
// a channel needs no edit here. The lambda is called at once and runs at compile time.
constexpr auto kChannelTexts = [] {
  std::array<std::string_view, kChannelItems.size()> texts{};
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kChannelItems[i].text;
  return texts;
}();
// The separators: shown in the list, never chosen.
constexpr auto kSeparatorIndexes = [] {
  // A separator is any item with an empty id. The slots start at 0, and n counts the separators
  // found so far. For example, with separators at items 4, 9 and 15, the loop leaves {4, 9, 15};
  // with only two, the third slot stays 0. The n < size test stops writing after three, so the
  // array is never overrun.
  std::array<int, 3> indexes{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kChannelItems.size(); ++i)
    if (kChannelItems[i].id.empty() && n < indexes.size()) indexes[n++] = static_cast<int>(i);
  return indexes;
}();
// Indexes are recorded in increasing order, so a third separator is at index 2 or later. The last
// slot is therefore nonzero exactly when three separators were found. If kChannelItems has fewer
// than three, this fails the build instead of leaving an index 0 that would mark the first channel
// unchoosable. The check does not count beyond three.
static_assert(kSeparatorIndexes[2] != 0, "the chooser has three separators");
// Item texts for the gradient, size and font choosers. Each row's .selected is an index into its
// array: gradient 1 is 两色渐变, size 1 is "40", and font 1 is 楷体. Reordering an array changes which
// item starts selected unless that index moves with it.
constexpr std::array<std::string_view, 3> kGradientTexts{"无渐变", "两色渐变", "三色渐变"};
constexpr std::array<std::string_view, 6> kSizeTexts{"30", "40", "45", "50", "55", "60"};
constexpr std::array<std::string_view, 3> kFontTexts{"黑体", "楷体", "微软雅黑"};

// Short names used only as .container values below. Each one equals the id of a ShapeBox or
// GroupBox row, so a control is placed by naming another row of the same table.
constexpr ControlId kPlayer = kPlayerArea;
constexpr ControlId kPanel = kSettingsPanel;
constexpr ControlId kGroup = kSettingsGroup;

// Fields a row leaves out take ControlRow's defaults through designated initialisers. For example,
// two of the timers give no period, and kTipTimer and kLyricTimer differ only in id. As listed,
// each container's own row (panel, player area, settings group) comes before the rows placed in
// it. The settings panel starts at kPanelClosedX and kChooser starts hidden, with the channel
// label in its place, as the Tab order comment describes. The volume slider's range is 1 to 100
// and it starts at 100.
constexpr std::array kControls{
    // The window's client area.
    ControlRow{.id = kSettingsPanel,
               .kind = K::ShapeBox,
               .x = kPanelClosedX,
               .y = -3,
               .w = 248,
               .h = 216,
               .colour = kPanelFill,
               .backing = 0xDCE4E0},
    ControlRow{.id = kSettingsButton,
               .kind = K::PictureButton,
               .x = 257,
               .y = 118,
               .w = 20,
               .h = 20,
               .picture = ":/orvane/settings.svg"},
    ControlRow{.id = kContinueButton,
               .kind = K::PictureButton,
               .x = 310,
               .y = 162,
               .w = 30,
               .h = 30,
               .visible = false,
               .picture = ":/orvane/continue.svg",
               .buttonStyle = B::Primary},
    ControlRow{.id = kPlayerArea, .kind = K::ShapeBox, .x = -16, .y = -1, .w = 649, .h = 217},
    ControlRow{.id = kDockTimer, .kind = K::Timer, .period = kDockTimerMs},
    ControlRow{.id = kTipTimer, .kind = K::Timer},
    ControlRow{.id = kLyricTimer, .kind = K::Timer},
    // The player area.
    ControlRow{.id = kSimilarButton,
               .kind = K::PictureButton,
               .container = kPlayer,
               .x = 272,
               .y = 163,
               .w = 30,
               .h = 30,
               .visible = false,
               .picture = ":/orvane/similar.svg",
               .buttonStyle = B::Ring},
    ControlRow{.id = kVolumeSlider,
               .kind = K::Slider,
               .container = kPlayer,
               .x = 136,
               .y = 120,
               .w = 129,
               .h = 19,
               .visible = false,
               .range = {1, 100},
               .value = 100},
    ControlRow{.id = kIndicator,
               .kind = K::PictureBox,
               .container = kPlayer,
               .x = 32,
               .y = 17,
               .w = 20,
               .h = 20,
               .indicator = true},
    ControlRow{.id = kLyricsButton,
               .kind = K::PictureButton,
               .container = kPlayer,
               .x = 245,
               .y = 120,
               .w = 20,
               .h = 19,
               .picture = ":/orvane/lyrics.svg"},
    ControlRow{.id = kChannelLabel,
               .kind = K::Label,
               .container = kPlayer,
               .x = 55,
               .y = 15,
               .w = 225,
               .h = 24,
               .text = kStartChannelLabel,
               .fontPixels = 14,
               .colour = 0x2F9842},
    ControlRow{.id = kVolumeButton,
               .kind = K::PictureButton,
               .container = kPlayer,
               .x = 111,
               .y = 118,
               .w = 20,
               .h = 20,
               .picture = ":/orvane/volume.svg"},
    ControlRow{.id = kBitRateLabel,
               .kind = K::Label,
               .container = kPlayer,
               .x = 180,
               .y = 120,
               .w = 56,
               .h = 20,
               .text = "128kbs",
               .fontPixels = 12,
               .colour = kGreyText,
               .rightAligned = true},
    ControlRow{.id = kTip,
               .kind = K::Label,
               .container = kPlayer,
               .x = 36,
               .y = 186,
               .w = 144,
               .h = 20,
               .text = "OrvaneV1.3",
               .fontPixels = 12,
               .colour = kGreyText},
    ControlRow{.id = kNextButton,
               .kind = K::PictureButton,
               .container = kPlayer,
               .x = 379,
               .y = 163,
               .w = 30,
               .h = 30,
               .picture = ":/orvane/next.svg",
               .buttonStyle = B::Ring},
    ControlRow{.id = kPauseButton,
               .kind = K::PictureButton,
               .container = kPlayer,
               .x = 326,
               .y = 163,
               .w = 30,
               .h = 30,
               .picture = ":/orvane/pause.svg",
               .buttonStyle = B::Primary},
    ControlRow{.id = kChooser,
               .kind = K::ComboBox,
               .container = kPlayer,
               .x = 56,
               .y = 18,
               .w = 99,
               .h = 20,
               .visible = false,
               .items = kChannelTexts,
               .unchoosable = kSeparatorIndexes,
               .selected = 0},
    ControlRow{.id = kTimeLabel,
               .kind = K::Label,
               .container = kPlayer,
               .x = 36,
               .y = 119,
               .w = 80,
               .h = 20,
               .text = "00:00/00:00",
               .fontPixels = 12,
               .colour = kGreyText},
    ControlRow{.id = kGreenBar,
               .kind = K::ShapeBox,
               .container = kPlayer,
               .x = 36,
               .y = 142,
               .w = 0,
               .h = 3,
               .colour = kAccent},
    ControlRow{.id = kGreyBar,
               .kind = K::ShapeBox,
               .container = kPlayer,
               .x = 36,
               .y = 142,
               .w = kTrackWidth,
               .h = 3,
               .colour = 0xECECEC},
    ControlRow{.id = kLyricLabel,
               .kind = K::Label,
               .container = kPlayer,
               .x = 34,
               .y = 86,
               .w = 263,
               .h = 24,
               .text = "当前暂无歌词",
               .fontPixels = 14,
               .colour = 0x808080},
    ControlRow{.id = kTitleLabel,
               .kind = K::Label,
               .container = kPlayer,
               .x = 34,
               .y = 41,
               .w = 263,
               .h = 46,
               .text = "Orvane",
               .fontPixels = 21,
               .colour = 0x030303},
    ControlRow{.id = kCover,
               .kind = K::PictureBox,
               .container = kPlayer,
               .x = 306,
               .y = 16,
               .w = 120,
               .h = 120,
               .picture = ":/orvane/cover.svg"},
    // The settings panel.
    ControlRow{.id = kApplyButton,
               .kind = K::PushButton,
               .container = kPanel,
               .x = 165,
               .y = 160,
               .w = 69,
               .h = 35,
               .text = "设置"},
    ControlRow{.id = kSettingsGroup,
               .kind = K::GroupBox,
               .container = kPanel,
               .x = 8,
               .y = 11,
               .w = 234,
               .h = 197,
               .text = "歌词设置"},
    // The lyric settings group.
    ControlRow{.id = kOutlineColour,
               .kind = K::ColourPicker,
               .container = kGroup,
               .x = 69,
               .y = 138,
               .w = 50,
               .h = 20},
    ControlRow{.id = kTextColour1,
               .kind = K::ColourPicker,
               .container = kGroup,
               .x = 69,
               .y = 114,
               .w = 50,
               .h = 20,
               .pickerColour = 255},
    ControlRow{.id = kTextColour2,
               .kind = K::ColourPicker,
               .container = kGroup,
               .x = 125,
               .y = 114,
               .w = 50,
               .h = 20,
               .pickerColour = 65535},
    ControlRow{.id = kGradientChooser,
               .kind = K::ComboBox,
               .container = kGroup,
               .x = 69,
               .y = 162,
               .w = 83,
               .h = 20,
               .items = kGradientTexts,
               .selected = 1},
    ControlRow{.id = kColourCaptions,
               .kind = K::Label,
               .container = kGroup,
               .x = 8,
               .y = 116,
               .w = 64,
               .h = 64,
               .text = "文字颜色：\r\n\r\n文字边框：\r\n\r\n文字渐变：\r\n\r\n高亮颜色：\r\n\r\n"
                       "高亮边框：\r\n\r\n高亮渐变：",
               .fontPixels = 12,
               .colour = kSettingsText,
               .backing = kPanelFill},
    ControlRow{.id = kUnderlineBox,
               .kind = K::CheckBox,
               .container = kGroup,
               .x = 72,
               .y = 90,
               .w = 85,
               .h = 20,
               .text = kUnderlineBox.name},
    ControlRow{.id = kItalicBox,
               .kind = K::CheckBox,
               .container = kGroup,
               .x = 150,
               .y = 67,
               .w = 76,
               .h = 20,
               .text = kItalicBox.name},
    ControlRow{.id = kBoldBox,
               .kind = K::CheckBox,
               .container = kGroup,
               .x = 72,
               .y = 67,
               .w = 72,
               .h = 20,
               .text = kBoldBox.name,
               .checked = true},
    ControlRow{.id = kSizeChooser,
               .kind = K::ComboBox,
               .container = kGroup,
               .x = 72,
               .y = 43,
               .w = 140,
               .h = 20,
               .items = kSizeTexts,
               .selected = 1},
    ControlRow{.id = kFontChooser,
               .kind = K::ComboBox,
               .container = kGroup,
               .x = 72,
               .y = 19,
               .w = 140,
               .h = 20,
               .items = kFontTexts,
               .selected = 1},
    ControlRow{.id = kFontCaptions,
               .kind = K::Label,
               .container = kGroup,
               .x = 8,
               .y = 20,
               .w = 80,
               .h = 72,
               .text = "字体名称：\r\n\r\n字体大小：\r\n\r\n字体样式：",
               .fontPixels = 12,
               .colour = kSettingsText,
               .backing = kPanelFill},
};

// Every control Tab reaches shows it with one mark: a solid ring two
// pixels wide in the accent's dark shade (the window's own controls draw the
// same, platform/toolkit/qt_focus_ring.h). Check boxes carry the ring's room
// always, so the focus does not shift their text.
constexpr char kStyleSheet[] = R"(
QGroupBox, QPushButton, QComboBox, QCheckBox, QAbstractItemView {
  font-family: "WenQuanYi Micro Hei", "WenQuanYi Zen Hei"; font-size: 12px; color: #3A4440; }
QGroupBox { border: 1px solid #DCE4E0; border-radius: 5px; margin-top: 7px; background: #FAFCFB; }
QGroupBox::title { subcontrol-origin: margin; left: 9px; padding: 0 3px; color: #2F9842; }
QPushButton { background: #1AD598; color: white; border: none; border-radius: 4px; font-size: 13px; }
QPushButton:hover { background: #3FE0AC; }
QPushButton:pressed { background: #12A877; }
QPushButton:focus { border: 2px solid #0B7A55; }
QComboBox { combobox-popup: 0; border: 1px solid #D5DDD9; border-radius: 3px; padding: 0 4px;
  background: white; }
QComboBox:hover, QComboBox:on { border-color: #1AD598; }
QComboBox:focus { border: 2px solid #0B7A55; padding: 0 3px; }
QComboBox::drop-down { width: 16px; border: none; }
QComboBox::down-arrow { image: url(:/orvane/arrow.svg); width: 8px; height: 5px; }
QComboBox QAbstractItemView { border: 1px solid #D5DDD9; background: white; outline: 0;
  selection-background-color: #1AD598; selection-color: white; }
QCheckBox { spacing: 4px; background: transparent; border: 2px solid transparent;
  border-radius: 3px; }
QCheckBox:focus { border-color: #0B7A55; }
QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #B9C4BF; border-radius: 2px;
  background: white; }
QCheckBox::indicator:hover { border-color: #1AD598; }
QCheckBox::indicator:checked { background: #1AD598; border-color: #1AD598;
  image: url(:/orvane/check.svg); }
QSlider { background: white; }
QSlider::groove:horizontal { height: 3px; background: #ECECEC; border-radius: 1px; }
QSlider::sub-page:horizontal { background: #1AD598; border-radius: 1px; }
QSlider::handle:horizontal { width: 9px; height: 9px; margin: -4px 0; border-radius: 5px;
  background: white; border: 1px solid #1AD598; }
QSlider::handle:horizontal:hover { background: #E6F9F1; }
QSlider::handle:horizontal:focus { width: 7px; height: 7px; border: 2px solid #0B7A55; }
)";

// Tab goes as the window reads: the channel (its label, or the chooser while
// open), the volume, the lyrics and settings buttons, the settings panel from
// top to bottom (it opens over what follows the settings button), then the
// playback buttons from left to right. A control that is hidden or covered
// is passed over.
constexpr std::array kTabOrder{kChannelLabel,  kChooser,        kVolumeButton,    kVolumeSlider,
                               kLyricsButton,  kSettingsButton, kFontChooser,     kSizeChooser,
                               kBoldBox,       kItalicBox,      kUnderlineBox,    kTextColour1,
                               kTextColour2,   kOutlineColour,  kGradientChooser, kApplyButton,
                               kSimilarButton, kPauseButton,    kContinueButton,  kNextButton};

// The client area is the 432 x 240 window less a 3-pixel border and a
// 22-pixel title bar.
constexpr WindowLayout kMainWindow{
    .title = "OrvaneV1.3",
    .icon = ":/orvane/icon.svg",
    .clientWidth = kWindowOuterWidth - 6,
    .clientHeight = kWindowOuterHeight - 28,
    .frameLeft = 3,
    .frameTop = 25,
    .frameRight = 3,
    .frameBottom = 3,
    .styleSheet = kStyleSheet,
    .controls = kControls,
    .tabOrder = kTabOrder,
};

}  // namespace

// Returns a reference to a single namespace-scope constant. Every call gives the same object, and
// it lives for the whole program, so a caller may keep the reference. Its client area is
// kWindowOuterWidth - 6 by kWindowOuterHeight - 28, which matches the frame's 3 + 3 pixels across
// and 25 + 3 pixels down.
const WindowLayout& MainWindowLayout() {
  return kMainWindow;
}

}  // namespace orvane
