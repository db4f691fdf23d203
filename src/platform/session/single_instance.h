#pragma once
// One program per user: the first start listens on a local socket; a later
// start finds it there, asks it to show its window, and is told to end.
//
// The socket lives in $XDG_RUNTIME_DIR (the user's own, mode 0700), else in
// the private runtime directory Qt makes for the user. A socket left behind
// by a program that died is taken over. Claims are serialised with a lock
// file beside the socket, so two starts at the same moment cannot both win.

#include <functional>
#include <memory>
#include <string>

namespace orvane {

class SingleInstance {
 public:
  // `socketPath` is the socket's file; DefaultSocketPath() for the product.
  explicit SingleInstance(std::string socketPath);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  static std::string DefaultSocketPath(const std::string& program);

  // True: this is the first start and now listens; each later start runs
  // `onRaise` from the event loop. False: another start is running and has
  // been asked to raise its window. When no socket can be made at all (no
  // writable directory), this start runs on its own: true.
  bool Claim(std::function<void()> onRaise);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
