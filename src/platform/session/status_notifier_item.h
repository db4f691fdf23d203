#pragma once
// The tray icon as a status-notifier item (org.kde.StatusNotifierItem, the
// way xfce4-panel's, KDE's and waybar's trays find icons): the item and its
// menu (dbus_menu.h) exported on the session bus under a name of our own,
// and registered with the watcher (org.kde.StatusNotifierWatcher) whenever
// one appears: at start, when the panel starts later, and again each time
// the panel restarts. Every call to the bus is asynchronous and has a time
// limit; a watcher that never answers leaves the item unshown, nothing waits.
//
// The tooltip's title is plain text; its description is sent escaped, as
// panels read it as markup.

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace orvane {

class StatusNotifierItem {
 public:
  static constexpr int kCallTimeoutMs = 5000;

  struct Parts {
    QString id;     // "orvane"
    QString title;  // "Orvane"
    QIcon icon;
    QMenu* menu = nullptr;                   // exported as the item's menu
    std::function<void()> activate;          // a left click
    std::function<void(QPoint)> contextMenu;  // a panel that draws no menu of its own
  };

  explicit StatusNotifierItem(Parts parts);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Exports the item on the bus (the session bus when `busAddress` is
  // empty) and follows the watcher from now on. False without a bus.
  bool Start(const std::string& busAddress = {});

  void SetToolTip(const QString& title, const QString& description);

  // A watcher took the item and a host shows it (the panel's tray).
  bool shown() const;
  std::string serviceName() const;
  // Told when shown() changes.
  void OnShownChanged(std::function<void()> run);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
