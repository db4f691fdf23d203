#pragma once
// The docking walk shared by the two-monitor tests: each test file runs under
// a screen layout of its own (its .screens.json), with the real window and
// the real screen reads; only the pointer is set by the test.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <string>

#include "app/main_window_layout.h"
#include "app/window_behaviours.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/toolkit/qt_ui.h"

namespace orvane {

struct TwoMonitors {
  QRect primary;  // global coordinates
  QRect other;
  AdjoinedEdges shared;
};

struct WalkStep {
  const char* what;
  QPoint pointer;  // global
  QPoint want;     // the window's corner, global
};

inline void Walk(QtUi& ui, QtDesktop& desktop, QPoint from, std::initializer_list<WalkStep> steps) {
  ui.Move(Ui::kWindow, from.x(), from.y());
  for (const WalkStep& s : steps) {
    SCOPED_TRACE(s.what);
    desktop.SetPointerOverride(s.pointer.x(), s.pointer.y());
    DockAtScreenEdge(ui, desktop);
    EXPECT_EQ(QPoint(ui.Left(Ui::kWindow), ui.Top(Ui::kWindow)), s.want);
  }
}

// The screen reads, and a window that lives on the other monitor: dragged
// there and left, with the pointer anywhere, it stays.
inline void CheckTheLayout(const TwoMonitors& m) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  QtDesktop desktop;
  EXPECT_EQ(desktop.PrimarySize().width, m.primary.width());
  EXPECT_EQ(desktop.PrimarySize().height, m.primary.height());
  EXPECT_EQ(desktop.PrimaryOrigin().x, m.primary.x());
  EXPECT_EQ(desktop.PrimaryOrigin().y, m.primary.y());
  const AdjoinedEdges e = desktop.PrimaryAdjoined();
  EXPECT_EQ(e.left, m.shared.left);
  EXPECT_EQ(e.top, m.shared.top);
  EXPECT_EQ(e.right, m.shared.right);
  EXPECT_EQ(e.bottom, m.shared.bottom);

  QtUi ui(MainWindowLayout());
  ui.Show();
  const QPoint onOther = m.other.center() - QPoint(216, 120);
  const QPoint p = m.primary.topLeft();
  Walk(ui, desktop, onOther,
       {{"on the other monitor, pointer over it", m.other.center(), onOther},
        {"pointer elsewhere on the other monitor", m.other.topLeft() + QPoint(5, 5), onOther},
        {"pointer on the primary monitor", m.primary.center(), onOther},
        {"pointer in the primary's corner", p + QPoint(1, 1), onOther},
        {"pointer at the primary's far corner",
         m.primary.bottomRight() - QPoint(1, 1), onOther}});
}

}  // namespace orvane
