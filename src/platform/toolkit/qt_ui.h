#pragma once
// QtUi: a window on Qt Widgets, built from a WindowLayout (control_rows.h; the
// program's own is app/main_window_layout.cpp) with absolute positions,
// objectName = layout name. It is the
// real Ui of the program and offers the driver a few more things: the window,
// the control names and kinds, and user input simulated by control name.
//
// The window's outer frame is what kWindow's Left/Top/Width/Height read and
// write: Left/Top are the frame's corner as the X server has it (window
// managers may refuse a move that Qt then reports as done), and Move places
// that corner. A move that would put part of the window off the screens
// docks it: window managers keep such a window partly on screen, so the
// window is withdrawn instead and a strip window shows the part that stays
// on screen (qt_dock_strip.h); the next move onto the screens brings it back.
// The client area is fixed at the layout's size (426 x 212 for the main
// window, its 432 x 240 less the frame). Width and height are the client's plus the frame the
// window manager really draws; where no frame is drawn (not yet shown, offscreen, Xvfb without a
// window manager) the layout's frame (3 + 22 px at the top, 3 px elsewhere) stands in for it, both
// ways: the creation handler's SetHeight(kWindow, 240) keeps the client at 212, and the window then
// reads back as 432 x 240, the size the docking rules are written for.

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toolkit/control_rows.h"
#include "platform/toolkit/ui.h"

class QComboBox;
class QTimer;

namespace orvane {

class QtDockStrip;
class Lane;

class QtUi : public Ui {
 public:
  explicit QtUi(const WindowLayout& layout);
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // --- Ui ---
  bool Visible(ControlId name) const override;
  void SetVisible(ControlId name, bool visible) override;
  int Left(ControlId name) const override;
  int Top(ControlId name) const override;
  int Width(ControlId name) const override;
  int Height(ControlId name) const override;
  void SetLeft(ControlId name, int x) override;
  void SetTop(ControlId name, int y) override;
  void SetWidth(ControlId name, int w) override;
  void SetHeight(ControlId name, int h) override;
  void Move(ControlId name, int x, int y) override;
  std::string Caption(ControlId name) const override;
  void SetCaption(ControlId name, std::string_view text) override;
  void SetPicture(ControlId name, std::string_view bytes) override;
  bool HasPicture(ControlId name) const override;
  MousePointer Pointer(ControlId name) const override;
  void SetPointer(ControlId name, MousePointer pointer) override;
  bool AnimationRunning(ControlId name) const override;
  void SetAnimationRunning(ControlId name, bool running) override;
  int Period(ControlId name) const override;
  void SetPeriod(ControlId name, int ms) override;
  void TickOnceIn(ControlId name, int ms) override;
  int SliderPosition(ControlId name) const override;
  void SetSliderPosition(ControlId name, int position) override;
  int SelectedItem(ControlId name) const override;
  void SetSelectedItem(ControlId name, int index) override;
  int ItemCount(ControlId name) const override;
  std::string ItemText(ControlId name, int index) const override;
  bool Checked(ControlId name) const override;
  void SetChecked(ControlId name, bool checked) override;
  void SetToolTip(ControlId name, std::string_view text) override;
  std::string ToolTip(ControlId name) const override;
  std::int32_t Colour(ControlId name) const override;
  void SetColour(ControlId name, std::int32_t colour) override;
  void Bind(ControlId name, UiEvent event, std::function<void()> handler) override;
  Task<void> WaitDispatching(int ms) override;

  // --- for the application, the driver and tests ---
  QWidget* window() const;
  QWidget* widget(ControlId name) const;  // null for timers and unknown names
  void Show();
  // A docked window back on the primary screen, whole and shown, placed a
  // pixel inside the edge it was docked at: the window's other ways back
  // besides the strip (the tray, MPRIS Raise, a second start). A window
  // already whole on the screens stays where it is.
  void ComeBack();
  std::vector<std::string> ControlNames() const;  // layout order
  std::string KindOf(ControlId name) const;       // "" for unknown names
  // The control's container ("" for the client area) as the layout gives it.
  std::string ContainerOf(ControlId name) const;

  // User input by control name. Mouse input goes to the point of the control
  // where it is on top (its centre when free), as a user's pointer would;
  // each returns false and does nothing when a user could not reach the
  // control there (hidden, covered, outside the window).
  bool Click(ControlId name);                   // press and release: Clicked
  bool Press(ControlId name);                   // left button down: LeftPressed
  bool Release(ControlId name);                 // left button up: LeftReleased on the slider
  bool Select(ControlId name, int index);       // a list item chosen: ItemSelected
  bool Slide(ControlId name, int position);     // a slider step: PositionChanged
  bool CheckBox(ControlId name, bool checked);  // a click that toggles, if needed
  bool PickColour(ControlId name, std::int32_t colour);  // as the dialog would
  bool Close();  // the title bar's close button: Destroying, then closed
  bool closed() const { return destroyingFired_; }

  // The lane WaitDispatching gives up while it waits (null: a plain wait).
  // The handlers bound here hand their events to the lane themselves.
  void SetLane(Lane* lane) { lane_ = lane; }

 private:
  struct Entry;
  class Window;
  class PressFilter;

  Entry* Find(ControlId name) const;
  // The entry's combo box, its list given first if it still waits (null if
  // the entry is no combo box).
  QComboBox* Combo(Entry* entry) const;
  void FillPendingLists() const;
  void Build(const ControlRow& row);
  void Fire(Entry* entry, UiEvent event);
  void FireWindow(UiEvent event);
  void OnClose();
  bool Reachable(const Entry* entry) const;
  bool HitPoint(const Entry* entry, bool exact, QPoint& local) const;
  QMargins FrameMargins() const;
  QPoint FramePosition() const;
  void MoveWindow(int x, int y);
  void AskMove(QPoint corner) const;
  bool Park(const QRect& target);
  void Unpark(QPoint corner);
  void MapAfresh();
  void NotePendingMove(QPoint corner);
  bool UserActedSinceAsk() const;

  const WindowLayout& layout_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<PressFilter> pressFilter_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
  std::vector<Entry*> order_;
  std::array<std::function<void()>, kUiEventKinds> windowHandlers_;
  bool destroyingFired_ = false;
  // Docked off the screen: the outer frame's place and size as the rules
  // see them, while the window itself is withdrawn and the strip stands in.
  std::optional<QPoint> parked_;
  QSize parkedSize_;
  QMargins parkedMargins_;
  std::unique_ptr<QtDockStrip> strip_;
  // The X server's answer for the frame position, shared by the reads of
  // one docking tick.
  mutable std::optional<QPoint> realPosition_;
  mutable long long realPositionNs_ = -1;
  mutable QMargins realMargins_;  // the frame's extents when it was read
  // A move on its way through the window manager: until the X server has it
  // (or the window manager has had its time to refuse it) the rules see the
  // place asked for, not the one left.
  mutable std::optional<QPoint> pendingMove_;
  mutable bool awaitingMap_ = false;   // back from its edge, not yet mapped again
  mutable long long pendingMoveNs_ = -1;
  mutable long long lastAskNs_ = -1;
  Lane* lane_ = nullptr;
  // The pointer presses the X server had had when the move was asked: one
  // more, and the user has taken the window in hand.
  std::optional<std::uint64_t> pressesAtAsk_;
  // Withdrawn on its way back from its edge, until the window manager has
  // let it go (then it is mapped afresh), or this long.
  bool awaitingWithdraw_ = false;
  long long withdrawNs_ = -1;
};

}  // namespace orvane
