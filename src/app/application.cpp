#include "app/application.h"

#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/listener_actions.h"
#include "app/session_keeper.h"
#include "app/listener_window.h"
#include "app/main_window.h"
#include "app/main_window_layout.h"
#include "app/notices.h"
#include "app/translations.h"
#include "app/playback_controls.h"
#include "app/remembered_state.h"
#include "app/window_behaviours.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "http/http_request.h"
#include "lyrics/lyric_settings.h"
#include "lyrics/lyric_tick.h"
#include "overlay/lyrics_window.h"
#include "overlay/overlay_menu.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/formats/network_address.h"
#include "platform/formats/atomic_file.h"
#include "platform/formats/bounded_copy.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/settings_location.h"
#include "platform/media/mpv_media_control.h"
#include "platform/net/curl_http_getter.h"
#include "platform/net/network_watch.h"
#include "platform/net/transfer_loop.h"
#include "platform/async/job.h"
#include "platform/async/lane.h"
#include "platform/async/post.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/x11_window.h"
#include "player/media_player.h"

namespace orvane {

namespace {

constexpr char kServiceEndedSessionText[] =
    "豆瓣结束了这次登录（在别处退出了，或者已经过期），已退出登录。请重新登录。";

// Each song leaves the decoder's and the demuxer's buffers behind on libmpv's
// threads. With glibc's defaults those stay in the heaps for good, and the
// process grows by a few megabytes a song until it plateaus far above what it
// uses; served from mmap and trimmed on free, they go back to the system.
void KeepTheHeapsSmall() {
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024);
}

}  // namespace

Application::Application(ApplicationOptions options) : options_(std::move(options)) {
  KeepTheHeapsSmall();
  if (options_.runDirectory.empty()) options_.runDirectory = RunDirectory();
  const SettingsEnvironment env = ProcessSettingsEnvironment();
  settingsDirectory_ = ChooseSettingsDirectory(options_.runDirectory, env);
  historyDirectory_ = ChooseHistoryDirectory(options_.runDirectory, settingsDirectory_, env);
  // What a save of gcsz.ini killed in an earlier run left beside it, and the
  // copies of a browser's cookie files a killed sign-in left behind.
  RemoveStaleSaves(settingsPath(), kSettingsFileMode);
  RemoveStaleImportCopies(ImportScratchRoot());
}

Application::~Application() {
  ExitRoutine();
}

void Application::Start() {
  // libmpv refuses to start under any other numeric locale; Qt has set the
  // locale from the environment by now.
  std::setlocale(LC_NUMERIC, "C");
  // Qt's own dialogs (OK, Cancel, the colour dialog) in the window's language.
  LoadToolkitTranslations();

  // The program-wide objects, in declaration order.
  // Covers, album pages and streams come from wherever the service names; the
  // user's own network is out of their reach unless the service lives there.
  const bool serviceIsLocal = IsLocalHostLiteral(UrlHost(options_.service.api)) ||
                              IsLocalHostLiteral(UrlHost(options_.service.music));
  MpvSettings playerOptions;
  playerOptions.nullAudio = options_.nullAudio;
  playerOptions.allowLocalAddresses = serviceIsLocal;
  state_.player = std::make_unique<MediaPlayer>(std::make_shared<MpvMediaControl>(playerOptions));
  state_.lyricsWindow = std::make_unique<LyricsWindow>();
  state_.httpRequest = std::make_unique<HttpRequest>();
  state_.service = options_.service;

  // Load the main window: controls, handlers, then the creation handler.
  desktop_ = std::make_unique<QtDesktop>(options_.recordUrls);
  http_ = std::make_unique<CurlHttpGetter>(
      TransferLimits{.maxBytes = kPictureBodyCap, .allowLocalAddresses = serviceIsLocal});
  ui_ = std::make_unique<QtUi>(MainWindowLayout());
  // The docking tick asks the window's frame and the pointer in one flight.
  desktop_->SetPointerSource([](long long maxAgeNs) -> std::optional<ScreenPoint> {
    const std::optional<QPoint> p = X11PointerAskedWithFrame(maxAgeNs);
    if (!p) return std::nullopt;
    return ScreenPoint{p->x(), p->y()};
  });
  context_ = std::make_unique<Context>(
      Context{state_, *ui_, *desktop_, *desktop_, *desktop_, *http_, settingsDirectory_});
  Context& ctx = *context_;
  // Every handler is one user action with its own time limit for requests,
  // and has the thread to itself: whatever arrives meanwhile waits its turn.
  lane_ = std::make_unique<Lane>(kActionBudgetMs);
  ui_->SetLane(lane_.get());
  commands_ = std::make_unique<CommandPath>(
      ctx, *lane_, [this] { Raise(); },
      [this] {
        if (ui_) ui_->Close();
      });
  commands_->BindWindow();
  commands_->SetNotice([this](const std::string& text) {
    if (ui_) ShowNotice(ui_->window(), text);
  });
  // The service ended the session: the listener hears it once, in words.
  serviceEndedFollower_ = state_.radio.Follow([this](unsigned changes) {
    if (!(changes & kListenerChanged) || state_.radio.signedIn() ||
        !state_.listener.endedByService)
      return;
    state_.listener.endedByService = false;
    if (ui_) ShowNotice(ui_->window(), kServiceEndedSessionText);
  });
  // Docking runs from the window's creation to its end.
  ui_->SetPeriod(kDockTimer, kDockTimerMs);
  // The pause and continue buttons and the indicator show the radio state.
  lookFollower_ = state_.radio.Follow([&ctx](unsigned changes) {
    if (changes & kPlayChanged) ShowPlaybackLook(ctx);
  });
  // A song's first line is due with its first sound, not at the next period.
  lyricStartFollower_ = TickSoonOnSongStarts(ctx);
  rememberedKeeper_ = std::make_unique<RememberedKeeper>(ctx);
  ui_->Bind(Ui::kWindow, UiEvent::Destroying, [this, &ctx] {
    // The closing handler saves the settings; then the message loop ends.
    // A handler that was waiting is called off: it does not go on against
    // a closed window, and what is held has nothing left to act on.
    const bool handlerWaiting = lane_->busy();
    commands_->Close();
    if (onClosing_) onClosing_(handlerWaiting);
    OnMainWindowClosing(ctx);
    // Written just now; the exit routine's clearing of the state is not kept.
    rememberedKeeper_->Stop();
    if (sessionKeeper_) sessionKeeper_->Flush();
    closed_ = true;
    QCoreApplication::quit();
  });
  // Where the window was last time, in place of the centre of the screen.
  {
    const RememberedState remembered = ReadRememberedState(settingsPath());
    const std::optional<std::pair<int, int>> corner = WindowCornerAtStart(
        remembered, ui_->Width(Ui::kWindow), ui_->Height(Ui::kWindow), DesktopMonitors(),
        desktop_->PrimaryAdjoined());
    if (corner) ui_->Move(Ui::kWindow, corner->first, corner->second);
  }
  // Shown first, so the window maps while the creation handler waits and asks
  // for the channel; the handler's changes land before the first paint.
  ui_->Show();
  // The listener's session and history, before the first request goes out:
  // the file at once, the secret store (on the session bus: after the map
  // request) when it answers.
  LoadHistoryFile();
  sessionKeeper_ = std::make_unique<SessionKeeper>(state_, settingsDirectory_,
                                                   options_.session.secretStore);
  sessionKeeper_->Start();
  // The overlay's set-up before any overlay window exists. It reads the whole
  // font list, which the main window's first paint would read anyway: after
  // the map request has gone out, not before it.
  RegisterLyricsWindowClass();
  // The creation handler runs as a handler of its own: its request for the
  // channel holds the others back, not the start of the desktop's doors.
  lane_->Arrive(HeldKind::Ordinary, 0, [&ctx] { return OnMainWindowCreated(ctx); });
  // The file's values are in place (the creation handler restored them before
  // its first wait): from now on what changes is written within 2 s.
  rememberedKeeper_->Start();
  rememberedKeeper_->WatchMoves(ui_->window());
  if (state_.lyricsWindow) rememberedKeeper_->WatchMoves(state_.lyricsWindow->GetHandle());
  // The session manager asks the program to save before the session ends.
  QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, ui_->window(),
                   [this](QSessionManager&) { SaveNow(); });
  QObject::connect(qGuiApp, &QGuiApplication::saveStateRequest, ui_->window(),
                   [this](QSessionManager&) { SaveNow(); });
  // The network back: a radio waiting to retry tries at once.
  networkWatch_ = std::make_unique<NetworkWatch>([this] {
    if (commands_ && !closed_) commands_->Submit(Command::NetworkBack);
  });

  // The desktop's side doors: keys, MPRIS2, the tray. The window is up first.
  session_ = std::make_unique<DesktopSession>(ctx, *ui_, *commands_);
  session_->Start(options_.session);

  listener_ = std::make_unique<ListenerWindow>(ctx, ui_->window(), *commands_);
  listener_->SetMoreItems([this](QMenu* menu) { session_->AddDesktopItems(menu); });
  // The overlay's own menu: below its lock, the way to put the lyrics away.
  SetOverlayMenuItems([this](QMenu& menu) {
    QObject::connect(menu.addAction(QStringLiteral("隐藏桌面歌词")), &QAction::triggered, &menu,
                     [this] {
                       if (commands_ && !closed_) commands_->Submit(Command::ToggleLyrics);
                     });
  });
  auto* listenerItems = new QMenu(QStringLiteral("我的电台"));
  listener_->AddItems(listenerItems);
  session_->AddTrayMenu(listenerItems);
  if (!session_->tray()) delete listenerItems;
}

void Application::Raise() {
  if (!ui_ || closed_) return;
  ++raises_;
  ui_->ComeBack();  // a docked window comes out of its edge
  QWidget* w = ui_->window();
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  w->activateWindow();
}

void Application::CloseAsUser() {
  if (ui_ && !closed_) ui_->Close();
}

void Application::SaveNow() {
  if (!context_ || closed_) return;
  SaveLyricSettings(*context_);
  rememberedKeeper_->Flush();
}

int Application::Run() {
  if (!closed_) QApplication::exec();
  return 0;
}

void Application::LoadHistoryFile() {
  ListenerState& listener = state_.listener;
  const std::string& directory = historyDirectory_.empty() ? settingsDirectory_ : historyDirectory_;
  if (directory.empty()) return;
  listener.historyPath = directory + "/" + kHistoryFileName;
  RemoveStaleSaves(listener.historyPath, kPrivateFileMode);
  listener.history = LoadHistory(listener.historyPath);
}

void Application::ExitRoutine() {
  if (exited_) return;
  exited_ = true;
  // Every handler and job still waiting is called off, and every worker
  // told to stop, before anything they use goes; then the desktop's doors,
  // then the timers, so no handler runs on a half-released state.
  if (commands_) commands_->Close();
  if (sessionKeeper_) sessionKeeper_->Flush();
  // Nothing that the routine clears below is kept.
  if (rememberedKeeper_) rememberedKeeper_->Stop();
  networkWatch_.reset();
  CancelAllJobs();
  ShutDownTransferLoop();
  StopAllWorkers();
  if (lookFollower_) state_.radio.Unfollow(lookFollower_);
  if (lyricStartFollower_) state_.radio.Unfollow(lyricStartFollower_);
  if (serviceEndedFollower_) state_.radio.Unfollow(serviceEndedFollower_);
  SetOverlayMenuItems({});
  listener_.reset();
  rememberedKeeper_.reset();
  session_.reset();
  sessionKeeper_.reset();
  ui_.reset();
  state_.player.reset();
  state_.radio.SetLyricsShown(false);  // overlayShown ""
  state_.radio.SetChannelId({});
  // The overlay's window would live until the process ends; the message loop
  // is over, so it goes now, and a leak check sees nothing left of it.
  if (state_.lyricsWindow) state_.lyricsWindow->Destroy();
  state_.lyricsWindow.reset();
  state_.httpRequest.reset();
  state_.radio.SetChannelName({});
  state_.currentSong = CurrentSong{};
  commands_.reset();
  lane_.reset();
  context_.reset();
  http_.reset();
  desktop_.reset();
}

}  // namespace orvane
