#include "platform/toolkit/x11_window.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace orvane {
namespace {

// Qt's connection lives as long as the application object: looked up once
// for each (the docking tick asks ten times a second).
xcb_connection_t* Connection() {
  static const QCoreApplication* app = nullptr;
  static xcb_connection_t* connection = nullptr;
  if (qGuiApp != app) {
    app = qGuiApp;
    auto* x11 = app && OnX11() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                               : nullptr;
    connection = x11 ? x11->connection() : nullptr;
  }
  return connection;
}

// The docking tick's own connection, opened with its first question; closed
// for good if the display goes away (Qt's connection answers then).
struct OwnConnection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  bool tried = false;
  std::uint8_t xiOpcode = 0;  // 0: no raw presses and moves selected
  std::uint64_t presses = 0;
  bool moved = true;  // a move heard since the last flight (or no flight yet)
  ~OwnConnection() {
    if (c) xcb_disconnect(c);
  }
};
OwnConnection gOwn;
std::optional<QPoint> gPointer;
long long gPointerNs = -1;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

xcb_window_t RootOf(xcb_connection_t* c);

// Raw button presses and moves on the root, from every master pointer. Raw
// events reach every client that asks since XInput 2.1, whoever holds the
// pointer. They queue on the connection's socket, which no one watches, so
// they wake nothing; the docking tick reads them without waiting.
std::uint8_t SelectRawInput(xcb_connection_t* c, xcb_window_t root) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  if (!ext || !ext->present) return 0;
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
  const bool recent = version && (version->major_version > 2 ||
                                  (version->major_version == 2 && version->minor_version >= 1));
  std::free(version);
  if (!recent) return 0;
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head));
  if (error) {
    std::free(error);
    return 0;
  }
  return ext->major_opcode;
}

// Counts the raw presses that have come in and notes a move; anything else
// (an error) counts as a move too, so that the next tick asks anew.
void DrainOwnEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(gOwn.c)) {
    bool press = false;
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (gOwn.xiOpcode && ge->extension == gOwn.xiOpcode &&
          ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        press = true;
        // The wheel's steps are presses of buttons 4 to 7: no hand on the window.
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (raw->detail >= 1 && raw->detail <= 3) ++gOwn.presses;
      }
    }
    if (!press) gOwn.moved = true;
    std::free(event);
  }
}

xcb_connection_t* OwnConnectionFor(xcb_connection_t* qt) {
  if (!gOwn.tried) {
    gOwn.tried = true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || RootOf(c) == XCB_WINDOW_NONE ||
        RootOf(c) != RootOf(qt)) {
      xcb_disconnect(c);
    } else {
      gOwn.c = c;
      gOwn.root = RootOf(c);
      gOwn.xiOpcode = SelectRawInput(c, gOwn.root);
    }
  }
  return gOwn.c;
}

void DropOwnConnection() {
  xcb_disconnect(gOwn.c);
  gOwn.c = nullptr;
  gOwn.xiOpcode = 0;
  gOwn.moved = true;
  gPointer.reset();
}

xcb_window_t RootOf(xcb_connection_t* c) {
  const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void SetAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, const xcb_atom_t* atoms,
              std::uint32_t count) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32, count, atoms);
}

// Takes `atom` out of the atom list `property` (its first 32 entries), if it is there.
void RemoveAtom(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t atom) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, XCB_ATOM_ATOM, 0, 32), nullptr);
  if (!reply) return;
  const int count =
      reply->format == 32 ? std::min(32, xcb_get_property_value_length(reply) / 4) : 0;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  std::array<xcb_atom_t, 32> kept{};
  std::uint32_t n = 0;
  for (int i = 0; i < count; ++i)
    if (atoms[i] != atom) kept[n++] = atoms[i];
  if (n != static_cast<std::uint32_t>(count)) SetAtoms(c, w, property, kept.data(), n);
  std::free(reply);
}

// The X server counts device pixels; Qt's coordinates on a scaled screen
// (QT_SCALE_FACTOR, or a screen's own factor) are logical: each screen keeps
// its corner and divides the distance from it by the screen's factor.
QPoint FromDevicePixels(QPoint p) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens) {
    const qreal f = s->devicePixelRatio();
    const QRect g = s->geometry();
    const QRect native(g.topLeft(), (QSizeF(g.size()) * f).toSize());
    if (f != 1.0 && native.contains(p)) {
      const QPointF d = QPointF(p - g.topLeft()) / f;
      return g.topLeft() + QPoint(static_cast<int>(std::floor(d.x())),
                                  static_cast<int>(std::floor(d.y())));
    }
  }
  // Off every screen (a window partly outside): the primary's factor.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const qreal f = primary ? primary->devicePixelRatio() : 1.0;
  if (f == 1.0) return p;
  const QPoint o = primary->geometry().topLeft();
  const QPointF d = QPointF(p - o) / f;
  return o + QPoint(static_cast<int>(std::floor(d.x())), static_cast<int>(std::floor(d.y())));
}

}  // namespace

bool OnX11() {
  static const QCoreApplication* app = nullptr;
  static bool x11 = false;
  if (qGuiApp != app) {
    app = qGuiApp;
    x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  }
  return x11;
}

std::optional<QPoint> X11FramePosition(const QWindow* window) {
  xcb_connection_t* qt = Connection();
  if (!qt || !window || !window->handle()) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_connection_t* c = OwnConnectionFor(qt);
  xcb_translate_coordinates_reply_t* reply = nullptr;
  if (c) {
    // A move Qt has asked for is written out before the question, so the
    // answer is never older than the program's own last move.
    xcb_flush(qt);
    // Moves told before this flight are in its answer.
    if (gOwn.xiOpcode) DrainOwnEvents();
    gOwn.moved = false;
    const auto place = xcb_translate_coordinates(c, id, gOwn.root, 0, 0);
    const auto pointer = xcb_query_pointer(c, gOwn.root);
    reply = xcb_translate_coordinates_reply(c, place, nullptr);
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, pointer, nullptr);
    if (p) {
      gPointer = QPoint(p->root_x, p->root_y);
      gPointerNs = NowNs();
      std::free(p);
    }
    if (xcb_connection_has_error(c)) {
      DropOwnConnection();
      std::free(reply);
      reply = nullptr;
    } else {
      DrainOwnEvents();
    }
  }
  if (!reply) {
    reply = xcb_translate_coordinates_reply(qt, xcb_translate_coordinates(qt, id, RootOf(qt), 0, 0),
                                            nullptr);
  }
  if (!reply) return std::nullopt;
  const QPoint client = FromDevicePixels(QPoint(reply->dst_x, reply->dst_y));
  std::free(reply);
  // Qt keeps _NET_FRAME_EXTENTS up to date in the window's frame margins.
  const QMargins frame = window->frameMargins();
  return client - QPoint(frame.left(), frame.top());
}

bool X11AnswersHold() {
  if (gOwn.c == nullptr || !gOwn.xiOpcode || gPointerNs < 0) return false;
  const long long now = NowNs();
  if (now - gPointerNs >= kAnswersHoldNs) return false;
  // One look at the socket serves the reads of the next millisecond: a
  // docking tick reads the frame and the pointer sixteen times.
  static long long lookedNs = -1;
  if (gOwn.moved || lookedNs < 0 || now - lookedNs >= 1'000'000) {
    DrainOwnEvents();
    lookedNs = now;
  }
  return !gOwn.moved;
}

std::optional<QPoint> X11PointerAskedWithFrame(long long maxAgeNs) {
  if (!gPointer || gPointerNs < 0) return std::nullopt;
  if (NowNs() - gPointerNs >= maxAgeNs && !X11AnswersHold()) return std::nullopt;
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return std::nullopt;
  for (const QScreen* s : screens)
    if (s->devicePixelRatio() != 1.0) return std::nullopt;
  return gPointer;
}

bool X11PointerButtonHeld() {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, RootOf(c)), nullptr);
  if (!reply) return false;
  const bool held = (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
  std::free(reply);
  return held;
}

std::optional<bool> X11LeftButtonHeld() {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, RootOf(c)), nullptr);
  if (!reply) return std::nullopt;
  const bool held = (reply->mask & XCB_BUTTON_MASK_1) != 0;
  std::free(reply);
  return held;
}

void X11CancelSystemMove(QWindow* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !window->handle()) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = Atom(c, "_NET_WM_MOVERESIZE");
  event.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
  event.data.data32[3] = 1;   // the left button
  event.data.data32[4] = 1;   // from an application
  xcb_send_event(c, 0, RootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

void X11TakeInPresses() {
  if (gOwn.c && gOwn.xiOpcode) DrainOwnEvents();
}

std::optional<std::uint64_t> X11PointerPresses() {
  xcb_connection_t* qt = Connection();
  if (!qt || !OwnConnectionFor(qt) || !gOwn.xiOpcode) return std::nullopt;
  // A round trip: every press the server had before it is in by its reply.
  std::free(xcb_get_input_focus_reply(gOwn.c, xcb_get_input_focus(gOwn.c), nullptr));
  if (xcb_connection_has_error(gOwn.c)) {
    DropOwnConnection();
    return std::nullopt;
  }
  DrainOwnEvents();
  return gOwn.presses;
}

bool X11Withdrawn(const QWindow* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !window->handle()) return true;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t wmState = Atom(c, "WM_STATE");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, id, wmState, wmState, 0, 1), nullptr);
  bool withdrawn = true;
  if (reply) {
    if (xcb_get_property_value_length(reply) >= 4) {
      std::uint32_t state = 0;
      std::memcpy(&state, xcb_get_property_value(reply), 4);
      withdrawn = state == 0;  // WithdrawnState
    }
    std::free(reply);
  }
  return withdrawn;
}

void X11StartNormal(QWindow* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !window->handle()) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // WM_HINTS: nine CARD32, the flags first and the initial state third.
  std::array<std::uint32_t, 9> hints{};
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr)) {
    const int words =
        reply->format == 32 ? std::min(9, xcb_get_property_value_length(reply) / 4) : 0;
    std::memcpy(hints.data(), xcb_get_property_value(reply), static_cast<std::size_t>(words) * 4);
    std::free(reply);
  }
  hints[0] |= 2u;  // StateHint
  hints[2] = 1u;   // NormalState
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      hints.size(), hints.data());
  const xcb_atom_t netState = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t hidden = Atom(c, "_NET_WM_STATE_HIDDEN");
  RemoveAtom(c, id, netState, hidden);
  xcb_flush(c);
}

void X11SetIconGeometry(QWindow* window, const QRect& place) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !window->handle()) return;
  const qreal f = window->devicePixelRatio();
  const QPoint o = window->screen() ? window->screen()->geometry().topLeft() : QPoint();
  const QPointF corner = QPointF(o) + QPointF(place.topLeft() - o) * f;
  const std::array<std::uint32_t, 4> box = {
      static_cast<std::uint32_t>(std::max(0.0, std::round(corner.x()))),
      static_cast<std::uint32_t>(std::max(0.0, std::round(corner.y()))),
      static_cast<std::uint32_t>(std::max(1.0, std::round(place.width() * f))),
      static_cast<std::uint32_t>(std::max(1.0, std::round(place.height() * f)))};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      Atom(c, "_NET_WM_ICON_GEOMETRY"), XCB_ATOM_CARDINAL, 32, box.size(),
                      box.data());
  xcb_flush(c);
}

void MarkAsDesktopAccessory(QWindow* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Before the first map these properties are the start state (EWMH); a
  // mapped window would have to ask the window manager with messages.
  const std::array<xcb_atom_t, 4> states = {
      Atom(c, "_NET_WM_STATE_STICKY"), Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
      Atom(c, "_NET_WM_STATE_SKIP_PAGER"), Atom(c, "_NET_WM_STATE_ABOVE")};
  SetAtoms(c, id, Atom(c, "_NET_WM_STATE"), states.data(), states.size());
  const std::uint32_t allDesktops = 0xFFFFFFFFu;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                      32, 1, &allDesktops);
  // No compositor shadow: it would be drawn under the whole transparent
  // band, around the line's shape. Compositors leave out windows that draw
  // their own shadows (_GTK_FRAME_EXTENTS, in picom's own configuration and
  // most desktops'), and those told so with _COMPTON_SHADOW 0.
  const std::array<std::uint32_t, 4> noFrame = {0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_GTK_FRAME_EXTENTS"),
                      XCB_ATOM_CARDINAL, 32, noFrame.size(), noFrame.data());
  const std::uint32_t noShadow = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_COMPTON_SHADOW"), XCB_ATOM_CARDINAL,
                      32, 1, &noShadow);
  // Qt offers WM_TAKE_FOCUS whatever the input hint; with it a window manager
  // may take the window for one that asks for the focus itself, make it the
  // active window on a click and leave the keyboard nowhere.
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t takeFocus = Atom(c, "WM_TAKE_FOCUS");
  RemoveAtom(c, id, protocols, takeFocus);
  xcb_flush(c);
}

void SetWindowInstanceName(QWindow* window, const char* instance) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !instance) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // WM_CLASS is two NUL-ended strings, instance then class; the class Qt set
  // stays.
  QByteArray className = QGuiApplication::applicationName().toUtf8();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
  if (reply) {
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    const qsizetype end = value.indexOf('\0');
    if (end >= 0) {
      const QByteArray second = value.mid(end + 1).split('\0').value(0);
      if (!second.isEmpty()) className = second;
    }
    std::free(reply);
  }
  QByteArray wmClass(instance);
  wmClass.append('\0').append(className).append('\0');
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.constData());
  xcb_flush(c);
}

}  // namespace orvane
