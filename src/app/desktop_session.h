#pragma once
// The program's side of the desktop services: the MPRIS2 player that media
// keys, playerctl and the panel's sound menu talk to, the tray icon with its
// menu, and the main window's keys. Every request goes through the handlers
// the buttons call, so a request from the desktop does what a click does.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "platform/session/media_session.h"

class QMenu;
class QTimer;

namespace orvane {

class QtUi;
class QtKeyFilter;
class MprisService;
class TrayIcon;

// What the desktop's media controls see. The status follows the window's
// playback look, as the user sees it: stopped before the first song, paused
// while 继续播放 shows, playing otherwise. Texts have their JSON slash
// escapes undone; the volume is the slider's 1 to 100 as 0.01 to 1.0.
MediaSnapshot TakeMediaSnapshot(const Context& ctx);

// The slider's position for a volume of 0.0 to 1.0: the nearest step within
// the slider's 1 to 100.
int SliderPositionForVolume(double volume);

class PlayerRequests : public MediaRequests {
 public:
  PlayerRequests(Context& ctx, std::function<void()> raise, std::function<void()> quit)
      : ctx_(ctx), raise_(std::move(raise)), quit_(std::move(quit)) {}

  void Next() override;
  void Play() override;
  void Pause() override;
  void PlayPause() override;
  // As a user's slider step to that position: player volume and tip follow.
  void SetVolume(double volume) override;
  std::int64_t PositionUs() override;
  void Raise() override;
  void Quit() override;

  std::function<void()> afterEach;  // runs after each request has acted

 private:
  void Done();
  Context& ctx_;
  std::function<void()> raise_;
  std::function<void()> quit_;
};

enum class TrayMode { Never, WhereAvailable, Always };

struct DesktopSessionOptions {
  bool mpris = true;  // when the session has a bus
  // Always: the icon and its menu even where no tray shows them (tests).
  TrayMode tray = TrayMode::WhereAvailable;
  std::string busAddress;  // "" for the session bus
};

// The texts of the tray menu's items, in the order they appear.
inline constexpr char kTrayPause[] = "暂停";
inline constexpr char kTrayContinue[] = "继续播放";
inline constexpr char kTrayNext[] = "下一曲";
inline constexpr char kTrayShowLyrics[] = "显示桌面歌词";
inline constexpr char kTrayHideLyrics[] = "隐藏桌面歌词";
inline constexpr char kTrayShowWindow[] = "显示窗口";
inline constexpr char kTrayQuit[] = "退出";

class DesktopSession {
 public:
  // `raise` shows the main window on top; `quit` closes it as its title
  // bar's close button does (the settings are saved).
  DesktopSession(Context& ctx, QtUi& ui, std::function<void()> raise, std::function<void()> quit);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Keys and button labels always; the MPRIS2 player and the tray icon where
  // the desktop offers them. Without them the program runs as before.
  void Start(const DesktopSessionOptions& options);

  MprisService* mpris() const { return mpris_.get(); }
  TrayIcon* tray() const { return tray_.get(); }

  // Brings the MPRIS2 state and the tray's tooltip up to date now (also done
  // four times a second).
  void Refresh();

  // Puts `items` (a submenu, e.g. the listener's) into the tray menu before
  // 显示窗口; nothing without a tray.
  void AddTrayMenu(QMenu* items);

 private:
  void StartTray();
  void UpdateTrayMenu();

  Context& ctx_;
  QtUi& ui_;
  PlayerRequests requests_;
  std::function<void()> raise_;
  std::function<void()> quit_;
  std::unique_ptr<QtKeyFilter> keys_;
  std::unique_ptr<MprisService> mpris_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<QTimer> refresh_;
  int pauseItem_ = -1;
  int lyricsItem_ = -1;
};

}  // namespace orvane
