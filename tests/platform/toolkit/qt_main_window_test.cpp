#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QWindow>
#include <string>
#include <vector>

#include "app/main_window_layout.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/toolkit/qt_colour_picker.h"
#include "platform/toolkit/qt_label.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_picture_button.h"
#include "platform/async/lane.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station_faults.h"

namespace orvane {
namespace {

struct Row {
  const char* name;
  const char* kind;
  const char* container;
  int x, y, w, h;
  bool visible;
};

// The window's layout as a user of the program must find it.
const Row kLayout[] = {
    {"外形框1", "shape box", "", 430, -3, 248, 216, true},
    {"设置", "picture button", "", 257, 118, 20, 20, true},
    {"继续播放", "picture button", "", 310, 162, 30, 30, false},
    {"音乐播放外形框", "shape box", "", -16, -1, 649, 217, true},
    {"时钟1", "timer", "", 0, 0, 0, 0, false},
    {"时钟2", "timer", "", 0, 0, 0, 0, false},
    {"times", "timer", "", 0, 0, 0, 0, false},
    {"相似歌曲", "picture button", "音乐播放外形框", 272, 163, 30, 30, false},
    {"滑块条1", "slider", "音乐播放外形框", 136, 120, 129, 19, false},
    {"图片框2", "picture box", "音乐播放外形框", 32, 17, 20, 20, true},
    {"歌词显示", "picture button", "音乐播放外形框", 245, 120, 20, 19, true},
    {"标签5", "label", "音乐播放外形框", 55, 15, 225, 24, true},
    {"音量", "picture button", "音乐播放外形框", 111, 118, 20, 20, true},
    {"标签4", "label", "音乐播放外形框", 180, 120, 56, 20, true},
    {"提示", "label", "音乐播放外形框", 36, 186, 144, 20, true},
    {"下一曲", "picture button", "音乐播放外形框", 379, 163, 30, 30, true},
    {"暂停按钮", "picture button", "音乐播放外形框", 326, 163, 30, 30, true},
    {"组合框1", "combo box", "音乐播放外形框", 56, 18, 99, 20, false},
    {"标签3", "label", "音乐播放外形框", 36, 119, 80, 20, true},
    {"进度条_绿", "shape box", "音乐播放外形框", 36, 142, 0, 3, true},
    {"进度条_灰", "shape box", "音乐播放外形框", 36, 142, 390, 3, true},
    {"标签2", "label", "音乐播放外形框", 34, 86, 263, 24, true},
    {"标签1", "label", "音乐播放外形框", 34, 41, 263, 46, true},
    {"图片框1", "picture box", "音乐播放外形框", 306, 16, 120, 120, true},
    {"设置2", "push button", "外形框1", 165, 160, 69, 35, true},
    {"设置分组框1", "group box", "外形框1", 8, 11, 234, 197, true},
    {"颜色选择器3", "colour picker", "设置分组框1", 69, 138, 50, 20, true},
    {"颜色选择器1", "colour picker", "设置分组框1", 69, 114, 50, 20, true},
    {"颜色选择器2", "colour picker", "设置分组框1", 125, 114, 50, 20, true},
    {"文字渐变", "combo box", "设置分组框1", 69, 162, 83, 20, true},
    {"设置标签2", "label", "设置分组框1", 8, 116, 64, 64, true},
    {"字体下划线", "check box", "设置分组框1", 72, 90, 85, 20, true},
    {"字体倾斜", "check box", "设置分组框1", 150, 67, 76, 20, true},
    {"字体加粗", "check box", "设置分组框1", 72, 67, 72, 20, true},
    {"字体大小", "combo box", "设置分组框1", 72, 43, 140, 20, true},
    {"字体型号", "combo box", "设置分组框1", 72, 19, 140, 20, true},
    {"设置标签", "label", "设置分组框1", 8, 20, 80, 72, true},
};

TEST(QtUiLayout, EveryControlSitsWhereTheLayoutPutsIt) {
  QtUi ui(MainWindowLayout());
  std::vector<std::string> expectedNames;
  for (const Row& r : kLayout) expectedNames.emplace_back(r.name);
  EXPECT_EQ(ui.ControlNames(), expectedNames);

  for (const Row& r : kLayout) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ui.KindOf(ControlId(r.name)), r.kind);
    EXPECT_EQ(ui.ContainerOf(ControlId(r.name)), r.container);
    if (std::string(r.kind) == "timer") {
      EXPECT_EQ(ui.widget(ControlId(r.name)), nullptr);
      continue;
    }
    QWidget* w = ui.widget(ControlId(r.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName().toStdString(), r.name);
    QWidget* container = *r.container ? ui.widget(ControlId(r.container)) : ui.window();
    EXPECT_EQ(w->parentWidget(), container);
    EXPECT_EQ((std::vector<int>{ui.Left(ControlId(r.name)), ui.Top(ControlId(r.name)),
                                ui.Width(ControlId(r.name)), ui.Height(ControlId(r.name))}),
              (std::vector<int>{r.x, r.y, r.w, r.h}));
    EXPECT_EQ(ui.Visible(ControlId(r.name)), r.visible);
  }
}

// Within a container the control listed first is drawn over the later ones.
TEST(QtUiLayout, FirstListedIsOnTop) {
  QtUi ui(MainWindowLayout());
  for (std::size_t i = 0; i + 1 < std::size(kLayout); ++i) {
    const Row& upper = kLayout[i];
    const Row& lower = kLayout[i + 1];
    if (std::string(upper.container) != lower.container || std::string(upper.kind) == "timer" ||
        std::string(lower.kind) == "timer")
      continue;
    SCOPED_TRACE(std::string(upper.name) + " over " + lower.name);
    const QObjectList& siblings = ui.widget(ControlId(upper.name))->parentWidget()->children();
    EXPECT_GT(siblings.indexOf(ui.widget(ControlId(upper.name))),
              siblings.indexOf(ui.widget(ControlId(lower.name))));
  }
}

TEST(QtUiLayout, StartContent) {
  QtUi ui(MainWindowLayout());
  EXPECT_EQ(ui.Caption(Ui::kWindow), "OrvaneV1.3");
  EXPECT_FALSE(ui.window()->windowIcon().isNull());
  EXPECT_EQ(ui.window()->windowIcon().pixmap(64, 64).size(), QSize(64, 64));
  const Qt::WindowFlags flags = ui.window()->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(ui.window()->minimumSize(), ui.window()->maximumSize());  // not resizable

  EXPECT_EQ(ui.Caption(kTitleLabel), "Orvane");
  EXPECT_EQ(ui.Caption(kLyricLabel), "当前暂无歌词");
  EXPECT_EQ(ui.Caption(kChannelLabel), "豆瓣精选 MHz");
  EXPECT_EQ(ui.Caption(kTimeLabel), "00:00/00:00");
  EXPECT_EQ(ui.Caption(kBitRateLabel), "128kbs");
  EXPECT_EQ(ui.Caption(kTip), "OrvaneV1.3");
  EXPECT_EQ(ui.Caption(kApplyButton), "设置");
  EXPECT_EQ(ui.Caption(kSettingsGroup), "歌词设置");
  EXPECT_EQ(ui.Caption(kFontCaptions), "字体名称：\r\n\r\n字体大小：\r\n\r\n字体样式：");

  ASSERT_EQ(ui.ItemCount(kChooser), 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ui.ItemText(kChooser, i), kChannelItems[i].text);
  EXPECT_EQ(ui.SelectedItem(kChooser), 0);
  struct Combo {
    const char* name;
    std::vector<std::string> items;
    int selected;
  };
  for (const Combo& c : {Combo{"文字渐变", {"无渐变", "两色渐变", "三色渐变"}, 1},
                         Combo{"字体大小", {"30", "40", "45", "50", "55", "60"}, 1},
                         Combo{"字体型号", {"黑体", "楷体", "微软雅黑"}, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> items;
    for (int i = 0; i < ui.ItemCount(ControlId(c.name)); ++i)
      items.push_back(ui.ItemText(ControlId(c.name), i));
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(ui.SelectedItem(ControlId(c.name)), c.selected);
  }
  EXPECT_TRUE(ui.Checked(kBoldBox));
  EXPECT_FALSE(ui.Checked(kItalicBox));
  EXPECT_FALSE(ui.Checked(kUnderlineBox));
  EXPECT_EQ(ui.Caption(kUnderlineBox), "字体下划线");
  EXPECT_EQ(ui.Colour(kTextColour1), 255);
  EXPECT_EQ(ui.Colour(kTextColour2), 65535);
  EXPECT_EQ(ui.Colour(kOutlineColour), 0);
  EXPECT_EQ(ui.SliderPosition(kVolumeSlider), 100);
  auto* slider = static_cast<QSlider*>(ui.widget(kVolumeSlider));
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->pageStep(), 5);
  EXPECT_EQ(slider->singleStep(), 1);
  EXPECT_TRUE(ui.HasPicture(kCover));
  EXPECT_TRUE(ui.HasPicture(kIndicator));
  EXPECT_FALSE(ui.AnimationRunning(kIndicator));
  EXPECT_EQ(ui.Period(kDockTimer), 100);
  EXPECT_EQ(ui.Period(kTipTimer), 0);
  EXPECT_EQ(ui.Period(kLyricTimer), 0);
}

TEST(QtUiLayout, LabelLooks) {
  struct Look {
    const char* name;
    int pixels;
    QColor colour;
  };
  QtUi ui(MainWindowLayout());
  for (const Look& l :
       {Look{"标签1", 21, QColor(3, 3, 3)}, Look{"标签2", 14, QColor(128, 128, 128)},
        Look{"标签5", 14, QColor(47, 152, 66)}, Look{"标签3", 12, QColor(145, 145, 145)},
        Look{"提示", 12, QColor(145, 145, 145)}, Look{"标签4", 12, QColor(145, 145, 145)}}) {
    SCOPED_TRACE(l.name);
    QWidget* w = ui.widget(ControlId(l.name));
    EXPECT_EQ(w->font().pixelSize(), l.pixels);
    EXPECT_EQ(w->font().families().value(0), "WenQuanYi Micro Hei");
    // Drawn in its colour on white.
    QImage image = w->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
      for (int x = 0; x < image.width() && !found; ++x) found = image.pixelColor(x, y) == l.colour;
    EXPECT_TRUE(found);
  }
  // 标签4 is right-aligned: its ink ends near the right edge.
  QImage bitrate = ui.widget(kBitRateLabel)->grab().toImage();
  int rightmostInk = -1;
  for (int y = 0; y < bitrate.height(); ++y)
    for (int x = 0; x < bitrate.width(); ++x)
      if (bitrate.pixelColor(x, y) != QColor(Qt::white)) rightmostInk = std::max(rightmostInk, x);
  EXPECT_GE(rightmostInk, bitrate.width() - 3);
}

// Every picture button has its own picture for normal, pointer-over and pressed.
TEST(QtUiLayout, PictureButtonsHaveAPicturePerState) {
  QtUi ui(MainWindowLayout());
  for (const Row& r : kLayout) {
    if (std::string(r.kind) != "picture button") continue;
    SCOPED_TRACE(r.name);
    auto* button = dynamic_cast<QtPictureButton*>(ui.widget(ControlId(r.name)));
    ASSERT_NE(button, nullptr);
    const QImage normal = button->stateImage(QtPictureButton::kNormal);
    const QImage hover = button->stateImage(QtPictureButton::kHover);
    const QImage pressed = button->stateImage(QtPictureButton::kPressed);
    EXPECT_EQ(normal.size(), QSize(r.w, r.h));
    int inked = 0;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) inked += qAlpha(normal.pixel(x, y)) > 0;
    EXPECT_GT(inked, r.w * r.h / 10);  // a picture, not an empty square
    EXPECT_NE(normal, hover);
    EXPECT_NE(hover, pressed);
    EXPECT_NE(normal, pressed);
  }
}

TEST(QtUiWindow, OuterFrameAndTheCreationHeight) {
  QtUi ui(MainWindowLayout());
  EXPECT_EQ(ui.window()->size(), QSize(426, 212));
  // No frame is drawn here (offscreen): the layout's frame stands in, so the
  // 240 outer height is the 212 client height and reads back as 240.
  ui.SetHeight(Ui::kWindow, 240);
  EXPECT_EQ(ui.window()->size(), QSize(426, 212));
  EXPECT_EQ(ui.Width(Ui::kWindow), 432);
  EXPECT_EQ(ui.Height(Ui::kWindow), 240);
  ui.SetWidth(Ui::kWindow, 432);
  EXPECT_EQ(ui.window()->size(), QSize(426, 212));
  // Centred by the 432 x 240 outer size on the 1366 x 768 screen.
  EXPECT_EQ(ui.Left(Ui::kWindow), (1366 - 432) / 2);
  EXPECT_EQ(ui.Top(Ui::kWindow), (768 - 240) / 2);
  ui.Show();
  ui.Move(Ui::kWindow, -10, 5);
  EXPECT_EQ(ui.Left(Ui::kWindow), -10);
  EXPECT_EQ(ui.Top(Ui::kWindow), 5);
  EXPECT_EQ(ui.window()->frameGeometry().topLeft(), QPoint(-10, 5));
  ui.SetTop(Ui::kWindow, -237);
  EXPECT_EQ(ui.Left(Ui::kWindow), -10);
  EXPECT_EQ(ui.Top(Ui::kWindow), -237);
  ui.SetLeft(Ui::kWindow, 934);
  EXPECT_EQ(ui.Left(Ui::kWindow), 934);
  EXPECT_EQ(ui.Top(Ui::kWindow), -237);
  EXPECT_EQ(ui.Width(Ui::kWindow), 432);
}

// The ways back besides the strip: a window docked at an edge comes back
// whole, a pixel inside that edge, where no hiding rule takes it; a window
// whole on the screen is left where it is.
TEST(QtUiWindow, ComeBackBringsADockedWindowWholeOntoTheScreen) {
  struct Case {
    const char* what;
    int left, top, wantLeft, wantTop;
  };
  const Case cases[] = {
      {"hidden at the left", 3 - 432, 300, 1, 300},
      {"hidden at the top", 400, 3 - 240, 400, 1},
      {"hidden at the right", 1363, 300, 1366 - 432 - 1, 300},
      {"hidden at the top, near the right corner", 1000, 3 - 240, 1366 - 432 - 1, 1},
      {"below the bottom", 300, 700, 300, 768 - 240},
      {"whole on the screen, touching the top: stays", 400, 0, 400, 0},
      {"in the middle: stays", 500, 200, 500, 200},
  };
  QtUi ui(MainWindowLayout());
  ui.SetHeight(Ui::kWindow, 240);
  ui.Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Move(Ui::kWindow, c.left, c.top);
    ui.ComeBack();
    EXPECT_EQ(ui.Left(Ui::kWindow), c.wantLeft);
    EXPECT_EQ(ui.Top(Ui::kWindow), c.wantTop);
    EXPECT_TRUE(ui.window()->isVisible());
  }
}

// Runs the event loop for `ms`: timers fire, as they would between events.
void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() <= ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

TEST(QtUiTimers, PeriodRules) {
  QtUi ui(MainWindowLayout());
  int ticks = 0;
  ui.Bind(kTipTimer, UiEvent::Tick, [&] { ++ticks; });
  ui.SetPeriod(kTipTimer, 80);
  EXPECT_EQ(ui.Period(kTipTimer), 80);
  RunFor(50);
  ui.SetPeriod(kTipTimer, 80);  // same period: the first deadline stands
  RunFor(45);
  EXPECT_EQ(ticks, 1);
  ui.SetPeriod(kTipTimer, 0);
  EXPECT_EQ(ui.Period(kTipTimer), 0);
  RunFor(120);
  EXPECT_EQ(ticks, 1);

  // A new period starts the timer anew.
  ui.SetPeriod(kTipTimer, 200);
  RunFor(100);
  ui.SetPeriod(kTipTimer, 150);
  RunFor(110);
  EXPECT_EQ(ticks, 1);  // 210 ms after the first start, but only 110 into the new period
  RunFor(60);
  EXPECT_EQ(ticks, 2);
  ui.SetPeriod(kTipTimer, -5);
  EXPECT_EQ(ui.Period(kTipTimer), 0);
  EXPECT_EQ(ui.Period(kTitleLabel), 0);  // not a timer
}

// A moment asked beside the period: its own event, once, the period's
// deadline left as it was; a later ask replaces it, a negative one calls it off.
TEST(QtUiTimers, AMomentAskedComesOnceBesideThePeriod) {
  QtUi ui(MainWindowLayout());
  int ticks = 0, dues = 0;
  ui.Bind(kTipTimer, UiEvent::Tick, [&] { ++ticks; });
  ui.Bind(kTipTimer, UiEvent::Due, [&] { ++dues; });
  ui.SetPeriod(kTipTimer, 150);
  ui.TickOnceIn(kTipTimer, 200);
  RunFor(20);
  ui.TickOnceIn(kTipTimer, 30);  // replaces the one at 200
  RunFor(60);
  EXPECT_EQ(dues, 1);
  EXPECT_EQ(ticks, 0);
  RunFor(90);  // 170 ms in: the period's first deadline, as set
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(dues, 1);
  ui.TickOnceIn(kTipTimer, 20);
  ui.TickOnceIn(kTipTimer, -1);
  RunFor(60);
  EXPECT_EQ(dues, 1);
  EXPECT_EQ(ui.Period(kTipTimer), 150);
  ui.SetPeriod(kTipTimer, 0);
}

Task<void> WaitAndCount(Ui& ui, int ms, const int& ticks, int& ticksDuringWait) {
  const int before = ticks;
  co_await ui.WaitDispatching(ms);
  ticksDuringWait = ticks - before;
}

// The wait gives the lane up: handlers that arrive meanwhile run, each as
// a handler of its own from the event loop; a handler that waits inside a
// wait does so too; and the wait takes its time.
TEST(QtUiTimers, WaitDispatchingLetsOtherHandlersRunAndTakesItsTime) {
  QtUi ui(MainWindowLayout());
  Lane lane(15000);
  ui.SetLane(&lane);
  int ticks = 0;
  int ticksInNestedWait = -1;
  int ticksInWait = -1;
  ui.Bind(kLyricTimer, UiEvent::Tick, [&] {
    lane.Arrive(HeldKind::Once, 1, [&]() -> Task<void> {
      ++ticks;
      return {};
    });
  });
  ui.Bind(kTipTimer, UiEvent::Tick, [&] {
    ui.SetPeriod(kTipTimer, 0);
    lane.Arrive(HeldKind::Once, 2, [&] { return WaitAndCount(ui, 40, ticks, ticksInNestedWait); });
  });
  ui.SetPeriod(kLyricTimer, 10);
  ui.SetPeriod(kTipTimer, 15);
  QElapsedTimer clock;
  clock.start();
  lane.Arrive(HeldKind::Ordinary, 0, [&] { return WaitAndCount(ui, 60, ticks, ticksInWait); });
  while (!lane.quiet() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  EXPECT_GT(clock.elapsed(), 60);
  EXPECT_GE(ticksInWait, 3);
  EXPECT_GE(ticksInNestedWait, 2);
  ui.SetPeriod(kLyricTimer, 0);
}

TEST(QtUiEvents, SliderStepsAndRelease) {
  QtUi ui(MainWindowLayout());
  std::vector<int> positions;
  int releases = 0;
  ui.Bind(kVolumeSlider, UiEvent::PositionChanged,
          [&] { positions.push_back(ui.SliderPosition(kVolumeSlider)); });
  ui.Bind(kVolumeSlider, UiEvent::LeftReleased, [&] { ++releases; });
  ui.SetSliderPosition(kVolumeSlider, 40);  // the program's own write is no notification
  ui.SetSliderPosition(kVolumeSlider, 500);
  EXPECT_EQ(ui.SliderPosition(kVolumeSlider), 100);
  EXPECT_TRUE(positions.empty());

  EXPECT_FALSE(ui.Slide(kVolumeSlider, 50));  // hidden: out of the user's reach
  ui.SetVisible(kVolumeSlider, true);
  auto* slider = static_cast<QSlider*>(ui.widget(kVolumeSlider));
  slider->triggerAction(QAbstractSlider::SliderSingleStepSub);  // an arrow key
  slider->triggerAction(QAbstractSlider::SliderPageStepSub);    // a page step
  EXPECT_TRUE(ui.Slide(kVolumeSlider, 60));
  EXPECT_TRUE(ui.Slide(kVolumeSlider, 60));  // a step that stays put still notifies
  EXPECT_EQ(positions, (std::vector<int>{99, 94, 60, 60}));
  EXPECT_EQ(releases, 0);
  EXPECT_TRUE(ui.Release(kVolumeSlider));
  EXPECT_EQ(releases, 1);
}

TEST(QtUiEvents, ClicksPressesAndChoicesReachTheirHandlers) {
  QtUi ui(MainWindowLayout());
  std::vector<std::string> fired;
  for (const char* name : {"标签1", "标签2", "标签5", "图片框1", "音乐播放外形框"})
    ui.Bind(ControlId(name), UiEvent::LeftPressed,
            [&fired, name] { fired.push_back(std::string("press ") + name); });
  for (const char* name : {"下一曲", "暂停按钮", "设置", "设置2"})
    ui.Bind(ControlId(name), UiEvent::Clicked,
            [&fired, name] { fired.push_back(std::string("click ") + name); });
  ui.Bind(kChooser, UiEvent::ItemSelected,
          [&] { fired.push_back("select " + std::to_string(ui.SelectedItem(kChooser))); });

  EXPECT_TRUE(ui.Press(kTitleLabel));
  EXPECT_TRUE(ui.Press(kCover));
  EXPECT_TRUE(ui.Press(kPlayerArea));  // its own background, not a control on it
  EXPECT_TRUE(
      ui.Press(kBitRateLabel));  // no handler of its own, and the player area does not hear it
  EXPECT_TRUE(ui.Click(kNextButton));
  EXPECT_TRUE(ui.Click(kPauseButton));
  EXPECT_FALSE(ui.Click(kContinueButton));  // hidden
  EXPECT_FALSE(ui.Click(kApplyButton));     // the panel is outside the client area
  EXPECT_FALSE(ui.Select(kChooser, 3));     // hidden until the label opens it
  ui.SetVisible(kChooser, true);
  ui.SetVisible(kChannelLabel, false);
  EXPECT_TRUE(ui.Select(kChooser, 3));
  ui.SetSelectedItem(kChooser, 5);  // the program's own selection is no user choice
  EXPECT_EQ(fired, (std::vector<std::string>{"press 标签1", "press 图片框1", "press 音乐播放外形框",
                                             "click 下一曲", "click 暂停按钮", "select 3"}));

  // The open panel covers the settings button and the cover.
  fired.clear();
  ui.SetLeft(kSettingsPanel, 182);
  EXPECT_FALSE(ui.Click(kSettingsButton));
  EXPECT_FALSE(ui.Press(kCover));
  EXPECT_TRUE(ui.Click(kApplyButton));
  EXPECT_EQ(fired, (std::vector<std::string>{"click 设置2"}));
}

TEST(QtUiEvents, DestroyingFiresOnceOnClose) {
  QtUi ui(MainWindowLayout());
  int destroying = 0;
  ui.Bind(Ui::kWindow, UiEvent::Destroying, [&] { ++destroying; });
  ui.Show();
  EXPECT_TRUE(ui.Close());
  ui.window()->close();
  EXPECT_EQ(destroying, 1);
  EXPECT_EQ(ui.Period(kDockTimer), 0);  // the window's timers end with it
}

// A cover is kept at the size the box shows it, whatever its own size: an
// 8192 x 8192 JPEG becomes the box's pixels (times the screen's pixel ratio),
// not 256 MB held for the whole song.
TEST(QtUiProperties, ACoverIsKeptAtTheBoxSize) {
  QtUi ui(MainWindowLayout());
  auto* box = static_cast<QtPictureBox*>(ui.widget(kCover));
  const std::string big = station::LargeJpeg(8192);
  ui.SetPicture(kCover, big);
  ASSERT_TRUE(ui.HasPicture(kCover));
  const qreal ratio = box->devicePixelRatioF();
  EXPECT_EQ(box->image().width(), qRound(120 * ratio));
  EXPECT_EQ(box->image().height(), qRound(120 * ratio));
  // Its lighter top-left quarter is where it belongs on screen.
  const QImage shown = box->grab().toImage();  // in device pixels
  const qreal r = shown.devicePixelRatio();
  EXPECT_NEAR(shown.pixelColor(qRound(20 * r), qRound(20 * r)).red(), 192, 3);
  EXPECT_NEAR(shown.pixelColor(qRound(100 * r), qRound(100 * r)).red(), 128, 3);
}

TEST(QtUiProperties, PicturesPointersAnimationAndCaptions) {
  QtUi ui(MainWindowLayout());
  QImage red(4, 2, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  ui.SetPicture(kCover, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  ASSERT_TRUE(ui.HasPicture(kCover));
  QImage shown = ui.widget(kCover)->grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));  // stretched over the whole box
  EXPECT_EQ(shown.pixelColor(119, 119), QColor(Qt::red));
  // A JPEG cover, as the service sends most of them; half of one is refused.
  QByteArray jpeg;
  QBuffer jpegBuffer(&jpeg);
  jpegBuffer.open(QIODevice::WriteOnly);
  QImage blue(64, 64, QImage::Format_RGB32);
  blue.fill(QColor(20, 40, 220));
  blue.save(&jpegBuffer, "JPG", 95);
  ui.SetPicture(kCover, std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())));
  ASSERT_TRUE(ui.HasPicture(kCover));
  const QColor centre = ui.widget(kCover)->grab().toImage().pixelColor(60, 60);
  EXPECT_NEAR(centre.blue(), 220, 8);
  EXPECT_NEAR(centre.red(), 20, 8);
  ui.SetPicture(kCover,
                std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size() / 2)));
  EXPECT_FALSE(ui.HasPicture(kCover));
  ui.SetPicture(kCover, "not an image");
  EXPECT_FALSE(ui.HasPicture(kCover));
  ui.SetPicture(kCover, "");
  EXPECT_FALSE(ui.HasPicture(kCover));

  ui.SetPointer(kCover, MousePointer::Hand);
  EXPECT_EQ(ui.Pointer(kCover), MousePointer::Hand);
  ui.SetPointer(kCover, MousePointer::Default);
  EXPECT_EQ(ui.Pointer(kCover), MousePointer::Default);

  auto* indicator = static_cast<QtPictureBox*>(ui.widget(kIndicator));
  ui.SetAnimationRunning(kIndicator, true);
  EXPECT_TRUE(ui.AnimationRunning(kIndicator));
  RunFor(120);
  EXPECT_GT(indicator->frame(), 0);
  ui.SetAnimationRunning(kIndicator, false);
  EXPECT_FALSE(ui.AnimationRunning(kIndicator));

  ui.SetCaption(kTitleLabel, "<b>Not rich</b> & plain");
  EXPECT_EQ(ui.Caption(kTitleLabel), "<b>Not rich</b> & plain");
  ui.SetCaption(Ui::kWindow, "歌名 歌手");
  EXPECT_EQ(ui.Caption(Ui::kWindow), "歌名 歌手");
  ui.SetWidth(kGreenBar, 195);
  EXPECT_EQ(ui.Width(kGreenBar), 195);

  // Unknown names and properties that do not apply read as empty.
  EXPECT_EQ(ui.Caption(ControlId("nothing")), "");
  EXPECT_EQ(ui.Left(ControlId("nothing")), 0);
  EXPECT_EQ(ui.SelectedItem(kTitleLabel), -1);
  EXPECT_EQ(ui.KindOf(ControlId("nothing")), "");
  ui.SetSelectedItem(kGradientChooser, 7);
  EXPECT_EQ(ui.SelectedItem(kGradientChooser), -1);
}

TEST(QtUiProperties, UserChangesOfThePanel) {
  QtUi ui(MainWindowLayout());
  ui.SetLeft(kSettingsPanel, 182);
  EXPECT_TRUE(ui.CheckBox(kItalicBox, true));
  EXPECT_TRUE(ui.Checked(kItalicBox));
  EXPECT_TRUE(ui.PickColour(kOutlineColour, 0x00FF0000));
  EXPECT_EQ(ui.Colour(kOutlineColour), 0x00FF0000);
  EXPECT_TRUE(ui.Select(kSizeChooser, 5));
  EXPECT_EQ(ui.ItemText(kSizeChooser, ui.SelectedItem(kSizeChooser)), "60");
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The colour dialog keeps the desktop's look: the main window's style sheet
// (flat green buttons, 12-pixel fonts) does not reach its OK and Cancel.
TEST(QtColourPicker, DialogKeepsTheNormalLook) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  auto* picker = dynamic_cast<QtColourPicker*>(ui.widget(kTextColour1));
  ASSERT_NE(picker, nullptr);
  const std::unique_ptr<QColorDialog> dialog = picker->MakeDialog();
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), ui.window()->windowHandle());
  EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));
  const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  const QPushButton plain(QStringLiteral("OK"));
  for (QPushButton* b : buttons) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_GE(b->sizeHint().height(), plain.sizeHint().height());
    EXPECT_EQ(b->font().pixelSize(), plain.font().pixelSize());
  }
}

// A click (or Enter once Tab has reached the swatch) opens the dialog and
// returns at once; the colour comes back when the user gives it. A second
// press raises the same dialog.
TEST(QtColourPicker, TheDialogOpensWithoutHoldingTheClick) {
  QtUi ui(MainWindowLayout());
  ui.Show();
  ui.SetLeft(kSettingsPanel, 182);
  auto* picker = dynamic_cast<QtColourPicker*>(ui.widget(kTextColour2));
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(ui.Click(kTextColour2));  // returns: no event loop of the dialog's own
  QColorDialog* dialog = picker->openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  picker->setFocus(Qt::TabFocusReason);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(picker, &enter);
  EXPECT_EQ(picker->openDialog(), dialog);
  EXPECT_EQ(picker->colour(), 65535);
  dialog->setCurrentColor(QColor(0, 0, 255));
  dialog->accept();
  EXPECT_EQ(picker->colour(), 0x00FF0000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(picker->openDialog(), nullptr);
}

}  // namespace
}  // namespace orvane
