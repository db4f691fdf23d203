#pragma once
// The program's icon in the desktop's tray: a tooltip, a menu of actions, and
// a click on the icon. It follows the desktop rather than asking once: the
// icon shows in a status-notifier tray (status_notifier_item.h) whenever a
// watcher with a host is on the bus, else in an XEmbed tray
// (xembed_tray_icon.h) whenever one owns the selection, and moves between
// them as panels start, restart and go. With neither it waits, unseen.
//
// Every text it shows is plain: item texts and the tooltip are never read
// as markup or mnemonics, whatever the service put in a title.

#include <QIcon>
#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace orvane {

class TrayIcon {
 public:
  // `busAddress`: the bus of the status-notifier tray; empty for the session bus.
  explicit TrayIcon(const QIcon& icon, std::string busAddress = {});
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Menu items in order; the index names the item later.
  int AddItem(const std::string& text, std::function<void()> run);
  // A greyed line that only tells (the song now on).
  int AddLabel(const std::string& text);
  // An item with a check mark; `run` hears the new state.
  int AddToggle(const std::string& text, bool checked, std::function<void(bool)> run);
  void AddSeparator();
  void SetItemText(int item, const std::string& text);
  void SetItemVisible(int item, bool visible);
  void SetItemChecked(int item, bool checked);
  std::string ItemText(int item) const;
  // Runs just before the menu opens, so its texts can follow the window.
  void OnMenuAboutToShow(std::function<void()> run);
  // A left click (or activation from the keyboard) on the icon.
  void OnActivated(std::function<void()> run);

  void SetToolTip(const std::string& text);
  std::string toolTip() const;
  // From now on the icon shows wherever a tray is or comes.
  void Show();
  bool visible() const;      // shown in a tray now
  std::string host() const;  // "status-notifier", "xembed", or "" while no tray shows it

  QMenu* menu() const;  // for the driver and tests

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
