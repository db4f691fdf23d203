// The history window and the heart in the real window: what the user reads,
// copies and opens from what just played.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/application.h"
#include "app/listener_actions.h"
#include "app/listener_window.h"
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
    ApplicationOptions options;
    options.service.api = options.service.music = station.BaseUrl();
    options.runDirectory = dir.path().toStdString();
    options.nullAudio = true;
    options.recordUrls = true;
    options.session.mpris = false;
    options.session.tray = TrayMode::Never;
    app = std::make_unique<Application>(options);
    app->Start();
  }
};

TEST_F(ListenerWindowTest, HistoryShowsCopiesAndOpensWhatJustPlayed) {
  // 1010 has "\/" in its texts: the window shows them undone.
  station.QueueSongs({"1001", "1010"});
  app->ui().Click(kNextButton);
  ToggleHeart(app->context());  // signed out: kept in the history only
  app->ui().Click(kNextButton);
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
  app->ui().Click(kNextButton);
  EXPECT_EQ(heart->text(), QStringLiteral("♡"));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), heart->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(heart, &press);
  EXPECT_TRUE(app->state().radio.heart());
  EXPECT_EQ(heart->text(), QStringLiteral("♥"));
}

}  // namespace
}  // namespace orvane
