#pragma once
// The pointer's position asked of the X server on a connection of our own.
//
// Qt answers QCursor::pos() on its connection, whose replies its event-reader
// thread receives and hands to the asking thread: two threads woken and a
// lock passed for every question. Here the asking thread waits for its own
// reply. It serves only where the X server's pixels are Qt's (a device pixel
// ratio of 1 on every screen); elsewhere, and off X11, Query() gives nothing
// and the caller asks Qt.

#include <memory>
#include <optional>

#include "platform/desktop/desktop.h"

struct xcb_connection_t;

namespace orvane {

class X11Pointer {
 public:
  // A connection to the display Qt uses; an inactive one off X11.
  static std::unique_ptr<X11Pointer> Open();
  ~X11Pointer();
  X11Pointer(const X11Pointer&) = delete;
  X11Pointer& operator=(const X11Pointer&) = delete;

  std::optional<ScreenPoint> Query();

 private:
  X11Pointer(xcb_connection_t* connection, unsigned root) : connection_(connection), root_(root) {}
  xcb_connection_t* connection_;
  unsigned root_;
};

}  // namespace orvane
