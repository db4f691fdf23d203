#pragma once
// The window toolkit as the handlers see it: controls addressed by their
// layout name, a small property vocabulary, event binding, timers and a wait
// that lets other handlers run. The real implementation is QtUi (Qt Widgets); tests
// use FakeUi (tests/support/fake_ui.h). Everything is called on the
// user-interface thread only.
//
// Controls are named by ControlId, whose text is the layout name in UTF-8
// ("标签1", "暂停按钮", "时钟1": title, pause, dock-timer); the main window
// itself is Ui::kWindow. The program's identifiers are spelled once, with
// their English names, in core/control_ids.h: a bare string
// does not convert, so a misspelt name cannot reach a call. Reading a property
// of a control that is not there, or one that does not apply to the control,
// yields the empty value (0, false, ""); writing one does nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/async/task.h"

namespace orvane {

// The name of a control of the main window. Made only on purpose: from a
// constant, or from a name the driver reads.
struct ControlId {
  constexpr explicit ControlId(std::string_view layoutName) : name(layoutName) {}
  std::string_view name;
  friend constexpr bool operator==(ControlId, ControlId) = default;
};

enum class UiEvent {
  Destroying,       // the main window is about to be destroyed (user closed it)
  Clicked,          // buttons and picture buttons
  LeftPressed,      // left mouse button pressed on a label, picture box or shape box
  LeftReleased,     // left mouse button released on the slider
  PositionChanged,  // slider position changed (every step, not the end of tracking)
  ItemSelected,     // a combo box's list item chosen by the user
  Tick,             // a timer's periodic event
  Due,              // the moment a timer's TickOnceIn asked for
};

inline constexpr std::size_t kUiEventKinds = static_cast<std::size_t>(UiEvent::Due) + 1;

enum class MousePointer { Default, Hand };

class Ui {
 public:
  static constexpr ControlId kWindow{"MainWindow"};

  virtual ~Ui() = default;

  // visible: a hidden control gets no clicks.
  virtual bool Visible(ControlId name) const = 0;
  virtual void SetVisible(ControlId name, bool visible) = 0;

  // Position and size in the container's coordinates; for kWindow, screen
  // coordinates of the outer frame (title bar and border included).
  virtual int Left(ControlId name) const = 0;
  virtual int Top(ControlId name) const = 0;
  virtual int Width(ControlId name) const = 0;
  virtual int Height(ControlId name) const = 0;
  virtual void SetLeft(ControlId name, int x) = 0;
  virtual void SetTop(ControlId name, int y) = 0;
  virtual void SetWidth(ControlId name, int w) = 0;
  virtual void SetHeight(ControlId name, int h) = 0;
  // Moves to a new top-left corner, size unchanged (one move, not two).
  virtual void Move(ControlId name, int x, int y) = 0;

  // caption: labels, buttons, check boxes, group boxes; kWindow is the title bar.
  virtual std::string Caption(ControlId name) const = 0;
  virtual void SetCaption(ControlId name, std::string_view text) = 0;

  // picture: image bytes in any common format; empty or undecodable bytes clear it.
  virtual void SetPicture(ControlId name, std::string_view bytes) = 0;
  virtual bool HasPicture(ControlId name) const = 0;

  virtual MousePointer Pointer(ControlId name) const = 0;
  virtual void SetPointer(ControlId name, MousePointer pointer) = 0;

  // animation running (the playing indicator).
  virtual bool AnimationRunning(ControlId name) const = 0;
  virtual void SetAnimationRunning(ControlId name, bool running) = 0;

  // Timer period in ms. 0 stops; a positive value different from the current
  // one starts the timer anew; writing the current value changes nothing.
  virtual int Period(ControlId name) const = 0;
  virtual void SetPeriod(ControlId name, int ms) = 0;
  // The timer's Due event once, `ms` from now on a precise clock, beside its
  // periodic event: the period and the timer's next deadline stay as they
  // are. A later call replaces one not yet fired; a negative `ms` calls it
  // off. Whoever handles the event decides whether a stopped timer's counts.
  virtual void TickOnceIn(ControlId /*name*/, int /*ms*/) {}

  // Slider position, kept within the slider's range.
  virtual int SliderPosition(ControlId name) const = 0;
  virtual void SetSliderPosition(ControlId name, int position) = 0;

  // Combo boxes: selected index from 0, -1 for none.
  virtual int SelectedItem(ControlId name) const = 0;
  virtual void SetSelectedItem(ControlId name, int index) = 0;
  virtual int ItemCount(ControlId name) const = 0;
  virtual std::string ItemText(ControlId name, int index) const = 0;

  // Check boxes; picture buttons too, where checked is a look of their own
  // (an on state) and a click does not change it.
  virtual bool Checked(ControlId name) const = 0;
  virtual void SetChecked(ControlId name, bool checked) = 0;
  // The hint shown when the pointer rests on the control.
  virtual void SetToolTip(ControlId /*name*/, std::string_view /*text*/) {}
  virtual std::string ToolTip(ControlId /*name*/) const { return {}; }

  // Colour pickers: a Windows colour value, 0x00BBGGRR.
  virtual std::int32_t Colour(ControlId name) const = 0;
  virtual void SetColour(ControlId name, std::int32_t colour) = 0;

  // Binds the one handler of an event of a control (kWindow for
  // Destroying). A later Bind replaces the earlier one.
  virtual void Bind(ControlId name, UiEvent event, std::function<void()> handler) = 0;

  // A wait of more than `ms` milliseconds during which other handlers (timer
  // ticks and clicks included) may run, each as a handler of its own, never
  // on the waiting handler's stack. The waiting coroutine resumes before
  // anything else that is held once its time is up.
  virtual Task<void> WaitDispatching(int ms) = 0;
};

}  // namespace orvane
