/*
 * Checks ChooseQtPlatform against a table of session environments: a Wayland session, known by its
 * session type or a Wayland display, gets "xcb;wayland" when an X display is also present, while
 * an X11 session, no X display, or a platform the user already set leaves the choice to Qt.
 */
#include "app/desktop_platform.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct PlatformCase {
  const char* what;
  SessionEnvironment env;
  // nullopt means Qt picks its own platform; otherwise this is the exact platform string expected.
  std::optional<std::string> want;
};

TEST(ChooseQtPlatform, X11ThroughXWaylandUnlessTheUserChose) {
  const PlatformCase cases[] = {
      {"X11 session: Qt's own choice", {"", "x11", "", ":0"}, std::nullopt},
      {"no session type, X display only", {"", "", "", ":0"}, std::nullopt},
      {"Wayland session with XWayland", {"", "wayland", "wayland-0", ":0"}, "xcb;wayland"},
      {"Wayland display without a session type", {"", "", "wayland-1", ":1"}, "xcb;wayland"},
      {"session type alone says Wayland", {"", "wayland", "", ":0"}, "xcb;wayland"},
      {"Wayland without XWayland: Qt's own choice", {"", "wayland", "wayland-0", ""},
       std::nullopt},
      {"the user's platform stands", {"wayland", "wayland", "wayland-0", ":0"}, std::nullopt},
      {"the user's xcb stands too", {"xcb", "x11", "", ":0"}, std::nullopt},
      {"nothing at all", {"", "", "", ""}, std::nullopt},
  };
  for (const PlatformCase& c : cases) {
    // Labels any failed expectation with the case's description, so the failing row can be told
    // apart.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseQtPlatform(c.env), c.want);
  }
}

}  // namespace
}  // namespace orvane
