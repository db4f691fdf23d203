#include "overlay/layered_surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orvane {

LayeredSurface::LayeredSurface(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
}

LayeredSurface* LayeredSurface::Of(QWidget* window) {
  auto* surface = window->findChild<LayeredSurface*>(QString(), Qt::FindDirectChildrenOnly);
  return surface != nullptr ? surface : new LayeredSurface(window);
}

void LayeredSurface::Push(const QImage& picture, const QRect& changed) {
  const qreal ratio = picture.devicePixelRatio();
  QRect area = changed.isNull() ? picture.rect()
                                : ToDevicePixels(changed, ratio).intersected(picture.rect());
  if (picture_.size() != picture.size() || picture_.format() != picture.format() ||
      picture_.devicePixelRatio() != ratio) {
    // A new size: the surface takes a picture of its own, so the caller can
    // go on drawing into its buffer without a copy on write.
    picture_ = picture.copy();
    picture_.setDevicePixelRatio(ratio);
    area = picture.rect();
  } else if (!area.isEmpty()) {
    const int bytes = area.width() * 4;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      std::memcpy(picture_.scanLine(y) + area.left() * 4,
                  picture.constScanLine(y) + area.left() * 4, bytes);
    }
  }
  static std::uint64_t pushes = 0;
  lastPush_ = ++pushes;
  UpdateInputMask(area);
}

void LayeredSurface::UpdateInputMask(const QRect& changedPixels) {
  const qreal ratio = picture_.devicePixelRatio();
  const QRegion changed = ToWindowCoordinates(QRegion(changedPixels), ratio);
  QWindow* handle = window_->windowHandle();
  if (handle == nullptr) {
    window_->update(changed);
    return;
  }
  QRegion input = input_.subtracted(changed).united(
      ratio == 1.0 ? OpaqueRegion(picture_, changedPixels)
                   : OpaqueWindowRegion(picture_, changed.boundingRect(), ratio));
  // The same line again leaves the mask as it is: no round trip to the display.
  if (input == input_ && !handle->mask().isEmpty()) {
    window_->update(changed);
    return;
  }
  // Where the shape shrinks, the last line's pixels must be painted over
  // while they are still inside it. On X11 the shape is the window's
  // bounding shape, and the X server drops drawing outside it: pixels
  // cleared only after the shape has moved on stay in the window's picture.
  // A compositor that honours the shape never shows them, but XWayland hands
  // weston the whole picture, shape or not, and every earlier line showed
  // through. So the window is painted at once under the old and the new
  // shape together, and only then takes the new one.
  if (!input_.subtracted(input).isEmpty() && window_->isVisible()) {
    handle->setMask(input_.united(input));
    window_->repaint(changed);
  } else {
    window_->update(changed);
  }
  input_ = std::move(input);
  // The shape goes on the native window, not the widget: a widget's mask
  // also clips its own painting, and under Wayland, where the shape is only
  // the input region, the pixels of the last line outside the new line's
  // shape were never painted over.
  if (input_.isEmpty()) {
    // An empty mask would mean "no mask": the whole window would catch the
    // mouse. A region outside the window lets every click through.
    handle->setMask(QRegion(-1, -1, 1, 1));
  } else {
    handle->setMask(input_);
  }
}

bool LayeredSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Paint || picture_.isNull()) return false;
  QPainter painter(window_);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const qreal ratio = picture_.devicePixelRatio();
  for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
    // The source in the picture's own pixels: at the screen's ratio they are
    // the screen's pixels, one for one.
    painter.drawImage(QRectF(rect), picture_, QRectF(ToDevicePixels(rect, ratio)));
  }
  return true;
}

QRegion OpaqueWindowRegion(const QImage& picture, const QRect& area, qreal ratio) {
  // A window pixel catches the mouse when any picture pixel under it is
  // not fully transparent. Rows are built as runs, in order, so the region
  // is made in one go rather than united rect by rect.
  const QRect bounds = area.intersected(
      ToWindowCoordinates(QRegion(picture.rect()), ratio).boundingRect());
  if (bounds.isEmpty()) return {};
  const int firstPixel = static_cast<int>(std::floor(bounds.left() * ratio));
  const int endPixel =
      std::min(picture.width(), static_cast<int>(std::ceil((bounds.right() + 1) * ratio)));
  // The window column of every picture column, worked out once; -1 outside.
  std::vector<int> column(static_cast<std::size_t>(std::max(0, endPixel - firstPixel)));
  for (int px = firstPixel; px < endPixel; ++px) {
    const int x = static_cast<int>(px / ratio) - bounds.left();
    column[static_cast<std::size_t>(px - firstPixel)] = x < bounds.width() ? x : -1;
  }
  // At ratio 2 a window pixel is a square of four picture pixels, and the
  // test goes window pixel by window pixel, without branches.
  const bool twice = ratio == 2.0 && (bounds.bottom() + 1) * 2 <= picture.height() &&
                     (bounds.right() + 1) * 2 <= picture.width();
  std::vector<QRect> runs;
  std::vector<char> row(static_cast<std::size_t>(bounds.width()));
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    std::fill(row.begin(), row.end(), 0);
    const int firstPixelRow = static_cast<int>(std::floor(y * ratio));
    const int lastPixelRow =
        std::min(picture.height() - 1, static_cast<int>(std::ceil((y + 1) * ratio)) - 1);
    if (twice) {
      const auto* upper =
          reinterpret_cast<const quint32*>(picture.constScanLine(y * 2)) + firstPixel;
      const auto* lower =
          reinterpret_cast<const quint32*>(picture.constScanLine(y * 2 + 1)) + firstPixel;
      for (int x = 0; x < bounds.width(); ++x) {
        const quint32 alpha = upper[2 * x] | upper[2 * x + 1] | lower[2 * x] | lower[2 * x + 1];
        row[static_cast<std::size_t>(x)] = static_cast<char>((alpha >> 24) != 0);
      }
    }
    for (int py = firstPixelRow; py <= lastPixelRow && !twice; ++py) {
      const auto* pixels = reinterpret_cast<const quint32*>(picture.constScanLine(py));
      for (int px = firstPixel; px < endPixel;) {
        // Transparent stretches eight pixels at a time.
        if (px + 8 <= endPixel) {
          quint32 alpha = 0;
          for (int i = 0; i < 8; ++i) alpha |= pixels[px + i];
          if ((alpha >> 24) == 0) {
            px += 8;
            continue;
          }
        }
        const int x = column[static_cast<std::size_t>(px - firstPixel)];
        if ((pixels[px] >> 24) != 0 && x >= 0) row[static_cast<std::size_t>(x)] = 1;
        ++px;
      }
    }
    int x = 0;
    while (x < bounds.width()) {
      while (x < bounds.width() && !row[static_cast<std::size_t>(x)]) ++x;
      const int start = x;
      while (x < bounds.width() && row[static_cast<std::size_t>(x)]) ++x;
      if (x > start) runs.emplace_back(bounds.left() + start, y, x - start, 1);
    }
  }
  QRegion region;
  if (!runs.empty()) region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}

QRect ToDevicePixels(const QRect& logical, qreal ratio) {
  if (ratio == 1.0) return logical;
  const QRectF r(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                 logical.height() * ratio);
  return r.toAlignedRect();
}

QRegion ToWindowCoordinates(const QRegion& device, qreal ratio) {
  if (ratio == 1.0) return device;
  QRegion out;
  for (const QRect& r : device) {
    out += QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio)
               .toAlignedRect();
  }
  return out;
}

QRegion OpaqueRegion(const QImage& picture, const QRect& area) {
  const QRect bounds = area.intersected(picture.rect());
  std::vector<QRect> runs;
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
    int x = bounds.left();
    const int end = bounds.right() + 1;
    while (x < end) {
      while (x < end && (row[x] >> 24) == 0) ++x;
      const int start = x;
      while (x < end && (row[x] >> 24) != 0) ++x;
      if (x > start) runs.emplace_back(start, y, x - start, 1);
    }
  }
  QRegion region;
  if (!runs.empty()) region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}

}  // namespace orvane
