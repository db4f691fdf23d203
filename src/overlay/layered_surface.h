#pragma once
// The per-pixel-alpha surface of a window: holds the picture last pushed into
// it, paints it as it stands (alpha included) and limits the window's input
// to the picture's non-transparent pixels, so clicks on transparent parts go
// to the windows below.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>

namespace orvane {

class LayeredSurface : public QObject {
  Q_OBJECT

 public:
  // The surface of the window, made on first use.
  static LayeredSurface* Of(QWidget* window);

  // Takes the picture and repaints. Only `changed` differs from the last push
  // (a null rect means the whole picture); the input mask is rebuilt from it.
  // `changed` is in window coordinates; the picture may be drawn for the
  // screen's device pixel ratio, and is then shown pixel for pixel.
  void Push(const QImage& picture, const QRect& changed = QRect());

  const QImage& Picture() const { return picture_; }
  // Names the last push: unique among every push to every surface of the
  // process, so a renderer can tell whether what it pushed is still shown.
  std::uint64_t LastPush() const { return lastPush_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit LayeredSurface(QWidget* window);
  // Repaints `changed` (the picture's pixels) and makes the window's shape
  // the picture's non-transparent pixels.
  void UpdateInputMask(const QRect& changed);

  QWidget* window_;
  QImage picture_;
  QRegion input_;
  std::uint64_t lastPush_ = 0;
};

// The region of the picture's pixels with alpha > 0 inside `area` (both in
// the picture's own pixels).
QRegion OpaqueRegion(const QImage& picture, const QRect& area);

// The same for a picture drawn at `ratio`, in window coordinates: the window
// pixels over at least one picture pixel with alpha > 0, inside `area`
// (window coordinates).
QRegion OpaqueWindowRegion(const QImage& picture, const QRect& area, qreal ratio);

// A rectangle of window coordinates in the pixels of a picture made for a
// device pixel ratio, grown to whole pixels; and back for a region.
QRect ToDevicePixels(const QRect& logical, qreal ratio);
QRegion ToWindowCoordinates(const QRegion& device, qreal ratio);

}  // namespace orvane
