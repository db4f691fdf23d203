#include "app/application.h"

#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/listener_actions.h"
#include "app/listener_window.h"
#include "app/main_window.h"
#include "app/main_window_layout.h"
#include "app/playback_controls.h"
#include "app/window_behaviours.h"
#include "core/window_metrics.h"
#include "http/http_request.h"
#include "lyrics/lyric_settings.h"
#include "lyrics/lyric_tick.h"
#include "overlay/lyrics_window.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/formats/network_address.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/settings_location.h"
#include "platform/media/mpv_media_control.h"
#include "platform/net/curl_http_getter.h"
#include "platform/net/transfer_wait.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/x11_window.h"
#include "player/media_player.h"
#include "service/song_sequencer.h"

namespace orvane {

namespace {

// Each song leaves the decoder's and the demuxer's buffers behind on libmpv's
// threads. With glibc's defaults those stay in the heaps for good, and the
// process grows by a few megabytes a song until it plateaus far above what it
// uses; served from mmap and trimmed on free, they go back to the system.
void KeepTheHeapsSmall() {
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024);
}

// While a request runs, the window repaints and hears a close request; user
// input and timer ticks wait for the request (QtUi's hold).
class WindowTransferWait : public TransferWait {
 public:
  WindowTransferWait(QtUi& ui, const ApplicationOptions& options) : ui_(ui), options_(options) {}
  void Begin() override {
    ui_.BeginHold();
    // Closed during one of the handler's own waits: nothing more is fetched.
    if (ui_.closed()) Abandon();
  }
  void Pump() override {
    ui_.PumpHeld();
    if (options_.onRequestPump) options_.onRequestPump();
    if (ui_.closed()) Abandon();
  }
  void End() override { ui_.EndHold(); }

 private:
  // The closing handler has saved the settings; the handler that made the
  // request must not go on against a closed window, so the process ends here.
  void Abandon() {
    if (options_.onCloseDuringRequest) options_.onCloseDuringRequest();
    std::fflush(nullptr);
    std::_Exit(0);
  }

  QtUi& ui_;
  const ApplicationOptions& options_;
};

}  // namespace

Application::Application(ApplicationOptions options) : options_(std::move(options)) {
  KeepTheHeapsSmall();
  if (options_.runDirectory.empty()) options_.runDirectory = RunDirectory();
  settingsDirectory_ = ChooseSettingsDirectory(options_.runDirectory, ProcessSettingsEnvironment());
}

Application::~Application() {
  ExitRoutine();
}

void Application::Start() {
  // libmpv refuses to start under any other numeric locale; Qt has set the
  // locale from the environment by now.
  std::setlocale(LC_NUMERIC, "C");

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
  commands_ = std::make_unique<CommandPath>(
      ctx, [this] { Raise(); },
      [this] {
        if (ui_) ui_->Close();
      });
  BindWindowBehaviours(ctx);
  BindPlaybackControls(ctx);
  BindSequencer(ctx);
  BindLyricTimer(ctx);
  BindLyricSettings(ctx);
  // Every handler is one user action with its own time limit for requests,
  // and has the thread to itself: commands wait for its end.
  ui_->SetHandlerScope([this](const std::function<void()>& handler) {
    CommandPath::Turn turn(*commands_);
    ActionScope action(kActionBudgetMs);
    handler();
  });
  transferWait_ = std::make_unique<WindowTransferWait>(*ui_, options_);
  SetTransferWait(transferWait_.get());
  ui_->Bind(Ui::kWindow, UiEvent::Destroying, [this, &ctx] {
    // The closing handler saves the settings; then the message loop ends.
    // Commands still waiting have nothing left to act on.
    commands_->Close();
    OnMainWindowClosing(ctx);
    closed_ = true;
    QCoreApplication::quit();
  });
  // Shown first, so the window maps while the creation handler waits and asks
  // for the channel; the handler's changes land before the first paint.
  ui_->Show();
  // The listener's session and history, before the first request goes out
  // (the secret store is asked on the session bus: after the map request).
  LoadListener(state_, settingsDirectory_);
  // The overlay's set-up before any overlay window exists. It reads the whole
  // font list, which the main window's first paint would read anyway: after
  // the map request has gone out, not before it.
  RegisterLyricsWindowClass();
  {
    CommandPath::Turn creationTurn(*commands_);
    ActionScope creation(kActionBudgetMs);
    OnMainWindowCreated(ctx);
  }

  // The desktop's side doors: keys, MPRIS2, the tray. The window is up first.
  session_ = std::make_unique<DesktopSession>(ctx, *ui_, *commands_);
  session_->Start(options_.session);

  listener_ = std::make_unique<ListenerWindow>(ctx, ui_->window(), *commands_);
  listener_->SetMoreItems([this](QMenu* menu) { session_->AddDesktopItems(menu); });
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

int Application::Run() {
  if (!closed_) QApplication::exec();
  return 0;
}

void Application::ExitRoutine() {
  if (exited_) return;
  exited_ = true;
  // The desktop's requests end first, then the timers, so no handler runs on
  // a half-released state.
  listener_.reset();
  session_.reset();
  if (commands_) commands_->Close();
  SetTransferWait(nullptr);
  transferWait_.reset();
  ui_.reset();
  state_.player.reset();
  state_.overlayShown.clear();
  state_.channelId.clear();
  // The overlay's window would live until the process ends; the message loop
  // is over, so it goes now, and a leak check sees nothing left of it.
  if (state_.lyricsWindow) state_.lyricsWindow->Destroy();
  state_.lyricsWindow.reset();
  state_.httpRequest.reset();
  state_.channelName.clear();
  state_.currentSong = CurrentSong{};
  commands_.reset();
  context_.reset();
  http_.reset();
  desktop_.reset();
}

}  // namespace orvane
