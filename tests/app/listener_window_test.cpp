// The history window and the heart in the real window: what the user reads,
// copies and opens from what just played.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/commands.h"
#include "app/listener_actions.h"
#include "app/listener_window.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station.h"

namespace orvane {
namespace {

struct ListenerWindowTest : ::testing::Test {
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
    Settle(*app);
  }
  void Click(ControlId name) {
    ASSERT_TRUE(app->ui().Click(name));
    Settle(*app);
  }
  void Submit(Command command) {
    app->commands().Submit(command);
    Settle(*app);
  }
};

TEST_F(ListenerWindowTest, HistoryShowsCopiesAndOpensWhatJustPlayed) {
  // 1010 has "\/" in its texts: the window shows them undone.
  station.QueueSongs({"1001", "1010"});
  Click(kNextButton);
  Submit(Command::Heart);  // signed out: kept in the history only
  Click(kNextButton);
  app->listener().ShowHistory();
  auto* list = app->listener().historyWindow()->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  QTreeWidgetItem* newest = list->topLevelItem(0);
  EXPECT_EQ(newest->text(0).toStdString().find("\\/"), std::string::npos)
      << newest->text(0).toStdString();
  EXPECT_NE(newest->text(0).indexOf('/'), -1);
  EXPECT_EQ(newest->text(4), QString());
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("♥"));

  // Ctrl+C copies "title artist" of the chosen song.
  list->setCurrentItem(list->topLevelItem(1));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(list, &copy);
  const std::string expected = (list->topLevelItem(1)->text(0) + " " + list->topLevelItem(1)->text(1)).toStdString();
  EXPECT_EQ(app->desktop().Text(), expected);

  // A double click opens the album page on the music site.
  emit list->itemDoubleClicked(list->topLevelItem(1), 0);
  ASSERT_EQ(app->desktop().OpenedUrls().size(), 1u);
  EXPECT_EQ(app->desktop().OpenedUrls()[0], station.BaseUrl() + "/subject/2170967/");
}

TEST_F(ListenerWindowTest, TheHeartSitsInFreeSpaceAndFollowsTheSong) {
  QLabel* heart = app->listener().heart();
  ASSERT_NE(heart, nullptr);
  // No control of the window lies under it.
  QWidget* window = app->ui().window();
  const QRect area = heart->geometry();
  int checked = 0;
  for (const std::string& name : app->ui().ControlNames()) {
    // The player area is the background the controls sit on.
    if (name == std::string(kPlayerArea.name)) continue;
    QWidget* control = window->findChild<QWidget*>(QString::fromStdString(name));
    if (control == nullptr || !control->isVisibleTo(window)) continue;
    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!at.intersects(window->rect())) continue;  // the closed settings panel
    EXPECT_FALSE(at.intersects(area)) << name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
  Click(kNextButton);
  EXPECT_EQ(heart->text(), QStringLiteral("♡"));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), heart->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(heart, &press);
  Settle(*app);
  EXPECT_TRUE(app->state().radio.heart());
  EXPECT_EQ(heart->text(), QStringLiteral("♥"));
}

// The Cookie dialog is opened by its command and left open: the command ends
// at once, and the text given comes back as a command of its own. The chooser,
// the menus and the heart follow the sign-in as it happens.
TEST_F(ListenerWindowTest, TheCookieDialogReturnsAtOnceAndItsTextSignsIn) {
  CommandPath& commands = app->commands();
  auto* chooser =
      app->ui().window()->findChild<QComboBox*>(QString::fromStdString(std::string(kChooser.name)));
  ASSERT_NE(chooser, nullptr);
  const int channels = static_cast<int>(kChannelItems.size());
  EXPECT_EQ(chooser->count(), channels);

  Submit(Command::AskForCookie);
  EXPECT_EQ(commands.held(), 0u);
  EXPECT_FALSE(commands.busy()) << "the dialog holds no turn open";
  QInputDialog* dialog = app->listener().cookieDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  Submit(Command::AskForCookie);  // asked again: the same dialog
  EXPECT_EQ(app->ui().window()->findChildren<QInputDialog*>().size(), 1);
  EXPECT_FALSE(app->state().radio.signedIn());

  // A user who cancels signs nobody in.
  dialog->setTextValue(QStringLiteral("dbcl2=\"69000001:Xq3v9LxS8gA\""));
  dialog->reject();
  EXPECT_FALSE(app->state().radio.signedIn());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->listener().cookieDialog(), nullptr);

  Submit(Command::AskForCookie);
  dialog = app->listener().cookieDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->setTextValue(
      QStringLiteral("Cookie: bid=Bq7hT2; dbcl2=\"69000001:Xq3v9LxS8gA\"; ck=Zz9"));
  dialog->accept();
  Settle(*app);
  EXPECT_TRUE(app->state().radio.signedIn());
  ASSERT_EQ(chooser->count(), channels + 2);
  EXPECT_EQ(chooser->itemText(channels), QStringLiteral("红心兆赫"));

  // On a listener's channel, sign-out takes the radio back to the start
  // channel, and whoever follows the radio hears of it.
  ASSERT_TRUE(app->ui().Press(kChannelLabel));  // the chooser opens
  ASSERT_TRUE(app->ui().Select(kChooser, channels));
  Settle(*app);
  EXPECT_EQ(app->state().radio.channelId(), "-3");
  Submit(Command::SignOut);
  EXPECT_FALSE(app->state().radio.signedIn());
  EXPECT_EQ(chooser->count(), channels);
  EXPECT_EQ(app->state().channelId, std::string(kStartChannelId));
  EXPECT_EQ(app->state().radio.channelId(), std::string(kStartChannelId));
}

// The history window, once open, follows the songs and the heart as they change.
TEST_F(ListenerWindowTest, TheOpenHistoryFollowsTheSongsAndTheHeart) {
  station.QueueSongs({"1001", "1002"});
  Submit(Command::ShowHistory);
  ASSERT_NE(app->listener().historyWindow(), nullptr);
  auto* list = app->listener().historyWindow()->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  Click(kNextButton);
  EXPECT_EQ(list->topLevelItemCount(), 1);
  Submit(Command::Heart);
  EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("♥"));
  Click(kNextButton);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(4), QString());
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("♥"));
}

}  // namespace
}  // namespace orvane
