#pragma once
// One program per user: the first start listens on a local socket; a later
// start finds it there, asks it to show its window, and is told to end.
//
// The socket lives only in a directory that is the user's own and nobody
// else may write, checked with lstat: $XDG_RUNTIME_DIR when it passes, else a
// private directory made for the purpose in the temporary directory. Where
// neither can be had there is no guard at all: two copies are better than
// none. A socket left behind by a program that died is taken over.
//
// The socket is plain AF_UNIX, served from the Qt event loop: at most
// kMaxConnections at once, each closed when its line has not come within
// kReadTimeoutMs or grows past kMaxMessageBytes. Running out of descriptors
// never closes the socket: accepting pauses and is tried again.
//
// A caller may also follow the lyric feed (orvane --follow-lyrics): its line
// "follow text" or "follow json" makes it a follower, which hears the
// greeting "orvane-feed 1", the last line of its kind, and from then on each
// new one, until the program ends (the socket closes: the follower's cue to
// end too). Followers are bounded: at most kMaxFollowers (a new one makes the
// oldest leave), lines cut to kMaxFeedLineBytes, and at most
// kMaxFollowerBacklog bytes held for one that does not read; beyond that it is
// dropped. Nothing a follower does or fails to do makes the program wait.

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace orvane {

class SingleInstance {
 public:
  static constexpr int kMaxConnections = 8;
  static constexpr int kReadTimeoutMs = 2000;
  static constexpr int kMaxMessageBytes = 64;
  static constexpr int kMaxFollowers = 16;
  static constexpr std::size_t kMaxFeedLineBytes = 4096;
  static constexpr std::size_t kMaxFollowerBacklog = 64 * 1024;

  enum class FeedFormat { Text, Json };

  // `socketPath` is the socket's file, DefaultSocketPath() for the product;
  // empty for no guard.
  explicit SingleInstance(std::string socketPath);
  ~SingleInstance();  // Release()
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // $XDG_RUNTIME_DIR/<program>.socket when that directory is private (an
  // absolute path, a directory and not a link, the user's, mode without group
  // or other bits); else <tmp>/<program>-<uid>/<program>.socket, the
  // directory made with mode 0700 when missing and then checked the same
  // way ($TMPDIR, else /tmp); empty when neither passes.
  static std::string DefaultSocketPath(const std::string& program);

  // True: this is the first start and now listens; each later start runs
  // `onRaise` from the event loop. False: another start is running and has
  // been asked to raise its window. Without a socket path, or when no socket
  // can be made or the running copy does not take the call within a second,
  // this start runs on its own: true.
  bool Claim(std::function<void()> onRaise);

  // Stops listening and removes the socket, so that a new start is first at
  // once while this process ends. Followers hear the end of their feed.
  void Release();

  // A new line for the followers of `format` (without its line break; a
  // break inside becomes a blank). Kept as the first line a new one hears.
  void PublishLine(FeedFormat format, std::string line);
  int followers() const;

  // The follower's side, before any toolkit exists: connects to the copy
  // that listens at `socketPath`, asks for the feed and writes each line to
  // `out`, flushed, as it comes. 0 when that copy ends (or `out` closes);
  // 1, with a message on `err`, when none runs or it offers no feed.
  static int Follow(const std::string& socketPath, FeedFormat format, std::ostream& out,
                    std::ostream& err);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
