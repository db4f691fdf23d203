#pragma once
// One widget from one row of a window's layout, with the look the row gives
// it. Timers have no widget: null for them.

#include <QWidget>

#include "platform/toolkit/control_rows.h"

namespace orvane {

QWidget* MakeControl(const ControlRow& row, QWidget* parent);

}  // namespace orvane
