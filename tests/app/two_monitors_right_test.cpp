// Two monitors, the other one right of the primary, which starts at (0, 0)
// (two_monitors_right_test.screens.json): the layout where a window dragged
// onto the second monitor used to snap back to the shared edge.
#include "two_monitors.h"

namespace orvane {
namespace {

const TwoMonitors kLayout{QRect(0, 0, 1366, 768), QRect(1366, 0, 1280, 1024),
                          AdjoinedEdges{false, false, true, false}};

TEST(TwoMonitorsRight, TheWindowLivesOnTheOther) {
  CheckTheLayout(kLayout);
}

TEST(TwoMonitorsRight, OnlyTheOuterEdgesDock) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  QtDesktop desktop;
  Walk(ui, desktop, {934, 300},
       {{"at the shared edge, pointer away: stays", {500, 400}, {934, 300}},
        {"pointer up and down on the other monitor: stays", {1800, 100}, {934, 300}},
        {"and lower", {1800, 700}, {934, 300}}});
  Walk(ui, desktop, {1800, 300},
       {{"dragged onto the other monitor: stays", {1900, 400}, {1800, 300}},
        {"pointer in the primary's right columns pulls nothing", {1365, 400}, {1800, 300}}});
  Walk(ui, desktop, {0, 300},
       {{"left edge, pointer away: hides", {800, 650}, {-429, 300}},
        {"pointer on the strip: back", {1, 400}, {0, 300}}});
}

}  // namespace
}  // namespace orvane
