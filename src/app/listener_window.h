#pragma once
// The listener's part of the window: the small heart beside the volume tip,
// the window's right-click menu and the tray's items (heart, never again,
// what just played, sign in or out, who is signed in), the history window
// and the dialog for a pasted Cookie header.

#include <memory>
#include <string>

#include "core/context.h"

class QDialog;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;
class QWidget;

namespace orvane {

class ListenerWindow {
 public:
  ListenerWindow(Context& ctx, QWidget* window);
  ~ListenerWindow();
  ListenerWindow(const ListenerWindow&) = delete;
  ListenerWindow& operator=(const ListenerWindow&) = delete;

  // Fills `menu` with the listener's items; their texts follow the state
  // each time the menu opens.
  void AddItems(QMenu* menu);

  // After a sign-in or sign-out: the chooser's extra channels, the heart.
  void Refresh();
  void ShowHistory();
  void AskForCookieText();

  QWidget* historyWindow() const;  // null until first shown
  QLabel* heart() const { return heart_; }

 private:
  void FillHistory();
  class RightClickFilter;
  Context& ctx_;
  QWidget* window_;
  QLabel* heart_;
  std::unique_ptr<QTimer> refresh_;
  std::unique_ptr<RightClickFilter> rightClicks_;
  QDialog* history_ = nullptr;
  QTreeWidget* list_ = nullptr;
  bool shownHeart_ = false;
  bool shownSignedIn_ = false;
};

}  // namespace orvane
