#include "platform/toolkit/qt_key_filter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace orvane {

namespace {

// Shown, inside the window, and on top at its centre (not under an open panel).
bool SeenByTheUser(QWidget* window, QWidget* w) {
  if (!w->isVisible() || !w->isEnabled() || !window->isAncestorOf(w)) return false;
  const QPoint centre = w->mapTo(window, w->rect().center());
  if (!window->rect().contains(centre)) return false;
  QWidget* top = window->childAt(centre);
  return top == w || (top && w->isAncestorOf(top));
}

}  // namespace

QtKeyFilter::QtKeyFilter(QWidget* window) : window_(window) {
  window_->installEventFilter(this);
  for (QWidget* child : window_->findChildren<QWidget*>()) WatchFocus(child);
}

// The keyboard's focus is Tab's alone: a click gives no control the focus, so
// Space after choosing a channel with the mouse still pauses.
void QtKeyFilter::WatchFocus(QWidget* widget) {
  const Qt::FocusPolicy policy = widget->focusPolicy();
  if (!(policy & Qt::TabFocus)) return;
  widget->setFocusPolicy(Qt::TabFocus);
  widget->installEventFilter(this);
}

// On to the next control in the tab order that the user can see; the whole
// round without one leaves the focus with the window.
void QtKeyFilter::SkipHidden(QWidget* focused, bool forward) {
  QWidget* w = focused;
  for (;;) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == focused) break;
    if (w != window_ && (w->focusPolicy() & Qt::TabFocus) && SeenByTheUser(window_, w)) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
  window_->setFocus(Qt::OtherFocusReason);
}

void QtKeyFilter::Bind(QKeyCombination key, std::function<void()> handler) {
  keys_.emplace_back(key, std::move(handler));
}

bool QtKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched != window_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    auto* w = static_cast<QWidget*>(watched);
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
        !SeenByTheUser(window_, w))
      SkipHidden(w, reason == Qt::TabFocusReason);
    return false;
  }
  if (watched != window_ || event->type() != QEvent::KeyPress) return false;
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
