#pragma once
// The listener's part of the window: the small heart beside the volume tip,
// the window's right-click menu and the tray's items (heart, never again,
// what just played, sign in or out, who is signed in), the history window
// and the dialog for a pasted Cookie header.
//
// Every click here submits a command; what it shows follows the radio state
// (the heart, who is signed in, the song now on). Nothing here polls.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"

class QDialog;
class QInputDialog;
class QLabel;
class QMenu;
class QTreeWidget;
class QWidget;

namespace orvane {

class CommandPath;

class ListenerWindow {
 public:
  // The command path opens the history and the Cookie dialog here while this lives.
  ListenerWindow(Context& ctx, QWidget* window, CommandPath& commands);
  ~ListenerWindow();
  ListenerWindow(const ListenerWindow&) = delete;
  ListenerWindow& operator=(const ListenerWindow&) = delete;

  // Fills `menu` with the listener's items, each submitting its command;
  // their texts follow the radio state for as long as the menu lives.
  void AddItems(QMenu* menu);
  // More items for the window's right-click menu, after the listener's (the
  // desktop's switches: notifications, global shortcuts).
  void SetMoreItems(std::function<void(QMenu*)> add) { moreItems_ = std::move(add); }

  // The commands' own ends: the history window, and the Cookie dialog, which
  // returns at once and submits the text once the user gives it.
  void ShowHistory();
  void AskForCookieText();

  QWidget* historyWindow() const;  // null until first shown
  QInputDialog* cookieDialog() const;  // null unless open
  QLabel* heart() const { return heart_; }

 private:
  void Follow(unsigned changes);
  void ShowHeart();
  void ShowListenerChannels();
  void FillHistory();
  class RightClickFilter;
  Context& ctx_;
  QWidget* window_;
  CommandPath& commands_;
  QLabel* heart_;
  std::unique_ptr<RightClickFilter> rightClicks_;
  QDialog* history_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPointer<QInputDialog> cookieDialog_;
  std::function<void(QMenu*)> moreItems_;
  int follower_ = 0;
};

}  // namespace orvane
