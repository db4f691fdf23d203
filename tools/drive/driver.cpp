/*
 * Runs a script against the live program, one line at a time. Execute splits each line into words,
 * and Run dispatches on the first word to UI input, keys, tray items, listener actions,
 * local-station faults and queues, timers, or reports. Every report and error is one JSON object
 * per line on out_. Input commands call Settle, which spins the event loop until the application's
 * Lane is quiet or kSettleLimitMs passes, so the next command sees the finished result. `later`
 * entries sit in later_ with due times from NowMs and run on precise timers. Once the application
 * has closed, Execute ends the script through EndAfterClose, and a false return from Run or
 * Execute stops the script.
 */
#include "driver.h"

#include <sys/resource.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#ifdef ORVANE_DRIVE_XCB
#include <xcb/xcb.h>
#endif

#include "app/commands.h"
#include "app/listener_actions.h"
#include "app/listener_window.h"
#include "core/control_ids.h"
#include "json_writer.h"
#include "platform/formats/text.h"
#include "app/session_keeper.h"
#include "platform/async/lane.h"
#include "core/window_metrics.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/session/mpris_service.h"
#include "platform/session/tray_icon.h"
#include "platform/toolkit/qt_ui.h"
#ifdef ORVANE_HAVE_STATION
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "station/station.h"
#include "station/station_names.h"
#endif

namespace orvane::drive {
namespace {

// Words are runs of non-blank characters. Repeated blanks collapse, and a blank line gives an
// empty vector.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal. Trailing text such as "12ms" is rejected
// because not every character was used. Out-of-range or non-numeric input throws inside stoll and
// gives false.
bool ToInt(const std::string& s, long long& v) {
  try {
    std::size_t used = 0;
    v = std::stoll(s, &used, 0);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

// Writes five keys into the object the caller has open. The caller must begin and end it.
void Geometry(JsonWriter& j, const Ui& ui, ControlId name) {
  j.Key("visible").Bool(ui.Visible(name));
  j.Key("left").Int(ui.Left(name));
  j.Key("top").Int(ui.Top(name));
  j.Key("width").Int(ui.Width(name));
  j.Key("height").Int(ui.Height(name));
}

// The clock starts on the first call. Every due time in later_ and closeAskedMs_ is measured from
// that same point.
long long NowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

// A command's handler ends in time whatever the network does (the action
// budget); past this the driver gives up waiting and goes on.
constexpr int kSettleLimitMs = kActionBudgetMs + 5000;

}  // namespace

Driver::Driver(Application& app, std::ostream& out, station::Station* station, bool timing)
    : app_(app), out_(out), station_(station), timing_(timing) {
  // Records whether a handler was waiting when the window closed. EndAfterClose reports this as
  // duringRequest.
  app_.SetOnClosing([this](bool handlerWaiting) { closedDuringHandler_ = handlerWaiting; });
  // The start's own handler (the channel, the kept session) before the first command.
  Settle();
  QElapsedTimer t;
  t.start();
  while (!app_.sessionKeeper().settled() && t.elapsed() < 3000) Wait(5);
}

void Driver::Settle() {
  QElapsedTimer t;
  t.start();
  Lane& lane = app_.lane();
  // Stops at the first of three conditions: the application closed, the lane went quiet, or the
  // settle limit ran out.
  while (!app_.closed() && !lane.quiet() && t.elapsed() < kSettleLimitMs) {
    QEventLoop loop;
    // The callback captures this round's loop by reference. It is cleared after exec so that a
    // later quiet signal cannot reach a destroyed loop.
    lane.SetOnQuiet([&loop] { loop.quit(); });
    // Also wakes now and then: a close or a give-up needs no quiet lane.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    lane.SetOnQuiet(nullptr);
  }
  // Delivers what the last handler step posted before the next command looks at the window.
  QCoreApplication::processEvents();
}

void Driver::Later(const std::vector<std::string>& w) {
  long long ms = 0;
  // "later 1500 shot out" has four words, and "later 1500 close" has three. Any other shape, or a
  // negative or non-numeric MS, is a usage error.
  const bool shot = w.size() == 4 && w[2] == "shot";
  const bool close = w.size() == 3 && w[2] == "close";
  if (w.size() < 3 || !ToInt(w[1], ms) || ms < 0 || !(shot || close))
    return Error("usage: later MS shot DIR | later MS close");
  // The entry keeps only the words after MS, such as {"shot", "out"}, due at NowMs() + 1500 for
  // the example. Entries are never removed, so the index used below stays valid.
  later_.push_back({NowMs() + ms, std::vector<std::string>(w.begin() + 2, w.end())});
  ArmLater(later_.size() - 1);
}

// Precise: a coarse timer of seconds may fire up to 5 % early, before the
// entry is due; each entry has one timer, armed again when it comes early.
void Driver::ArmLater(std::size_t i) {
  // An entry that is already overdue gets a zero wait, so it fires on the next loop turn.
  const long long wait = std::max(0LL, later_[i].dueMs - NowMs());
  // The main window is the timer's context, so the timer is dropped if the window is destroyed
  // first.
  QTimer::singleShot(static_cast<int>(wait), Qt::PreciseTimer, app_.ui().window(),
                     [this, i] { RunLater(i); });
}

void Driver::RunLater(std::size_t i) {
  // An entry runs at most once, even if more than one timer reaches it.
  if (later_[i].done) return;
  // A timer that fired before the due time only re-arms the entry.
  if (later_[i].dueMs > NowMs()) return ArmLater(i);
  later_[i].done = true;
  const std::vector<std::string> words = later_[i].words;
  if (words[0] == "shot") {
    Shot(words[1]);
  } else if (!app_.closed()) {
    // Start of the close timing that EndAfterClose reports as closeMs.
    closeAskedMs_ = NowMs();
    AskToClose();
  }
}

// As a window manager asks for the title bar's close button or Alt+F4: on X,
// WM_DELETE_WINDOW through the server, which the window must pick up from its
// own event queue; elsewhere a close event posted to the window.
void Driver::AskToClose() {
  QWidget* window = app_.ui().window();
#ifdef ORVANE_DRIVE_XCB
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
    auto atom = [c](const char* name) {
      // Interns the atom name without creating it anew. The reply is freed with free, as xcb
      // requires, and a failed reply gives XCB_ATOM_NONE.
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
      const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
      std::free(r);
      return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    // A WM_PROTOCOLS client message: format 32, with the protocol atom in data32[0] and the
    // timestamp in data32[1].
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(window->winId());
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window itself with no event mask, so only the client that owns the window
    // receives it, from the server's queue as a window manager's request would arrive.
    xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    return;
  }
#endif
  // Without xcb the close event goes to the QWindow behind the widget, through the event queue
  // rather than directly.
  QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

void Driver::Requests(const std::vector<std::string>& w) {
#ifdef ORVANE_HAVE_STATION
  station::Endpoint endpoint{};
  // Reports only the number of recorded requests for one endpoint, not their contents.
  if (station_ == nullptr) return Error("requests needs --station");
  if (w.size() != 2 || !station::ParseEndpoint(w[1], endpoint))
    return Error("usage: requests ENDPOINT");
  JsonWriter j;
  j.BeginObject()
      .Key("requests")
      .String(w[1])
      .Key("count")
      .Int(static_cast<long long>(station_->Requests(endpoint).size()))
      .EndObject();
  out_ << j.str() << std::endl;
#else
  (void)w;
  Error("built without the local station");
#endif
}

// A `later ... close` that fell due outside a request: the script ends as
// after `close`.
bool Driver::EndAfterClose() {
  // Lets the pending close run through the event loop. The value of app_.Run() is then reported as
  // exit.
  Wait(0);
  exitCode_ = app_.Run();
  JsonWriter j;
  j.BeginObject().Key("exit").Int(exitCode_);
  if (closeAskedMs_ >= 0) j.Key("closeMs").Int(NowMs() - closeAskedMs_);
  // A handler was waiting (for a request) when the window closed: it was called off.
  if (closedDuringHandler_) j.Key("duringRequest").Bool(true);
  j.EndObject();
  out_ << j.str() << std::endl;
  // false makes Execute return false, which ends the script.
  return false;
}

// The listener's actions by name, submitted as the keys, the tray and the
// window's menu submit them; the event loop then runs them in their turn.
void Driver::Action(const std::vector<std::string>& w, const std::string& line) {
  CommandPath& commands = app_.commands();
  const std::string& name = w[1];
  // Each action takes exactly two words, except sign-in-paste, which needs at least one word of
  // cookie after it.
  if (name == "sign-in-firefox" && w.size() == 2) {
    commands.Submit(Command::SignInFromFirefox);
  } else if (name == "sign-in-browser" && w.size() == 2) {
    commands.Submit(Command::SignInFromBrowser);
  } else if (name == "sign-in-paste" && w.size() >= 3) {
    // Everything after the action's name, blanks included: a Cookie header
    // has them. It comes as the Cookie dialog's text would.
    const std::size_t at = line.find("sign-in-paste") + std::string("sign-in-paste").size();
    // The substring begins right after the name in the raw line, leading blank included. For
    // "action sign-in-paste a=1; b=2" it is " a=1; b=2", not the split words.
    commands.Submit(Command::SignInWithCookie, line.substr(at));
  } else if (name == "sign-out" && w.size() == 2) {
    commands.Submit(Command::SignOut);
  } else if (name == "heart" && w.size() == 2) {
    commands.Submit(Command::Heart);
  } else if (name == "never-again" && w.size() == 2) {
    commands.Submit(Command::NeverAgain);
  } else if (name == "history" && w.size() == 2) {
    commands.Submit(Command::ShowHistory);
  } else {
    return Error("unknown action: " + line);
  }
  // Held behind a handler that has the thread, the command runs once it ends.
  Settle();
  // The history is printed only after Settle, so it reflects what ShowHistory did.
  if (name == "history") History();
}

void Driver::History() {
  JsonWriter j;
  j.BeginObject().Key("history").BeginArray();
  for (const HistorySong& song : app_.state().listener.history.songs) {
    j.BeginObject();
    // Every text field goes through ShownText before it is written.
    j.Key("title").String(ShownText(song.title));
    j.Key("artist").String(ShownText(song.artist));
    j.Key("albumtitle").String(ShownText(song.albumtitle));
    j.Key("heart").Bool(song.heart);
    j.EndObject();
  }
  j.EndArray().EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Error(const std::string& what) {
  JsonWriter j;
  j.BeginObject().Key("error").String(what).EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Wait(int ms) {
  // A real event loop that sleeps between events: the driver itself must not
  // burn CPU, or the benchmarks would measure it instead of the program.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Once the application has closed, no loop is entered. Pending events are still processed once.
  if (!app_.closed()) loop.exec();
  QCoreApplication::processEvents();
}

bool Driver::Execute(const std::string& line) {
  const auto w = Split(line);
  // A line of blanks or a line whose first word starts with '#' is skipped without output or
  // timing.
  if (w.empty() || w[0][0] == '#') return true;
  QElapsedTimer t;
  t.start();
  bool more = Run(w, line);
  // close is left out of the timing lines because it has already printed the exit line and ended
  // the script.
  if (timing_ && w[0] != "close") {
    JsonWriter j;
    j.BeginObject().Key("command").String(line).Key("ms").Int(t.elapsed()).EndObject();
    out_ << j.str() << std::endl;
  }
  // Also catches a close that a `later` entry or a handler caused during this command.
  if (more && app_.closed()) more = EndAfterClose();
  return more;
}

void Driver::Fault(const std::vector<std::string>& w) {
#ifdef ORVANE_HAVE_STATION
  if (station_ == nullptr) return Error("fault needs --station");
  if (w.size() == 2 && w[1] == "clear") {
    station_->ClearFaults();
    return;
  }
  station::Endpoint endpoint{};
  station::FaultSpec rule;
  // TIMES defaults to -1 and MS to 0. For example, "fault ENDPOINT FAULT 2 300" applies the fault
  // to two requests with a 300 ms delay.
  long long times = -1, ms = 0;
  if (w.size() < 3 || !station::ParseEndpoint(w[1], endpoint) ||
      !station::ParseFaultName(w[2], rule.fault) || (w.size() > 3 && !ToInt(w[3], times)) ||
      (w.size() > 4 && !ToInt(w[4], ms)))
    return Error("usage: fault ENDPOINT FAULT [TIMES [MS]] | fault clear");
  // Values beyond int range are narrowed by the cast rather than rejected.
  rule.times = static_cast<int>(times);
  rule.delayMs = static_cast<int>(ms);
  station_->SetFault(endpoint, rule);
#else
  (void)w;
  Error("built without the local station");
#endif
}

bool Driver::Run(const std::vector<std::string>& w, const std::string& line) {
  QtUi& ui = app_.ui();
  const std::string& cmd = w[0];
  // a and b hold the parsed numeric arguments. A wrong word count or a non-numeric argument falls
  // through to "unknown command".
  long long a = 0, b = 0;
  // Input runs what it starts to its end before the next command, as a
  // user who waits for the window to answer.
  if (cmd == "click" && w.size() == 2) {
    ui.Click(ControlNamed(w[1]));
    Settle();
  } else if (cmd == "press" && w.size() == 2) {
    ui.Press(ControlNamed(w[1]));
    Settle();
  } else if (cmd == "release" && w.size() == 2) {
    ui.Release(ControlNamed(w[1]));
    Settle();
  } else if (cmd == "select" && w.size() == 3 && ToInt(w[2], a)) {
    ui.Select(ControlNamed(w[1]), static_cast<int>(a));
    Settle();
  } else if (cmd == "slide" && w.size() == 3 && ToInt(w[2], a)) {
    ui.Slide(ControlNamed(w[1]), static_cast<int>(a));
    Settle();
  } else if (cmd == "check" && w.size() == 3 && ToInt(w[2], a)) {
    ui.CheckBox(ControlNamed(w[1]), a != 0);
    Settle();
  } else if (cmd == "colour" && w.size() == 3 && ToInt(w[2], a)) {
    ui.PickColour(ControlNamed(w[1]), static_cast<std::int32_t>(a));
    Settle();
  } else if (cmd == "wait" && w.size() == 2 && ToInt(w[1], a)) {
    // wait, pointer, move, overlay and minimize do not call Settle. Only the input commands and
    // key and tray wait for handlers to end.
    Wait(static_cast<int>(a));
  } else if (cmd == "pointer" && w.size() == 3 && ToInt(w[1], a) && ToInt(w[2], b)) {
    app_.desktop().SetPointerOverride(static_cast<int>(a), static_cast<int>(b));
  } else if (cmd == "move" && w.size() == 3 && ToInt(w[1], a) && ToInt(w[2], b)) {
    ui.Move(Ui::kWindow, static_cast<int>(a), static_cast<int>(b));
    QCoreApplication::processEvents();
  } else if (cmd == "overlay" && w.size() == 3 && ToInt(w[1], a) && ToInt(w[2], b)) {
    // Where a drag of the desktop lyrics would leave them.
    if (LyricsWindow* overlay = app_.state().lyricsWindow.get()) {
      overlay->MoveResize(static_cast<int>(a), static_cast<int>(b));
    }
    QCoreApplication::processEvents();
  } else if (cmd == "waitstate" && w.size() == 3 && ToInt(w[1], a) && ToInt(w[2], b)) {
    WaitState(static_cast<int>(a), static_cast<int>(b));
  } else if (cmd == "queue" && w.size() >= 2) {
#ifdef ORVANE_HAVE_STATION
    // Without a station this command is silently ignored and prints nothing.
    if (station_) station_->QueueSongs(std::vector<std::string>(w.begin() + 1, w.end()));
#endif
  } else if (cmd == "fault") {
    Fault(w);
  } else if (cmd == "key" && w.size() == 2) {
    Key(w[1]);
    Settle();
  } else if (cmd == "focus" && w.size() == 1) {
    Focus();
  } else if (cmd == "minimize" && w.size() == 1) {
    ui.window()->showMinimized();
    QCoreApplication::processEvents();
  } else if (cmd == "tray" && w.size() == 2) {
    Tray(w[1]);
    Settle();
  } else if (cmd == "instance" && w.size() == 1) {
    Instance();
  } else if (cmd == "stats" && w.size() == 1) {
    Stats();
  } else if (cmd == "dump" && w.size() == 1) {
    Dump();
  } else if (cmd == "later") {
    Later(w);
  } else if (cmd == "requests") {
    Requests(w);
  } else if (cmd == "action" && w.size() >= 2) {
    Action(w, line);
  } else if (cmd == "shot" && w.size() == 2) {
    Shot(w[1]);
  } else if (cmd == "close" && w.size() == 1) {
    // Closes through the UI and then lets the event loop carry out the close before reading the
    // exit code.
    ui.Close();
    Wait(0);
    exitCode_ = app_.Run();
    JsonWriter j;
    j.BeginObject().Key("exit").Int(exitCode_).EndObject();
    out_ << j.str() << std::endl;
    return false;
  } else {
    Error("unknown command: " + line);
  }
  return true;
}

// A tray menu item chosen by its text, as a click on it in the open menu
// would (the tray itself needs a panel that shows it: --tray keeps the icon
// and its menu where none does).
void Driver::Tray(const std::string& text) {
  TrayIcon* tray = app_.session().tray();
  QMenu* menu = tray ? tray->menu() : nullptr;
  if (!menu) {
    Error("no tray icon (start with --tray)");
    return;
  }
  // Emitting aboutToShow lets the menu update its items, such as texts and enabled states, as it
  // does before opening.
  emit menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    // The first enabled item whose text matches exactly is triggered. A disabled match is skipped
    // and ends as "no tray item".
    if (action->text() == QString::fromStdString(text) && action->isEnabled()) {
      action->trigger();
      QCoreApplication::processEvents();
      return;
    }
  }
  Error("no tray item " + text);
}

// A key as the keyboard gives it: to the focused control of the main window,
// or to the window itself when no control has the focus; a control that does
// not use the key passes it on to its container, as Qt does for real keys.
void Driver::Key(const std::string& layout) {
  // Parsed in the portable text form, such as "Ctrl+Q" or "Space". Only the first combination of a
  // multi-key sequence is sent.
  const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(layout));
  if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
    return Error("unknown key: " + layout);
  const QKeyCombination combination = sequence[0];
  QWidget* window = app_.ui().window();
  // Typing goes to the active window: the user has it in front.
  if (!window->isActiveWindow()) {
    window->activateWindow();
    QCoreApplication::processEvents();
  }
  QWidget* target = QApplication::focusWidget();
  // Focus outside the main window, or no focus at all, sends the key to the window itself.
  if (!target || (target != window && !window->isAncestorOf(target))) target = window;
  QString text;
  // Text is attached only when no modifier other than Shift is held. A one-character key name is
  // lowercased, so "A" and "Shift+A" both carry "a". Space carries " ".
  if (!(combination.keyboardModifiers() & ~Qt::ShiftModifier)) {
    const QString name = QKeySequence(combination.key()).toString();
    if (name.size() == 1) text = name.toLower();
    if (combination.key() == Qt::Key_Space) text = QStringLiteral(" ");
  }
  // The press handler may destroy the target. The release is sent only if it still exists.
  QPointer<QWidget> guard = target;
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), text);
  QApplication::sendEvent(target, &press);
  if (guard) {
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(), text);
    QApplication::sendEvent(guard, &release);
  }
  QCoreApplication::processEvents();
}

void Driver::Focus() {
  QWidget* window = app_.ui().window();
  QWidget* focused = QApplication::focusWidget();
  std::string name;
  // name stays empty when nothing has focus, when the window itself has it, or when the focus lies
  // outside the window.
  if (focused && focused != window && window->isAncestorOf(focused))
    name = focused->objectName().toStdString();
  JsonWriter j;
  j.BeginObject().Key("focus").String(name).EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Instance() {
  QWidget* window = app_.ui().window();
  JsonWriter j;
  j.BeginObject().Key("instance").BeginObject();
  j.Key("raised").Int(app_.raiseCount());
  j.Key("minimized").Bool(window->isMinimized());
  // An empty string when no MPRIS service is registered.
  j.Key("mpris").String(app_.session().mpris() ? app_.session().mpris()->busName() : "");
  j.Key("platform").String(QGuiApplication::platformName().toStdString());
  // The monitors as Qt has them, the primary first, and the primary's edges
  // that another monitor adjoins as the docking sees them.
  j.Key("screens").BeginArray();
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    j.BeginObject().Key("name").String(s->name().toStdString());
    j.Key("x").Int(g.x()).Key("y").Int(g.y()).Key("width").Int(g.width());
    j.Key("height").Int(g.height());
    j.Key("primary").Bool(s == QGuiApplication::primaryScreen()).EndObject();
  }
  j.EndArray();
  const AdjoinedEdges shared = app_.desktop().PrimaryAdjoined();
  j.Key("adjoined").BeginArray();
  // The primary screen's edges that another screen adjoins, in the fixed order left, top, right,
  // bottom.
  if (shared.left) j.String("left");
  if (shared.top) j.String("top");
  if (shared.right) j.String("right");
  if (shared.bottom) j.String("bottom");
  j.EndArray();
  j.EndObject().EndObject();
  out_ << j.str() << std::endl;
}

void Driver::WaitState(int state, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  MediaPlayer* player = app_.state().player.get();
  bool reached = false;
  QEventLoop loop;
  QTimer poll;
  // Polls every 2 ms. It quits on reaching the state, on passing timeoutMs, or when the
  // application has closed.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (player && player->GetPlayState() == state) {
      reached = true;
      loop.quit();
    } else if (t.elapsed() > timeoutMs || app_.closed()) {
      loop.quit();
    }
  });
  // Checked once before the loop, so a state that is already reached reports about 0 ms without
  // running the loop. A null player never reaches any state and waits out the timeout.
  reached = player && player->GetPlayState() == state;
  if (!reached) {
    poll.start(2);
    loop.exec();
  }
  JsonWriter j;
  j.BeginObject()
      .Key("waitstate")
      .Int(state)
      .Key("reached")
      .Bool(reached)
      .Key("ms")
      .Int(t.elapsed())
      .EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Stats() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time added together. Seconds become ms, and the two microsecond parts are
  // added before dividing, so 0.6 s + 0.6 s gives 1200 ms.
  const long long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  long long rssKb = 0, peakKb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      // Each line is tried against both patterns. sscanf assigns only on a match, so a field the
      // file lacks stays 0. Both values are in kB, as the file gives them.
      std::sscanf(line, "VmRSS: %lld", &rssKb);
      std::sscanf(line, "VmHWM: %lld", &peakKb);
    }
    std::fclose(f);
  }
  JsonWriter j;
  j.BeginObject()
      .Key("cpuMs")
      .Int(cpuMs)
      .Key("rssKb")
      .Int(rssKb)
      .Key("peakRssKb")
      .Int(peakKb)
      .EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Shot(const std::string& dir) {
  QDir().mkpath(QString::fromStdString(dir));
  const QString base = QString::fromStdString(dir);
  QtUi& ui = app_.ui();
  // grab() renders the widget afresh, unlike window.png below, which holds only what the window
  // system received.
  const bool mainOk = ui.window()->grab().save(base + "/main.png");
  bool overlayOk = false;
  if (auto* overlay = app_.state().lyricsWindow.get()) {
    QImage picture = overlay->Picture();
    overlayOk = !picture.isNull() && picture.save(base + "/overlay.png");
  }
  // What the window system holds of the window: only what the window really
  // painted (the grab above draws afresh).
  bool windowOk = false;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    windowOk = screen->grabWindow(ui.window()->winId()).save(base + "/window.png");
  // On a real display, also the whole screen: the overlay over what lies below.
  bool desktopOk = false;
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
      desktopOk = screen->grabWindow(0).save(base + "/desktop.png");
  }
  JsonWriter j;
  // main and overlay are always present, as "" when saving failed. window and desktop appear only
  // when they were saved.
  j.BeginObject()
      .Key("main")
      .String(mainOk ? dir + "/main.png" : "")
      .Key("overlay")
      .String(overlayOk ? dir + "/overlay.png" : "");
  if (windowOk) j.Key("window").String(dir + "/window.png");
  if (desktopOk) j.Key("desktop").String(dir + "/desktop.png");
  j.EndObject();
  out_ << j.str() << std::endl;
}

void Driver::Dump() {
  QtUi& ui = app_.ui();
  ProgramState& st = app_.state();
  JsonWriter j;
  j.BeginObject();

  j.Key("window").BeginObject();
  j.Key("title").String(ui.Caption(Ui::kWindow));
  j.Key("left").Int(ui.Left(Ui::kWindow));
  j.Key("top").Int(ui.Top(Ui::kWindow));
  j.Key("width").Int(ui.Width(Ui::kWindow));
  j.Key("height").Int(ui.Height(Ui::kWindow));
  j.EndObject();

  j.Key("controls").BeginObject();
  for (const std::string& text : ui.ControlNames()) {
    const ControlId name(text);
    const std::string kind = ui.KindOf(name);
    j.Key(text).BeginObject();
    j.Key("kind").String(kind);
    // Timers have no geometry, so they report only their kind and period.
    if (kind == "timer") {
      j.Key("period").Int(ui.Period(name));
      j.EndObject();
      continue;
    }
    Geometry(j, ui, name);
    if (kind == "label" || kind == "push button" || kind == "check box" || kind == "group box")
      j.Key("caption").String(ui.Caption(name));
    if (kind == "picture box") {
      j.Key("picture").Bool(ui.HasPicture(name));
      j.Key("pointer").String(ui.Pointer(name) == MousePointer::Hand ? "hand" : "default");
      j.Key("animation").Bool(ui.AnimationRunning(name));
    }
    if (kind == "check box" || kind == "picture button") j.Key("checked").Bool(ui.Checked(name));
    if (kind == "picture button") j.Key("tooltip").String(ui.ToolTip(name));
    if (kind == "combo box") {
      const int sel = ui.SelectedItem(name);
      j.Key("selected").Int(sel);
      // Text of the selected item, as SelectedItem reports it, together with the item count.
      j.Key("text").String(ui.ItemText(name, sel));
      j.Key("count").Int(ui.ItemCount(name));
    }
    if (kind == "slider") j.Key("position").Int(ui.SliderPosition(name));
    if (kind == "colour picker") j.Key("colour").Int(ui.Colour(name));
    j.EndObject();
  }
  j.EndObject();

  j.Key("overlay").BeginObject();
  if (LyricsWindow* o = st.lyricsWindow.get()) {
    j.Key("created").Bool(o->IsCreated());
    j.Key("visible").Bool(o->IsShown());
    j.Key("text").String(o->TextUtf8());
    j.Key("left").Int(o->GetLeft());
    j.Key("top").Int(o->GetTop());
    j.Key("width").Int(o->GetWidth());
    j.Key("height").Int(o->GetHeight());
    j.Key("locked").Bool(o->IsLocked());
  }
  j.EndObject();

  j.Key("state").BeginObject();
  j.Key("channelId").String(st.channelId);
  j.Key("channelName").String(st.channelName);
  j.Key("overlayShown").String(st.overlayShown);
  const CurrentSong& s = st.currentSong;
  j.Key("currentSong").BeginObject();
  j.Key("status").String(s.status);
  j.Key("album").String(s.album);
  j.Key("info").BeginArray();
  // The six info slots are numbered 1 to 6, not 0 to 5.
  for (int slot = 1; slot <= 6; ++slot) j.String(s.info(slot));
  j.EndArray();
  j.Key("sid").String(s.sid);
  j.Key("ssid").String(s.ssid);
  j.Key("kbps").String(s.kbps);
  j.Key("lyricResponse").String(s.lyricResponse);
  j.Key("lyricText").String(s.lyricText);
  j.EndObject();
  j.EndObject();

  j.Key("player").BeginObject();
  if (MediaPlayer* p = st.player.get()) {
    j.Key("state").Int(p->GetPlayState());
    j.Key("position").Double(p->GetPosition());
    j.Key("duration").Double(p->GetDuration());
    MediaControl* c = p->control();
    // Volume and URL come from the player's MediaControl, as 0 and "" when it has none.
    j.Key("volume").Int(c ? c->Volume() : 0);
    j.Key("url").String(c ? c->Url() : "");
  }
  j.EndObject();

  j.Key("clipboard").String(app_.desktop().Text());
  j.Key("opened").BeginArray();
  for (const std::string& url : app_.desktop().OpenedUrls()) j.String(url);
  j.EndArray();
  j.Key("settingsFile").String(app_.settingsPath());
  j.Key("signedIn").Bool(st.radio.signedIn());
  j.Key("heart").Bool(st.radio.heart());
  j.EndObject();
  out_ << j.str() << std::endl;
}

}  // namespace orvane::drive
