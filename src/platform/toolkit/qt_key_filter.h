#pragma once
// Keys for a whole window: a key acts when it reaches the window unused, that
// is when no control has the focus or the focused control passes it on (a
// picture button keeps Space and Enter for itself; a combo box its arrows).
// Held keys do not repeat their action.
//
// Only Tab gives a control the focus (a click does not), and Tab and
// Shift+Tab pass over controls the user cannot see: those moved out of
// the window (a closed panel) or wholly covered by another control.

#include <QKeyCombination>
#include <QObject>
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
  void WatchFocus(QWidget* widget);
  void SkipHidden(QWidget* focused, bool forward);

  QWidget* window_;
  std::vector<std::pair<QKeyCombination, std::function<void()>>> keys_;
};

}  // namespace orvane
