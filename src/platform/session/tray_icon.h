#pragma once
// The program's icon in the desktop's tray (QSystemTrayIcon): a tooltip, a
// menu of actions, and a click on the icon. Only where the desktop has a tray.

#include <QIcon>
#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace orvane {

class TrayIcon {
 public:
  // True when the desktop shows tray icons now.
  static bool Available();

  explicit TrayIcon(const QIcon& icon);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Menu items in order; the index names the item later.
  int AddItem(const std::string& text, std::function<void()> run);
  void AddSeparator();
  void SetItemText(int item, const std::string& text);
  std::string ItemText(int item) const;
  // Runs just before the menu opens, so its texts can follow the window.
  void OnMenuAboutToShow(std::function<void()> run);
  // A left click (or activation from the keyboard) on the icon.
  void OnActivated(std::function<void()> run);

  void SetToolTip(const std::string& text);
  std::string toolTip() const;
  void Show();
  bool visible() const;

  QMenu* menu() const;  // for the driver and tests

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
