#pragma once
// The application: builds ProgramState with its three long-lived objects, the
// real main window and the desktop services, runs the start-up sequence, and
// on destruction runs the exit routine. main.cpp uses it with the service's
// real addresses; the driver and the demo point it at the local station.

#include <functional>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/desktop_session.h"
#include "core/context.h"
#include "core/program_state.h"

namespace orvane {

class QtUi;
class QtDesktop;
class CurlHttpGetter;
class ListenerWindow;
class Lane;
class SessionKeeper;
class RememberedKeeper;
class NetworkWatch;

struct ApplicationOptions {
  ServiceAddresses service;
  std::string runDirectory;  // the program's directory; empty: the directory of the program file
  bool nullAudio = false;    // no sound output (tests, the driver)
  bool recordUrls = false;   // record the URLs the shell would open instead of opening them
  DesktopSessionOptions session;  // MPRIS2 and the tray icon, where the desktop has them
};

class Application {
 public:
  explicit Application(ApplicationOptions options = {});
  ~Application();  // the exit routine
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up steps 2 to 5: the program-wide objects, the overlay's set-up, and
  // the main window with its creation handler; the window is shown at the end.
  void Start();
  // The message loop until the main window has been closed; always 0.
  int Run();
  // Shows the main window in front: a second start, the tray, the desktop's
  // media controls.
  void Raise();
  // Closes the main window as the user's close does (a termination signal):
  // at once, also while a handler waits; the closing handler saves.
  void CloseAsUser();
  // Writes what the settings file keeps now, as closing would (the desktop
  // session is ending), and goes on.
  void SaveNow();
  RememberedKeeper& rememberedKeeper() { return *rememberedKeeper_; }
  int raiseCount() const { return raises_; }

  ProgramState& state() { return state_; }
  QtUi& ui() { return *ui_; }
  QtDesktop& desktop() { return *desktop_; }
  Context& context() { return *context_; }
  DesktopSession& session() { return *session_; }
  // The keys', the tray's, MPRIS2's and the one-copy socket's way in.
  CommandPath& commands() { return *commands_; }
  ListenerWindow& listener() { return *listener_; }
  Lane& lane() { return *lane_; }
  SessionKeeper& sessionKeeper() { return *sessionKeeper_; }
  // Told as the window closes, with whether a handler had the thread then.
  void SetOnClosing(std::function<void(bool handlerWaiting)> onClosing) {
    onClosing_ = std::move(onClosing);
  }
  const std::string& runDirectory() const { return options_.runDirectory; }
  // Where gcsz.ini lives: the run directory, or the user's configuration
  // directory when the run directory cannot be written (ChooseSettingsDirectory).
  const std::string& settingsDirectory() const { return settingsDirectory_; }
  std::string settingsPath() const { return settingsDirectory_ + "/gcsz.ini"; }
  // Where history.json lives: beside the settings of a portable copy, else
  // the user's state directory (ChooseHistoryDirectory).
  const std::string& historyDirectory() const { return historyDirectory_; }
  bool closed() const { return closed_; }

 private:
  void ExitRoutine();
  void LoadHistoryFile();

  ApplicationOptions options_;
  std::string settingsDirectory_;
  std::string historyDirectory_;
  ProgramState state_;
  std::unique_ptr<QtDesktop> desktop_;
  std::unique_ptr<CurlHttpGetter> http_;
  std::unique_ptr<QtUi> ui_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<Lane> lane_;
  std::unique_ptr<CommandPath> commands_;
  std::unique_ptr<DesktopSession> session_;
  std::unique_ptr<SessionKeeper> sessionKeeper_;
  std::unique_ptr<ListenerWindow> listener_;
  std::unique_ptr<RememberedKeeper> rememberedKeeper_;
  std::unique_ptr<NetworkWatch> networkWatch_;
  std::function<void(bool)> onClosing_;
  int lookFollower_ = 0;
  int lyricStartFollower_ = 0;
  int serviceEndedFollower_ = 0;
  bool closed_ = false;
  int raises_ = 0;
  bool exited_ = false;
};

}  // namespace orvane
