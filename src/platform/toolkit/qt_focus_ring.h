#pragma once
// The focus mark of the window's own controls (picture buttons, labels,
// colour pickers; the style sheet gives Qt's controls the same): a solid
// ring two pixels wide in the accent's dark shade, just inside the control's
// edge, lined inside with white so it shows on the green buttons as on white
// ones. Drawn in logical pixels, so a scaled screen draws it as wide again.

#include <QRectF>
#include <QRgb>

class QPainter;

namespace orvane {

inline constexpr QRgb kFocusRingColour = 0xFF0B7A55;

// `bounds` is the control's rectangle; `radius` rounds the ring's corners
// (half the side for a round button).
void PaintFocusRing(QPainter& painter, const QRectF& bounds, qreal radius);

}  // namespace orvane
