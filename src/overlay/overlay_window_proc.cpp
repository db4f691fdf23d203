/*
 * Keeps a registry of procedure objects under increasing integer ids, so that a window property
 * can name its previous procedure without holding an address. Subclass parents an
 * OverlayWindowProc to the window as its event filter and stores the default procedure's id in
 * kPropPrevWndProc. eventFilter handles presses, the release that follows a move, close requests
 * and the end-session event, and hands everything to PassOn. Moves start and cancel through
 * replaceable function pointers. EndDesktopSession sends the end-session event to each registered
 * overlay's window.
 */
#include "overlay/overlay_window_proc.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "overlay/lyrics_window.h"
#include "overlay/overlay_menu.h"
#include "platform/toolkit/x11_window.h"

namespace orvane {
namespace {

// Live procedure objects by id. Id 0 means "none".
QHash<qulonglong, QPointer<QObject>>& Registry() {
  // QPointer turns to null once its object is deleted, so a lookup of that id yields null.
  static QHash<qulonglong, QPointer<QObject>> registry;
  return registry;
}

qulonglong Register(QObject* proc) {
  // Counting starts at 1 and only rises, so 0 stays free for "none" and ids are never reused.
  static qulonglong nextId = 1;
  const qulonglong id = nextId++;
  Registry().insert(id, proc);
  return id;
}

bool StartRealSystemMove(QWidget* window) {
  QWindow* handle = window->windowHandle();
  // A button already released means no move starts; the window manager would have no release to
  // end it.
  if (handle == nullptr || X11LeftButtonHeld() == false) return false;
  return handle->startSystemMove();
}

void CancelRealSystemMove(QWidget* window) {
  X11CancelSystemMove(window->windowHandle());
}

// These defaults are also restored when a setter is given null.
SystemMoveStarter gMoveStarter = &StartRealSystemMove;
SystemMoveCanceller gMoveCanceller = &CancelRealSystemMove;

bool PropertyOn(const QObject* window, const char* name) {
  // A missing property converts to 0 and reads as off.
  return window->property(name).toLongLong() != 0;
}

}  // namespace

DefaultWindowProc* DefaultWindowProc::Instance() {
  // The static is initialised once and registered at once, so its id exists before Subclass stores
  // it.
  static DefaultWindowProc* instance = [] {
    auto* proc = new DefaultWindowProc;
    // Dies with the application, after every window.
    if (QCoreApplication::instance() != nullptr) proc->setParent(QCoreApplication::instance());
    Register(proc);
    return proc;
  }();
  return instance;
}

bool DefaultWindowProc::eventFilter(QObject*, QEvent*) {
  return false;
}

QObject* ProcFromProperty(const QVariant& value) {
  // A non-numeric value also converts to 0.
  const qulonglong id = value.toULongLong();
  if (id == 0) return nullptr;
  return Registry().value(id).data();
}

qulonglong ProcId(QObject* proc) {
  // A linear scan; an object that is not registered gets 0.
  for (auto it = Registry().cbegin(); it != Registry().cend(); ++it) {
    if (it.value() == proc) return it.key();
  }
  return 0;
}

void SetSystemMoveStarter(SystemMoveStarter starter) {
  gMoveStarter = starter != nullptr ? starter : &StartRealSystemMove;
}

void SetSystemMoveCanceller(SystemMoveCanceller canceller) {
  gMoveCanceller = canceller != nullptr ? canceller : &CancelRealSystemMove;
}

OverlayWindowProc::OverlayWindowProc(QWidget* window) : QObject(window) {
  Register(this);
}

bool OverlayWindowProc::Subclass(QWidget* window) {
  // A non-zero id means the window is already taken over. Unsubclass resets it to 0, which allows
  // taking it over again.
  if (window->property(kPropPrevWndProc).toULongLong() != 0) return false;
  auto* proc = new OverlayWindowProc(window);
  // The default procedure's filter returns false, so PassOn leaves the event to Qt's normal
  // delivery.
  window->setProperty(kPropPrevWndProc, ProcId(DefaultWindowProc::Instance()));
  window->installEventFilter(proc);
  return true;
}

void OverlayWindowProc::Unsubclass(QWidget* window) {
  for (OverlayWindowProc* proc :
       window->findChildren<OverlayWindowProc*>(Qt::FindDirectChildrenOnly)) {
    window->removeEventFilter(proc);
    // The id is looked up before delete, while the pointer still matches its entry.
    Registry().remove(ProcId(proc));
    delete proc;
  }
  QObject* previous = ProcFromProperty(window->property(kPropPrevWndProc));
  // The default procedure is not installed, as its filter would do nothing.
  if (previous != nullptr && previous != DefaultWindowProc::Instance()) {
    window->installEventFilter(previous);
  }
  window->setProperty(kPropPrevWndProc, 0);
}

bool OverlayWindowProc::PassOn(QWidget* window, QEvent* event) {
  QObject* previous = ProcFromProperty(window->property(kPropPrevWndProc));
  // The check against this keeps a procedure from calling itself.
  return previous != nullptr && previous != this && previous->eventFilter(window, event);
}

bool OverlayWindowProc::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWidget*>(watched);
  if (window == nullptr) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    const bool move = press->button() == Qt::LeftButton && PropertyOn(window, kPropHitMove);
    const bool menu = press->button() == Qt::RightButton;
    // While locked, a press is only passed on; no move or menu starts.
    if ((!move && !menu) || PropertyOn(window, kPropLocked)) return PassOn(window, event);
    // The window sees its press before the move loop or the menu takes the pointer.
    const bool handled = PassOn(window, event);
    // Returning true stops Qt's delivery, so an unhandled press is given to the widget here.
    if (!handled) static_cast<QObject*>(window)->event(event);
    if (move) {
      // A declined start leaves moving_ false, so the release branch below does not cancel
      // anything.
      moving_ = gMoveStarter(window);
    } else {
      PopUpOverlayMenu(window, press->globalPosition().toPoint());
    }
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && moving_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The window manager holds the pointer during its move, so this release
    // came before it took it: nothing would end the move.
    moving_ = false;
    gMoveCanceller(window);
    return PassOn(window, event);
  }
  if (event->type() == QEvent::Close) {
    if (PropertyOn(window, kPropNoClose)) {
      // Ignoring the event and returning true refuses the close, and the window stays open.
      event->ignore();
      return true;
    }
    return PassOn(window, event);
  }
  if (event->type() == QueryEndSessionEventType()) {
    // The refusal is cleared, so a later close request goes through.
    window->setProperty(kPropNoClose, 0);
    return PassOn(window, event);
  }
  return PassOn(window, event);
}

QEvent::Type QueryEndSessionEventType() {
  // The event type is registered once, and every call returns that same type.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void EndDesktopSession() {
  // Iterating a copy of the values keeps the walk stable if delivery changes the registry.
  QList<QPointer<QObject>> procs = Registry().values();
  for (const QPointer<QObject>& proc : procs) {
    // The default procedure and deleted entries fail this cast and are skipped.
    auto* overlay = qobject_cast<OverlayWindowProc*>(proc.data());
    if (overlay == nullptr) continue;
    auto* window = qobject_cast<QWidget*>(overlay->parent());
    if (window == nullptr) continue;
    QEvent event(QueryEndSessionEventType());
    // sendEvent delivers synchronously through the window's filters, reaching the end-session
    // branch of eventFilter.
    QCoreApplication::sendEvent(window, &event);
  }
}

}  // namespace orvane
