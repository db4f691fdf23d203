#pragma once
// A desktop notification when a song starts: its title, artist and album,
// the cover as the picture, 红心 and 下一曲 where the server offers actions.
// Each replaces the one before. None while the main window is the active
// window: the user sees the song there. The switch (the tray's menu and the
// window's right-click menu) is kept in the settings file; on by default.

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"

class QWidget;

namespace orvane {

class CommandPath;
class DesktopNotifications;

inline constexpr char kNotificationsItem[] = "桌面通知";

class SongNotifications {
 public:
  // `cover` gives the picture the window shows for the song now on.
  SongNotifications(Context& ctx, QWidget* window, CommandPath& commands,
                    std::function<QImage()> cover);
  ~SongNotifications();
  SongNotifications(const SongNotifications&) = delete;
  SongNotifications& operator=(const SongNotifications&) = delete;

  // Starts following the radio; the switch as the settings file has it.
  void Start(const std::string& busAddress, const std::string& desktopEntry);

  bool enabled() const { return enabled_; }
  // The user's switch: kept in the settings file at once.
  void SetEnabled(bool on);
  // Told when the switch changes, so every menu shows it.
  void OnEnabledChanged(std::function<void()> run) { onEnabledChanged_ = std::move(run); }

  DesktopNotifications* client() const { return client_.get(); }

 private:
  void Follow();

  Context& ctx_;
  QWidget* window_;
  CommandPath& commands_;
  std::function<QImage()> cover_;
  std::unique_ptr<DesktopNotifications> client_;
  bool enabled_ = true;
  unsigned long noted_ = 0;  // the song (by its start count) last noted
  int follower_ = 0;
  std::function<void()> onEnabledChanged_;
};

}  // namespace orvane
