/*
 * Chooses Qt's platform plugin from the session's environment and writes it back before the
 * toolkit starts. ChooseQtPlatform decides, and ApplyQtPlatformChoice reads the four variables and
 * sets QT_QPA_PLATFORM.
 */
#include "app/desktop_platform.h"

#include <cstdlib>

namespace orvane {
namespace {

// An unset variable and an empty one both come back as an empty view.
std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::optional<std::string> ChooseQtPlatform(const SessionEnvironment& env) {
  // Any non-empty QT_QPA_PLATFORM the user set is left as it is.
  if (!env.qtPlatform.empty()) return std::nullopt;
  const bool wayland = env.sessionType == "wayland" || !env.waylandDisplay.empty();
  // X11 is asked for only when the session is Wayland and an X display exists for XWayland.
  if (!wayland || env.x11Display.empty()) return std::nullopt;
  // Should XWayland refuse the connection after all, Wayland still serves.
  return std::string("xcb;wayland");
}

void ApplyQtPlatformChoice() {
  const SessionEnvironment env{Env("QT_QPA_PLATFORM"), Env("XDG_SESSION_TYPE"),
                               Env("WAYLAND_DISPLAY"), Env("DISPLAY")};
  if (const std::optional<std::string> platform = ChooseQtPlatform(env))
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
}

}  // namespace orvane
