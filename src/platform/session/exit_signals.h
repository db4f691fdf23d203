#pragma once
// SIGTERM (a session's logout, kill), SIGHUP (the terminal or the session
// went away) and SIGINT (Ctrl+C) as events of the one event loop: the signal
// handler only writes the signal's number to a socket pair, and a
// QSocketNotifier reads it there, so the program ends by its own closing
// path, never inside a signal handler.
//
// One at a time per process. The dispositions before it come back when it
// goes.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace orvane {

class ExitSignals {
 public:
  // `onSignal` runs from the event loop, once for each signal read (at most
  // kReadMax bytes a wake-up; more signals than that wait for the next one).
  explicit ExitSignals(std::function<void(int signal)> onSignal);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // False when the socket pair or a handler could not be set up.
  bool installed() const { return installed_; }

  static constexpr int kReadMax = 16;

 private:
  void Read();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
};

}  // namespace orvane
