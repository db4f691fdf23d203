#pragma once
// The tray icon for the older trays that embed a small window of ours
// (XEmbed, the _NET_SYSTEM_TRAY_S<n> selection: trayer, stalonetray, and the
// panels that keep both ways). It watches the selection on a connection of
// its own, so a tray that starts after the program, or restarts, gets the
// icon as soon as it announces itself (the MANAGER message on the root
// window), and a tray that goes away takes nothing of ours along.
//
// Only on Qt's xcb platform; anywhere else Start does nothing.

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

namespace orvane {

class XEmbedTrayIcon {
 public:
  struct Parts {
    QIcon icon;
    std::function<void()> activate;           // a left click
    std::function<void(QPoint)> contextMenu;  // a right click, at the pointer
  };

  explicit XEmbedTrayIcon(Parts parts);
  ~XEmbedTrayIcon();
  XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
  XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

  // Starts following the tray selection; false off X11.
  bool Start();
  // Wanted: dock in a tray whenever there is one. Not wanted: leave it.
  void SetWanted(bool wanted);

  // Shown as plain text, whatever it holds.
  void SetToolTip(const QString& text);

  bool trayThere() const;  // a tray owns the selection now
  bool docked() const;     // our window is in it
  unsigned long windowId() const;  // 0 while not docked
  void OnTrayChanged(std::function<void()> run);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
