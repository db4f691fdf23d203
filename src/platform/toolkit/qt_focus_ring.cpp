#include "platform/toolkit/qt_focus_ring.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace orvane {

void PaintFocusRing(QPainter& painter, const QRectF& bounds, qreal radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // Pens are centred on the path: the ring covers 0 to 2 px inside the
  // edge, the white lining 2 to 3 px.
  const QRectF ring = bounds.adjusted(1, 1, -1, -1);
  const QRectF lining = bounds.adjusted(2.5, 2.5, -2.5, -2.5);
  const qreal inner = std::max<qreal>(0, radius - 1.5);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRoundedRect(lining, inner, inner);
  painter.setPen(QPen(QColor::fromRgb(kFocusRingColour), 2));
  painter.drawRoundedRect(ring, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
  painter.restore();
}

}  // namespace orvane
