#pragma once
// QtUi's record of one control, and the window class the files that make
// up QtUi share (qt_ui.cpp, qt_ui_docking.cpp, qt_ui_input.cpp).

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
  QTimer* once = nullptr;  // TickOnceIn's, made with its first use
  int period = 0;
  bool itemsPending = false;  // a combo box whose list is not given yet
  std::array<std::function<void()>, kUiEventKinds> handlers;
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
