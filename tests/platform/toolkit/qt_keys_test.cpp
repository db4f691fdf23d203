// The keyboard on the real main window: window keys, focus with Tab and
// where it goes when its control goes, the picture buttons' own Space and
// Enter, the drop-down lists' keys and the focus ring.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_layout.h"
#include "core/control_ids.h"
#include "platform/toolkit/qt_focus_ring.h"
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
    keys->Bind(QKeyCombination(Qt::Key_N), [this] { acted.emplace_back("n"); });
    keys->Bind(QKeyCombination(Qt::Key_Escape), [this] { acted.emplace_back("escape"); });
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
  // The focus's moves wait for the end of the event that moved its control.
  static void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  QComboBox* Chooser() const { return qobject_cast<QComboBox*>(ui.widget(kChooser)); }
  void OpenChooser() {
    ui.SetVisible(kChannelLabel, false);
    ui.SetVisible(kChooser, true);
    Settle();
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

TEST_F(QtKeysTest, TabRunsThroughTheOpenPanelFromTopToBottom) {
  ui.SetLeft(kSettingsPanel, 182);
  Settle();
  EXPECT_EQ(TabRound(13),
            (std::vector<std::string>{"标签5", "音量", "字体型号", "字体大小", "字体加粗",
                                      "字体倾斜", "字体下划线", "颜色选择器1", "颜色选择器2",
                                      "颜色选择器3", "文字渐变", "设置2", "标签5"}));
}

// Where the focus goes when the window takes its control away: to what
// stands in its place, into a panel that covers it, back to where it was
// before a panel that closes. Never onto a control the user cannot see.
TEST(QtKeysFocus, TheFocusFollowsWhereItsControlGoes) {
  struct Case {
    const char* name;
    std::function<void(QtUi&)> before;  // the window as it is, the focus given by Tab
    ControlId focused;
    std::function<void(QtUi&)> change;
    const char* expected;
  };
  auto tabTo = [](QtUi& ui, ControlId id) { ui.widget(id)->setFocus(Qt::TabFocusReason); };
  const Case cases[] = {
      {"the pause button gives way to continue", nullptr, kPauseButton,
       [](QtUi& ui) {
         ui.SetVisible(kPauseButton, false);
         ui.SetVisible(kContinueButton, true);
       },
       "继续播放"},
      {"continue gives way to the pause button",
       [](QtUi& ui) {
         ui.SetVisible(kPauseButton, false);
         ui.SetVisible(kContinueButton, true);
       },
       kContinueButton,
       [](QtUi& ui) {
         ui.SetVisible(kContinueButton, false);
         ui.SetVisible(kPauseButton, true);
       },
       "暂停按钮"},
      {"the chooser closes into its label",
       [](QtUi& ui) {
         ui.SetVisible(kChannelLabel, false);
         ui.SetVisible(kChooser, true);
       },
       kChooser,
       [](QtUi& ui) {
         ui.SetVisible(kChooser, false);
         ui.SetVisible(kChannelLabel, true);
       },
       "标签5"},
      {"the label opens the chooser", nullptr, kChannelLabel,
       [](QtUi& ui) {
         ui.SetVisible(kChooser, true);
         ui.SetVisible(kChannelLabel, false);
       },
       "组合框1"},
      {"the panel opens over the settings button", nullptr, kSettingsButton,
       [](QtUi& ui) { ui.SetLeft(kSettingsPanel, 182); }, "字体型号"},
      {"the panel closes back to the settings button",
       [tabTo](QtUi& ui) {
         tabTo(ui, kSettingsButton);
         ui.SetLeft(kSettingsPanel, 182);
         QtKeysTest::Settle();
         for (ControlId id : {kFontChooser, kSizeChooser, kBoldBox, kItalicBox, kUnderlineBox,
                              kTextColour1, kTextColour2, kOutlineColour, kGradientChooser})
           tabTo(ui, id);
       },
       kApplyButton, [](QtUi& ui) { ui.SetLeft(kSettingsPanel, 430); }, "设置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtUi ui(MainWindowLayout());
    ui.Show();
    QtKeyFilter keys(ui.window());
    ui.window()->activateWindow();
    QtKeysTest::Settle();
    if (c.before) c.before(ui);
    QtKeysTest::Settle();
    tabTo(ui, c.focused);
    ASSERT_EQ(QApplication::focusWidget(), ui.widget(c.focused));
    c.change(ui);
    QtKeysTest::Settle();
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->objectName().toStdString(), c.expected);
  }
}

// The channel chooser: on the closed list the arrows open it and choose
// nothing; in the open list they move the highlight over the separators;
// Enter chooses. A click on a separator chooses nothing either.
TEST_F(QtKeysTest, TheChooserChoosesOnEnterOnlyAndNeverASeparator) {
  ui.Bind(kChooser, UiEvent::ItemSelected,
          [this] { acted.push_back("chosen " + std::to_string(ui.SelectedItem(kChooser))); });
  OpenChooser();
  QComboBox* chooser = Chooser();
  ASSERT_NE(chooser, nullptr);
  chooser->setFocus(Qt::TabFocusReason);
  QAbstractItemView* list = chooser->view();

  Key(Qt::Key_Down);
  ASSERT_TRUE(list->isVisible()) << "Down opens the list";
  EXPECT_EQ(list->currentIndex().row(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentIndex().row(), 2) << "the separator at 1 is passed over";
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_EQ(ui.SelectedItem(kChooser), 0);
  EXPECT_TRUE(acted.empty()) << "moving the highlight chooses nothing";

  // A click on a separator leaves the list open and chooses nothing (the
  // list would take it for the highlighted item).
  const QRect separator = list->visualRect(chooser->model()->index(1, 0));
  QTest::mouseMove(list->viewport(), separator.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, separator.center());
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(acted.empty());

  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(acted, (std::vector<std::string>{"chosen 3"}));

  // The closed list neither takes letters from the window's keys nor turns
  // with the wheel; Home and End open it as the arrows do.
  acted.clear();
  chooser->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_N);
  QWheelEvent wheel(QPointF(5, 5), chooser->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(chooser, &wheel);
  EXPECT_EQ(ui.SelectedItem(kChooser), 3);
  Key(Qt::Key_End);
  EXPECT_TRUE(list->isVisible());
  QTest::keyClick(list, Qt::Key_Escape);  // the open list's: it closes
  EXPECT_FALSE(list->isVisible());
  Key(Qt::Key_Escape);  // the closed list's goes on to the window
  EXPECT_EQ(acted, (std::vector<std::string>{"n", "escape"}));
  EXPECT_EQ(ui.SelectedItem(kChooser), 3);

  // The separators stay in the list, with their texts, for the program.
  for (int index : {1, 11, 23}) {
    EXPECT_EQ(ui.ItemText(kChooser, index), "-------");
    EXPECT_FALSE(chooser->model()->flags(chooser->model()->index(index, 0)) & Qt::ItemIsEnabled);
  }
}

// Signed in, the chooser holds 34 items; on a 1366 x 768 screen the open
// list stays on the screen and scrolls to its last item, which shows whole.
TEST_F(QtKeysTest, EveryChannelIsReachableOnTheScreen) {
  OpenChooser();
  QComboBox* chooser = Chooser();
  chooser->addItem(QStringLiteral("红心兆赫 MHz"));
  chooser->addItem(QStringLiteral("私人兆赫 MHz"));
  chooser->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Down);
  QAbstractItemView* list = chooser->view();
  ASSERT_TRUE(list->isVisible());
  const QRect screen = ui.window()->screen()->availableGeometry();
  const QRect popup = list->window()->geometry();
  EXPECT_TRUE(screen.contains(popup)) << popup.y() << "+" << popup.height();
  QTest::keyClick(list, Qt::Key_End);
  const QModelIndex last = list->currentIndex();
  EXPECT_EQ(last.row(), chooser->count() - 1);
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(last)))
      << "the last channel shows whole, not under a scroll arrow";
  QTest::keyClick(list, Qt::Key_Escape);
}

// Pixels of the ring's colour in the control as drawn at `ratio`.
int RingPixels(QWidget* w, qreal ratio) {
  QPixmap picture((QSizeF(w->size()) * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::white);
  w->render(&picture);
  const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  const QColor ring = QColor::fromRgb(kFocusRingColour);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - ring.red()) < 24 && std::abs(c.green() - ring.green()) < 24 &&
          std::abs(c.blue() - ring.blue()) < 24)
        ++count;
    }
  return count;
}

// Every control Tab reaches shows the same plain ring, at scale 1 and 2,
// and loses it with the focus.
TEST_F(QtKeysTest, EveryControlTabReachesShowsARing) {
  ui.SetVisible(kSimilarButton, true);
  ui.SetVisible(kVolumeSlider, true);
  std::vector<std::string> seen;
  for (int panelX : {430, 182}) {
    ui.SetLeft(kSettingsPanel, panelX);
    if (panelX == 182) OpenChooser();
    Settle();
    ui.window()->setFocus();
    for (int i = 0; i < 14; ++i) {
      Key(Qt::Key_Tab);
      QWidget* w = QApplication::focusWidget();
      ASSERT_NE(w, nullptr);
      if (w == ui.window()) continue;
      seen.push_back(w->objectName().toStdString());
      for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(w->objectName().toStdString() + " at " + std::to_string(ratio));
        EXPECT_GE(RingPixels(w, ratio), static_cast<int>(30 * ratio * ratio));
      }
    }
  }
  for (const char* name :
       {"标签5", "组合框1", "音量", "滑块条1", "相似歌曲", "暂停按钮", "下一曲", "字体型号",
        "字体大小", "字体加粗", "颜色选择器1", "文字渐变", "设置2"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
    QWidget* w = ui.window()->findChild<QWidget*>(QString::fromUtf8(name));
    ui.window()->setFocus();
    EXPECT_LT(RingPixels(w, 1.0), 6) << name << " without the focus";
  }
}

}  // namespace
}  // namespace orvane
