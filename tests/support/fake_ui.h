#pragma once
// FakeUi: the property vocabulary in memory, for handler tests. Controls exist
// once added (AddControl) or once any property of them is written; reads of
// unknown names give empty values like the real one. Events are fired by the
// test (Fire). WaitDispatching records the wait and runs `onWait`, so a test
// can let "another handler" run in the middle of a wait.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/toolkit/ui.h"

namespace orvane {

class FakeUi : public Ui {
 public:
  struct Control {
    bool visible = true;
    int left = 0, top = 0, width = 0, height = 0;
    std::string caption;
    std::string picture;
    MousePointer pointer = MousePointer::Default;
    bool animation = false;
    int period = 0;
    int periodWrites = 0;  // how often the period was started anew
    int onceInMs = -1;     // the last TickOnceIn not fired or called off; -1 none
    int slider = 0, sliderMin = 1, sliderMax = 100;
    int selected = -1;
    std::vector<std::string> items;
    bool checked = false;
    std::int32_t colour = 0;
  };

  Control& AddControl(ControlId name);
  Control& control(ControlId name);  // adds it when missing
  const Control* find(ControlId name) const;

  // Fires an event as the toolkit would; returns false when nothing is bound.
  bool Fire(ControlId name, UiEvent event);

  std::vector<int> waits;           // every WaitDispatching(ms) in order
  std::function<void(int)> onWait;  // runs inside each wait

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
  std::int32_t Colour(ControlId name) const override;
  void SetColour(ControlId name, std::int32_t colour) override;
  void Bind(ControlId name, UiEvent event, std::function<void()> handler) override;
  Task<void> WaitDispatching(int ms) override;

 private:
  std::map<std::string, Control, std::less<>> controls_;
  std::map<std::pair<std::string, UiEvent>, std::function<void()>> handlers_;
};

}  // namespace orvane
