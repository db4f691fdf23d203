#include "platform/toolkit/qt_key_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace orvane {

namespace {

// How many controls the focus remembers having been on.
constexpr std::size_t kRecentFocus = 32;

// Shown, inside the window, and on top at its centre (not under an open panel).
bool SeenByTheUser(QWidget* window, QWidget* w) {
  if (!w->isVisible() || !w->isEnabled() || !window->isAncestorOf(w)) return false;
  const QPoint centre = w->mapTo(window, w->rect().center());
  if (!window->rect().contains(centre)) return false;
  QWidget* top = window->childAt(centre);
  return top == w || (top && w->isAncestorOf(top));
}

bool TakesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) != 0;
}

QRect PlaceIn(QWidget* window, QWidget* w) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

}  // namespace

QtKeyFilter::QtKeyFilter(QWidget* window) : window_(window) {
  window_->installEventFilter(this);
  for (QWidget* child : window_->findChildren<QWidget*>()) Watch(child);
}

// The keyboard's focus is Tab's alone: a click gives no control the focus, so
// Space after choosing a channel with the mouse still pauses. Every widget of
// the window is watched, containers too: a panel that moves or a control that
// hides may take the focus out of sight. Pop-ups (a list's drop-down) are
// windows of their own and keep their focus.
void QtKeyFilter::Watch(QWidget* widget) {
  if (widget->window() != window_) return;
  widget->installEventFilter(this);
  if (TakesTab(widget)) widget->setFocusPolicy(Qt::TabFocus);
}

// On to the next control in the tab order that the user can see; the whole
// round without one leaves the focus with the window.
void QtKeyFilter::SkipHidden(QWidget* focused, bool forward) {
  QWidget* w = focused;
  for (;;) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == focused) break;
    if (w != window_ && TakesTab(w) && SeenByTheUser(window_, w)) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
  window_->setFocus(Qt::OtherFocusReason);
}

void QtKeyFilter::NoteFocus(QWidget* widget) {
  for (auto it = recent_.begin(); it != recent_.end();)
    it = (it->isNull() || *it == widget) ? recent_.erase(it) : it + 1;
  recent_.emplace_front(widget);
  if (recent_.size() > kRecentFocus) recent_.pop_back();
}

void QtKeyFilter::CheckFocusLater() {
  if (checkPending_) return;
  checkPending_ = true;
  // After the handler that hid, covered or moved the control: by then what
  // takes its place is shown.
  QTimer::singleShot(0, this, [this] {
    checkPending_ = false;
    KeepFocusInSight();
  });
}

// The seen control that covers most of `place`, at least half of it.
QWidget* QtKeyFilter::StandIn(const QRect& place) const {
  QWidget* best = nullptr;
  long long bestArea = (static_cast<long long>(place.width()) * place.height() + 1) / 2;
  for (QWidget* w : window_->findChildren<QWidget*>()) {
    if (w->window() != window_ || !TakesTab(w) || !SeenByTheUser(window_, w)) continue;
    const QRect common = PlaceIn(window_, w).intersected(place);
    const long long area = static_cast<long long>(common.width()) * common.height();
    if (area >= bestArea) {
      best = w;
      bestArea = area;
    }
  }
  return best;
}

QWidget* QtKeyFilter::LastSeen() const {
  for (const QPointer<QWidget>& w : recent_)
    if (w && SeenByTheUser(window_, w)) return w;
  return nullptr;
}

void QtKeyFilter::KeepFocusInSight() {
  // A window hidden, withdrawn or minimized keeps its focus for its return.
  if (!window_->isVisible() || window_->isMinimized()) {
    lostPlace_ = QRect();
    return;
  }
  QWidget* focused = QApplication::focusWidget();
  const bool ours = focused && focused != window_ && window_->isAncestorOf(focused);
  const QRect lost = std::exchange(lostPlace_, QRect());
  if (lost.isValid()) {
    // Hidden: Qt has moved the focus on already; a stand-in is nearer.
    if (QWidget* heir = StandIn(lost)) {
      if (heir != focused) heir->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  if (!ours || SeenByTheUser(window_, focused)) return;
  const QPoint centre = focused->mapTo(window_, focused->rect().center());
  if (focused->isVisible() && window_->rect().contains(centre)) {
    SkipHidden(focused, true);  // covered: on into what covers it
    return;
  }
  if (QWidget* back = LastSeen()) {
    back->setFocus(Qt::OtherFocusReason);
    return;
  }
  SkipHidden(focused, true);
}

void QtKeyFilter::Bind(QKeyCombination key, std::function<void()> handler) {
  keys_.emplace_back(key, std::move(handler));
}

bool QtKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      if (watched == window_) return false;
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      auto* w = static_cast<QWidget*>(watched);
      if (SeenByTheUser(window_, w)) {
        NoteFocus(w);
      } else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        SkipHidden(w, reason == Qt::TabFocusReason);
      }
      return false;
    }
    case QEvent::Hide: {
      if (watched == window_ || event->spontaneous() || !window_->isVisible()) return false;
      // Qt moves the focus on from a control that hides, in the tab order;
      // where it was tells which control stands in for it.
      auto* w = static_cast<QWidget*>(watched);
      QWidget* focused = QApplication::focusWidget();
      if (focused && focused != window_ && (w == focused || w->isAncestorOf(focused)))
        lostPlace_ = PlaceIn(window_, focused);
      CheckFocusLater();
      return false;
    }
    case QEvent::Show:
    case QEvent::Move:
      if (watched != window_ && !event->spontaneous()) CheckFocusLater();
      return false;
    case QEvent::KeyPress:
      break;
    default:
      return false;
  }
  if (watched != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad's modifier says where a key is, not what it means.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  for (const auto& [combination, handler] : keys_) {
    if (combination.key() != key->key() || combination.keyboardModifiers() != mods) continue;
    if (!key->isAutoRepeat()) {
      // Copied first: the handler may rebind keys.
      const auto run = handler;
      run();
    }
    return true;
  }
  return false;
}

}  // namespace orvane
