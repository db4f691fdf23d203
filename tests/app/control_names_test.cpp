// The controls' English names: one for every control of the main window, no
// two alike, and the driver's lookup takes them and the layout names alike.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "app/main_window_layout.h"
#include "core/control_ids.h"

namespace orvane {
namespace {

TEST(ControlNames, EveryControlOfTheWindowHasOneEnglishNameAndNoTwoAlike) {
  std::set<std::string_view> layoutNames;
  for (const ControlRow& row : MainWindowLayout().controls) layoutNames.insert(row.id.name);

  std::set<std::string_view> english, named;
  for (const ControlName& control : kControlNames) {
    EXPECT_TRUE(english.insert(control.english).second) << control.english << " named twice";
    EXPECT_TRUE(named.insert(control.id.name).second) << control.id.name << " has two names";
    EXPECT_TRUE(layoutNames.count(control.id.name)) << control.english << " names no control";
    // A name of the table never hides a layout name.
    EXPECT_FALSE(layoutNames.count(control.english)) << control.english;
  }
  for (std::string_view name : layoutNames) {
    EXPECT_TRUE(named.count(name)) << name << " has no English name";
  }
}

TEST(ControlNames, TheLookupTakesEitherNameAndPassesOthersOn) {
  struct Case {
    std::string_view given;
    ControlId expected;
  };
  const Case cases[] = {
      {"next", kNextButton},
      {"下一曲", kNextButton},
      {"apply-settings", kApplyButton},
      {"设置2", kApplyButton},
      {"dock-timer", kDockTimer},
      {"时钟1", kDockTimer},
      {"settings", kSettingsButton},
      {"设置", kSettingsButton},
      {"lyric-timer", kLyricTimer},
      {"times", kLyricTimer},
      // Unknown text stays as it is; the window then finds no such control.
      {"Next", ControlId("Next")},
      {"", ControlId("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlNamed(c.given), c.expected) << c.given;
  }
}

}  // namespace
}  // namespace orvane
