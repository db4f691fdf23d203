/*
 * Turns SIGTERM, SIGHUP and SIGINT into event-loop callbacks. The constructor makes a non-blocking
 * socket pair, keeps its ends in globals the handler can reach, and installs OnSignal for the
 * three signals while saving the dispositions they had. OnSignal only sends the signal number as
 * one byte; the QSocketNotifier on the read end calls Read, which passes each byte to onSignal_.
 * The destructor puts the saved dispositions back before closing the pair.
 */
#include "platform/session/exit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace orvane {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; -1 while no ExitSignals stands.
volatile sig_atomic_t gWriteEnd = -1;
int gReadEnd = -1;
struct sigaction gBefore[kSignals.size()];

void OnSignal(int signal) {
  // errno is saved and restored so the send cannot disturb the code the signal interrupted.
  const int saved = errno;
  const int fd = gWriteEnd;
  if (fd >= 0) {
    // A full pair drops the byte: one is enough to close the window.
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  errno = saved;
}

}  // namespace

ExitSignals::ExitSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // When another instance holds the pair, this one installs nothing and installed() stays false.
  if (gReadEnd >= 0) return;  // one at a time
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return;
  gReadEnd = pair[0];
  gWriteEnd = pair[1];
  notifier_ = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Read(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    installed_ = ::sigaction(kSignals[i], &action, &gBefore[i]) == 0 && installed_;
}

ExitSignals::~ExitSignals() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &gBefore[i], nullptr);
  notifier_.reset();
  const int writeEnd = gWriteEnd;
  // The write end is set to -1 before it is closed, so a late signal sends to no descriptor.
  gWriteEnd = -1;
  ::close(writeEnd);
  ::close(gReadEnd);
  gReadEnd = -1;
}

void ExitSignals::Read() {
  unsigned char bytes[kReadMax];
  // At most kReadMax bytes are read per wake-up; bytes left over fire the notifier again.
  const ssize_t n = ::recv(gReadEnd, bytes, sizeof bytes, MSG_DONTWAIT);
  for (ssize_t i = 0; i < n; ++i) {
    if (onSignal_) onSignal_(bytes[i]);
  }
}

}  // namespace orvane
