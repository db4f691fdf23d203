#pragma once
// Desktop notifications (org.freedesktop.Notifications: dunst,
// xfce4-notifyd, the desktops' own): one notification of ours at a time,
// each new one replacing the last rather than piling up. Every call is
// asynchronous with a time limit; one is in flight at a time, and a newer
// note waiting behind it replaces an older waiting one. The server's
// capabilities are asked when it appears (it may start after us, or restart):
// actions are offered only where it shows them, and texts are escaped where
// it reads markup, so a title is shown as sent, whatever it holds.

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class DesktopNotifications {
 public:
  static constexpr int kCallTimeoutMs = 5000;
  static constexpr int kImageSide = 128;  // a cover is sent at most this big

  struct Note {
    QString summary;  // plain text
    QString body;     // plain text, lines split by '\n'
    QImage image;     // may be null
    // Key and label of each action, offered where the server has actions.
    std::vector<std::pair<QString, QString>> actions;
  };

  // `appName` and `desktopEntry` name us to the server ("Orvane", "orvane").
  DesktopNotifications(QString appName, QString desktopEntry);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Connects to the bus (the session bus when empty); false without one.
  bool Start(const std::string& busAddress = {});
  void Show(Note note);
  // Takes our notification off the screen, if one is there.
  void Withdraw();

  // The user chose an action of the notification now shown.
  void OnAction(std::function<void(const QString& key)> run);

  bool serverThere() const;
  bool actionsOffered() const;    // the server said it has actions
  unsigned shownId() const;       // the server's id of ours, 0 before the first
  int sent() const;               // Notify calls made, for tests

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
