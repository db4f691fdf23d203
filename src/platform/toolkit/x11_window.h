#pragma once
// What the X server and the window manager know of a top-level window, and
// the hints Qt has no words for. On any platform but xcb every read answers
// nullopt and every hint does nothing.

#include <QPoint>
#include <QRect>
#include <optional>

class QWindow;

namespace orvane {

// Whether the program runs on Qt's xcb platform (X11, or XWayland).
bool OnX11();

// The top-left corner of the window's outer frame as the X server has it
// now: the client's place on the root window less the frame the window
// manager draws (_NET_FRAME_EXTENTS). A window manager may refuse or change
// a move, and Qt then still reports the place it asked for.
//
// Asked on a connection of our own (Qt's requests written out first), with
// the pointer's place in the same flight: the docking tick needs both, and
// gets them in one round trip that wakes no other thread.
std::optional<QPoint> X11FramePosition(const QWindow* window);

// The pointer's place on the root window as the last X11FramePosition heard
// it, if that answer still holds (X11AnswersHold) or was given less than
// maxAgeNs ago (CLOCK_MONOTONIC), and no screen is scaled (the X server's
// pixels are Qt's then).
std::optional<QPoint> X11PointerAskedWithFrame(long long maxAgeNs);

// Whether the last X11FramePosition's answers, the frame's place and the
// pointer's, still hold: the X server tells the connection of every move of
// a pointing device (XInput 2 raw motion, selected on the root window), and
// none has come since, and they are less than kAnswersHoldNs old. A window
// manager's move of the frame reaches Qt (a move event), which asks anew.
// False where the server cannot tell of moves: then every tick asks.
inline constexpr long long kAnswersHoldNs = 1'000'000'000;
bool X11AnswersHold();

// Whether a pointer button is held down now, wherever the pointer is: while
// the user drags a window by its title bar the window manager holds the
// pointer, and the program hears nothing of the drag.
bool X11PointerButtonHeld();

// Where the window goes when minimised (_NET_WM_ICON_GEOMETRY), in Qt's
// coordinates: window managers that animate a minimise (openbox) shrink the
// window into that place.
void X11SetIconGeometry(QWindow* window, const QRect& place);

// A desktop accessory: shown on every workspace, kept out of task bars,
// pagers and window lists, above ordinary windows, without a compositor
// shadow. Set before the window is
// first mapped, the window manager takes it as the window's start state.
void MarkAsDesktopAccessory(QWindow* window);

// Gives the window its own instance name in WM_CLASS, the class name staying
// the application's: window rules and lists can tell it from the main window.
void SetWindowInstanceName(QWindow* window, const char* instance);

}  // namespace orvane
