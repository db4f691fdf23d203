// The main window's keys on the real application: Escape closes what the
// window has open, as a press on its background does, and applies nothing.
#include "app/keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "app/app_on_station.h"
#include "app/application.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station.h"

namespace orvane {
namespace {

struct KeyboardTest : ::testing::Test {
  QTemporaryDir dir;
  station::Station station;
  std::unique_ptr<Application> app;

  void SetUp() override {
    ASSERT_TRUE(station.Start());
    ApplicationOptions options = OptionsOnStation(station, dir.path().toStdString());
    options.session.mpris = false;
    options.session.tray = TrayMode::Never;
    app = std::make_unique<Application>(options);
    app->Start();
    app->ui().window()->activateWindow();
    QApplication::processEvents();
  }

  void Key(Qt::Key key) {
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : app->ui().window();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }
};

TEST_F(KeyboardTest, EscapeClosesWhatIsOpenAndAppliesNothing) {
  QtUi& ui = app->ui();
  ASSERT_TRUE(ui.Press(kChannelLabel));
  ASSERT_TRUE(ui.Visible(kChooser));
  ui.SetVisible(kVolumeSlider, true);
  ASSERT_TRUE(ui.Click(kSettingsButton));
  ASSERT_EQ(ui.Left(kSettingsPanel), kPanelOpenX);
  ASSERT_TRUE(ui.Select(kFontChooser, 0));  // changed, not applied

  // From a control of the panel, as a keyboard user is there.
  ui.widget(kFontChooser)->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Escape);
  EXPECT_EQ(ui.Left(kSettingsPanel), kPanelClosedX);
  EXPECT_FALSE(ui.Visible(kVolumeSlider));
  EXPECT_FALSE(ui.Visible(kChooser));
  EXPECT_TRUE(ui.Visible(kChannelLabel));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gcsz.ini")))) << "nothing saved";
  EXPECT_EQ(ui.SelectedItem(kFontChooser), 0) << "the panel keeps what the user chose";

  // With nothing open it changes nothing.
  Key(Qt::Key_Escape);
  EXPECT_EQ(ui.Left(kSettingsPanel), kPanelClosedX);
  EXPECT_TRUE(ui.Visible(kChannelLabel));
}

}  // namespace
}  // namespace orvane
