#pragma once
// Tooltips and accessible names of the icon-only buttons, which have no
// caption of their own for a screen reader or a pointer that rests on them.

#include <span>
#include <string_view>

#include "platform/toolkit/ui.h"

namespace orvane {

class QtUi;

struct ControlLabel {
  ControlId control;
  std::string_view text;  // tooltip and accessible name
};

std::span<const ControlLabel> ControlLabels();

// Applied once the main window is built.
void ApplyControlLabels(QtUi& ui);

}  // namespace orvane
