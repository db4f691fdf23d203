#pragma once
// The program's side of the desktop services: the MPRIS2 player that media
// keys, playerctl and the panel's sound menu talk to, the tray icon with its
// menu, and the main window's keys. Every request is a command on the one
// command path (app/commands.h), so it does what a click does and waits its
// turn as a click does. What MPRIS and the tray show follows the radio state
// (core/radio_state.h): they hear each change as it happens and never poll.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "platform/session/media_session.h"

class QMenu;

namespace orvane {

class CommandPath;
class QtUi;
class QtKeyFilter;
class MprisService;
class TrayIcon;
class SongNotifications;
class Shortcuts;

// What the desktop's media controls see, from the radio state: stopped while
// nothing plays (before the first song, during a back-off), playing while a
// song loads or plays, paused while it is paused. Play is always possible
// (with nothing playing it starts the radio); pause while a song is on.
// Texts have their JSON slash escapes undone; the volume is the slider's
// 1 to 100 as 0.01 to 1.0, and 0.0 while muted. Each song started is a new
// track (its serial), the same song again too.
MediaSnapshot TakeMediaSnapshot(const RadioState& radio);

// The slider's position for a volume of 0.0 to 1.0: the nearest step within
// the slider's 1 to 100.
int SliderPositionForVolume(double volume);

// The MPRIS2 methods as commands. Each returns at once; the command runs in
// its turn.
class PlayerRequests : public MediaRequests {
 public:
  PlayerRequests(Context& ctx, CommandPath& commands) : ctx_(ctx), commands_(commands) {}

  void Next() override;
  void Play() override;
  void Pause() override;
  void PlayPause() override;
  // Stops the song: nothing plays until Play or the next-song button.
  void Stop() override;
  // As a user's slider step to that position: player volume and tip follow.
  // A volume the slider would show as 0 mutes instead; the slider stays.
  void SetVolume(double volume) override;
  std::int64_t PositionUs() override;
  void Raise() override;
  void Quit() override;

 private:
  Context& ctx_;
  CommandPath& commands_;
};

enum class TrayMode { Never, WhereAvailable, Always };

struct DesktopSessionOptions {
  bool mpris = true;  // when the session has a bus
  // WhereAvailable: the icon shows in whichever tray is there now or comes
  // later. Always: the same (kept for the tests that name it).
  TrayMode tray = TrayMode::WhereAvailable;
  std::string busAddress;  // "" for the session bus
  // Keep the listener's session in the desktop's secret store where one runs.
  bool secretStore = true;
  bool notifications = true;  // a note when a song starts, where a server shows them
  bool shortcuts = true;      // keys that work while another program has the keyboard
};

// The texts of the tray menu's items, in the order they appear. A greyed
// line naming the song ("标题 - 艺术家") comes first while one is on.
inline constexpr char kTrayPlay[] = "播放";
inline constexpr char kTrayPause[] = "暂停";
inline constexpr char kTrayNext[] = "下一曲";
inline constexpr char kTrayShowLyrics[] = "显示桌面歌词";
inline constexpr char kTrayHideLyrics[] = "隐藏桌面歌词";
inline constexpr char kTrayShowWindow[] = "显示窗口";
inline constexpr char kTrayQuit[] = "退出";

class DesktopSession {
 public:
  DesktopSession(Context& ctx, QtUi& ui, CommandPath& commands);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Keys and button labels always; the MPRIS2 player and the tray icon where
  // the desktop offers them. Without them the program runs as before.
  void Start(const DesktopSessionOptions& options);

  MprisService* mpris() const { return mpris_.get(); }
  TrayIcon* tray() const { return tray_.get(); }

  // Brings the MPRIS2 state and the tray up to date; the radio state's
  // changes call it.
  void Refresh();

  // Puts `items` (a submenu, e.g. the listener's) into the tray menu before
  // 显示窗口; nothing without a tray.
  void AddTrayMenu(QMenu* items);

  // The desktop's switches for a menu of the window (its right-click menu):
  // 桌面通知 (checked while on) and 全局快捷键….
  void AddDesktopItems(QMenu* menu);

  SongNotifications* notifications() const { return notifications_.get(); }
  Shortcuts* shortcuts() const { return shortcuts_.get(); }

 private:
  void StartTray(const std::string& busAddress);
  void UpdateTrayMenu();

  Context& ctx_;
  QtUi& ui_;
  CommandPath& commands_;
  PlayerRequests requests_;
  std::unique_ptr<QtKeyFilter> keys_;
  std::unique_ptr<MprisService> mpris_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<SongNotifications> notifications_;
  std::unique_ptr<Shortcuts> shortcuts_;
  int follower_ = 0;
  int notesItem_ = -1;
  int songItem_ = -1;
  int pauseItem_ = -1;
  int lyricsItem_ = -1;
  int lockItem_ = -1;
};

}  // namespace orvane
