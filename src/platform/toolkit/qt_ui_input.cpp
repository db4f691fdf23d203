// QtUi's user input by control name, for the driver and tests: real mouse
// events at a point where the control is on top, refused where a user could
// not reach it.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <algorithm>

#include "platform/toolkit/qt_colour_picker.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/qt_ui_entry.h"

namespace orvane {
namespace {

void SendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  const QPointF lp(local);
  QMouseEvent event(type, lp, target->mapToGlobal(lp), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

bool QtUi::Reachable(const Entry* e) const {
  return e && e->widget && e->widget->isVisibleTo(window()) && e->widget->isEnabled() &&
         !destroyingFired_;
}

// A point of the control where it is the topmost widget inside the window:
// its centre when that is free, else the first free point of a coarse grid.
bool QtUi::HitPoint(const Entry* e, bool exact, QPoint& local) const {
  if (!Reachable(e)) return false;
  QWidget* w = e->widget;
  auto hits = [&](QPoint p) {
    const QPoint inWindow = w->mapTo(window(), p);
    if (!window()->rect().contains(inWindow)) return false;
    QWidget* hit = window()->childAt(inWindow);
    return hit == w || (!exact && hit && w->isAncestorOf(hit));
  };
  const QPoint centre(w->width() / 2, w->height() / 2);
  if (hits(centre)) {
    local = centre;
    return true;
  }
  for (int y = 1; y < w->height(); y += 3)
    for (int x = 1; x < w->width(); x += 3)
      if (hits(QPoint(x, y))) {
        local = QPoint(x, y);
        return true;
      }
  return false;
}

bool QtUi::Click(ControlId name) {
  Entry* e = Find(name);
  QPoint at;
  if (!HitPoint(e, false, at)) return false;
  QPointer<QWidget> target = e->widget;
  SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
  if (target) SendMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
  return true;
}

bool QtUi::Press(ControlId name) {
  Entry* e = Find(name);
  QPoint at;
  if (!HitPoint(e, true, at)) return false;
  SendMouse(e->widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
  return true;
}

bool QtUi::Release(ControlId name) {
  Entry* e = Find(name);
  QPoint at;
  if (!HitPoint(e, false, at)) return false;
  SendMouse(e->widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
  return true;
}

bool QtUi::Select(ControlId name, int index) {
  Entry* e = Find(name);
  QComboBox* combo = Combo(e);
  if (!combo || !Reachable(e) || index < 0 || index >= combo->count()) return false;
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  return true;
}

bool QtUi::Slide(ControlId name, int position) {
  Entry* e = Find(name);
  auto* slider = e ? dynamic_cast<QSlider*>(e->widget) : nullptr;
  if (!slider || !Reachable(e)) return false;
  const int target = std::clamp(position, slider->minimum(), slider->maximum());
  // Every step is a notification, also one that ends where it began.
  if (target == slider->value())
    Fire(e, UiEvent::PositionChanged);
  else
    slider->setValue(target);
  return true;
}

bool QtUi::CheckBox(ControlId name, bool checked) {
  Entry* e = Find(name);
  auto* box = e ? dynamic_cast<QCheckBox*>(e->widget) : nullptr;
  if (!box || !Reachable(e)) return false;
  if (box->isChecked() != checked) box->click();
  return true;
}

bool QtUi::PickColour(ControlId name, std::int32_t colour) {
  Entry* e = Find(name);
  auto* picker = e ? dynamic_cast<QtColourPicker*>(e->widget) : nullptr;
  if (!picker || !Reachable(e)) return false;
  picker->setColour(colour);
  return true;
}

bool QtUi::Close() {
  return window()->close();
}

}  // namespace orvane
