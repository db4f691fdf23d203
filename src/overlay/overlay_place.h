#pragma once
// Where the overlay goes when it comes back to a place saved in an earlier
// run: the monitors may have changed since.

#include <QPoint>
#include <QRect>
#include <vector>

namespace orvane {

class LyricsWindow;

struct ScreenArea {
  QRect geometry;   // the whole monitor
  QRect available;  // less the panels and docks
};

// The corner for a window of `window`'s size saved at `window`'s corner:
// unchanged while the window lies wholly on one monitor; otherwise moved
// onto the monitor it overlaps most (the nearest when it overlaps none),
// inside that monitor's available area, its left and top edges first when
// it is larger. Without any monitor the corner stays.
QPoint PlaceOnScreens(const QRect& window, const std::vector<ScreenArea>& screens);

// The monitors Qt knows now.
std::vector<ScreenArea> CurrentScreens();

// Moves the overlay's window to the saved corner, kept on a monitor that exists.
void PlaceOverlay(LyricsWindow& overlay, QPoint saved);

// Where Create puts an overlay of this size on the present desktop: centred
// across the work area, on its bottom edge. An overlay still there has not
// been moved by the user, and follows the desktop rather than a saved place.
QPoint StartCorner(int width, int height);

}  // namespace orvane
