// The keyboard on the real main window: window keys, focus with Tab, and the
// picture buttons' own Space and Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_layout.h"
#include "core/control_ids.h"
#include "platform/toolkit/qt_key_filter.h"
#include "platform/toolkit/qt_picture_button.h"
#include "platform/toolkit/qt_ui.h"

namespace orvane {
namespace {

struct QtKeysTest : ::testing::Test {
  QtUi ui{MainWindowLayout()};
  std::unique_ptr<QtKeyFilter> keys;
  std::vector<std::string> acted;

  void SetUp() override {
    ui.Show();
    ui.window()->setFocus();
    keys = std::make_unique<QtKeyFilter>(ui.window());
    keys->Bind(QKeyCombination(Qt::Key_Space), [this] { acted.emplace_back("space"); });
    keys->Bind(QKeyCombination(Qt::Key_Right), [this] { acted.emplace_back("right"); });
    keys->Bind(QKeyCombination(Qt::ControlModifier, Qt::Key_C),
               [this] { acted.emplace_back("copy"); });
    for (ControlId button :
         {kSettingsButton, kLyricsButton, kVolumeButton, kNextButton, kPauseButton, kApplyButton})
      ui.Bind(button, UiEvent::Clicked,
              [this, button] { acted.push_back("click " + std::string(button.name)); });
    ui.window()->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(ui.window()->isActiveWindow());
  }

  // As the keyboard delivers a key: to the focused control, else the window.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ui.window();
    QKeyEvent press(QEvent::KeyPress, key, mods, QString(), repeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), repeat);
    QApplication::sendEvent(target, &release);
  }
  std::string Focused() const {
    QWidget* w = QApplication::focusWidget();
    return w && w != ui.window() ? w->objectName().toStdString() : std::string();
  }
  std::vector<std::string> TabRound(int presses, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    std::vector<std::string> seen;
    for (int i = 0; i < presses; ++i) {
      Key(Qt::Key_Tab, mods);
      seen.push_back(Focused());
    }
    return seen;
  }
};

TEST_F(QtKeysTest, KeysNoControlUsesActForTheWindow) {
  Key(Qt::Key_Space);
  Key(Qt::Key_Right);
  Key(Qt::Key_C, Qt::ControlModifier);
  Key(Qt::Key_C);                                       // no Ctrl: nothing
  Key(Qt::Key_Space, Qt::NoModifier, /*repeat=*/true);  // a held key acts once
  EXPECT_EQ(acted, (std::vector<std::string>{"space", "right", "copy"}));
}

TEST_F(QtKeysTest, TabVisitsTheButtonsTheUserSeesAndSkipsTheClosedPanel) {
  // As the window reads; the hidden chooser, slider and similar button are
  // passed over.
  const std::vector<std::string> round = {"标签5", "音量",     "歌词显示",
                                          "设置",  "暂停按钮", "下一曲"};
  std::vector<std::string> twice = round;
  twice.insert(twice.end(), round.begin(), round.end());
  EXPECT_EQ(TabRound(12), twice);
  EXPECT_EQ(TabRound(2, Qt::ShiftModifier), (std::vector<std::string>{"暂停按钮", "设置"}));

  // The panel open: its controls join, the buttons it covers drop out.
  ui.SetLeft(kSettingsPanel, 182);
  const std::vector<std::string> open = TabRound(12);
  EXPECT_NE(std::find(open.begin(), open.end(), "设置2"), open.end());
  EXPECT_NE(std::find(open.begin(), open.end(), "字体型号"), open.end());
  for (const char* covered : {"设置", "歌词显示", "下一曲", "暂停按钮"})
    EXPECT_EQ(std::find(open.begin(), open.end(), covered), open.end()) << covered;
  EXPECT_TRUE(acted.empty());
}

TEST_F(QtKeysTest, TabFollowsTheWindowsReadingOrderWithEveryControlShown) {
  // The chooser open and the similar button shown: all seven in reading order.
  ui.SetVisible(kChannelLabel, false);
  ui.SetVisible(kChooser, true);
  ui.SetVisible(kSimilarButton, true);
  EXPECT_EQ(TabRound(7), (std::vector<std::string>{"组合框1", "音量", "歌词显示", "设置",
                                                   "相似歌曲", "暂停按钮", "下一曲"}));
  // Paused: the continue button stands where the pause button was.
  ui.SetVisible(kPauseButton, false);
  ui.SetVisible(kContinueButton, true);
  EXPECT_EQ(TabRound(7), (std::vector<std::string>{"组合框1", "音量", "歌词显示", "设置",
                                                   "相似歌曲", "继续播放", "下一曲"}));
}

TEST_F(QtKeysTest, TheChannelLabelTakesSpaceAndEnterAsAPress) {
  ui.Bind(kChannelLabel, UiEvent::LeftPressed, [this] { acted.push_back("press 标签5"); });
  TabRound(1);
  ASSERT_EQ(Focused(), "标签5");
  Key(Qt::Key_Space);
  Key(Qt::Key_Return);
  Key(Qt::Key_Space, Qt::NoModifier, /*repeat=*/true);  // a held key presses once
  EXPECT_EQ(acted, (std::vector<std::string>{"press 标签5", "press 标签5"}));
}

TEST_F(QtKeysTest, AFocusedButtonTakesSpaceAndEnterAndPassesTheArrowsOn) {
  TabRound(6);
  ASSERT_EQ(Focused(), "下一曲");
  Key(Qt::Key_Space);
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  Key(Qt::Key_Right);  // not a move of the focus: the window's next song
  EXPECT_EQ(acted,
            (std::vector<std::string>{"click 下一曲", "click 下一曲", "click 下一曲", "right"}));
  EXPECT_EQ(Focused(), "下一曲");
}

TEST_F(QtKeysTest, AClickGivesNoFocus) {
  ui.SetLeft(kSettingsPanel, 182);
  QApplication::processEvents();
  // Real clicks, as the window system delivers them: focus follows only those.
  QTest::mouseClick(ui.widget(kApplyButton), Qt::LeftButton);
  QTest::mouseClick(ui.widget(kVolumeButton), Qt::LeftButton);
  EXPECT_EQ(Focused(), "");
  Key(Qt::Key_Space);
  EXPECT_EQ(acted, (std::vector<std::string>{"click 设置2", "click 音量", "space"}));
}

TEST_F(QtKeysTest, TheFocusedButtonShowsAMark) {
  auto* button = dynamic_cast<QtPictureButton*>(ui.widget(kNextButton));
  ASSERT_NE(button, nullptr);
  const QImage before = button->grab().toImage();
  TabRound(6);
  ASSERT_EQ(Focused(), "下一曲");
  const QImage focused = button->grab().toImage();
  EXPECT_NE(before, focused);
  Key(Qt::Key_Tab);
  EXPECT_EQ(button->grab().toImage(), before);  // the mark goes with the focus
}

}  // namespace
}  // namespace orvane
