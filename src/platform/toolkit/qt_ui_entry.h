#pragma once
// QtUi's record of one control, shared by the files that make up QtUi.

#include <QString>
#include <array>
#include <functional>
#include <string>

#include "platform/toolkit/qt_ui.h"

class QTimer;
class QWidget;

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
  std::array<std::function<void()>, kUiEventKinds> handlers;
};

}  // namespace orvane
