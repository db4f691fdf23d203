/*
 * A horizontal slider that calls onLeftReleased after the base class has handled a left-button
 * release.
 */
#include "platform/toolkit/qt_slider.h"

#include <QMouseEvent>

namespace orvane {

QtSlider::QtSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void QtSlider::mouseReleaseEvent(QMouseEvent* event) {
  const bool left = event->button() == Qt::LeftButton;
  QSlider::mouseReleaseEvent(event);  // the slider settles its position first
  if (left && onLeftReleased) {
    // The handler runs from a copy, so it may reassign onLeftReleased while running.
    auto handler = onLeftReleased;
    handler();
  }
}

}  // namespace orvane
