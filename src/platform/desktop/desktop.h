#pragma once
// The few desktop services outside the main window: the primary screen and the
// pointer (edge docking), the clipboard and the default browser. Real ones are
// in qt_desktop.h; tests use the fakes in tests/support/fakes.h.

#include <string>
#include <string_view>

namespace orvane {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// Which edges of the primary screen another monitor adjoins. To the user
// such an edge is a way onto the other monitor, not the end of the screen.
struct AdjoinedEdges {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Size of the primary screen in pixels. Must not allocate: called 10 times a second.
  virtual ScreenSize PrimarySize() const = 0;
  // Top-left corner of the primary screen in global coordinates: not (0, 0)
  // when another monitor lies left of or above it. Must not allocate.
  virtual ScreenPoint PrimaryOrigin() const { return {}; }
  // The primary screen's edges that another monitor touches along some
  // length (none with one monitor). Must not allocate.
  virtual AdjoinedEdges PrimaryAdjoined() const { return {}; }
  // The pointer in screen coordinates. Must not allocate.
  virtual ScreenPoint Pointer() const = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with plain text (UTF-8).
  virtual void SetText(std::string_view text) = 0;
  virtual std::string Text() const = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the URL in the user's default browser; failures are silent.
  virtual void OpenUrl(std::string_view url) = 0;
};

}  // namespace orvane
