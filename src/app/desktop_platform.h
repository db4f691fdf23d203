#pragma once
// Which of Qt's platforms the program asks for, decided before the toolkit
// starts.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The parts of the environment the choice depends on.
struct SessionEnvironment {
  std::string_view qtPlatform;      // QT_QPA_PLATFORM
  std::string_view sessionType;     // XDG_SESSION_TYPE
  std::string_view waylandDisplay;  // WAYLAND_DISPLAY
  std::string_view x11Display;      // DISPLAY
};

// The value for QT_QPA_PLATFORM, or nullopt to leave it as it is. In a
// Wayland session with XWayland there the program runs on X11: Wayland lets
// no client place its windows, keep one on top or read the pointer outside
// its own windows, and the overlay and edge docking need all three. The
// user's own choice of platform always stands.
std::optional<std::string> ChooseQtPlatform(const SessionEnvironment& env);

// The same, read from this process's environment and applied to it.
void ApplyQtPlatformChoice();

}  // namespace orvane
