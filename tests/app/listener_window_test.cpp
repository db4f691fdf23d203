// The history window, the heart, the right-click menu and the Cookie dialog
// in the real window: what the user reads, copies and opens from what just
// played, and how the keyboard reaches it.
#include "app/listener_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/commands.h"
#include "app/listener_actions.h"
#include "app/translations.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station.h"
#include "station/station_listener.h"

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
  const std::string expected =
      (list->topLevelItem(1)->text(0) + " " + list->topLevelItem(1)->text(1)).toStdString();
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
  int dialogs = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    dialogs += qobject_cast<QInputDialog*>(w) != nullptr && w->isVisible() ? 1 : 0;
  EXPECT_EQ(dialogs, 1);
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
  // Named as the channel label names a channel.
  EXPECT_EQ(chooser->itemText(channels), QStringLiteral("红心兆赫 MHz"));
  EXPECT_EQ(chooser->itemText(channels + 1), QStringLiteral("私人兆赫 MHz"));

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

// A song coming in while the user looks at the history: the chosen song
// stays chosen and where it was on the screen, and Ctrl+C copies it; the
// columns fill the list without a scroll bar across. With nothing chosen at
// the top of the list, the new song shows first.
TEST_F(ListenerWindowTest, TheHistoryKeepsItsPlaceWhenASongComesIn) {
  ListenHistory& history = app->state().listener.history;
  for (int i = 0; i < 40; ++i)
    history.Add({std::to_string(900 + i), std::string("旧歌 ").append(std::to_string(i)), "歌手",
                 "专辑", "", 1000 + i, false});
  station.QueueSongs({"1001", "1002"});
  app->listener().ShowHistory();
  auto* list = app->listener().historyWindow()->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  QApplication::processEvents();
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(list->header()->length(), list->viewport()->width());

  // At the top with nothing chosen: the new song shows first.
  Click(kNextButton);
  ASSERT_EQ(list->topLevelItemCount(), 41);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("晴空之下"));

  // Scrolled down, a song chosen.
  list->verticalScrollBar()->setValue(6);
  QTreeWidgetItem* chosen = list->topLevelItem(12);
  list->setCurrentItem(chosen);
  const QString title = chosen->text(0);
  const QRect place = list->visualItemRect(chosen);
  ASSERT_TRUE(list->viewport()->rect().contains(place));
  Click(kNextButton);
  ASSERT_EQ(list->topLevelItemCount(), 42);
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(0), title);
  EXPECT_EQ(list->visualItemRect(list->currentItem()), place);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("夜明けのうた"));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(list, &copy);
  EXPECT_EQ(app->desktop().Text(), title.toStdString() + " 歌手");
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

// The keyboard's ways to the right-click menu: the Menu key and Shift+F10,
// at the control Tab has reached or at the window's centre. The menu pops
// up and the key returns.
TEST_F(ListenerWindowTest, TheMenuKeyAndShiftF10OpenTheRightClickMenu) {
  QWidget* window = app->ui().window();
  window->activateWindow();
  QApplication::processEvents();
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    ControlId focus;
  };
  const Case cases[] = {
      {"Menu at the window's centre", Qt::Key_Menu, Qt::NoModifier, Ui::kWindow},
      {"Shift+F10 at the window's centre", Qt::Key_F10, Qt::ShiftModifier, Ui::kWindow},
      {"Menu at the next button", Qt::Key_Menu, Qt::NoModifier, kNextButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* target = app->ui().widget(c.focus);
    target->setFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent held(QEvent::KeyPress, c.key, c.mods, QString(), /*autorep=*/true);
    QApplication::sendEvent(target, &held);  // a held key opens no second menu
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("listenerMenu"));
    EXPECT_EQ(window->findChildren<QMenu*>(QStringLiteral("listenerMenu")).size(), 1);
    EXPECT_EQ(menu->pos(), target->mapToGlobal(target->rect().center()));
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The Cookie dialog keeps the desktop's look (the window's style sheet made
// its buttons flat and cramped), opens over the main window, modal to it,
// with a field wide enough for its label, and Qt's own texts in Chinese.
TEST_F(ListenerWindowTest, TheCookieDialogFitsItsTextsInChinese) {
  ASSERT_TRUE(LoadToolkitTranslations());
  Submit(Command::AskForCookie);
  QInputDialog* dialog = app->listener().cookieDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), app->ui().window()->windowHandle());
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  auto* field = dialog->findChild<QLineEdit*>();
  auto* label = dialog->findChild<QLabel*>();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_GE(field->width(), label->sizeHint().width());
  EXPECT_GE(field->width(), 300);
  QStringList texts;
  const QPushButton plain(QStringLiteral("OK"));
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    texts << b->text().remove(QLatin1Char('&'));
    EXPECT_GE(b->height(), plain.sizeHint().height());
    EXPECT_GE(b->width(), b->sizeHint().width());
  }
  texts.sort();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
  const QPoint centre = dialog->frameGeometry().center();
  // Centred when it opened; its layout may settle a few pixels since.
  EXPECT_LE((centre - app->ui().window()->frameGeometry().center()).manhattanLength(), 8);
  dialog->reject();
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Opens the window's right-click menu with a real right press on the title
// and clicks the item `text` with real presses on the menu, as a user does.
// The item's command may delete and rebuild the menu while Qt is still in
// its click: the run under AddressSanitizer is what shows none of that.
void ClickMenuItem(Application& app, const QString& text) {
  QWidget* title = app.ui().widget(kTitleLabel);
  const QPointF at(10, 10);
  QMouseEvent right(QEvent::MouseButtonPress, at, title->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(title, &right);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "no menu for the right click";
  QAction* item = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text && a->isVisible()) item = a;
  ASSERT_NE(item, nullptr) << text.toStdString();
  ASSERT_TRUE(item->isEnabled()) << text.toStdString();
  const QPointF spot = menu->actionGeometry(item).center();
  QMouseEvent press(QEvent::MouseButtonPress, spot, menu->mapToGlobal(spot), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(menu, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, spot, menu->mapToGlobal(spot), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(menu, &release);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Settle(app);
}

// Signed in: 红心 and 不再播放 from the right-click menu reach the service
// and the window, and 退出登录 on the red-heart channel signs out and goes
// back to the start channel, each by real clicks in the open menu.
TEST_F(ListenerWindowTest, TheRightClickMenusItemsWorkByRealClicks) {
  app->commands().Submit(Command::SignInWithCookie,
                         "dbcl2=" + std::string(station::kSessionDbcl2));
  Settle(*app);
  ASSERT_TRUE(app->state().radio.signedIn());
  ASSERT_TRUE(app->ui().Press(kChannelLabel));
  ASSERT_TRUE(app->ui().Select(kChooser, static_cast<int>(kChannelItems.size())));  // 红心兆赫
  Settle(*app);
  ASSERT_EQ(app->state().channelId, "-3");
  const std::string first = app->state().currentSong.sid;
  ASSERT_FALSE(first.empty());

  ClickMenuItem(*app, QStringLiteral("红心 (F)"));
  EXPECT_TRUE(app->state().radio.heart());
  bool hearted = false;
  for (const station::RecordedRequest& r : station.Requests(station::Endpoint::Playlist))
    hearted |= r.params.count("type") && r.params.at("type") == "r" && r.params.at("sid") == first;
  EXPECT_TRUE(hearted) << "the service heard the heart for the song that was on";

  ClickMenuItem(*app, QStringLiteral("不再播放 (D)"));
  EXPECT_NE(app->state().currentSong.sid, first) << "the next song plays";

  ClickMenuItem(*app, QStringLiteral("退出登录"));
  EXPECT_FALSE(app->state().radio.signedIn());
  EXPECT_EQ(app->state().channelId, std::string(kStartChannelId));
  EXPECT_FALSE(app->closed());
}

}  // namespace
}  // namespace orvane
