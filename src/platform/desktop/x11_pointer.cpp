#include "platform/desktop/x11_pointer.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

namespace orvane {
namespace {

// Qt's coordinates are the X server's when no screen is scaled.
bool UnscaledScreens() {
  const auto screens = QGuiApplication::screens();
  if (screens.isEmpty()) return false;
  for (const QScreen* s : screens)
    if (s->devicePixelRatio() != 1.0) return false;
  return true;
}

}  // namespace

std::unique_ptr<X11Pointer> X11Pointer::Open() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return std::unique_ptr<X11Pointer>(new X11Pointer(nullptr, 0));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  if (xcb_connection_has_error(c) || it.rem <= 0) {
    xcb_disconnect(c);
    return std::unique_ptr<X11Pointer>(new X11Pointer(nullptr, 0));
  }
  return std::unique_ptr<X11Pointer>(new X11Pointer(c, it.data->root));
}

X11Pointer::~X11Pointer() {
  if (connection_) xcb_disconnect(connection_);
}

std::optional<ScreenPoint> X11Pointer::Query() {
  if (!connection_ || !UnscaledScreens()) return std::nullopt;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
  if (!reply) {
    // The display went away under us: Qt answers from now on.
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return std::nullopt;
  }
  const ScreenPoint p{reply->root_x, reply->root_y};
  std::free(reply);
  return p;
}

}  // namespace orvane
