// Every icon-only button of the real window carries a tooltip and an
// accessible name, so a screen reader and a resting pointer can tell them apart.
#include "app/control_labels.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <set>
#include <string>

#include "app/main_window_layout.h"
#include "platform/toolkit/qt_ui.h"

namespace orvane {
namespace {

TEST(ControlLabels, EveryPictureButtonIsNamedInChineseAndNoTwoAlike) {
  QtUi ui{MainWindowLayout()};
  ApplyControlLabels(ui);
  std::set<QString> seen;
  int buttons = 0;
  for (const std::string& name : ui.ControlNames()) {
    if (ui.KindOf(ControlId(name)) != "picture button") continue;
    ++buttons;
    const QWidget* w = ui.widget(ControlId(name));
    ASSERT_NE(w, nullptr) << name;
    const QString tip = w->toolTip();
    EXPECT_FALSE(tip.isEmpty()) << name;
    EXPECT_EQ(w->accessibleName(), tip) << name;
    // Chinese, as the rest of the window.
    EXPECT_TRUE(std::any_of(tip.begin(), tip.end(), [](QChar c) {
      return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
    })) << name;
    EXPECT_TRUE(seen.insert(tip).second) << name << " shares its name";
  }
  EXPECT_EQ(buttons, 7);
}

}  // namespace
}  // namespace orvane
