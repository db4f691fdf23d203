#pragma once
// Keys for a whole window: a key acts when it reaches the window unused, that
// is when no control has the focus or the focused control passes it on (a
// picture button keeps Space and Enter for itself; a combo box its arrows).
// Held keys do not repeat their action.
//
// Only Tab gives a control the focus (a click does not), and Tab and
// Shift+Tab pass over controls the user cannot see: those moved out of
// the window (a closed panel) or wholly covered by another control.
//
// The focus stays where the user can see it. When its control goes, it moves
// on, once the event that took the control away is over:
//   - hidden: to the control that now stands in its place (pause and
//     continue; the channel chooser and its label), else on in the tab order;
//   - covered (a panel opened over it): on in the tab order, into the panel;
//   - moved out of the window (a panel closed): back to the control the user
//     had it on last that is still seen (the button that opened the panel).
// So Space never acts on a control the user cannot see.

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace orvane {

class QtKeyFilter : public QObject {
 public:
  // Watches `window` and its controls; ends before the window does.
  explicit QtKeyFilter(QWidget* window);

  void Bind(QKeyCombination key, std::function<void()> handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QWidget* widget);
  void SkipHidden(QWidget* focused, bool forward);
  void NoteFocus(QWidget* widget);
  void CheckFocusLater();
  void KeepFocusInSight();
  QWidget* StandIn(const QRect& place) const;
  QWidget* LastSeen() const;

  QWidget* window_;
  std::vector<std::pair<QKeyCombination, std::function<void()>>> keys_;
  // Where the focused control stood when it was hidden, in the window.
  QRect lostPlace_;
  // The controls the focus was on lately, the latest first.
  std::deque<QPointer<QWidget>> recent_;
  bool checkPending_ = false;
};

}  // namespace orvane
