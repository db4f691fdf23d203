#pragma once
// The one road for everything the user asks: the window's clicks, presses,
// slider steps and timer ticks, the keys, the tray's and the menus' items,
// the listener's heart, the MPRIS2 methods, the one-copy socket's lines and
// the driver's actions are each a Command, and each runs as a handler of
// its own on the lane (platform/async/lane.h): one at a time, whatever
// arrives meanwhile held in one queue in order of arrival, by the rules of
// its kind (a further Next is dropped first, a volume replaces the volume
// held, Quit, ShowWindow and pasted text are never dropped).
//
// The window's own events run at once when nothing else has the thread;
// what comes through the doors (menus, keys, D-Bus, the socket) always runs
// from the event loop, never on its caller's stack, so no menu is rebuilt or
// deleted while Qt is still inside its click.
//
// Commands decide on the radio state, never on which button shows. Where
// the window has a control for a command, the command goes through that
// control's handler when that is what a click would do.
//
// Adding a command is one enum value and one case in Run (commands.cpp).

#include <cstddef>
#include <functional>
#include <string>

#include "core/context.h"
#include "platform/async/held_queue.h"
#include "platform/async/lane.h"
#include "platform/async/task.h"

namespace orvane {

enum class Command {
  // What the user asks, from the window or from outside it.
  Next,          // 下一曲
  Pause,         // pause the song that is on
  Continue,      // continue the paused song
  PlayPause,     // pause a song that is on, else play
  Play,          // continue a paused song; with nothing playing, start the radio as 下一曲 does
  Stop,          // stop the song: nothing plays until Play or 下一曲
  ToggleLyrics,  // 歌词显示
  ShowLyrics,
  HideLyrics,
  SetVolume,     // the slider to `value` (1 to 100), as a user's step; unmutes
  Mute,          // the sound off; the slider keeps its place and the tip says so
  ShowWindow,
  Quit,          // as the title bar's close button: the settings are saved
  CopySongInfo,  // a press on 标签1
  Heart,         // heart the song now on, or take the heart back
  NeverAgain,    // never play the song now on again
  ShowHistory,   // 最近播放…
  SignInFromFirefox,  // the browsers' import, Firefox alone
  SignInFromBrowser,  // the browsers' import: every browser found
  AskForCookie,      // opens the dialog for a pasted Cookie header
  SignInWithCookie,  // `text` is the pasted Cookie header
  SignOut,
  // The window's own controls, as their events fire.
  PauseClicked,         // 暂停按钮
  ContinueClicked,      // 继续播放
  ChannelChosen,        // 组合框1's item `value` chosen
  ChannelLabelPressed,  // 标签5
  TidyPressed,          // 标签2, 音乐播放外形框
  CoverPressed,         // 图片框1
  SettingsClicked,      // 设置
  VolumeClicked,        // 音量
  SliderReleased,       // 滑块条1
  ApplySettings,        // 设置2
  Similar,              // 相似歌曲
  DockTick,             // 时钟1
  TipTick,              // 时钟2
  LyricTick,            // times
  LyricLineDue,         // times: a line (or a song's first sound) due before its next tick
  NetworkBack,  // the kernel says the network changed: a waiting radio tries at once
  ClosePopUps,  // Escape: the slider, the chooser and the settings panel close, as a press
                // on the player area's background closes them (the panel applies nothing)
};

class ListenerWindow;

// The longest text a command carries; a longer one is cut here (a Cookie
// header that long is refused further on anyway).
inline constexpr std::size_t kCommandTextMaxBytes = 64 * 1024;

class CommandPath {
 public:
  // `raise` shows the main window in front; `quit` closes it.
  CommandPath(Context& ctx, Lane& lane, std::function<void()> raise, std::function<void()> quit);
  CommandPath(const CommandPath&) = delete;
  CommandPath& operator=(const CommandPath&) = delete;

  // The doors: held, then run from the event loop in order of arrival.
  void Submit(Command command, int value = 0);
  void Submit(Command command, std::string text);
  // The window's own events: at once when the lane is free and nothing waits.
  void FromWindow(Command command, int value = 0);

  // The window the listener's history and Cookie dialog open in; null (the
  // start, and once it has gone) leaves those two commands with nothing to do.
  void SetListenerWindow(ListenerWindow* window) { listenerWindow_ = window; }
  // Where a message longer than the tip label goes (a notice window).
  void SetNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }

  // Binds every event of the window's controls to its command.
  void BindWindow();

  // The window has closed: what is held is dropped and nothing more runs.
  void Close() { lane_.Close(); }
  bool busy() const { return lane_.busy(); }
  std::size_t held() const { return lane_.held(); }

 private:
  struct Call {
    Command command;
    int value = 0;
    std::string text;
  };
  void Enter(Call call, bool fromWindow);
  Task<void> Run(Call call);

  Context& ctx_;
  Lane& lane_;
  std::function<void()> raise_;
  std::function<void()> quit_;
  ListenerWindow* listenerWindow_ = nullptr;
  std::function<void(const std::string&)> notice_;
};

// The rule a command is held by while another has the thread.
HeldKind HeldKindOf(Command command, int* key);

}  // namespace orvane
