#pragma once
// What the X server and the window manager know of a top-level window, and
// the hints Qt has no words for. On any platform but xcb every read answers
// nullopt and every hint does nothing.

#include <QPoint>
#include <QRect>
#include <cstdint>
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

// Whether the left button is held now, as the X server has it (a press the
// program hears of may have been released since). nullopt off X11.
std::optional<bool> X11LeftButtonHeld();

// Ends a window manager's move that the window asked for and that no button
// holds any more (_NET_WM_MOVERESIZE_CANCEL): a release the window manager
// did not see would leave the window following the pointer.
void X11CancelSystemMove(QWindow* window);

// How many pointer presses (buttons 1 to 3) the X server has had, anywhere,
// since the first call, up to this call's round trip: XInput 2 raw events,
// which reach a client whatever grab is active, a window manager's drag
// included. A drag that begins and ends between two docking ticks shows here
// and nowhere else. nullopt without XInput 2.1.
std::optional<std::uint64_t> X11PointerPresses();
// Reads the presses that have come in, without a round trip: the docking
// tick calls it while the window is away, so that none pile up unread.
void X11TakeInPresses();

// Whether the window manager has let the window go after it was withdrawn
// (ICCCM: WM_STATE gone or WithdrawnState). A window mapped again before that
// may be taken for the iconic window it was, and restored with an animation
// that swallows the user's first drag.
bool X11Withdrawn(const QWindow* window);

// The start state of a window about to be mapped afresh: normal in WM_HINTS,
// and no _NET_WM_STATE_HIDDEN left from when it was minimised.
void X11StartNormal(QWindow* window);

// Where the window goes when minimised (_NET_WM_ICON_GEOMETRY), in Qt's
// coordinates: window managers that animate a minimise (openbox) shrink the
// window into that place.
void X11SetIconGeometry(QWindow* window, const QRect& place);

// A desktop accessory: shown on every workspace, kept out of task bars,
// pagers and window lists, above ordinary windows, without a compositor
// shadow, and never given the focus (with Qt::WindowDoesNotAcceptFocus,
// which clears WM_HINTS' input: ICCCM's No Input model). Set before the
// window is first mapped, the window manager takes it as the window's start
// state.
void MarkAsDesktopAccessory(QWindow* window);

// Gives the window its own instance name in WM_CLASS, the class name staying
// the application's: window rules and lists can tell it from the main window.
void SetWindowInstanceName(QWindow* window, const char* instance);

}  // namespace orvane
