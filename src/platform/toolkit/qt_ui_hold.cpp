// QtUi's held input: user input and handler events that arrive while a
// request runs wait aside, in order, and run when the last hold ends.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/qt_ui_entry.h"

namespace orvane {

void QtUi::BeginHold() {
  if (holdDepth_++ == 0) {
    if (!inputHold_) inputHold_ = std::make_unique<InputHold>(this);
    QCoreApplication::instance()->installEventFilter(inputHold_.get());
  }
}

void QtUi::PumpHeld() {
  // Paint, expose and close; the input filter holds pointer and keyboard,
  // and timers do not fire.
  QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

void QtUi::EndHold() {
  if (holdDepth_ > 0 && --holdDepth_ == 0) {
    QCoreApplication::instance()->removeEventFilter(inputHold_.get());
    if (!held_.empty()) QTimer::singleShot(0, window_.get(), [this] { FlushHeld(); });
  }
}

void QtUi::FlushHeld() {
  while (!held_.empty() && holdDepth_ == 0 && !destroyingFired_) {
    Held held = std::move(held_.front());
    held_.pop_front();
    if (held.input) {
      if (held.target) QCoreApplication::sendEvent(held.target, held.input.get());
      continue;
    }
    // A timer stopped since then does not tick.
    if (held.event == UiEvent::Tick && held.entry->period == 0) continue;
    Fire(held.entry, held.event);
  }
}

}  // namespace orvane
