/*
 * Maps each control kind to a lower-case name in plain words, such as PictureBox to "picture box".
 */
#include "platform/toolkit/control_rows.h"

namespace orvane {
using K = ControlKind;

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case K::Label:
      return "label";
    case K::PictureBox:
      return "picture box";
    case K::PictureButton:
      return "picture button";
    case K::PushButton:
      return "push button";
    case K::CheckBox:
      return "check box";
    case K::ComboBox:
      return "combo box";
    case K::Slider:
      return "slider";
    case K::ColourPicker:
      return "colour picker";
    case K::ShapeBox:
      return "shape box";
    case K::GroupBox:
      return "group box";
    case K::Timer:
      return "timer";
  }
  // Reached only by a value outside the listed kinds, such as one cast from an integer; it gets an
  // empty name.
  return "";
}

}  // namespace orvane
