/*
 * Implements FakeUi over two maps: controls by name, and handlers keyed by control name plus
 * event. Every setter goes through control(), which creates the control with Control's defaults on
 * first use. Every getter goes through find() and gives 0, "", false, -1 or the default pointer
 * for an unknown name, so reading never adds a control. Fire runs a bound handler synchronously.
 * WaitDispatching records the wait, runs onWait inside it and completes without suspending.
 */
#include "support/fake_ui.h"

#include <algorithm>

namespace orvane {

// Calling it for an existing name returns that control as it is, not reset to defaults.
FakeUi::Control& FakeUi::AddControl(ControlId name) {
  return control(name);
}

FakeUi::Control& FakeUi::control(ControlId name) {
  auto it = controls_.find(name.name);
  // A missing name is inserted with a default Control; later writes change that stored entry
  // through the returned reference.
  if (it == controls_.end()) it = controls_.emplace(std::string(name.name), Control{}).first;
  return it->second;
}

const FakeUi::Control* FakeUi::find(ControlId name) const {
  auto it = controls_.find(name.name);
  return it == controls_.end() ? nullptr : &it->second;
}

bool FakeUi::Fire(ControlId name, UiEvent event) {
  auto it = handlers_.find({std::string(name.name), event});
  // An empty std::function bound to the pair counts as nothing bound.
  if (it == handlers_.end() || !it->second) return false;
  // The copy keeps the callable alive if the handler calls Bind on its own key and replaces the
  // map entry while it runs.
  auto handler = it->second;  // the handler may rebind itself
  handler();
  return true;
}

bool FakeUi::Visible(ControlId n) const {
  auto c = find(n);
  return c && c->visible;
}
void FakeUi::SetVisible(ControlId n, bool v) {
  control(n).visible = v;
}
int FakeUi::Left(ControlId n) const {
  auto c = find(n);
  return c ? c->left : 0;
}
int FakeUi::Top(ControlId n) const {
  auto c = find(n);
  return c ? c->top : 0;
}
int FakeUi::Width(ControlId n) const {
  auto c = find(n);
  return c ? c->width : 0;
}
int FakeUi::Height(ControlId n) const {
  auto c = find(n);
  return c ? c->height : 0;
}
void FakeUi::SetLeft(ControlId n, int x) {
  control(n).left = x;
}
void FakeUi::SetTop(ControlId n, int y) {
  control(n).top = y;
}
void FakeUi::SetWidth(ControlId n, int w) {
  control(n).width = w;
}
void FakeUi::SetHeight(ControlId n, int h) {
  control(n).height = h;
}
void FakeUi::Move(ControlId n, int x, int y) {
  auto& c = control(n);
  c.left = x;
  c.top = y;
}
std::string FakeUi::Caption(ControlId n) const {
  auto c = find(n);
  return c ? c->caption : "";
}
void FakeUi::SetCaption(ControlId n, std::string_view t) {
  control(n).caption = std::string(t);
}
void FakeUi::SetPicture(ControlId n, std::string_view b) {
  control(n).picture = std::string(b);
}
bool FakeUi::HasPicture(ControlId n) const {
  auto c = find(n);
  return c && !c->picture.empty();
}
MousePointer FakeUi::Pointer(ControlId n) const {
  auto c = find(n);
  return c ? c->pointer : MousePointer::Default;
}
void FakeUi::SetPointer(ControlId n, MousePointer p) {
  control(n).pointer = p;
}
bool FakeUi::AnimationRunning(ControlId n) const {
  auto c = find(n);
  return c && c->animation;
}
void FakeUi::SetAnimationRunning(ControlId n, bool r) {
  control(n).animation = r;
}
int FakeUi::Period(ControlId n) const {
  auto c = find(n);
  return c ? c->period : 0;
}
void FakeUi::SetPeriod(ControlId n, int ms) {
  auto& c = control(n);
  if (ms < 0) ms = 0;
  // Negative periods become 0, and 0 stops the timer without counting. periodWrites counts only
  // real restarts: SetPeriod(n, 500) twice gives 1, and a following SetPeriod(n, 0) then
  // SetPeriod(n, 500) gives 2.
  if (ms == c.period) return;  // same period: a running timer keeps its deadline
  c.period = ms;
  if (ms > 0) ++c.periodWrites;
}
void FakeUi::TickOnceIn(ControlId n, int ms) {
  // Any negative value is stored as -1, the field's "none pending" mark.
  control(n).onceInMs = ms < 0 ? -1 : ms;
}
int FakeUi::SliderPosition(ControlId n) const {
  auto c = find(n);
  return c ? c->slider : 0;
}
void FakeUi::SetSliderPosition(ControlId n, int p) {
  auto& c = control(n);
  // Clamped to the control's range, 1..100 by default: 0 becomes 1 and 150 becomes 100.
  c.slider = std::clamp(p, c.sliderMin, c.sliderMax);
}
int FakeUi::SelectedItem(ControlId n) const {
  auto c = find(n);
  return c ? c->selected : -1;
}
void FakeUi::SetSelectedItem(ControlId n, int i) {
  auto& c = control(n);
  // An index outside the item list, including any index when the list is empty, clears the
  // selection to -1.
  c.selected = (i >= 0 && i < static_cast<int>(c.items.size())) ? i : -1;
}
int FakeUi::ItemCount(ControlId n) const {
  auto c = find(n);
  return c ? static_cast<int>(c->items.size()) : 0;
}
std::string FakeUi::ItemText(ControlId n, int i) const {
  auto c = find(n);
  // Out-of-range indexes and unknown controls both read as empty text, as for the real toolkit.
  if (!c || i < 0 || i >= static_cast<int>(c->items.size())) return "";
  return c->items[static_cast<std::size_t>(i)];
}
bool FakeUi::Checked(ControlId n) const {
  auto c = find(n);
  return c && c->checked;
}
void FakeUi::SetChecked(ControlId n, bool v) {
  control(n).checked = v;
}
std::int32_t FakeUi::Colour(ControlId n) const {
  auto c = find(n);
  return c ? c->colour : 0;
}
void FakeUi::SetColour(ControlId n, std::int32_t v) {
  control(n).colour = v;
}
void FakeUi::Bind(ControlId n, UiEvent e, std::function<void()> h) {
  handlers_[{std::string(n.name), e}] = std::move(h);
}
Task<void> FakeUi::WaitDispatching(int ms) {
  waits.push_back(ms);
  if (onWait) onWait(ms);
  co_return;
}

}  // namespace orvane
