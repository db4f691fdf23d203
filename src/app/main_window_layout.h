#pragma once
// The main window as the user sees it at start: every control's place, size,
// visibility and look, and the window's own title, size and style sheet.
// QtUi builds the window from this table.

#include "platform/toolkit/control_rows.h"

namespace orvane {

// The window's outer size at start, frame included.
inline constexpr int kWindowOuterWidth = 432;
inline constexpr int kWindowOuterHeight = 240;

const WindowLayout& MainWindowLayout();

}  // namespace orvane
