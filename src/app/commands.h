#pragma once
// The one way in for what the user asks from outside the window's controls:
// the keys, the tray menu, the listener's menus and heart, and the MPRIS2
// methods all submit a Command here.
//
// One command is one user action: it runs in an ActionScope of its own and,
// where the window has a control for it, through that control's handler, so
// the window and the desktop never disagree.
//
// Commands take turns with the handlers. While a handler has the thread
// (a click, a timer tick, the creation handler, another command), including
// its waits that keep dispatching and the pumps of its requests, a command
// that arrives is held and runs afterwards, in order of arrival, one per
// pass of the event loop. So no handler ever runs inside another one because
// of a command: a D-Bus Next during a song change's cover fetch starts the
// next song after that change, not in the middle of it.
//
// Adding a command is one enum value and one case in Run (commands.cpp).

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"

class QObject;

namespace orvane {

enum class Command {
  Next,          // 下一曲
  Pause,         // 暂停按钮, while it shows
  Continue,      // 继续播放, while it shows
  PlayPause,     // pause a song that is on, else play
  Play,          // continue a paused song; with nothing playing, start the radio as 下一曲 does
  ToggleLyrics,  // 歌词显示
  ShowLyrics,
  HideLyrics,
  SetVolume,     // the slider to `value` (1 to 100), as a user's step
  ShowWindow,
  Quit,          // as the title bar's close button: the settings are saved
  CopySongInfo,  // a press on 标签1
  Heart,         // heart the song now on, or take the heart back
  NeverAgain,    // never play the song now on again
  ShowHistory,   // 最近播放…
  SignInFromFirefox,
  AskForCookie,      // opens the dialog for a pasted Cookie header
  SignInWithCookie,  // `text` is the pasted Cookie header
  SignOut,
  ClosePopUps,  // Escape: the slider, the chooser and the settings panel close, as a press
                // on the player area's background closes them (the panel applies nothing)
};

class ListenerWindow;

// The longest text a command carries; a longer one is cut here (a Cookie
// header that long is refused further on anyway).
inline constexpr std::size_t kCommandTextMaxBytes = 64 * 1024;

// Held commands at most: a flood of calls while a request runs (a stuck media
// key, a script calling Next in a loop) is not replayed for minutes after it.
// What comes beyond is dropped; a volume replaces a volume already held.
inline constexpr std::size_t kMaxHeldCommands = 16;

class CommandPath {
 public:
  // `raise` shows the main window in front; `quit` closes it.
  CommandPath(Context& ctx, std::function<void()> raise, std::function<void()> quit);
  ~CommandPath();
  CommandPath(const CommandPath&) = delete;
  CommandPath& operator=(const CommandPath&) = delete;

  // Runs the command now when nothing else has the thread; otherwise holds
  // it until everything before it has run. Returns at once either way.
  void Submit(Command command, int value = 0);
  void Submit(Command command, std::string text);

  // The window the listener's history and Cookie dialog open in; null (the
  // start, and once it has gone) leaves those two commands with nothing to do.
  void SetListenerWindow(ListenerWindow* window) { listenerWindow_ = window; }

  // A handler's turn: commands wait while one is open. Turns nest. The
  // application opens one around every handler the window fires and around
  // the creation handler.
  class Turn {
   public:
    explicit Turn(CommandPath& path) : path_(path) { path_.BeginTurn(); }
    ~Turn() { path_.EndTurn(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    CommandPath& path_;
  };
  void BeginTurn();
  void EndTurn();

  // The window has closed: what is held is dropped and nothing more runs.
  void Close();

  bool busy() const { return turns_ > 0; }
  std::size_t held() const { return held_.size(); }

 private:
  struct Call {
    Command command;
    int value = 0;
    std::string text;
  };
  void Hold(Call call);
  void Run(const Call& call);
  void RunNextHeld();
  void PostRunNext();

  Context& ctx_;
  std::function<void()> raise_;
  std::function<void()> quit_;
  ListenerWindow* listenerWindow_ = nullptr;
  std::deque<Call> held_;
  int turns_ = 0;
  bool runPosted_ = false;
  bool closed_ = false;
  // Posted runs are addressed to it: they go with the path.
  std::unique_ptr<QObject> anchor_;
};

}  // namespace orvane
