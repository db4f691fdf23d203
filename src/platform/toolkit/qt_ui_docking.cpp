// QtUi's docking and parking: where the window's frame really is, moves asked
// of the window manager, and a window taken off the screen with the strip in
// its place.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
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
// With no move heard of and none asked, an answer serves for this long: a
// resting window costs the X server one question a second, not ten.
constexpr long long kPositionRestNs = 1'000'000'000;
// Time a window manager has to carry out a move before its refusal counts.
constexpr long long kMoveGraceNs = 400'000'000;
// A window mapped again may land where the window manager likes; it is asked
// once more after this long.
constexpr long long kMoveAgainNs = 100'000'000;

// All monitors together, in global coordinates.
QRect VirtualDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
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
  if (parked_) return *parked_;
  if (window_->isVisible() && OnX11()) {
    const long long now = MonotonicNs();
    const long long age = now - realPositionNs_;
    const QMargins margins = window_->windowHandle()->frameMargins();
    if (!realPosition_ || realPositionNs_ < 0 || margins != realMargins_ ||
        (age >= kPositionReuseNs && (pendingMove_ || age >= kPositionRestNs))) {
      realPosition_ = X11FramePosition(window_->windowHandle());
      realPositionNs_ = now;
      realMargins_ = margins;
    }
    if (pendingMove_) {
      if (realPosition_ == pendingMove_ || now - pendingMoveNs_ >= kMoveGraceNs) {
        pendingMove_.reset();
      } else {
        if (!moveAskedAgain_ && now - pendingMoveNs_ >= kMoveAgainNs) {
          moveAskedAgain_ = true;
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
  if (Park(target)) return;
  if (parked_) {
    Unpark(target.topLeft());
    return;
  }
  if (FramePosition() == target.topLeft()) return;
  AskMove(target.topLeft());
  pendingMove_ = target.topLeft();
  pendingMoveNs_ = MonotonicNs();
  moveAskedAgain_ = false;
}

// Only X11 has window managers that keep a window on screen; offscreen and
// elsewhere a move is simply made.
bool QtUi::Park(const QRect& target) {
  if (!OnX11() || (!parked_ && !window_->isVisible()) || destroyingFired_) return false;
  const QRect desktop = VirtualDesktop();
  if (desktop.isEmpty() || desktop.contains(target)) return false;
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

void QtUi::Unpark(QPoint corner) {
  parked_.reset();
  if (strip_) strip_->hide();
  window_->move(corner);
  window_->show();
  pendingMove_ = corner;
  pendingMoveNs_ = MonotonicNs();
  moveAskedAgain_ = false;
}

}  // namespace orvane
