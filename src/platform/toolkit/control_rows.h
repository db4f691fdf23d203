#pragma once
// What QtUi builds a window from: one row per control, with its container,
// place, size and visibility at start, and the look it starts with. The rows
// are in layout order (within a container, first listed is on top). The
// application owns its window's table (app/main_window_layout.cpp); this file
// only says what a row can hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/toolkit/ui.h"

namespace orvane {

enum class ControlKind {
  Label,
  PictureBox,
  PictureButton,
  PushButton,
  CheckBox,
  ComboBox,
  Slider,
  ColourPicker,
  ShapeBox,
  GroupBox,
  Timer,
};

// "label", "picture box", "picture button", ...
std::string_view KindName(ControlKind kind);

// The three looks of the picture buttons (qt_picture_button.h).
enum class ButtonStyle { Small, Ring, Primary };

// A colour of the look, 0xRRGGBB.
using Rgb = std::uint32_t;

struct ControlRow {
  ControlId id;
  ControlKind kind;
  ControlId container{""};  // the window's client area when empty
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = true;

  // The look at start; each kind reads the fields that apply to it.
  std::string_view text{};       // label, push button, check box, group box
  int fontPixels = 0;            // label
  std::optional<Rgb> colour{};   // label text; shape box fill
  std::optional<Rgb> backing{};  // label background; shape box border
  bool rightAligned = false;     // label
  std::string_view picture{};    // picture box placeholder, picture button image (SVG resources)
  ButtonStyle buttonStyle = ButtonStyle::Small;
  bool indicator = false;                     // picture box: the playing indicator's animation
  std::span<const std::string_view> items{};  // combo box
  // Combo box: items shown in the list that the user cannot choose (the
  // separators); the arrows pass over them. The program may still select one.
  std::span<const int> unchoosable{};
  int selected = -1;              // combo box
  bool checked = false;           // check box
  std::int32_t pickerColour = 0;  // colour picker, 0x00BBGGRR
  int range[2] = {0, 0};          // slider minimum and maximum
  int value = 0;                  // slider position
  int period = 0;                 // timer: running from the start when > 0
};

struct WindowLayout {
  std::string_view title{};
  std::string_view icon{};  // SVG resource
  int clientWidth = 0, clientHeight = 0;
  // The frame the layout is written for, which stands in for the window
  // manager's until a real one is drawn.
  int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
  std::string_view styleSheet{};
  std::span<const ControlRow> controls{};
  // The order Tab visits the controls in, as the window reads; controls not
  // listed follow in the order they were built.
  std::span<const ControlId> tabOrder{};
};

}  // namespace orvane
