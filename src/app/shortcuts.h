#pragma once
// The global shortcuts: next, pause/continue, heart, never again and the
// desktop lyrics, each a command (app/commands.h) on a key that works while
// another program has the keyboard. Defaults Ctrl+Alt+N, Ctrl+Alt+P,
// Ctrl+Alt+H, Ctrl+Alt+B and Ctrl+Alt+Y; the user changes them in a small
// dialog (全局快捷键…), and they are kept in the settings file. A key that
// another program holds is reported by its name in the dialog and the tip
// line; it is never taken away from that program.

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <array>
#include <memory>
#include <string>

#include "app/commands.h"
#include "core/context.h"


namespace orvane {

class GlobalShortcuts;

inline constexpr char kShortcutsItem[] = "全局快捷键…";

struct ShortcutAction {
  const char* id;       // "next"
  const char* label;    // "下一曲"
  const char* key;      // its key in the settings file
  const char* keys;     // the default, in Qt's portable text
  Command command;
};

inline constexpr std::array<ShortcutAction, 5> kShortcutActions{{
    {"next", "下一曲", "ShortcutNext", "Ctrl+Alt+N", Command::Next},
    {"pause", "暂停/继续", "ShortcutPause", "Ctrl+Alt+P", Command::PlayPause},
    {"heart", "红心", "ShortcutHeart", "Ctrl+Alt+H", Command::Heart},
    {"never-again", "不再播放", "ShortcutNeverAgain", "Ctrl+Alt+B", Command::NeverAgain},
    {"lyrics", "桌面歌词", "ShortcutLyrics", "Ctrl+Alt+Y", Command::ToggleLyrics},
}};

class Shortcuts {
 public:
  Shortcuts(Context& ctx, QWidget* window, CommandPath& commands);
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  // Reads the keys from the settings file and binds them.
  void Start(const std::string& busAddress);
  // Opens the dialog (or brings it up); returns at once.
  void OpenDialog();

  QKeySequence keys(std::size_t action) const { return keys_[action]; }
  // Binds new keys and keeps them in the settings file.
  void SetKeys(const std::array<QKeySequence, kShortcutActions.size()>& keys);
  // "Ctrl+Alt+N: 已生效" ... one line per action, what the user reads.
  QString StateText(std::size_t action) const;

  GlobalShortcuts* client() const { return client_.get(); }
  QDialog* dialog() const { return dialog_.data(); }

 private:
  void Bind();
  void TellTaken();

  Context& ctx_;
  QWidget* window_;
  CommandPath& commands_;
  std::unique_ptr<GlobalShortcuts> client_;
  std::array<QKeySequence, kShortcutActions.size()> keys_;
  QPointer<QDialog> dialog_;
  std::string toldTaken_;  // the keys last reported as held elsewhere
};

}  // namespace orvane
