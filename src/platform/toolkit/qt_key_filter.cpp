#include "platform/toolkit/qt_key_filter.h"

#include <QKeyEvent>
#include <QWidget>

namespace orvane {

QtKeyFilter::QtKeyFilter(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
}

void QtKeyFilter::Bind(QKeyCombination key, std::function<void()> handler) {
  keys_.emplace_back(key, std::move(handler));
}

bool QtKeyFilter::eventFilter(QObject* watched, QEvent* event) {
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
