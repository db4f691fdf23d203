// The tray icon's menu on the real program: each item does what its button
// does, the texts follow the window, and quitting saves as closing does.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <string>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/listener_actions.h"
#include "app/desktop_session.h"
#include "core/control_ids.h"
#include "overlay/lyrics_window.h"
#include "platform/session/tray_icon.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station.h"

namespace orvane {
namespace {

struct TrayMenuTest : ::testing::Test {
  QTemporaryDir dir;
  station::Station station;
  std::unique_ptr<Application> app;
  TrayIcon* tray = nullptr;

  void SetUp() override {
    ASSERT_TRUE(station.Start());
    ApplicationOptions options = OptionsOnStation(station, dir.path().toStdString());
    options.session.mpris = false;
    options.session.tray = TrayMode::Always;
    app = std::make_unique<Application>(options);
    app->Start();
    Settle(*app);
    tray = app->session().tray();
    ASSERT_NE(tray, nullptr);
  }
  // As the user opens the menu and picks an item.
  std::vector<std::string> Open() {
    emit tray->menu()->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* a : tray->menu()->actions())
      if (!a->isSeparator() && a->isVisible()) texts.push_back(a->text().toStdString());
    return texts;
  }
  void Pick(const char* text) {
    for (QAction* a : tray->menu()->actions())
      if (a->text() == QString::fromUtf8(text)) a->trigger();
    Settle(*app);  // the items act from the event loop, once the menu has closed
  }
  bool PausedLook() {
    return app->ui().Visible(kContinueButton) && !app->ui().Visible(kPauseButton);
  }
};

TEST_F(TrayMenuTest, ItemsActAsTheirButtonsAndTheTextsFollow) {
  EXPECT_EQ(Open(),
            (std::vector<std::string>{"播放", "下一曲", "显示桌面歌词", "锁定桌面歌词", "桌面通知",
                                      "全局快捷键…", "我的电台", "显示窗口", "退出"}));
  EXPECT_EQ(tray->toolTip(), "OrvaneV1.3");

  Pick("下一曲");
  EXPECT_EQ(app->state().currentSong.status, "正在播放");
  app->session().Refresh();
  EXPECT_EQ(tray->toolTip(), app->ui().Caption(Ui::kWindow));  // title and artist
  EXPECT_NE(tray->toolTip(), "OrvaneV1.3");
  // A greyed first line names the song; the next item pauses what plays.
  const std::vector<std::string> playing = Open();
  EXPECT_EQ(playing[0], app->ui().Caption(Ui::kWindow));
  EXPECT_FALSE(tray->menu()->actions().first()->isEnabled());
  EXPECT_EQ(playing[1], "暂停");

  Pick("暂停");
  EXPECT_TRUE(PausedLook());
  EXPECT_EQ(Open()[1], "播放");
  Pick("播放");
  EXPECT_FALSE(PausedLook());

  Pick("显示桌面歌词");
  EXPECT_EQ(app->state().overlayShown, "123");
  EXPECT_EQ(Open()[3], "隐藏桌面歌词");
  Pick("隐藏桌面歌词");
  EXPECT_EQ(app->state().overlayShown, "");

  // The lock, whichever menu changed it last.
  Pick("锁定桌面歌词");
  EXPECT_TRUE(app->state().lyricsWindow->IsLocked());
  EXPECT_EQ(Open()[4], "解锁桌面歌词");
  app->state().lyricsWindow->SetLocked(false);
  EXPECT_EQ(Open()[4], "锁定桌面歌词");

  app->ui().window()->showMinimized();
  Pick("显示窗口");
  EXPECT_FALSE(app->ui().window()->isMinimized());
  EXPECT_EQ(app->raiseCount(), 1);
}

// The listener's submenu says who is signed in and offers what fits.
TEST_F(TrayMenuTest, ListenerItemsFollowTheSignIn) {
  QMenu* listener = nullptr;
  for (QAction* a : tray->menu()->actions())
    if (a->menu() && a->text() == QStringLiteral("我的电台")) listener = a->menu();
  ASSERT_NE(listener, nullptr);
  auto shown = [listener] {
    emit listener->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* a : listener->actions())
      if (!a->isSeparator() && a->isVisible()) texts.push_back(a->text().toStdString());
    return texts;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"未登录", "本地收藏 (F)", "不再播放 (D)", "最近播放…",
                                               "从浏览器导入登录", "粘贴登录 Cookie"}));
  ASSERT_TRUE(SignInWithCookieText(app->context(), "dbcl2=\"69000001:Xq3v9LxS8gA\""));
  EXPECT_EQ(shown(), (std::vector<std::string>{"已登录：69000001", "红心 (F)", "不再播放 (D)",
                                               "最近播放…", "退出登录"}));
  for (QAction* a : listener->actions())
    if (a->text() == QStringLiteral("退出登录")) a->trigger();
  Settle(*app);
  EXPECT_FALSE(app->state().radio.signedIn());
  EXPECT_FALSE(QFile::exists(dir.filePath("session")));
}

TEST_F(TrayMenuTest, QuitClosesTheWindowAndSavesTheSettings) {
  const QString settings = dir.filePath("gcsz.ini");
  ASSERT_FALSE(QFile::exists(settings));
  Pick("退出");
  EXPECT_TRUE(app->closed());
  EXPECT_TRUE(QFile::exists(settings));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace
}  // namespace orvane
