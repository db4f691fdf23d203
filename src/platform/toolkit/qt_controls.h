#pragma once
// One widget from one row of a window's layout, with the look the row gives
// it. Timers have no widget: null for them.

#include <QWidget>

#include "platform/toolkit/control_rows.h"

class QComboBox;

namespace orvane {

QWidget* MakeControl(const ControlRow& row, QWidget* parent);

// A combo box is made empty, and its list given here. A polished combo box
// with items lays its list out, which measures text and so reads the whole
// font list (several milliseconds): given after the window's map request,
// that reading no longer delays the window.
void FillComboBox(const ControlRow& row, QComboBox* combo);

}  // namespace orvane
