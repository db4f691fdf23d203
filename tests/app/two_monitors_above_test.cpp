// Two monitors, the other one above the primary and wider, overlapping its
// top edge from x 200 (two_monitors_above_test.screens.json).
#include "two_monitors.h"

namespace orvane {
namespace {

// The other monitor spans x 200 to 1800 and y 0 to 900, so it sits on the primary's top edge, the
// only edge marked shared.
const TwoMonitors kLayout{QRect(0, 900, 1366, 768), QRect(200, 0, 1600, 900),
                          AdjoinedEdges{false, true, false, false}};

TEST(TwoMonitorsAbove, TheWindowLivesOnTheOther) {
  CheckTheLayout(kLayout);
}

TEST(TwoMonitorsAbove, OnlyTheOuterEdgesDock) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  QtDesktop desktop;
  const QPoint p(0, 900);
  // Each walk starts from p, the primary's top-left at (0, 900), and every place is written
  // relative to it.
  Walk(ui, desktop, p + QPoint(400, 0),
       {{"at the shared edge, pointer away: stays", p + QPoint(700, 600), p + QPoint(400, 0)}});
  Walk(ui, desktop, p + QPoint(400, -100),
       {{"across the shared edge: stays", p + QPoint(700, 600), p + QPoint(400, -100)},
        {"pointer in the primary's top rows: stays", p + QPoint(500, 1), p + QPoint(400, -100)}});
  // At the outer left edge the window hides to -429, leaving 3 of its 432 px, and a pointer on
  // that strip brings it back to 0.
  Walk(ui, desktop, p + QPoint(0, 300),
       {{"left edge, pointer away: hides", p + QPoint(900, 650), p + QPoint(-429, 300)},
        {"pointer on the strip: back", p + QPoint(1, 400), p + QPoint(0, 300)}});
  Walk(ui, desktop, p + QPoint(934, 300),
       {{"right edge, pointer away: hides", p + QPoint(300, 650), p + QPoint(1363, 300)}});
}

}  // namespace
}  // namespace orvane
