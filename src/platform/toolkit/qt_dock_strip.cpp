/*
 * A frameless, always-on-top window that bypasses the window manager and never takes focus.
 * ShowPart stores a picture and its offset, then moves, shows and raises the window, and
 * paintEvent fills it with the frame colour before drawing the picture at that offset.
 */
#include "platform/toolkit/qt_dock_strip.h"

#include <QPainter>

#include "platform/toolkit/x11_window.h"

namespace orvane {
namespace {

const QColor kFrameColour(120, 128, 124);

}  // namespace

QtDockStrip::QtDockStrip()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowTitle(QStringLiteral("Orvane"));
}

void QtDockStrip::ShowPart(const QRect& place, const QPixmap& picture, QPoint pictureCorner) {
  picture_ = picture;
  // For example, a corner at (-240, 50) and a place at (0, 40) give an offset of (-240, 10).
  offset_ = pictureCorner - place.topLeft();
  setGeometry(place);
  show();
  raise();
  update();
}

void QtDockStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFrameColour);
  p.drawPixmap(offset_, picture_);
}

}  // namespace orvane
