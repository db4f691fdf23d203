// The real program's three side doors (keys, the tray menu, MPRIS2 through
// Debian's playerctl on a bus of the test's own) against the local station:
// each door's pause, continue, next and volume leave the window, MPRIS and
// the tray telling the same story, and commands that arrive in the middle of
// a song change wait for it instead of running inside it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "app/app_on_station.h"
#include "app/application.h"
#include "app/commands.h"
#include "app/listener_window.h"
#include "platform/async/lane.h"
#include "core/control_ids.h"
#include "platform/formats/text.h"
#include "platform/session/tray_icon.h"
#include "platform/toolkit/qt_ui.h"
#include "station/station.h"
#include "support/private_bus.h"

namespace orvane {
namespace {

using station::Endpoint;
using station::Fault;

struct CommandPathTest : ::testing::Test {
  QTemporaryDir dir;
  PrivateBus bus;
  station::Station station;
  std::unique_ptr<Application> app;
  TrayIcon* tray = nullptr;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon (scripts/setup) did not start";
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ASSERT_TRUE(station.Start());
    ApplicationOptions options = OptionsOnStation(station, dir.path().toStdString());
    options.session.tray = TrayMode::Always;
    options.session.busAddress = bus.address().toStdString();
    app = std::make_unique<Application>(options);
    app->Start();
    Settle();
    tray = app->session().tray();
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(app->session().mpris(), nullptr);
  }

  // playerctl started and left to run while this program keeps answering
  // the bus; Finish collects its answer.
  std::unique_ptr<QProcess> StartPlayerctl(const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start("playerctl", QStringList{"--player=orvane"} + args);
    p->waitForStarted(5000);
    return p;
  }
  QString Finish(QProcess& p) {
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(5000);
      return "(no answer)";
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  QString Playerctl(const QStringList& args) {
    auto p = StartPlayerctl(args);
    return Finish(*p);
  }
  // Runs the event loop until every handler has run to its end and the song
  // (if one is loading) has been heard playing.
  void Settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 &&
           (!app->lane().quiet() || app->state().radio.play() == PlayState::Loading))
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
  }
  // Runs the event loop until the station has been asked for a cover once
  // more than `covers`: a song change is waiting for it.
  void UntilCoverAsked(std::size_t covers) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && station.Requests(Endpoint::Cover).size() == covers)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  void Key(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(app->ui().window(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(app->ui().window(), &release);
  }
  void Pick(const char* text) {
    for (QAction* a : tray->menu()->actions())
      if (a->text() == QString::fromUtf8(text)) {
        a->trigger();
        return;
      }
    ADD_FAILURE() << "no tray item " << text;
  }
  // An item of the tray's 我的电台 submenu, as a click on it.
  void PickListener(const char* text) {
    for (QAction* a : tray->menu()->actions())
      if (a->menu() && a->text() == QStringLiteral("我的电台"))
        for (QAction* item : a->menu()->actions())
          if (item->text() == QString::fromUtf8(text)) {
            item->trigger();
            return;
          }
    ADD_FAILURE() << "no listener item " << text;
  }
  void ClickHeartLabel() {
    QLabel* heart = app->listener().heart();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), heart->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(heart, &press);
  }
  bool NewestHistoryHeart() const {
    const auto& songs = app->state().listener.history.songs;
    return !songs.empty() && songs.front().heart;
  }
  // The item after the greyed line that names the song.
  std::string TrayPauseText() const {
    return tray->menu()->actions().at(1)->text().toStdString();
  }
  std::string TraySongLine() const {
    return tray->menu()->actions().first()->text().toStdString();
  }

  // The window, MPRIS and the tray, each read its own way, tell one story.
  void ExpectAgree(const std::string& how, bool paused, int volume) {
    SCOPED_TRACE(how);
    QtUi& ui = app->ui();
    EXPECT_EQ(ui.Visible(kContinueButton), paused);
    EXPECT_EQ(ui.Visible(kPauseButton), !paused);
    EXPECT_EQ(ui.SliderPosition(kVolumeSlider), volume);
    EXPECT_EQ(Playerctl({"status"}), paused ? "Paused" : "Playing");
    EXPECT_EQ(Playerctl({"volume"}).toDouble(), volume / 100.0);
    EXPECT_EQ(Playerctl({"metadata", "xesam:title"}).toStdString(),
              ShownText(app->state().currentSong.info(6)));
    EXPECT_EQ(TrayPauseText(), paused ? "播放" : "暂停");
    EXPECT_EQ(TraySongLine(), ui.Caption(Ui::kWindow));  // "标题 - 艺术家"
    EXPECT_EQ(tray->toolTip(), ui.Caption(Ui::kWindow));
  }
};

TEST_F(CommandPathTest, EveryDoorsPauseContinueNextAndVolumeAgreeEverywhere) {
  EXPECT_EQ(Playerctl({"status"}), "Stopped");
  // Play with nothing playing starts the radio, as 下一曲 does.
  EXPECT_EQ(Playerctl({"play"}), "");
  Settle();
  EXPECT_EQ(app->state().currentSong.status, "正在播放");
  ExpectAgree("play from MPRIS when idle", false, 100);

  struct Door {
    const char* name;
    std::function<void()> pause, resume, next;
  };
  const Door doors[] = {
      {"keys", [&] { Key(Qt::Key_Space); }, [&] { Key(Qt::Key_Space); },
       [&] { Key(Qt::Key_Right); }},
      {"tray", [&] { Pick("暂停"); }, [&] { Pick("播放"); }, [&] { Pick("下一曲"); }},
      {"mpris", [&] { Playerctl({"pause"}); }, [&] { Playerctl({"play"}); },
       [&] { Playerctl({"next"}); }},
  };
  int volume = 100;
  for (const Door& door : doors) {
    const std::string name = door.name;
    door.pause();
    Settle();
    ExpectAgree(name + " pause", true, volume);
    door.resume();
    Settle();
    ExpectAgree(name + " continue", false, volume);
    const std::string sid = app->state().currentSong.sid;
    door.next();
    Settle();
    EXPECT_NE(app->state().currentSong.sid, sid) << name << ": a new song";
    ExpectAgree(name + " next", false, volume);

    // Volume: MPRIS has a door for it, the window its slider; keys and tray
    // have none. Either way all three agree.
    volume -= 20;
    if (name == "keys") {
      ASSERT_TRUE(app->ui().Click(kVolumeButton));
      ASSERT_TRUE(app->ui().Slide(kVolumeSlider, volume));
    } else {
      Playerctl({"volume", QString::number(volume / 100.0)});
    }
    Settle();
    ExpectAgree(name + " volume", false, volume);
  }
}

// Two MPRIS Next calls 0.15 s apart while each song's cover takes 0.4 s, then
// one during a clicked song change: each used to start a song change inside
// the running one's cover fetch, which locked the getter its outer fetch
// held, and the program froze for good. Now they run one after another.
TEST_F(CommandPathTest, NextDuringASlowCoverWaitsItsTurnAndTheProgramStillCloses) {
  station.SetFault(Endpoint::Cover, {Fault::Delay, 400, -1});
  const std::size_t before = station.Requests(Endpoint::Playlist).size();

  auto first = StartPlayerctl({"next"});
  // The first song change starts; its cover takes 0.4 s.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 10);
  auto second = StartPlayerctl({"next"});
  EXPECT_EQ(Finish(*first), "");
  EXPECT_EQ(Finish(*second), "");  // answered, not left waiting on a song change
  Settle();

  // A click on 下一曲, and a Next that arrives while the click's song change
  // waits for its cover: the loop goes on, the Next waits for the change.
  const std::size_t covers = station.Requests(Endpoint::Cover).size();
  ASSERT_TRUE(app->ui().Click(kNextButton));
  UntilCoverAsked(covers);
  EXPECT_TRUE(app->lane().busy()) << "the click's handler has the thread";
  app->commands().Submit(Command::Next);
  // Held (a timer's tick may wait beside it), not run inside the click.
  EXPECT_GE(app->commands().held(), 1u);
  Settle();

  EXPECT_EQ(station.Requests(Endpoint::Playlist).size() - before, 4u)
      << "both Nexts, the click and the Next during it, each its own song change";
  EXPECT_EQ(app->state().radio.song().sid, app->state().currentSong.sid);
  EXPECT_EQ(Playerctl({"status"}), "Playing");

  // And the program closes as its close button asks.
  station.ClearFaults();
  EXPECT_FALSE(Playerctl({"metadata", "xesam:title"}).isEmpty());
  ASSERT_TRUE(app->ui().Close());
  EXPECT_TRUE(app->closed());
  EXPECT_EQ(app->Run(), 0);
}

// F and D reach the listener's commands as the other keys reach theirs; what
// shows the heart follows at once.
TEST_F(CommandPathTest, KeysFAndDHeartTheSongAndSendItAway) {
  ASSERT_TRUE(app->ui().Click(kNextButton));
  Settle();
  const std::string first = app->state().currentSong.sid;
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(app->state().radio.heart());

  Key(Qt::Key_F);
  Settle();
  EXPECT_TRUE(app->state().radio.heart());
  EXPECT_TRUE(NewestHistoryHeart()) << "signed out, the heart is kept in the history";
  EXPECT_EQ(app->listener().heart()->text(), QStringLiteral("♥"));
  Key(Qt::Key_F);
  Settle();
  EXPECT_FALSE(app->state().radio.heart());
  EXPECT_FALSE(NewestHistoryHeart());
  EXPECT_EQ(app->listener().heart()->text(), QStringLiteral("♡"));

  const std::size_t playlists = station.Requests(Endpoint::Playlist).size();
  Key(Qt::Key_D);
  Settle();
  EXPECT_EQ(app->state().listener.localBins.count(first), 1u);
  EXPECT_GT(station.Requests(Endpoint::Playlist).size(), playlists)
      << "the next song was asked for";
  EXPECT_NE(app->state().currentSong.sid, first);
}

// The listener's menu items and the heart beside the volume, clicked while a
// song change fetches its cover, wait for the change to end: the heart goes
// to the song that change put on, not into the middle of it.
TEST_F(CommandPathTest, ListenerItemsClickedDuringASongChangeRunAfterIt) {
  struct Door {
    const char* name;
    std::function<void()> heart;
  };
  const Door doors[] = {
      {"tray item", [&] { PickListener("本地收藏 (F)"); }},
      {"heart label", [&] { ClickHeartLabel(); }},
  };
  // Four songs, none hearted yet.
  station.QueueSongs({"1001", "1002", "1003", "1005"});
  station.SetFault(Endpoint::Cover, {Fault::Delay, 200, -1});
  for (const Door& door : doors) {
    SCOPED_TRACE(door.name);
    ASSERT_TRUE(app->ui().Click(kNextButton));
    Settle();
    ASSERT_FALSE(app->state().radio.heart());
    const std::string before = app->state().currentSong.sid;

    const std::size_t covers = station.Requests(Endpoint::Cover).size();
    ASSERT_TRUE(app->ui().Click(kNextButton));
    UntilCoverAsked(covers);
    ASSERT_TRUE(app->lane().busy());
    door.heart();
    // Held (a timer's tick may wait beside it), not run inside the click.
    EXPECT_GE(app->commands().held(), 1u);
    EXPECT_FALSE(app->state().radio.heart());
    Settle();

    EXPECT_EQ(app->commands().held(), 0u);
    EXPECT_TRUE(app->state().radio.heart());
    const auto& songs = app->state().listener.history.songs;
    ASSERT_GE(songs.size(), 2u);
    EXPECT_EQ(songs[0].sid, app->state().currentSong.sid);
    EXPECT_TRUE(songs[0].heart) << "the new song has the heart";
    for (const HistorySong& song : songs) {
      if (song.sid == before && song.sid != songs[0].sid) {
        EXPECT_FALSE(song.heart);
      }
    }
  }
}

}  // namespace
}  // namespace orvane
