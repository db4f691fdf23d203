/*
 * Draws a button from an SVG template: StateImage fills in the colour tokens for a state and
 * renders the result. paintEvent picks the state from state(), keeps one pixmap per state in
 * cache_, and redraws it only when the size or pixel density changed. The enter, leave and focus
 * handlers call update() because the state or the focus ring changes without a repaint of its own.
 */
#include "platform/toolkit/qt_picture_button.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

#include "platform/toolkit/qt_focus_ring.h"

namespace orvane {

QtPictureButton::QtPictureButton(QWidget* parent, const QString& svgResource,
                                 std::array<ButtonLook, 3> looks)
    : QAbstractButton(parent), looks_(looks) {
  QFile f(svgResource);
  // A resource that cannot be opened leaves svg_ empty, and no error is reported.
  if (f.open(QIODevice::ReadOnly)) svg_ = f.readAll();
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
}

// Pressed wins over hover and hover over checked, so a checked button under the pointer shows the
// hover look.
QtPictureButton::State QtPictureButton::state() const {
  if (isDown()) return kPressed;
  if (underMouse()) return kHover;
  return isChecked() ? kOn : kNormal;
}

QImage QtPictureButton::stateImage(State s) const {
  return StateImage(s, 1.0);
}

// Drawn at the screen's pixel density, so the pictures stay sharp on HiDPI.
QImage QtPictureButton::StateImage(State s, qreal dpr) const {
  // Pixel size is the widget size times dpr: a 40 x 40 button at dpr 2 gives an 80 x 80 image.
  QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QByteArray svg = svg_;
  // On: the pressed look's tint behind the pointer look's accent.
  const ButtonLook on{looks_[kPressed].bg, looks_[kPressed].ring, looks_[kHover].fg};
  // looks_ has only three entries, so kOn is built from the others; the other states index looks_
  // directly.
  const ButtonLook& look = s == kOn ? on : looks_[static_cast<std::size_t>(s)];
  // The tokens are replaced in a copy, so every state starts again from the untouched template.
  svg.replace("@bg", look.bg).replace("@ring", look.ring).replace("@fg", look.fg);
  QSvgRenderer renderer(svg);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
  return image;
}

void QtPictureButton::paintEvent(QPaintEvent*) {
  const State s = state();
  const qreal dpr = devicePixelRatioF();
  QPixmap& pix = cache_[static_cast<std::size_t>(s)];
  // A move to a screen of another density or a resize makes the cached pixmap stale.
  if (pix.isNull() || pix.devicePixelRatio() != dpr ||
      pix.deviceIndependentSize() != QSizeF(size())) {
    pix = QPixmap::fromImage(StateImage(s, dpr));
    pix.setDevicePixelRatio(dpr);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, pix);
  // The ring's radius is half the shorter side.
  if (hasFocus()) PaintFocusRing(p, QRectF(rect()), std::min(width(), height()) / 2.0);
}

void QtPictureButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void QtPictureButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void QtPictureButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
      // With any modifier besides the keypad's, the key goes on to the window.
      if (event->modifiers() & ~Qt::KeypadModifier) break;
      // Auto-repeats are accepted but do not click again, so holding the key gives one click.
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    default:
      break;
  }
  // Arrows and letters are the window's: a button does not move the focus
  // with them as QAbstractButton would.
  event->ignore();
}

void QtPictureButton::keyReleaseEvent(QKeyEvent* event) {
  event->ignore();  // the press has acted already
}

void QtPictureButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
}

void QtPictureButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

// A calm light theme around the accent green of the progress bar.
std::array<ButtonLook, 3> PrimaryButtonLooks() {
  // Rows follow State order (normal, hover, pressed); "none" is SVG's value for no paint.
  return {{{"#1AD598", "none", "#FFFFFF"},
           {"#3FE0AC", "none", "#FFFFFF"},
           {"#12A877", "none", "#E9FFF6"}}};
}

std::array<ButtonLook, 3> RingButtonLooks() {
  return {{{"#FFFFFF", "#D5DDD9", "#56635D"},
           {"#EBFBF4", "#1AD598", "#12B07D"},
           {"#1AD598", "#1AD598", "#FFFFFF"}}};
}

std::array<ButtonLook, 3> SmallButtonLooks() {
  return {{{"none", "none", "#8E9993"},
           {"#EBFBF4", "none", "#14B883"},
           {"#D2F5E7", "none", "#0E9A6C"}}};
}

}  // namespace orvane
