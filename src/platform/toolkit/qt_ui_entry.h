#pragma once
// QtUi's record of one control, and the window and input-hold classes the
// files that make up QtUi share (qt_ui.cpp, qt_ui_docking.cpp, qt_ui_hold.cpp).

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/qt_ui.h"

class QTimer;

namespace orvane {

// UTF-8 texts to and from Qt's.
inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) {
  return s.toStdString();
}

struct QtUi::Entry {
  const ControlRow* row = nullptr;
  std::string name;
  QWidget* widget = nullptr;  // null for timers
  QTimer* timer = nullptr;
  int period = 0;
  bool itemsPending = false;  // a combo box whose list is not given yet
  std::array<std::function<void()>, kUiEventKinds> handlers;
};

// One thing that waited for a request: a handler's event, or the pointer or
// keyboard input a window received, replayed to that window as it came.
struct QtUi::Held {
  Entry* entry = nullptr;
  UiEvent event{};
  QPointer<QObject> target;
  std::unique_ptr<QEvent> input;
};

// While a hold lasts, the windows' user input is taken aside before any
// widget sees it. The window system's close request passes (Qt counts it as
// user input, so the hold cannot simply leave all input in the queue).
class QtUi::InputHold : public QObject {
 public:
  explicit InputHold(QtUi* ui) : ui_(ui) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!Holds(watched, event)) return false;
    ui_->held_.push_back(Held{nullptr, {}, watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }

 private:
  static bool Holds(QObject* watched, QEvent* event) {
    switch (event->type()) {
      case QEvent::Shortcut:  // a key bound to an action
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::Enter:
      case QEvent::Leave:
        return watched->isWindowType();
      default:
        return false;
    }
  }

  QtUi* ui_;
};

class QtUi::Window : public QWidget {
 public:
  explicit Window(QtUi* ui) : ui_(ui) {}

 protected:
  // Qt hears of every move: its own requests, and the window manager's
  // moves through (synthetic) ConfigureNotify. The real position known from
  // the X server holds until one of them.
  void moveEvent(QMoveEvent* event) override {
    ui_->realPosition_.reset();
    QWidget::moveEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    ui_->realPosition_.reset();
    QWidget::showEvent(event);
  }
  // Restored from the task bar or the window list while docked: the window
  // comes back whole (after the state change is done with).
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && ui_->parked_)
      QTimer::singleShot(0, this, [ui = ui_] { ui->ComeBack(); });
    QWidget::changeEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    ui_->OnClose();
    event->accept();
  }

 private:
  QtUi* ui_;
};

}  // namespace orvane
