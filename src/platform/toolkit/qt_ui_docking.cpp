// QtUi's docking and parking: where the window's frame really is, moves asked
// of the window manager, and a window taken off the screen with the strip in
// its place.

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <ctime>

#include "platform/toolkit/qt_dock_strip.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/qt_ui_entry.h"
#include "platform/toolkit/x11_window.h"

namespace orvane {
namespace {

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// One answer of the X server serves the reads of the next millisecond: the
// eight docking rules of a tick read the corner sixteen times.
constexpr long long kPositionReuseNs = 1'000'000;
// Time a window manager has to carry out a move before its refusal counts.
constexpr long long kMoveGraceNs = 400'000'000;
// A move not yet made is asked again after this long.
constexpr long long kMoveAgainNs = 100'000'000;
// What a window coming back from its edge gets beyond a move's time.
constexpr long long kRestoreExtraNs = 600'000'000;
// The longest a window coming back from its edge waits to be mapped before
// the X server's answer counts again.
constexpr long long kMapWaitNs = 2'000'000'000;
// The longest a window coming back waits for the window manager to let it go
// (openbox takes 2 to 4 ms), and how often it looks.
constexpr long long kWithdrawWaitNs = 300'000'000;
constexpr int kWithdrawLookMs = 2;

// All monitors together, in global coordinates.
QRect VirtualDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
}

// Whether every pixel of the rectangle is on some monitor (monitors of
// different sizes leave corners of the bounding rectangle that none shows).
// Counted by area, without allocating (a parked window asks on every
// docking tick); a monitor that repeats another's place (a clone) counts once.
bool OnScreens(const QRect& r) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  long long covered = 0;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    bool repeated = false;
    for (qsizetype j = 0; j < i; ++j) repeated = repeated || screens[j]->geometry() == g;
    if (repeated) continue;
    const QRect part = g.intersected(r);
    covered += static_cast<long long>(part.width()) * part.height();
  }
  return !r.isEmpty() && covered >= static_cast<long long>(r.width()) * r.height();
}

}  // namespace

QMargins QtUi::FrameMargins() const {
  if (parked_) return parkedMargins_;
  const QRect f = window_->frameGeometry();
  const QRect g = window_->geometry();
  QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
             f.bottom() - g.bottom());
  if (m.isNull())
    m = QMargins(layout_.frameLeft, layout_.frameTop, layout_.frameRight, layout_.frameBottom);
  return m;
}

QPoint QtUi::FramePosition() const {
  if (parked_) {
    X11TakeInPresses();
    return *parked_;
  }
  // Withdrawn for a moment on its way back: it is where it was asked to go.
  if (awaitingWithdraw_ && pendingMove_) return *pendingMove_;
  if (window_->isVisible() && OnX11()) {
    const long long now = MonotonicNs();
    const long long age = now - realPositionNs_;
    const QMargins margins = window_->windowHandle()->frameMargins();
    // Asked anew on a tick after the pointer moved: a window manager that
    // moves the frame while the user drags it by the title bar need not
    // tell anyone (openbox sends no ConfigureNotify until the drag ends),
    // so no earlier answer holds once the pointer has moved.
    if (!realPosition_ || realPositionNs_ < 0 || margins != realMargins_ ||
        (age >= kPositionReuseNs && !X11AnswersHold())) {
      realPosition_ = X11FramePosition(window_->windowHandle());
      realPositionNs_ = now;
      realMargins_ = margins;
    }
    if ((awaitingMap_ || pendingMove_) && UserActedSinceAsk()) {
      // The user has the window in hand: a button held now, or pressed since
      // the move was asked (a quick drag, begun as the window came back,
      // that the window manager made between two ticks). The window
      // manager's move is what counts: the window is where it left it, and
      // nothing asks it back.
      awaitingMap_ = false;
      pendingMove_.reset();
    }
    if (awaitingMap_) {
      // A window coming back from its edge: until the window manager has
      // mapped it again, its place is the one asked, and the time it has to
      // carry out the move starts then.
      if (!window_->windowHandle()->isExposed() && now - pendingMoveNs_ < kMapWaitNs)
        return pendingMove_.value_or(window_->frameGeometry().topLeft());
      awaitingMap_ = false;
      // A restoring animation, drawn by a compositor, may take longer than
      // an ordinary move: the window manager gets a longer while.
      pendingMoveNs_ = now + kRestoreExtraNs;
      lastAskNs_ = now - kMoveAgainNs;
    }
    if (pendingMove_) {
      // Found elsewhere, the frame was moved by the window manager (which
      // may map a window it restores where it likes, or drop a move asked
      // while the window was away): it is asked again every so often until
      // its time is up, and then its place counts.
      if (realPosition_ == pendingMove_ || now - pendingMoveNs_ >= kMoveGraceNs) {
        pendingMove_.reset();
      } else {
        if (now - lastAskNs_ >= kMoveAgainNs) {
          lastAskNs_ = now;
          AskMove(*pendingMove_);
        }
        return *pendingMove_;
      }
    }
    if (realPosition_) return *realPosition_;
  }
  return window_->frameGeometry().topLeft();
}

// A window's position is that of its outer frame. A hidden docked window is
// told its place again on every docking tick: the same place is no request to
// the display server.
void QtUi::MoveWindow(int x, int y) {
  // Wayland lets no client place its windows: a move there is only asked,
  // never made, and the window stays where the compositor put it.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  const QRect target(QPoint(x, y), QSize(Width(Ui::kWindow), Height(Ui::kWindow)));
  realPosition_.reset();
  // Docked and staying so: the strip follows, the window does not move.
  if (parked_ && Park(target)) return;
  // A button held down: the user may be dragging the window by its title bar,
  // and the window manager's move is what counts. Its frame may not have
  // caught up with the pointer yet (a drag's first motion can cross the whole
  // window), and a rule reading the two would take the window from under
  // the hand. The first tick after the release decides.
  if (X11PointerButtonHeld()) return;
  if (Park(target)) return;
  if (parked_) {
    Unpark(target.topLeft());
    return;
  }
  if (FramePosition() == target.topLeft()) return;
  AskMove(target.topLeft());
  NotePendingMove(target.topLeft());
}

void QtUi::NotePendingMove(QPoint corner) {
  pendingMove_ = corner;
  pendingMoveNs_ = lastAskNs_ = MonotonicNs();
  pressesAtAsk_ = X11PointerPresses();
}

bool QtUi::UserActedSinceAsk() const {
  if (X11PointerButtonHeld()) return true;
  return pressesAtAsk_ && X11PointerPresses() != pressesAtAsk_;
}

// Only X11 has window managers that keep a window on screen; offscreen and
// elsewhere a move is simply made.
bool QtUi::Park(const QRect& target) {
  if (!OnX11() || (!parked_ && !window_->isVisible()) || destroyingFired_) return false;
  const QRect desktop = VirtualDesktop();
  if (desktop.isEmpty() || OnScreens(target)) return false;
  if (!parked_) {
    parkedSize_ = target.size();
    parkedMargins_ = FrameMargins();
  }
  parked_ = target.topLeft();
  if (!strip_) strip_ = std::make_unique<QtDockStrip>();
  const QRect onScreen = target.intersected(desktop);
  if (onScreen.isEmpty()) {
    strip_->hide();
  } else {
    const QPoint client = target.topLeft() + QPoint(parkedMargins_.left(), parkedMargins_.top());
    strip_->ShowPart(onScreen, window_->grab(), client);
  }
  // A window the window manager frames is minimised: it stays in the task
  // bar and the window list, and restoring it from there brings it back
  // (Window::changeEvent). Without a frame there may be no window manager to
  // minimise it, and the window is withdrawn.
  if (parkedMargins_.top() > 0 && !window_->windowHandle()->frameMargins().isNull()) {
    // Shrinking into its strip, where a window manager animates it.
    if (!onScreen.isEmpty()) X11SetIconGeometry(window_->windowHandle(), onScreen);
    window_->showMinimized();
  }
  else
    window_->hide();
  return true;
}

// QWidget::move asks nothing when Qt believes the window is there already,
// which after a refused move it does; the native window always asks.
void QtUi::AskMove(QPoint corner) const {
  QWindow* handle = window_->windowHandle();
  if (handle && window_->isVisible() && OnX11())
    handle->setFramePosition(corner);
  else
    window_->move(corner);
}

// The client is placed, not the frame: the frame's size is known from before
// the window left, while Qt, asked for a frame position of a window that is
// not shown, took the client's place for the frame's (the window came back
// lower or higher by the title bar).
void QtUi::Unpark(QPoint corner) {
  parked_.reset();
  if (strip_) strip_->hide();
  NotePendingMove(corner);
  if (window_->isVisible() && !window_->isMinimized()) {
    // Restored by the window manager (from the task bar): it is mapped, and
    // is asked to move until it has (the restoring animation takes none).
    AskMove(corner);
    return;
  }
  awaitingMap_ = true;
  if (window_->isMinimized()) {
    // A minimised window is withdrawn and mapped afresh, not restored: a
    // window manager restores it where it was, after an animation (openbox
    // moves the frame about for a while) that takes no move. Mapped again
    // before the window manager has let it go, it is still the iconic
    // window to the window manager, which restores it all the same, with
    // its animation; a drag begun meanwhile is lost.
    window_->hide();
    awaitingWithdraw_ = true;
    withdrawNs_ = MonotonicNs();
  }
  MapAfresh();
}

void QtUi::MapAfresh() {
  // Shown meanwhile by another hand (Application::Raise shows the window
  // after ComeBack), or closing: nothing left to map.
  if (destroyingFired_ || window_->isVisible()) {
    awaitingWithdraw_ = false;
    return;
  }
  if (awaitingWithdraw_) {
    if (OnX11() && !X11Withdrawn(window_->windowHandle()) &&
        MonotonicNs() - withdrawNs_ < kWithdrawWaitNs) {
      QTimer::singleShot(kWithdrawLookMs, window_.get(), [this] { MapAfresh(); });
      return;
    }
    awaitingWithdraw_ = false;
    if (OnX11()) X11StartNormal(window_->windowHandle());
  }
  const QPoint corner = pendingMove_.value_or(window_->frameGeometry().topLeft());
  const QMargins m = parkedMargins_;
  window_->setWindowState(Qt::WindowNoState);
  window_->move(corner);
  window_->show();
  if (QWindow* handle = window_->windowHandle(); handle && OnX11())
    handle->setPosition(corner + QPoint(m.left(), m.top()));
  // The window manager's time for the move starts now.
  pendingMoveNs_ = lastAskNs_ = MonotonicNs();
}

// Back onto the primary screen, all of it, a pixel inside each docking edge
// it was at, so that no hiding rule takes it until the user docks it again.
void QtUi::ComeBack() {
  if (destroyingFired_) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect frame(FramePosition(), QSize(Width(Ui::kWindow), Height(Ui::kWindow)));
  if (!parked_ && OnScreens(frame)) return;
  const QRect s = screen->geometry();
  const int x = std::clamp(frame.left(), s.left() + 1, std::max(s.left() + 1, s.right() - frame.width()));
  const int y = std::clamp(frame.top(), s.top() + 1, std::max(s.top() + 1, s.bottom() + 1 - frame.height()));
  MoveWindow(x, y);
}

}  // namespace orvane
