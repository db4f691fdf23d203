#pragma once
// QtUi's record of one control, shared by the files that make up QtUi.

#include <array>
#include <functional>
#include <string>

#include "platform/toolkit/qt_ui.h"

class QTimer;
class QWidget;

namespace orvane {

struct QtUi::Entry {
  const ControlSpec* row = nullptr;
  std::string name;
  QWidget* widget = nullptr;  // null for timers
  QTimer* timer = nullptr;
  int period = 0;
  std::array<std::function<void()>, kUiEventKinds> handlers;
};

}  // namespace orvane
