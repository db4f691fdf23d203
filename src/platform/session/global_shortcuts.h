#pragma once
// Keys that act while another program has the keyboard. Through the desktop
// portal's GlobalShortcuts (KDE, GNOME 48 and later, Hyprland) where one
// answers on the bus, else through key grabs on the X server (Qt's xcb
// platform, XWayland included for X clients). A key another program holds
// is never taken from it: its binding reads Taken, and the user is told by
// the key's name. Every call to the bus is asynchronous and bounded in time.

#include <QKeySequence>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class GlobalShortcuts {
 public:
  static constexpr int kCallTimeoutMs = 5000;

  enum class Backend { None, Portal, X11 };
  enum class State {
    Off,      // no key, or suspended
    Pending,  // asked, not yet answered
    Active,
    Taken,        // another program holds the key
    Unsupported,  // a key the X server has no key for
  };

  struct Binding {
    std::string id;       // "next"
    QString description;  // "下一曲", shown by the portal
    QKeySequence keys;    // the first chord counts; empty for none
  };

  GlobalShortcuts();
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Looks for the portal on the bus (the session bus when empty); without
  // one, grabs keys on the X server. The bindings set before or after apply.
  void Start(const std::string& busAddress = {});
  void SetBindings(std::vector<Binding> bindings);
  // While the user types new keys in our own dialog, the grabs let go.
  void Suspend(bool suspended);

  Backend backend() const;
  State state(const std::string& id) const;
  // What the portal says the key is ("Ctrl+Alt+N"), or our own text.
  QString shownKeys(const std::string& id) const;

  void OnActivated(std::function<void(const std::string& id)> run);
  void OnStatesChanged(std::function<void()> run);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
