// The desktop's two choices on the real program: the notifications' switch
// and the global shortcuts' dialog, each kept in gcsz.ini as the user makes
// it (section GECI left byte for byte as it was), and read back by the next
// run; every menu shows the switch as it stands.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/notifications.h"
#include "app/shortcuts.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/session/tray_icon.h"
#include "station/station.h"

namespace orvane {
namespace {

struct DesktopChoicesTest : ::testing::Test {
  QTemporaryDir dir;
  station::Station station;
  std::unique_ptr<Application> app;

  void SetUp() override { ASSERT_TRUE(station.Start()); }
  void Run() {
    ApplicationOptions options = OptionsOnStation(station, dir.path().toStdString());
    options.session.mpris = false;
    app = std::make_unique<Application>(options);
    app->Start();
  }
  QByteArray Settings() const {
    QFile f(dir.filePath("gcsz.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray Geci() const {
    const QByteArray all = Settings();
    const qsizetype from = all.indexOf("[GECI]");
    const qsizetype to = all.indexOf("\n[", from + 1);
    return from < 0 ? QByteArray() : all.mid(from, to < 0 ? -1 : to - from);
  }
  // As the user closes the window: the closing handler saves.
  void Close() {
    app->ui().Close();
    app.reset();
  }
  QAction* TrayItem(const char* text) {
    for (QAction* a : app->session().tray()->menu()->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  }
};

TEST_F(DesktopChoicesTest, TheNotificationsSwitchIsKeptAndShownEverywhere) {
  Run();
  SongNotifications* notes = app->session().notifications();
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->enabled()) << "on by default";
  QAction* item = TrayItem(kNotificationsItem);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  Close();  // the closing handler writes GECI
  const QByteArray geci = Geci();
  ASSERT_FALSE(geci.isEmpty());

  Run();
  TrayItem(kNotificationsItem)->trigger();  // as the user unticks it
  QCoreApplication::processEvents();
  EXPECT_FALSE(app->session().notifications()->enabled());
  EXPECT_TRUE(Settings().contains("Notifications="));
  EXPECT_EQ(Geci(), geci);
  // The right-click menu shows it as it stands.
  QMenu menu;
  app->session().AddDesktopItems(&menu);
  bool found = false;
  for (QAction* a : menu.actions())
    if (a->text() == QString::fromUtf8(kNotificationsItem)) found = !a->isChecked();
  EXPECT_TRUE(found);
  Close();
  EXPECT_EQ(Geci(), geci);

  Run();
  EXPECT_FALSE(app->session().notifications()->enabled());
  EXPECT_FALSE(TrayItem(kNotificationsItem)->isChecked());
}

TEST_F(DesktopChoicesTest, TheShortcutsDialogChangesAndKeepsTheKeys) {
  Run();
  Shortcuts* keys = app->session().shortcuts();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->keys(0), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
  EXPECT_EQ(keys->keys(4), QKeySequence(QStringLiteral("Ctrl+Alt+Y")));

  keys->OpenDialog();  // returns at once: no event loop of its own
  QDialog* dialog = keys->dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->findChild<QKeySequenceEdit*>(QStringLiteral("next"))
      ->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
  dialog->findChild<QKeySequenceEdit*>(QStringLiteral("lyrics"))->clear();
  dialog->accept();
  QCoreApplication::processEvents();
  EXPECT_EQ(keys->keys(0), QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
  EXPECT_TRUE(keys->keys(4).isEmpty());
  EXPECT_TRUE(Settings().contains("ShortcutNext=Ctrl+Shift+F9"));
  EXPECT_TRUE(Settings().contains("ShortcutLyrics=none"));
  Close();

  Run();
  keys = app->session().shortcuts();
  EXPECT_EQ(keys->keys(0), QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
  EXPECT_TRUE(keys->keys(4).isEmpty()) << "none stays none";
  EXPECT_EQ(keys->keys(1), QKeySequence(QStringLiteral("Ctrl+Alt+P")));
}

}  // namespace
}  // namespace orvane
