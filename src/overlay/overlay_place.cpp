/*
 * Decides where an overlay saved in an earlier run lands on the monitors present now.
 * PlaceOnScreens keeps the saved corner if one monitor holds the whole window. Otherwise it picks
 * the monitor overlapped by the largest area, or the one nearest the window's centre when none
 * overlaps, and clamps each axis into that monitor's usable area. CurrentScreens supplies Qt's
 * screen list, and PlaceOverlay joins both to the overlay's size. StartCorner recomputes the
 * initial bottom-centred corner.
 */
#include "overlay/overlay_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/lyrics_window.h"

namespace orvane {
namespace {

std::int64_t Overlap(const QRect& a, const QRect& b) {
  const QRect both = a.intersected(b);
  // The product is taken in 64 bits so that a large window times a large monitor cannot overflow
  // int.
  return both.isEmpty() ? 0 : std::int64_t{both.width()} * both.height();
}

// Squared distance between the window's centre and the nearest point of the area.
std::int64_t Distance(const QRect& window, const QRect& area) {
  const QPoint c = window.center();
  // Of the three terms, at most one is positive; it is zero when the centre lies inside the area's
  // span. For example, an area spanning 0..1919 with the centre at x 2000 gives dx 81.
  const std::int64_t dx = std::max({area.left() - c.x(), 0, c.x() - area.right()});
  const std::int64_t dy = std::max({area.top() - c.y(), 0, c.y() - area.bottom()});
  return dx * dx + dy * dy;
}

int Fit(int start, int length, int areaStart, int areaLength) {
  // Too long for the area: its start edge stays in view.
  return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

QPoint PlaceOnScreens(const QRect& window, const std::vector<ScreenArea>& screens) {
  if (screens.empty()) return window.topLeft();
  for (const ScreenArea& s : screens) {
    if (s.geometry.contains(window)) return window.topLeft();
  }
  const ScreenArea* best = &screens.front();
  for (const ScreenArea& s : screens) {
    const std::int64_t o = Overlap(window, s.geometry), bo = Overlap(window, best->geometry);
    // Ties with a positive overlap keep the earlier monitor. Distance decides only among monitors
    // that the window misses entirely, and on equal distance the earlier monitor stays.
    if (o > bo ||
        (o == bo && o == 0 && Distance(window, s.geometry) < Distance(window, best->geometry))) {
      best = &s;
    }
  }
  // An empty available area falls back to the whole monitor.
  const QRect area = best->available.isEmpty() ? best->geometry : best->available;
  return {Fit(window.x(), window.width(), area.x(), area.width()),
          Fit(window.y(), window.height(), area.y(), area.height())};
}

std::vector<ScreenArea> CurrentScreens() {
  std::vector<ScreenArea> screens;
  if (QGuiApplication::instance() == nullptr) return screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    screens.push_back({screen->geometry(), screen->availableGeometry()});
  }
  return screens;
}

QPoint StartCorner(int width, int height) {
  // As LyricsWindow::Create places the window.
  const WorkArea area = DesktopWorkArea();
  // trunc rounds toward zero. A work area 1920 wide and a width of 801 give 559.5, which becomes
  // 559.
  return {area.screenX + static_cast<int>(std::trunc((area.right - area.left - width) / 2.0)),
          area.bottom - height};
}

void PlaceOverlay(LyricsWindow& overlay, QPoint saved) {
  // An overlay not yet created is left alone.
  if (!overlay.IsCreated()) return;
  const QRect window(saved, QSize(overlay.GetWidth(), overlay.GetHeight()));
  const QPoint corner = PlaceOnScreens(window, CurrentScreens());
  overlay.MoveResize(corner.x(), corner.y());
}

}  // namespace orvane
